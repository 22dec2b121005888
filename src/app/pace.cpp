/*
 * Turns timed page turns into pace readings that Blend folds into a running pace; word totals to
 * the document's end, divided by a pace, become minutes left.
 */
#include "app/pace.h"

#include <algorithm>

#include "app/stores/settings.h"

namespace app {

std::optional<double> PaceClock::Turned(int words, Time now) {
  // Timing restarts even when this turn yields no reading, so a skim or an absence never leaks
  // into the next.
  const std::optional<Time> since = std::exchange(since_, now);
  if (!since || words < kLeastWordsTimed) return std::nullopt;
  const auto spent = now - *since;
  if (spent < kShortestRead || spent > kLongestRead) return std::nullopt;
  const double minutes = std::chrono::duration<double, std::ratio<60>>(spent).count();
  return double(words) / minutes;
}

int Blend(int pace, double reading) {
  // Pace 200 and reading 300 give 220; adding 0.5 rounds before the cast truncates.
  const double moved = (pace * (100.0 - kPaceWeight) + reading * kPaceWeight) / 100.0;
  return std::clamp(int(moved + 0.5), kSlowestPace, kFastestPace);
}

std::vector<int> WordsFrom(const ui::Doc& doc) {
  std::vector<int> from(size_t(doc.Pages()) + 1, 0);
  // Backwards, as each total builds on the next: pages of 30, 50 and 20 words give 100, 70, 20, 0.
  for (int p = doc.Pages() - 1; p >= 0; --p) {
    int n = 0;
    for (const ui::pline& l : doc.pages[size_t(p)]) {
      // A word split at a line's end counts once, with its last part.
      for (const ui::pword& w : l.words) n += w.hyphen ? 0 : 1;
    }
    from[size_t(p)] = from[size_t(p) + 1] + n;
  }
  return from;
}

int MinutesFor(int words, int pace) {
  if (words <= 0) return 0;
  // Keeps the division below from a zero pace.
  pace = std::max(pace, 1);
  return (words + pace - 1) / pace;
}

std::string TimeLeft(int words, int pace) {
  const int m = MinutesFor(words, pace);
  return m > 0 ? std::to_string(m) + " min left" : "";
}

}  // namespace app
