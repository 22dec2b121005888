/*
 * Turns queued events into calls on one handler. Each pass of the loop acts on at most one thing,
 * in a fixed order: exit, termination, rotation, input, long press. Touch points are mapped
 * upright by the handler, then fed to a local gesture state machine that calls the same handler
 * back and whose deadline sets the next wait. Typed keys bypass it and go through KeyValue.
 */
#include "cmd/reader/loop.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "cmd/reader/log.h"
#include "qtfb/wire.h"
#include "ui/keys.h"

namespace reader {

std::optional<std::string> KeyValue(int32_t code) {
  using namespace qtfb::wire;
  switch (code) {
    case kKeyBackspace:
      return std::string(1, ui::KeyDelete);
    case kKeyEnter:
      return std::string(1, ui::KeySubmit);
    case kKeyEscape:
      return std::string(1, ui::KeyCancel);
    case kKeyLeft:
      return std::string(1, ui::KeyLeft);
    case kKeyRight:
      return std::string(1, ui::KeyRight);
    default:
      break;
  }
  // Negative codes fall under the first test, so the cast below never wraps.
  if (code < 0x20 || (code >= 0x7F && code < 0xA0) || (code >= 0xD800 && code < 0xE000) ||
      code > 0x10FFFF) {
    return std::nullopt;
  }
  const auto c = uint32_t(code);
  std::string out;
  if (c < 0x80) {
    out += char(c);
  } else if (c < 0x800) {
    // Shifts bind tighter than the bitwise or: 0xE9 gives 0xC0 | 3 = 0xC3, then 0x80 | 0x29 =
    // 0xA9.
    out += char(0xC0 | c >> 6);
    out += char(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += char(0xE0 | c >> 12);
    out += char(0x80 | (c >> 6 & 0x3F));
    out += char(0x80 | (c & 0x3F));
  } else {
    out += char(0xF0 | c >> 18);
    out += char(0x80 | (c >> 12 & 0x3F));
    out += char(0x80 | (c >> 6 & 0x3F));
    out += char(0x80 | (c & 0x3F));
  }
  return out;
}

LoopEnd RunLoop(const LoopSources& s, LoopHandler& h, bool flipRotation) {
  Gestures g;
  for (;;) {
    int timeout = -1;
    if (g.deadline) {
      // Rounded up: 0.4 ms left, cut to 0, would make poll return at once, over and over, until
      // the deadline.
      auto left = std::chrono::ceil<std::chrono::milliseconds>(*g.deadline - Clock::now());
      timeout = int(std::max<int64_t>(0, left.count()));
    }
    // The stop signals must stay at index 4, read below; poll skips a negative descriptor and
    // leaves its revents 0.
    pollfd fds[] = {
        {s.input.Fd(), POLLIN, 0}, {s.rotation.Fd(), POLLIN, 0}, {s.terminated.Fd(), POLLIN, 0},
        {s.exit.Fd(), POLLIN, 0},  {s.stopSignals, POLLIN, 0},
    };
    int ready = ::poll(fds, std::size(fds), timeout);
    if (ready < 0) {
      if (errno == EINTR) continue;
      // Polling again would fail again at once and spin the processor.
      Log(std::string("event loop: poll: ") + std::strerror(errno));
      return LoopEnd::Failed;
    }

    if (s.exit.Closed()) {
      Log("exit button");
      return LoopEnd::ExitButton;
    }
    // The launcher ends a program with SIGTERM; a signal counts as the
    // server's termination.
    if (s.terminated.Closed() || (fds[4].revents & POLLIN) != 0) {
      Log("terminated by AppLoad");
      return LoopEnd::Terminated;
    }
    if (auto value = s.rotation.TryPop()) {
      const int mode = RotationMode(*value, flipRotation);
      Log("rotation " + std::to_string(*value) + " -> mode " + std::to_string(mode));
      h.SetRotation(mode);
      // The press point belongs to the old orientation. A deadline still armed is harmless: Fire
      // finds no contact and only clears it.
      g.Rotated();
      continue;
    }
    if (auto e = s.input.TryPop()) {
      // A key typed on the simulator's computer is no touch.
      if (e->Type == qtfb::wire::kInputKey) {
        if (auto value = KeyValue(e->X)) h.Key(*value);
        continue;
      }
      rotate::Point p = h.Touch(e->X, e->Y);
      g.Event(e->Type, e->DevID, p.x, p.y, Clock::now(), h);
      continue;
    }
    // Reached only with no input popped, so a release already queued disarms the timer first.
    if (g.deadline && Clock::now() >= *g.deadline) g.Fire(h);
  }
}

}  // namespace reader
