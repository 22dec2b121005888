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
};

}  // namespace app
