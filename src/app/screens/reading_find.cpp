// Moving within the page on the reading screen: jumps (the contents, the
// progress bar, matches) that BACK returns from, and finding words.
#include <algorithm>

#include "app/screens/reading.h"

namespace app {
namespace {

// Jumps remembered for BACK at most; the oldest go first.
constexpr size_t kMostJumps = 32;

}  // namespace

void ReadingScreen::jumpTo(int page) {
  Operation op(host_);
  if (!doc || page < 0 || page >= doc->Pages()) return;
  clearSelection();
  controls = false;
  if (page == docPage) {
    host_.Ask(Refresh::Frame);
    return;
  }
  jumps.push_back(readingPlace());
  if (jumps.size() > kMostJumps) jumps.erase(jumps.begin());
  docPage = page;
  held.reset();
  note.clear();
  host_.Ask(Refresh::Turn);
}

bool ReadingScreen::jumpBack() {
  if (!doc || jumps.empty()) return false;
  const ui::Place at = jumps.back();
  jumps.pop_back();
  docPage = doc->PageOf(at);
  held = at;
  clearSelection();
  note.clear();
  host_.Ask(Refresh::Turn);
  return true;
}

void ReadingScreen::find(const std::string& words) {
  Operation op(host_);
  if (!doc) return;
  findWords = words;
  lastWords = words;
  found = ui::Find(*doc, blocks(), findWords);
  // The first match from the screen page on view on, else the first.
  focus = found.empty() ? -1 : 0;
  for (size_t i = 0; i < found.size(); ++i) {
    if (found[i].Page >= docPage) {
      focus = int(i);
      break;
    }
  }
  if (focus >= 0 && found[size_t(focus)].Page != docPage) {
    jumpTo(found[size_t(focus)].Page);
  } else {
    host_.Ask(Refresh::Frame);
  }
}

void ReadingScreen::findStep(int delta) {
  if (found.empty() || !doc) return;
  const int n = int(found.size());
  focus = ((focus + delta) % n + n) % n;
  const int page = found[size_t(focus)].Page;
  if (page == docPage) {
    host_.Ask(Refresh::Frame);
    return;
  }
  // Stepping through the matches is no jump to come back from: the
  // place before the finding is.
  docPage = page;
  held.reset();
  note.clear();
  host_.Ask(Refresh::Turn);
}

void ReadingScreen::endFind() {
  findWords.clear();
  found.clear();
  focus = -1;
  // The pager comes back and every mark goes: the view changes, as one
  // update.
  host_.Ask(Refresh::Turn);
}

std::string ReadingScreen::findCount() const {
  return ui::MatchCount(found, focus);
}

}  // namespace app
