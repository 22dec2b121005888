#include "app/screens/page_load.h"

#include <malloc.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "app/screen.h"
#include "app/stores/stores.h"
#include "ui/layout.h"

namespace app {
namespace {

// Whether a load has ended, for the task waiting to show a copy meanwhile.
struct Answer {
  std::mutex mu;
  std::condition_variable_any cv;
  bool done = false;

  void Done() {
    {
      std::lock_guard lock(mu);
      done = true;
    }
    cv.notify_all();
  }
  // Waits until the load ends, for at most `most`; whether it ended.
  bool Wait(std::stop_token ctx, std::chrono::milliseconds most) {
    std::unique_lock lock(mu);
    return cv.wait_for(lock, ctx, most, [this] { return done; }) || ctx.stop_requested();
  }
};

}  // namespace

void LoadPatterns(const page::Page& p) {
  if (!p.Article.empty()) (void)ui::HyphenationFor(p.Lang, p.Article);
  (void)ui::HyphenationFor(p.Lang, p.Full);
}

PageLoad::PageLoad(Host& host, Loader loader)
    : host_(host), loader_(std::move(loader)), tasks_(host.AllTasks()) {}

void PageLoad::Stop() {
  tasks_.Stop();
  loading_ = false;
  copyShown_ = false;
}

bool PageLoad::Start(std::stop_token ctx, const std::string& address, Arrival then) {
  Stop();
  const Copies& copies = host_.Store().copies;
  auto answer = std::make_shared<Answer>();
  const bool book = host_.Store().settings.Style() == ui::Style::Book;
  // The task reads nothing of the App until it delivers: the loader holds
  // nothing that changes, and the copies store only its folder.
  const bool started =
      tasks_.Go(ctx, [this, address, loader = loader_, copies, answer, book, then](const Task& t) {
        {
          Load got = loader.Fetch(t.Token(), address);
          answer->Done();
          // The copy is read here, without the lock: the screen never waits
          // for a large file.
          if (got.unreachable) got.copy = copies.Saved(address);
          // So are the patterns the book's layout will ask for.
          if (book && got.got) LoadPatterns(*got.got);
          if (book && got.copy) LoadPatterns(got.copy->page);
          host_.Deliver(t, [&] {
            loading_ = false;
            then.page(std::move(got), std::exchange(copyShown_, false));
          });
        }
        // The parse of a large page leaves tens of megabytes free in this
        // thread's malloc arena; give them back rather than keep them for a
        // thread that will not come again.
        malloc_trim(0);
      });
  if (!started) return false;
  loading_ = true;
  // With a copy at hand, a site that has not answered within CopyAfter is
  // not waited for: the copy is handed over, and the load goes on.
  if (copies.Has(address)) {
    (void)tasks_.Go(ctx, [this, address, copies, answer, book, then,
                          after = host_.Cfg().CopyAfter](const Task& t) {
      if (answer->Wait(t.Token(), after)) return;
      auto copy = copies.Saved(address);  // read without the lock
      if (!copy) return;
      if (book) LoadPatterns(copy->page);
      host_.Deliver(t, [&] {
        if (!loading_) return;
        loading_ = false;
        copyShown_ = true;
        then.copy(std::move(*copy));
      });
    });
  }
  return true;
}

}  // namespace app
