#include "app/panel_refresh.h"

#include <algorithm>
#include <utility>

namespace app {

void PanelRefresh::Ask(Refresh kind) {
  asked_ = std::max(asked_, kind);
  turnAsked_ = turnAsked_ || kind == Refresh::Turn;
}

// Refresh policy of the App, in one place. An operation ends with one
// frame at most, whatever its commands asked on the way. Every sixth
// full-screen change (a page shown, a page turned, the view switched, back
// to home) asks the panel for a deep refresh after its frame, which clears
// the ghosting that fast partial updates leave behind. Rotation and leaving
// the keyboard through cancel, a suggestion or a submit ask for one at once;
// a text-size step is a screen change like any other. The fast waveform
// runs while the keyboard is open and while a passage is being marked; it
// is switched before the frame that needs it.
//
// A frame that replaces the screen on view (another screen, or a screen
// change asked) goes to the panel as one update. A deep refresh asked
// while the screen on view waits for what it will show (a page loading)
// waits for that frame: it would be spent on a screen that is about to go.
void PanelRefresh::Present(Screen& s, Display& d, const ui::Renderer& r) {
  if (fast_) d.Fast(*std::exchange(fast_, std::nullopt));
  const Refresh kind = std::exchange(asked_, Refresh::None);
  const bool turned = std::exchange(turnAsked_, false);
  if (kind == Refresh::None) return;
  bool deep = kind == Refresh::Deep;
  if (deep && s.Waiting()) {
    deepPending_ = true;
    deep = false;
  }
  ui::Image frame = s.Draw();
  if (turned || kind >= Refresh::Change || &s != shown_) {
    d.PresentChange(frame);
  } else {
    d.Present(frame);
  }
  r.Recycle(std::move(frame));
  shown_ = &s;
  if (turned && ++turns_ % kDeepRefreshEvery == 0) deep = true;
  if (turned && std::exchange(deepPending_, false)) deep = true;
  if (deep) d.DeepRefresh();
}

}  // namespace app
