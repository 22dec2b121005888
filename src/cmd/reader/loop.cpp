/*
 * Turns what is pending on the polled descriptors into calls on the handler, one item per pass.
 * After the wait, exit, termination, rotation, touch and the deadline are tested in that order, so
 * ending the program goes before any queued input. A touch is first mapped by the handler, then
 * Gestures turns it into calls on that same handler.
 */
#include "cmd/reader/loop.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "cmd/reader/log.h"

namespace reader {

LoopEnd RunLoop(const LoopSources& s, LoopHandler& h, bool flipRotation) {
  Gestures g;
  for (;;) {
    int timeout = -1;
    if (g.deadline) {
      // Rounded up: 0.4 ms left waits 1 ms, where 0 would spin until the deadline. A passed
      // deadline is clamped to 0, since a negative timeout waits forever.
      auto left = std::chrono::ceil<std::chrono::milliseconds>(*g.deadline - Clock::now());
      timeout = int(std::max<int64_t>(0, left.count()));
    }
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
      g.Rotated();
      continue;
    }
    if (auto e = s.input.TryPop()) {
      rotate::Point p = h.Touch(e->X, e->Y);
      g.Event(e->Type, e->DevID, p.x, p.y, Clock::now(), h);
      continue;
    }
    // Reached only with both queues found empty, so a touch already queued is handled before the
    // deadline can fire.
    if (g.deadline && Clock::now() >= *g.deadline) g.Fire(h);
  }
}

}  // namespace reader
