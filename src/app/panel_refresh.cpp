#include "app/panel_refresh.h"

#include <algorithm>
#include <utility>

namespace app {

void PanelRefresh::Ask(Refresh kind) {
  asked_ = std::max(asked_, kind);
  turnAsked_ = turnAsked_ || kind == Refresh::Turn;
}

// Refresh policy of the App, in one place. An operation ends with one
// frame at most, whatever its commands asked on the way. A deep refresh
// after a frame clears the ghosting that fast partial updates leave
// behind; the reader's FULL REFRESH says when one follows a full-screen
// change (a page shown, a page turned, the view switched, back to home):
// after every one, every sixth (the default), every twentieth, on leaving
// a screen that showed a picture, or never. Rotation and leaving the
// keyboard through cancel, a suggestion or a submit ask for one at once,
// unless the reader chose never; a text-size step is a screen change like
// any other. A tap with two fingers asks for one whatever the setting. The
// fast waveform runs while the keyboard is open and while a passage is
// being marked; it is switched before the frame that needs it.
//
// A frame that replaces the screen on view (another screen, or a screen
// change asked) goes to the panel as one update. A deep refresh asked
// while the screen on view waits for what it will show (a page loading)
// waits for that frame: it would be spent on a screen that is about to go.
void PanelRefresh::Present(Screen& s, Display& d, const ui::Renderer& r, FullRefresh policy) {
  if (fast_) d.Fast(*std::exchange(fast_, std::nullopt));
  const Refresh kind = std::exchange(asked_, Refresh::None);
  const bool turned = std::exchange(turnAsked_, false);
  const bool now = std::exchange(now_, false);
  if (kind == Refresh::None) {
    if (now) d.DeepRefresh();
    return;
  }
  bool deep = kind == Refresh::Deep && policy != FullRefresh::Never;
  if (deep && s.Waiting()) {
    deepPending_ = true;
    deep = false;
  }
  const bool leftPicture = pictured_;
  ui::Image frame = s.Draw();
  pictured_ = s.Pictured();
  if (turned || kind >= Refresh::Change || &s != shown_) {
    d.PresentChange(frame);
  } else {
    d.Present(frame);
  }
  r.Recycle(std::move(frame));
  shown_ = &s;
  if (turned) {
    ++turns_;
    switch (policy) {
      case FullRefresh::EveryPage:
        deep = true;
        break;
      case FullRefresh::Every6:
        deep = deep || turns_ % kDeepRefreshEvery == 0;
        break;
      case FullRefresh::Every20:
        deep = deep || turns_ % 20 == 0;
        break;
      case FullRefresh::AfterPictures:
        deep = deep || leftPicture;
        break;
      case FullRefresh::Never:
        break;
    }
    if (std::exchange(deepPending_, false)) deep = true;
  }
  if (deep || now) d.DeepRefresh();
}

}  // namespace app
