#include "app/offline_fetcher.h"

#include <malloc.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include "app/screen.h"
#include "app/stores/stores.h"
#include "ui/geometry.h"

namespace app {

void OnThreads(int atOnce, const std::function<void()>& work) {
  // The others beside this one, joined as the block ends.
  std::vector<std::jthread> others;
  for (int i = 1; i < atOnce; ++i) {
    try {
      others.emplace_back(work);
    } catch (const std::system_error&) {
      break;  // fewer at a time, then
    }
  }
  work();
}

OfflineFetcher::OfflineFetcher(Host& host, Loader loader)
    : host_(host), loader_(std::move(loader)), tasks_(host.AllTasks()) {}

bool OfflineFetcher::Start(std::stop_token ctx, Run run) {
  Stores& s = host_.Store();
  // The task reads nothing of the App but what it is given here until it
  // delivers; the geometry is read now, under the lock.
  return tasks_.Go(ctx, [this, run = std::move(run), loader = loader_, copies = s.copies,
                         &pictures = s.pictures, images = host_.Cfg().Images, log = host_.Cfg().Log,
                         maxW = host_.Renderer().geometry.PageWidth()](const Task& t) {
    const std::stop_token& stop = t.Token();
    t.Pause(run.after);
    using Outcome = Fetched::Outcome;
    std::atomic<size_t> next = 0;
    std::atomic<int> answered = 0, unreachable = 0;
    const int atOnce = std::max(1, run.atOnce);
    auto fetch = [&](const std::string& address) -> Fetched {
      Fetched f{address};
      // Every page fetched here is kept as a copy, both views in it.
      Load got = run.fetch ? run.fetch(stop, address, loader) : loader.Fetch(stop, address, true);
      ++(got.unreachable ? unreachable : answered);
      if (got.unreachable) return f;
      f.outcome = Outcome::NotSent;
      if (!got.Good()) return f;
      auto p = std::make_shared<const page::Page>(std::move(*got.got));
      std::optional<CopyStore> trim;
      int64_t saved = 0;
      if (!host_.Deliver(t, [&] {
            trim = host_.Store().CopyTrimmer();
            saved = copyTime(host_.Now());
          }))
        return f;  // stopped: not reported
      const auto written = copies.Keep(address, p, saved, *trim, log);
      if (!written) {
        f.outcome = Outcome::Unsaved;
        f.why = written.error();
        return f;
      }
      if (!*written) return f;  // a page without words replaces no copy
      f.outcome = Outcome::Saved;
      if (images) {
        std::vector<std::string> missing;
        pictures.Missing(p->Article.empty() ? p->Full : p->Article, missing);
        (void)pictures.StoreAll(stop, missing, p->URL, maxW);
      }
      return f;
    };
    auto work = [&] {
      for (;;) {
        // Without a network the first answers tell: the rest waits for the
        // next run.
        if (stop.stop_requested() || (answered == 0 && unreachable >= atOnce)) return;
        const size_t i = next++;
        if (i >= run.addresses.size()) return;
        const Fetched f = fetch(run.addresses[i]);
        host_.Deliver(t, [&] {
          if (run.each) run.each(f);
        });
        // A parse leaves its buffers free in this thread's arena.
        malloc_trim(0);
      }
    };
    OnThreads(atOnce, work);
    // The copies list their pictures now: the cache keeps those.
    if (images) pictures.Trim(copies.Pictures());
    host_.Deliver(t, [&] {
      if (run.ended) run.ended(answered == 0 && unreachable > 0);
    });
  });
}

}  // namespace app
