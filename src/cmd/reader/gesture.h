// Touch gestures as a state machine free of I/O: events (in upright
// coordinates) and the long-press timer go in, taps, swipes and selection
// steps come out.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

namespace reader {

using Clock = std::chrono::steady_clock;

// Input event types of the framebuffer server.
inline constexpr int kFingerPress = 16;
inline constexpr int kFingerRelease = 17;
inline constexpr int kFingerMove = 18;
inline constexpr int kPenPress = 32;
inline constexpr int kPenRelease = 33;
inline constexpr int kPenMove = 34;

// A press held this long without having moved begins a selection.
inline constexpr auto kLongPressDelay = std::chrono::milliseconds(600);
// Farther than this from the press point (|dx| + |dy|) the contact has moved.
inline constexpr int kMovedPx = 30;
// A pen farther than this from its press point begins a selection there.
inline constexpr int kPenDragPx = 24;
// A release more than this far sideways, and more than twice as far
// sideways as up or down, is a swipe; anything else is a tap.
inline constexpr int kSwipePx = 160;

// A contact that has sent nothing for this long, when another finger presses,
// has lost its release: the press begins a new contact rather than being
// ignored as a second finger (the panel would stay dead to touch until the
// lost id came back). A finger held still on purpose while another touches
// is shorter than this; a real second finger during a gesture is ignored.
inline constexpr auto kLostReleaseAfter = std::chrono::milliseconds(1500);

// A second finger pressed this soon after the first makes a two-finger
// tap of the contact; later, it is a hand resting by the way, ignored.
inline constexpr auto kTwoFingersWithin = std::chrono::milliseconds(250);

// Selection phases.
inline constexpr int kSelectBegin = 0;
inline constexpr int kSelectMove = 1;
inline constexpr int kSelectEnd = 2;

// Where the gestures go: the App, or a recording in tests.
class GestureTarget {
 public:
  virtual ~GestureTarget() = default;
  virtual void Tap(int x, int y) = 0;
  virtual void Swipe(int dx) = 0;
  virtual void Select(int phase, int x, int y) = 0;
  // Two fingers pressed and lifted together without moving.
  virtual void TwoFingerTap() {}
};

struct Gestures {
  bool down = false;        // a contact is in progress
  bool pen = false;         // it began with a pen press
  bool moved = false;       // it has been more than kMovedPx from its press point
  bool selecting = false;   // a selection was begun for it
  bool twoFingers = false;  // a second finger pressed while it lasted
  int contact = 0;          // the touch point's id (DevID) of the contact
  int pressX = 0, pressY = 0;
  Clock::time_point pressed{};                // the contact's press
  Clock::time_point last{};                   // the contact's latest event
  std::optional<Clock::time_point> deadline;  // the long-press timer, when armed

  // An input event of touch point id at the upright point (x, y). Only the
  // first finger down counts: other fingers are ignored until it lifts, and
  // fingers are ignored while the pen is down, however long it rests still;
  // a finger contact silent for kLostReleaseAfter has lost its release, and
  // a finger press then begins a new one. A pen press always begins a
  // contact of its own. Two fingers pressed together (the second within
  // kTwoFingersWithin) and lifted without moving are a two-finger tap,
  // given as the first lifts, and never a selection. Other types change
  // nothing.
  void Event(int type, int id, int x, int y, Clock::time_point now, GestureTarget& t);
  // The long-press timer has fired.
  void Fire(GestureTarget& t);
  // The screen turned: the contact in progress is forgotten.
  void Rotated();
};

// The rotation mode for a value the server sent: 0 to 3 as they are, any
// other value 0; with flip, the two landscape modes swapped.
int RotationMode(int32_t value, bool flip);

}  // namespace reader
