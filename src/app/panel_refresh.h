// The panel's refresh policy: what the commands of an operation ask of the
// panel, gathered, and the present step that applies it once as the
// operation ends. The one place that decides which frame goes to the panel
// as one update, when the fast waveform is switched and when a deep refresh
// clears the ghosting.
#pragma once

#include <optional>

#include "app/display.h"
#include "app/screen.h"
#include "app/stores/settings.h"
#include "ui/renderer.h"

namespace app {

// The screen changes between two deep refreshes, as set by default.
inline constexpr int kDeepRefreshEvery = 6;

class PanelRefresh {
 public:
  // Records what a command needs of the panel; the strongest kind wins.
  void Ask(Refresh kind);
  // The fast waveform on or off, switched before the next frame.
  void FastWaveform(bool on) { fast_ = on; }
  // A deep refresh at the end of the operation, whatever the policy: the
  // reader asked for it.
  void DeepNow() { now_ = true; }
  // The present step: draws s (the screen on view) at most once and hands
  // the frame to the display, as the operation's requests and the policy
  // (the reader's FULL REFRESH) say; the frame's memory goes back to the
  // renderer.
  void Present(Screen& s, Display& d, const ui::Renderer& r,
               FullRefresh policy = FullRefresh::Every6);
  // A screen going: never taken for the one the last frame showed.
  void Forget(const Screen* s) {
    if (shown_ == s) shown_ = nullptr;
  }
  // Screen changes so far: every kDeepRefreshEvery-th is deep.
  [[nodiscard]] int Turns() const { return turns_; }

 private:
  // What the operation under way asked of the panel.
  Refresh asked_ = Refresh::None;
  bool turnAsked_ = false;         // a screen change was asked, whatever else was
  std::optional<bool> fast_;       // the fast waveform on or off, before the frame
  int turns_ = 0;                  // screen changes so far
  const Screen* shown_ = nullptr;  // the screen the last frame showed
  bool deepPending_ = false;       // a deep refresh waits for the next screen change
  bool pictured_ = false;          // the last frame showed a picture
  bool now_ = false;               // the reader asked for a deep refresh
};

}  // namespace app
