// The App's stores, each owning its file in the data directory.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "app/config.h"
#include "app/stores/clips.h"
#include "app/stores/copies.h"
#include "app/stores/fault.h"
#include "app/stores/feed_state.h"
#include "app/stores/feeds.h"
#include "app/stores/highlights.h"
#include "app/stores/inbox.h"
#include "app/stores/marks.h"
#include "app/stores/pictures.h"
#include "app/stores/places.h"
#include "app/stores/settings.h"

namespace app {

struct Stores {
  Stores() = default;
  // The stores of cfg.DataDir; reads nothing.
  explicit Stores(const Config& cfg);

  // The path of a file in the data directory.
  [[nodiscard]] std::string File(std::string_view name) const;
  // Reads the files. A file that cannot be read is never written back, and
  // the user is told once: the files that could not be read.
  [[nodiscard]] std::vector<StoreFault> Load();
  // Removes what writes that never ended left of the copies and pictures
  // (the program killed part way): called at start.
  void ClearUnfinished() const {
    copies.ClearUnfinished();
    pictures.ClearUnfinished();
  }
  // The copy of a page no longer bookmarked goes, unless it is a recent
  // page or a read-later service's entry.
  void Unmarked(const std::string& address) const;
  // The copies as a background task trims them: the bookmarks' and the
  // read-later services' entries' kept longest, the feeds' entries' within
  // their share.
  [[nodiscard]] CopyStore CopyTrimmer() const;

  std::string dir;
  Bookmarks marks;            // bookmarks.txt
  RecentPages recent;         // history.txt
  PlaceStore places;          // places.txt
  ClipStore clips;            // clippings.txt
  HighlightStore highlights;  // highlights.json, and highlights.md written with it
  Settings settings;          // settings.txt
  Copies copies;              // copies/
  Pictures pictures;          // img/
  Subscriptions feeds;        // feeds.txt
  FeedStates feedStates;      // feeds-state.json
  InboxList inbox;            // inbox.txt
};

}  // namespace app
