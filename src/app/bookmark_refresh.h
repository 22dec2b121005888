// Keeping the bookmarks readable offline: the bookmarked pages whose saved
// copy is missing or older than kFreshFor are fetched again in the
// background by an OfflineFetcher, kRefreshesAtOnce at a time, and the run's
// progress and end told on the home screen.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <stop_token>
#include <string>
#include <vector>

#include "app/load.h"
#include "app/offline_fetcher.h"
#include "app/stores/copies.h"

namespace app {

class Host;
struct Stores;

inline constexpr auto kFreshFor = std::chrono::hours(6);
inline constexpr int kRefreshesAtOnce = 2;

class BookmarkRefresh {
 public:
  BookmarkRefresh(Host& host, Loader loader) : host_(host), fetcher_(host, std::move(loader)) {}

  // The bookmarks due, in the list's order: those whose copy is missing or
  // was written before now - kFreshFor. The Clippings page and pages opened
  // through a full browser (which would start one) are never due.
  [[nodiscard]] static std::vector<std::string> Due(const Stores& s,
                                                    std::filesystem::file_time_type now);

  // Starts a run over the bookmarks due, after a pause of `after` (the
  // first frame goes first), unless one runs; whether one started. Called
  // with the App's lock held; changed runs under it as the run moves on.
  bool Start(std::stop_token ctx, std::chrono::milliseconds after, std::function<void()> changed);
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
  Host& host_;
  OfflineFetcher fetcher_;  // last: it stops and waits for its run as it goes
};

}  // namespace app
