// Where the App's frames go: the panel on the tablet, a recording in tests.
#pragma once

#include "ui/image.h"

namespace app {

class Display {
 public:
  virtual ~Display() = default;
  // Asks for a deep refresh of the whole panel (clears e-ink ghosting).
  virtual void DeepRefresh() = 0;
  // Switches to the fast waveform while on (the keyboard), back when off.
  virtual void Fast(bool on) = 0;
  // Shows a frame of the current logical screen size.
  virtual void Present(const ui::Image& frame) = 0;
  // Shows a frame that replaces the screen on view (another screen, page or
  // view): the panel is asked once for the whole change, where a frame
  // changed in places may be updated place by place.
  virtual void PresentChange(const ui::Image& frame) { Present(frame); }
};

}  // namespace app
