// The event loop: one wait over the input and rotation queues, the exit and
// termination signals, the stop signals of the process and the long-press
// deadline, until the user exits or the server ends the program.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "cmd/reader/gesture.h"
#include "qtfb/client.h"
#include "rotate/rotate.h"

namespace reader {

// What the loop drives: the App's gestures and rotation, and the display's
// mapping of panel points.
class LoopHandler : public GestureTarget {
 public:
  virtual rotate::Point Touch(int x, int y) = 0;
  virtual void SetRotation(int mode) = 0;
  // A key typed on the simulator's computer: a key value of the on-screen
  // keyboard (KeyValue).
  virtual void Key(const std::string& /*value*/) {}
};

// The on-screen keyboard's value for a key code of the simulator
// (qtfb::wire::kInputKey): the character in UTF-8, or the command of
// Backspace, Enter, Escape and the arrows; none for a control character,
// a surrogate or a code beyond Unicode.
std::optional<std::string> KeyValue(int32_t code);

struct LoopSources {
  qtfb::Queue<qtfb::InputEvent>& input;
  qtfb::Queue<int32_t>& rotation;
  qtfb::Signal& terminated;  // the server ended the connection
  qtfb::Signal& exit;        // EXIT on the home screen
  int stopSignals = -1;      // a signalfd for SIGTERM and SIGINT, or -1
};

enum class LoopEnd { ExitButton, Terminated, Failed };  // Failed: the wait itself failed

LoopEnd RunLoop(const LoopSources& sources, LoopHandler& handler, bool flipRotation);

}  // namespace reader
