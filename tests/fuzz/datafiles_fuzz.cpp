// The reader's own files as a user or a damaged card may leave them:
// bookmarks and history, clippings, reading places, settings, saved copies. What is read back is
// written and read again to the same records.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "app/app.h"
#include "app/stores/copies.h"
#include "app/stores/feeds.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto marks = app::parseMarks(text);
  if (app::parseMarks(app::formatMarks("", marks)).size() != marks.size()) __builtin_trap();
  // A passage read back is written and read again as it was, whatever it
  // holds: it never starts a record of its own. (The header and source
  // lines are the program's own words, an address and a date; damaged by
  // hand they may read back otherwise.)
  for (app::clipping c : app::parseClippings(text)) {
    c.when = "2026-12-15 14:03";
    c.title = "Title";
    c.src = "https://a.example/";
    const auto again = app::parseClippings(app::formatClipping(c));
    if (again.size() != 1 || again[0] != c) __builtin_trap();
  }
  const app::Places places = app::parsePlaces(text);
  if (places.kept.size() > app::kMaxPlaces ||
      app::parsePlaces(app::formatPlaces(places)).kept != places.kept) {
    __builtin_trap();
  }
  // Subscriptions read back are written and read again to the same feeds.
  const auto feeds = app::parseFeeds(text);
  const auto feedsAgain = app::parseFeeds(app::formatFeeds(feeds));
  if (feedsAgain.size() != feeds.size()) __builtin_trap();
  for (size_t i = 0; i < feeds.size(); ++i) {
    if (feedsAgain[i].URL != feeds[i].URL || feedsAgain[i].Kept != feeds[i].Kept) __builtin_trap();
  }
  (void)app::parseSettings(text);
  (void)app::parseStyle(text);
  // A saved copy read back is written and read again to the same page.
  if (auto copy = app::parseCopy(text)) {
    auto again = app::parseCopy(app::formatCopy(*copy));
    if (!again || again->page.URL != copy->page.URL ||
        again->page.Full.size() != copy->page.Full.size()) {
      __builtin_trap();
    }
  }
  return 0;
}
