// The gesture machine driven by event sequences and a fake clock.
#include "cmd/reader/gesture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace reader {
namespace {

using namespace std::chrono_literals;
using Calls = std::vector<std::string>;

// Checks the gesture machine by playing scripted input into it and comparing, as text, what it
// reports back. Each table row becomes a list of steps that run() feeds to a fresh machine, with a
// Record as the target that turns callbacks into strings. Time is a value the steps advance, so
// nothing sleeps and limits can be tested to the millisecond. Two further tests call the machine
// directly after a rotation and check how rotation values map to modes.
class Record final : public GestureTarget {
 public:
  void Tap(int x, int y) override { calls.push_back("tap " + xy(x, y)); }
  void Swipe(int dx) override { calls.push_back("swipe " + std::to_string(dx)); }
  // The phase is joined to the word. In the rows below 0 opens a selection, 1 extends it and 2
  // ends it, as in "select0 100,100" then "select2 310,150".
  void Select(int phase, int x, int y) override {
    calls.push_back("select" + std::to_string(phase) + " " + xy(x, y));
  }
  void TwoFingerTap() override { calls.push_back("two"); }
  static std::string xy(int x, int y) { return std::to_string(x) + "," + std::to_string(y); }
  // Kept in call order and compared whole, so an extra, missing or misplaced call fails a row.
  Calls calls;
};

// One step: an event (type, touch id, point) after some time, or the timer
// firing when it is due.
struct Step {
  int type;  // 0: let time pass and fire the timer if it is due
  int x = 0, y = 0;
  // Added before the step acts. A press followed by {0, 0, 0, 600ms} therefore tries the timer
  // exactly 600 ms after the press.
  std::chrono::milliseconds after{10};
  // Last, so that rows with a single contact can leave it out.
  int id = 0;
};

Calls run(const std::vector<Step>& steps) {
  Gestures g;
  Record r;
  Clock::time_point now{};
  for (const Step& s : steps) {
    now += s.after;
    if (s.type == 0) {
      // A step that comes too early, or when no timer is set, only passes time. The timer is tried
      // nowhere else: an event after a long gap reaches the machine with its deadline unfired,
      // which the lost release rows rely on.
      if (g.deadline && now >= *g.deadline) g.Fire(r);
    } else {
      g.Event(s.type, s.id, s.x, s.y, now, r);
    }
  }
  return r.calls;
}

constexpr int P = kFingerPress, M = kFingerMove, R = kFingerRelease;
constexpr int PP = kPenPress, PM = kPenMove, PR = kPenRelease;

TEST(Gestures, Sequences) {
  struct Row {
    const char* name;
    std::vector<Step> steps;
    Calls want;
  };
  // Several rows sit in pairs on either side of a limit. Moving 500 to 340 is 160 across and still
  // a tap, while 339 gives "swipe -161". With 200 across, 99 down is a swipe and 100 down a tap. A
  // second finger counts 250 ms after the first but not at 300 ms. A silent finger is given up
  // after 1500 ms, not 1490 ms, and a move restarts that wait.
  const Row rows[] = {
      {"tap", {{P, 100, 100}, {R, 100, 100}}, {"tap 100,100"}},
      {"swipe left", {{P, 500, 500}, {M, 400, 520}, {R, 300, 550}}, {"swipe -200"}},
      {"160 is a tap", {{P, 500, 500}, {R, 340, 500}}, {"tap 340,500"}},
      {"161 is a swipe", {{P, 500, 500}, {R, 339, 500}}, {"swipe -161"}},
      {"too steep", {{P, 500, 500}, {R, 700, 600}}, {"tap 700,600"}},
      {"just flat enough", {{P, 500, 500}, {R, 700, 599}}, {"swipe 200"}},
      {"long press selects",
       {{P, 100, 100}, {0, 0, 0, 600ms}, {M, 150, 120}, {M, 300, 140}, {R, 310, 150}},
       {"select0 100,100", "select1 150,120", "select1 300,140", "select2 310,150"}},
      // A finger rolls a little as it lifts: a press held and released
      // without a drag is the word pressed, alone.
      {"held and released without a drag",
       {{P, 100, 100}, {0, 0, 0, 600ms}, {M, 112, 108}, {R, 118, 110}},
       {"select0 100,100", "select1 112,108", "select2 100,100"}},
      {"not yet long", {{P, 100, 100}, {0, 0, 0, 590ms}, {R, 100, 100}}, {"tap 100,100"}},
      {"wandered away and back",
       {{P, 100, 100}, {M, 131, 100}, {M, 100, 100}, {0, 0, 0, 700ms}, {R, 100, 100}},
       {"tap 100,100"}},
      {"pen drag selects, never swipes",
       {{PP, 100, 100}, {PM, 110, 100}, {PM, 400, 100}, {PR, 400, 100}},
       {"select0 100,100", "select1 400,100", "select2 400,100"}},
      {"pen tap", {{PP, 100, 100}, {PR, 100, 100}}, {"tap 100,100"}},
      {"pen short swipe taps", {{PP, 100, 100}, {PR, 120, 100}}, {"tap 120,100"}},
      {"release without press", {{R, 5, 5}}, {}},
      {"other types", {{48, 5, 5}, {P, 1, 1}, {48, 500, 1}, {R, 1, 1}}, {"tap 1,1"}},
      {"second finger later ignored",
       {{P, 100, 100, 10ms, 0},
        {P, 900, 900, 300ms, 1},
        {R, 900, 900, 10ms, 1},
        {R, 100, 100, 10ms, 0}},
       {"tap 100,100"}},
      // Two fingers together refresh the panel, whichever lifts first, and
      // held still they never begin a selection.
      {"two-finger tap",
       {{P, 100, 100, 10ms, 0},
        {P, 900, 900, 100ms, 1},
        {R, 900, 900, 50ms, 1},
        {R, 100, 100, 10ms, 0}},
       {"two"}},
      {"two-finger tap, first lifted first",
       {{P, 100, 100, 10ms, 0},
        {P, 900, 900, 250ms, 1},
        {R, 100, 100, 50ms, 0},
        {R, 900, 900, 10ms, 1}},
       {"two"}},
      {"two fingers held",
       {{P, 100, 100, 10ms, 0}, {P, 900, 900, 10ms, 1}, {0, 0, 0, 900ms}, {R, 100, 100, 10ms, 0}},
       {"two"}},
      {"two fingers, the first moved: a swipe",
       {{P, 500, 500, 10ms, 0},
        {P, 900, 900, 10ms, 1},
        {M, 300, 510, 10ms, 0},
        {R, 290, 510, 10ms, 0}},
       {"swipe -210"}},
      {"palm under the pen ignored",
       {{PP, 100, 100}, {P, 900, 900, 10ms, 3}, {R, 900, 900, 10ms, 3}, {PR, 100, 100}},
       {"tap 100,100"}},
      // A lost release never leaves the screen dead to another finger.
      {"lost release, another id later",
       {{P, 100, 100, 10ms, 0}, {P, 900, 900, 1500ms, 1}, {R, 900, 900, 10ms, 1}},
       {"tap 900,900"}},
      {"lost release, another id soon: a second finger",
       {{P, 100, 100, 10ms, 0}, {P, 900, 900, 1490ms, 1}, {R, 900, 900, 10ms, 1}},
       {}},
      {"a held finger that moves is not lost",
       {{P, 100, 100, 10ms, 0},
        {M, 100, 101, 1000ms, 0},
        {P, 900, 900, 1000ms, 1},
        {R, 900, 900, 10ms, 1},
        {R, 100, 101, 10ms, 0}},
       {"tap 100,101"}},
      {"lost release in a selection",
       {{P, 100, 100, 10ms, 0},
        {0, 0, 0, 600ms},
        {M, 300, 100, 10ms, 0},
        {P, 900, 900, 2000ms, 1},
        {R, 900, 900, 10ms, 1}},
       {"select0 100,100", "select1 300,100", "tap 900,900"}},
      // A pen resting still is still writing: the palm never takes over.
      {"palm after a still pen",
       {{PP, 100, 100}, {P, 900, 900, 2000ms, 4}, {R, 900, 900, 10ms, 4}, {PR, 100, 100}},
       {"tap 100,100"}},
      {"palm after a still pen in a selection",
       {{PP, 100, 100},
        {PM, 400, 100},
        {P, 900, 900, 2000ms, 4},
        {M, 700, 900, 10ms, 4},
        {R, 600, 900, 10ms, 4},
        {PR, 400, 100}},
       {"select0 100,100", "select1 400,100", "select2 400,100"}},
      {"same id after a lost release",
       {{P, 100, 100}, {P, 500, 500, 10ms}, {R, 500, 500}},
       {"tap 500,500"}},
  };
  // EXPECT lets the remaining rows run after a failure, and the name tells which row it was.
  for (const Row& r : rows) EXPECT_EQ(run(r.steps), r.want) << r.name;
}

TEST(Gestures, RotationForgetsTheContact) {
  Gestures g;
  Record r;
  Clock::time_point t{};
  g.Event(P, 0, 10, 10, t, r);
  g.Rotated();
  // Called without looking at the deadline first, unlike in run(), so firing with nothing held
  // must do nothing.
  g.Fire(r);  // finds no contact
  // Had the press survived the rotation, this release at the same point would report "tap 10,10".
  g.Event(R, 0, 10, 10, t + 10ms, r);
  EXPECT_TRUE(r.calls.empty());
  // The timer set for a long press must go along with the contact.
  EXPECT_FALSE(g.deadline);
}

TEST(Gestures, RotationValues) {
  struct Row {
    int value;
    bool flip;
    int mode;
  };
  // Flipping exchanges 1 and 2 and leaves 3 as it is. Values outside the range, such as 7 and -1,
  // fall back to mode 0.
  const Row rows[] = {{0, false, 0}, {1, false, 1}, {1, true, 2}, {2, true, 1},
                      {3, true, 3},  {7, false, 0}, {-1, true, 0}};
  for (const Row& r : rows) EXPECT_EQ(RotationMode(r.value, r.flip), r.mode) << r.value;
}

}  // namespace
}  // namespace reader
