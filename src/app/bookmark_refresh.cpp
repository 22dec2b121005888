/*
 * Picks the bookmarks whose saved copies are missing or old, hands them to the OfflineFetcher as
 * one run, and words the run's progress and end for the reader. Start resets the counts, the
 * fetcher's callbacks move them on, and Status builds its sentence from them alone. Every bookmark
 * of a run ends up as saved, unsaved or not sent by its site, and the last number is derived from
 * the other two.
 */
#include "app/bookmark_refresh.h"

#include "app/screen.h"
#include "app/stores/stores.h"

namespace app {

std::vector<std::string> BookmarkRefresh::Due(const Stores& s,
                                              std::filesystem::file_time_type now) {
  std::vector<std::string> out;
  for (const mark& m : s.marks.All()) {
    if (m.URL == kClippingsAddress || m.URL.starts_with(page::kViaPrefix)) continue;
    if (!m.URL.starts_with("http://") && !m.URL.starts_with("https://")) continue;
    const auto written = s.copies.Written(m.URL);
    // With now at 12:00 and six hours of freshness, a copy written at 05:59 is due and one written
    // at exactly 06:00 is not.
    if (!written || *written < now - kFreshFor) out.push_back(m.URL);
  }
  return out;
}

bool BookmarkRefresh::Start(std::stop_token ctx, std::chrono::milliseconds after,
                            std::function<void()> changed) {
  if (running_) return false;
  std::vector<std::string> due = Due(host_.Store(), std::filesystem::file_time_type::clock::now());
  total_ = int(due.size());
  done_ = kept_ = unsaved_ = 0;
  unsavedWhy_ = {};
  offline_ = false;
  // With nothing due, ended_ is set without a run, so Status has its answer as soon as Start
  // returns; changed is not called on this path.
  ended_ = due.empty();  // nothing to do: said at once
  if (due.empty()) return true;
  running_ = true;
  using Outcome = OfflineFetcher::Fetched::Outcome;
  const bool started =
      fetcher_.Start(ctx, OfflineFetcher::Run{
                              .addresses = std::move(due),
                              .atOnce = kRefreshesAtOnce,
                              .after = after,
                              .each =
                                  [this, changed](const OfflineFetcher::Fetched& f) {
                                    ++done_;
                                    if (f.outcome == Outcome::Saved) ++kept_;
                                    // The increment is reached only for an Unsaved outcome, and
                                    // its old value is 0 only for the first, so later failures
                                    // leave unsavedWhy_ alone.
                                    if (f.outcome == Outcome::Unsaved && unsaved_++ == 0) {
                                      unsavedWhy_ = f.why;
                                    }
                                    changed();
                                  },
                              .ended =
                                  [this, changed](bool offline) {
                                    running_ = false;
                                    ended_ = true;
                                    offline_ = offline;
                                    changed();
                                  },
                          });
  // A refused start calls neither callback, so running_ has to be taken back here or each later
  // Start would return false.
  if (!started) running_ = ended_ = false;
  return started;
}

std::string BookmarkRefresh::Status() const {
  if (running_) {
    // The page being fetched is one past those done: 2 done of 12 reads "3 of 12". The minimum
    // holds it at 12 between the last page and the run's end.
    return "Refreshing " + std::to_string(std::min(done_ + 1, total_)) + " of " +
           std::to_string(total_);
  }
  if (!ended_) return "";
  if (total_ == 0) return "Every bookmark has a fresh copy for reading offline.";
  if (offline_) return "No network: the bookmarks were not refreshed. REFRESH tries again.";
  auto bookmarks = [](int n) { return std::to_string(n) + (n == 1 ? " bookmark" : " bookmarks"); };
  // For example, 12 due with 9 kept and 1 unsaved leaves 2.
  const int unsent = total_ - kept_ - unsaved_;  // the sites that did not send their pages
  if (unsaved_ == 0) {
    if (unsent == 0) return bookmarks(kept_) + " refreshed for reading offline.";
    return std::to_string(kept_) + " of " + std::to_string(total_) +
           " bookmarks refreshed; the other sites did not send their pages.";
  }
  // Copies that could not be written are not refreshed ones: said apart,
  // with why (the first that failed says it for all; a full disk, mostly).
  std::string out;
  // Each branch ends in the number of unsaved copies, which the shared words below complete. With
  // 9 kept, 1 unsaved and 2 unsent of 12 it reads "9 of 12 bookmarks refreshed. 1 could not be
  // saved: ", then the reason and the 2 sites.
  if (kept_ > 0 && unsent == 0) {
    out = bookmarks(kept_) + " refreshed for reading offline. " + std::to_string(unsaved_);
  } else if (kept_ > 0) {
    out = std::to_string(kept_) + " of " + std::to_string(total_) + " bookmarks refreshed. " +
          std::to_string(unsaved_);
  } else {
    out = bookmarks(unsaved_);
  }
  out += " could not be saved: ";
  out += reason(unsavedWhy_);
  out += '.';
  if (unsent == 1) out += " 1 site did not send its page.";
  if (unsent > 1) out += ' ' + std::to_string(unsent) + " sites did not send their pages.";
  return out;
}

}  // namespace app
