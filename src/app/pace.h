// The time left to read: the reader's pace, learned from their own page
// turns, and the minutes a number of words takes at it.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "ui/doc.h"

namespace app {

// A turn after less than this on a screen page was a skim or a page
// passed over; after more, the reader was away. Neither tells the pace.
inline constexpr auto kShortestRead = std::chrono::seconds(5);
inline constexpr auto kLongestRead = std::chrono::minutes(2);
// A screen page of fewer words (a picture, a heading) tells little.
inline constexpr int kLeastWordsTimed = 40;
// How much a new reading moves the pace (percent): a few turns make it.
inline constexpr int kPaceWeight = 20;

// Times the screen pages the reader turns on from.
class PaceClock {
 public:
  using Time = std::chrono::system_clock::time_point;
  // A screen page came on view other than by turning on from the one
  // before (a page opened, a turn back, a jump): timing starts from now.
  void Restart(Time now) { since_ = now; }
  // Turned on now from a screen page of `words` words: its pace in words
  // a minute, or none when the turn does not tell it (see above).
  std::optional<double> Turned(int words, Time now);

 private:
  std::optional<Time> since_;
};

// The pace moved by a new reading, in range.
int Blend(int pace, double reading);

// The words of each screen page of a document and those after it: from[p]
// is the count from screen page p to the end (from[Pages()] is 0).
std::vector<int> WordsFrom(const ui::Doc& doc);

// The minutes words take at a pace, rounded up; 0 for no words.
int MinutesFor(int words, int pace);
// "12 min left"; empty for no words.
std::string TimeLeft(int words, int pace);

}  // namespace app
