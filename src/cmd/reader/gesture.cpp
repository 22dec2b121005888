#include "cmd/reader/gesture.h"

#include <cstdlib>

namespace reader {

void Gestures::Event(int type, int id, int x, int y, Clock::time_point now, GestureTarget& t) {
  const bool finger = type == kFingerPress || type == kFingerMove || type == kFingerRelease;
  // A second finger, or a hand resting on the screen while the pen writes;
  // but a finger's press long after the contact's last word means its
  // release was lost. A pen held still is still writing: its contact ends
  // only with its release (the pen leaving range releases it too).
  if (down && finger && (pen || id != contact)) {
    if (type != kFingerPress || pen) return;
    if (now - last < kLostReleaseAfter) {
      // A second finger: the contact becomes a two-finger tap, unless it
      // is already marking or has moved.
      if (!selecting && !moved && now - pressed <= kTwoFingersWithin) twoFingers = true;
      return;
    }
    selecting = false;
  }
  if (down || type == kFingerPress || type == kPenPress) last = now;
  switch (type) {
    case kFingerPress:
    case kPenPress:
      contact = id;
      deadline = now + kLongPressDelay;
      moved = false;
      selecting = false;
      twoFingers = false;
      pressed = now;
      pressX = x;
      pressY = y;
      down = true;
      pen = type == kPenPress;
      return;
    case kFingerMove:
    case kPenMove: {
      if (!down) return;
      const int d = std::abs(x - pressX) + std::abs(y - pressY);
      if (!selecting && pen && d > kPenDragPx) {
        t.Select(kSelectBegin, pressX, pressY);
        selecting = true;
      }
      if (d > kMovedPx) moved = true;
      if (selecting) t.Select(kSelectMove, x, y);
      return;
    }
    case kFingerRelease:
    case kPenRelease: {
      if (!down) {
        deadline.reset();
        return;
      }
      if (twoFingers && !moved && !selecting) {
        t.TwoFingerTap();
      } else if (selecting) {
        // A press held and released without a drag ends where it began:
        // the word pressed alone, though the finger rolled a little.
        t.Select(kSelectEnd, moved ? x : pressX, moved ? y : pressY);
      } else {
        const int dx = x - pressX, dy = y - pressY;
        if (pen || std::abs(dx) <= kSwipePx || std::abs(dx) <= 2 * std::abs(dy)) {
          t.Tap(x, y);
        } else {
          t.Swipe(dx);
        }
      }
      deadline.reset();
      down = false;
      return;
    }
    default:
      return;
  }
}

void Gestures::Fire(GestureTarget& t) {
  if (down && !moved && !selecting && !twoFingers) {
    t.Select(kSelectBegin, pressX, pressY);
    selecting = true;
  }
  deadline.reset();
}

void Gestures::Rotated() {
  down = false;
  selecting = false;
  twoFingers = false;
}

int RotationMode(int32_t value, bool flip) {
  int mode = value >= 0 && value <= 3 ? int(value) : 0;
  if (flip && (mode == 1 || mode == 2)) mode = 3 - mode;
  return mode;
}

}  // namespace reader
