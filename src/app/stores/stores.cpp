/*
 * Builds the stores on paths in one data directory, loads them together, and answers the questions
 * that need several of them at once, such as whether a page's copy is still wanted.
 */
#include "app/stores/stores.h"

#include <vector>

namespace app {

// The initializers call File, which reads dir, so dir must stay declared before the stores.
Stores::Stores(const Config& cfg)
    : dir(cfg.DataDir),
      marks(File("bookmarks.txt")),
      recent(File("history.txt")),
      places(File("places.txt")),
      clips(File("clippings.txt")),
      highlights(File(kHighlightsFile), File(kHighlightsExport)),
      settings(File("settings.txt")),
      copies(File("copies"), File("img")),
      pictures(File("img"), cfg.Client, cfg.UA),
      feeds(File("feeds.txt")),
      feedStates(File(kFeedStateFile)),
      inbox(File(kInboxFile)) {}

std::string Stores::File(std::string_view name) const {
  std::string path = dir;
  // "/data" and "/data/" both give "/data/feeds.txt"; an empty dir gives the bare name, relative
  // to the working directory.
  if (!path.empty() && !path.ends_with('/')) path += '/';
  path += name;
  return path;
}

std::vector<StoreFault> Stores::Load() {
  std::vector<StoreFault> unread;
  auto check = [&](std::string_view name, const Loaded& l) {
    // Missing or cut files are not reported here.
    if (l.state == Read::Unreadable) unread.push_back({name, StoreFault::What::Unread, l.error});
  };
  check(kBookmarksFile, marks.Load());
  check(kRecentFile, recent.Load());
  check("places.txt", places.Load());
  check("settings.txt", settings.Load());
  check("clippings.txt", clips.Load());
  check(kHighlightsFile, highlights.Load());
  check("feeds.txt", feeds.Load());
  check(kFeedStateFile, feedStates.Load());
  check(kInboxFile, inbox.Load());
  return unread;
}

void Stores::Unmarked(const std::string& address) const {
  // The bookmarks are not consulted, so this is for calling once the bookmark is gone.
  if (!recent.Has(address) && inbox.Find(address) == nullptr) copies.Drop(address);
}

CopyStore Stores::CopyTrimmer() const {
  std::vector<mark> kept = marks.All();
  // Inbox entries join a local list, which gives them the bookmarks' standing without bookmarking
  // them.
  for (const Listed& e : inbox.All()) kept.push_back({e.Title, e.URL});
  CopyStore t = copies.Trimmer(kept, recent.All());
  t.feeds = feedStates.Links();
  return t;
}

}  // namespace app
