#include "app/refresh.h"

#include <malloc.h>

#include <atomic>
#include <condition_variable>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include "app/screen.h"
#include "app/stores/stores.h"
#include "ui/geometry.h"

namespace app {

std::vector<std::string> BookmarkRefresh::Due(const Stores& s,
                                              std::filesystem::file_time_type now) {
  std::vector<std::string> out;
  for (const mark& m : s.marks.All()) {
    if (m.URL == kClippingsAddress || m.URL.starts_with(page::kViaPrefix)) continue;
    if (!m.URL.starts_with("http://") && !m.URL.starts_with("https://")) continue;
    const auto written = s.copies.Written(m.URL);
    // With now at 12:00, a copy written at 05:00 is due; one written at exactly 06:00 is not yet.
    if (!written || *written < now - kFreshFor) out.push_back(m.URL);
  }
  return out;
}

bool BookmarkRefresh::Start(Host& host, std::stop_token ctx, const Loader& loader,
                            std::chrono::milliseconds after, std::function<void()> changed) {
  if (running_) return false;
  Stores& s = host.Store();
  std::vector<std::string> due = Due(s, std::filesystem::file_time_type::clock::now());
  total_ = int(due.size());
  done_ = kept_ = unsaved_ = 0;
  unsavedWhy_ = {};
  offline_ = false;
  ended_ = due.empty();  // nothing to do: said at once
  if (due.empty()) return true;
  running_ = true;
  // The task reads nothing of the App but what it is given here, until it
  // takes the lock.
  const bool started =
      host.Go([this, &host, ctx, loader, due = std::move(due), after, changed = std::move(changed),
               copies = s.copies, &pictures = s.pictures, images = host.Cfg().Images,
               log = host.Cfg().Log, maxW = host.Renderer().geometry.PageWidth()] {
        if (after.count() > 0) {
          std::mutex m;
          std::condition_variable_any cv;
          std::unique_lock lock(m);
          cv.wait_for(lock, ctx, after, [] { return false; });
        }
        std::atomic<size_t> next = 0;
        std::atomic<int> answered = 0, unreachable = 0;
        // Whether the bookmark's copy was written, or why it was not; a
        // page the site did not send as it meant it writes none.
        auto refresh = [&](const std::string& address) -> std::expected<bool, CopyFault> {
          Load got = loader.Fetch(ctx, address);
          ++(got.unreachable ? unreachable : answered);
          if (!got.Good()) return false;  // the copy there is stays
          auto p = std::make_shared<const page::Page>(std::move(*got.got));
          std::optional<CopyStore> trim;
          int64_t saved = 0;
          host.Locked([&] {
            trim = host.Store().CopyTrimmer();
            saved = copyTime(host.Now());
          });
          auto written = copies.Keep(address, p, saved, *trim, log);
          if (written && images) {
            std::vector<std::string> missing;
            pictures.Missing(p->Article.empty() ? p->Full : p->Article, missing);
            (void)pictures.StoreAll(ctx, missing, p->URL, maxW);
          }
          return written;
        };
        auto work = [&] {
          for (;;) {
            // Without a network the first answers tell: the rest waits for the
            // next run.
            if (ctx.stop_requested() || (answered == 0 && unreachable >= kRefreshesAtOnce)) return;
            const size_t i = next++;
            if (i >= due.size()) return;
            const auto written = refresh(due[i]);
            host.Locked([&] {
              ++done_;
              if (written && *written) ++kept_;
              if (!written && unsaved_++ == 0) unsavedWhy_ = written.error();
              changed();
            });
            // A parse leaves its buffers free in this thread's arena.
            malloc_trim(0);
          }
        };
        std::optional<std::thread> second;
        try {
          second.emplace(work);
        } catch (const std::system_error&) {
          // One at a time, then.
        }
        work();
        if (second) second->join();
        // The copies list their pictures now: the cache keeps those.
        if (images) pictures.Trim(copies.Pictures());
        host.Locked([&] {
          running_ = false;
          ended_ = true;
          offline_ = answered == 0 && unreachable > 0;
          changed();
        });
      });
  if (!started) running_ = ended_ = false;
  return started;
}

std::string BookmarkRefresh::Status() const {
  if (running_) {
    return "Refreshing " + std::to_string(std::min(done_ + 1, total_)) + " of " +
           std::to_string(total_);
  }
  if (!ended_) return "";
  if (total_ == 0) return "Every bookmark has a fresh copy for reading offline.";
  if (offline_) return "No network: the bookmarks were not refreshed. REFRESH tries again.";
  auto bookmarks = [](int n) { return std::to_string(n) + (n == 1 ? " bookmark" : " bookmarks"); };
  const int unsent = total_ - kept_ - unsaved_;  // the sites that did not send their pages
  if (unsaved_ == 0) {
    if (unsent == 0) return bookmarks(kept_) + " refreshed for reading offline.";
    return std::to_string(kept_) + " of " + std::to_string(total_) +
           " bookmarks refreshed; the other sites did not send their pages.";
  }
  // Copies that could not be written are not refreshed ones: said apart,
  // with why (the first that failed says it for all; a full disk, mostly).
  std::string out;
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
