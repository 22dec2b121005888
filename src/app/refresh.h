// Keeping the bookmarks readable offline: the bookmarked pages whose saved
// copy is missing or older than kFreshFor are fetched again in the
// background, kRefreshesAtOnce at a time, and their copies (and the
// pictures of their reading view) replaced when the site sends the page as
// it meant it (2xx). Anything else keeps the copy there is.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <stop_token>
#include <string>
#include <vector>

#include "app/load.h"
#include "app/stores/copies.h"
#include "app/tasks.h"

namespace app {

class Host;
struct Stores;

inline constexpr auto kFreshFor = std::chrono::hours(6);
inline constexpr int kRefreshesAtOnce = 2;

class BookmarkRefresh {
 public:
  explicit BookmarkRefresh(WaitGroup& all) : tasks_(all) {}

  // The bookmarks due, in the list's order: those whose copy is missing or
  // was written before now - kFreshFor. The Clippings page and pages opened
  // through a full browser (which would start one) are never due.
  [[nodiscard]] static std::vector<std::string> Due(const Stores& s,
                                                    std::filesystem::file_time_type now);

  // Starts a run over the bookmarks due, after a pause of `after` (the
  // first frame goes first), unless one runs; whether one started. Called
  // with the App's lock held; changed runs under it as the run moves on.
  bool Start(Host& host, std::stop_token ctx, const Loader& loader, std::chrono::milliseconds after,
             std::function<void()> changed);
  [[nodiscard]] bool Running() const { return running_; }
  // "Refreshing 3 of 12" while a run is under way, then how it ended until
  // Seen; empty when there is nothing to say.
  [[nodiscard]] std::string Status() const;
  void Seen() { ended_ = false; }

 private:
  bool running_ = false, ended_ = false;
  int total_ = 0, done_ = 0, kept_ = 0;  // kept_: copies written
  int unsaved_ = 0;                      // copies that could not be written
  CopyFault unsavedWhy_;                 // why the first of them was not
  bool offline_ = false;                 // the run stopped: no site answered
  TaskGroup tasks_;                      // the run under way; last, it waits for it as it goes
};

}  // namespace app
