// Moving within the page on the reading screen: jumps (the contents, the
// progress bar, matches) that BACK returns from, and finding words.
#include "app/screens/reading.h"

namespace app {

void ReadingScreen::jumpTo(int page) {
  Operation op(host_);
  if (!view_.Doc() || page < 0 || page >= view_.Doc()->Pages()) return;
  clearSelection();
  controls_ = false;
  if (page == view_.At()) {
    host_.Ask(Refresh::Frame);
    return;
  }
  jumps_.Left(view_.Place());
  view_.Show(page);
  note_.clear();
  host_.Ask(Refresh::Turn);
}

bool ReadingScreen::jumpBack() {
  if (!view_.Doc() || jumps_.Empty()) return false;
  view_.Hold(*jumps_.Back());
  clearSelection();
  note_.clear();
  host_.Ask(Refresh::Turn);
  return true;
}

void ReadingScreen::find(const std::string& words) {
  Operation op(host_);
  if (!view_.Doc()) return;
  const std::optional<int> page = finder_.Start(words, *view_.Doc(), view_.Blocks(), view_.At());
  if (page && *page != view_.At()) {
    jumpTo(*page);
  } else {
    host_.Ask(Refresh::Frame);
  }
}

void ReadingScreen::findStep(int delta) {
  if (!view_.Doc()) return;
  const std::optional<int> page = finder_.Step(delta);
  if (!page) return;
  if (*page == view_.At()) {
    host_.Ask(Refresh::Frame);
    return;
  }
  // Stepping through the matches is no jump to come back from: the
  // place before the finding is.
  view_.Show(*page);
  note_.clear();
  host_.Ask(Refresh::Turn);
}

void ReadingScreen::endFind() {
  finder_.End();
  // The pager comes back and every mark goes: the view changes, as one
  // update.
  host_.Ask(Refresh::Turn);
}

}  // namespace app
