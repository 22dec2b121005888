// The reading screen's pages: the background load with its generation,
// the page cache, the history, the saved copies and the pictures.
#include <malloc.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "app/address.h"
#include "app/screens/reading.h"
#include "app/stores/stores.h"
#include "ui/geometry.h"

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

void ReadingScreen::load(std::stop_token ctx, std::string address, Opening how, bool force) {
  Operation op(host_);
  address = detour(address, host_.Cfg().Search);
  const uint64_t g = ++gen;
  host_.Raise(*this);
  note.clear();
  fromCopy = false;
  if (how.resume && !how.at) how.at = host_.Store().places.Get(address);
  if (address == kClippingsAddress) {
    loading = false;
    show(ctx, clipsPage(), std::move(how), false);
    return;
  }
  if (auto kept = pageCache.Get(address); kept && !force) {
    loading = false;
    const bool ok = sentAsMeant(kept->Status);
    show(ctx, std::move(kept), std::move(how), ok);
    return;
  }
  loading = true;
  host_.Ask(Refresh::Frame);
  const Copies& copies = host_.Store().copies;
  auto answer = std::make_shared<Answer>();
  const bool book = host_.Store().settings.Style() == ui::Style::Book;
  // The task reads nothing of the screen: the loader holds nothing that
  // changes, and the copies store only its folder.
  const bool started =
      host_.Go([this, ctx, g, address, how, loader = loader, copies, answer, book] {
        {
          Load got = loader.Fetch(ctx, address);
          answer->Done();
          // The copy is read here, without the lock: the screen never waits
          // for a large file.
          if (got.unreachable) got.copy = copies.Saved(address);
          // So are the patterns the book's layout will ask for.
          if (book && got.got) LoadPatterns(*got.got);
          if (book && got.copy) LoadPatterns(got.copy->page);
          host_.Locked([&] {
            if (g == gen) loaded(ctx, address, std::move(got), how);
          });
        }
        // The parse of a large page leaves tens of megabytes free in this
        // thread's malloc arena; give them back rather than keep them for a
        // thread that will not come again.
        malloc_trim(0);
      });
  if (!started) {
    loaded(ctx, address, Load{std::unexpected(page::FetchError::Plain("cannot start a task"))},
           how);
    return;
  }
  // With a copy at hand, a site that has not answered within CopyAfter is
  // not waited for: the copy is shown, and the load goes on.
  if (copies.Has(address)) {
    (void)host_.Go(
        [this, ctx, g, address, how, copies, answer, book, after = host_.Cfg().CopyAfter] {
          if (answer->Wait(ctx, after)) return;
          auto copy = copies.Saved(address);  // read without the lock
          if (!copy) return;
          if (book) LoadPatterns(copy->page);
          host_.Locked([&] {
            if (g != gen || !loading) return;
            loading = false;
            showCopy(ctx, std::move(*copy), how, "the site has not answered yet");
            copyFirst = g;
          });
        });
  }
}

void ReadingScreen::loaded(std::stop_token ctx, const std::string& address, Load got,
                           const Opening& how) {
  loading = false;
  if (copyFirst == gen) {
    // The copy is on screen: it stays there (the screen never changes
    // under the reader's eyes); a page that came is RELOAD's to show.
    copyFirst = 0;
    if (!got.Good()) return;
    auto p = std::make_shared<const page::Page>(std::move(*got.got));
    pageCache.Put(address, p, cur);
    keep(address, p);
    liveReady = true;
    note = "The site has answered: RELOAD shows the page as it is now.";
    if (host_.OnTop(*this)) host_.Ask(Refresh::Frame);
    return;
  }
  if (!got.got) {
    // Without the network a saved copy stands in for the page.
    if (got.copy && got.unreachable) {
      showCopy(ctx, std::move(*got.copy), how,
               got.got.error().kind == page::FetchError::Kind::Certificate
                   ? "the site's certificate could not be verified"
                   : "the page could not be reached");
      return;
    }
    show(ctx, errorPage(address, got.got.error(), got.copy ? CopyFault{} : got.copy.error()), how,
         false);
    return;
  }
  const bool kept = got.Good();
  auto p = std::make_shared<const page::Page>(std::move(*got.got));
  pageCache.Put(address, p, cur);  // cur: the page on screen, the one before this
  if (kept) keep(address, p);
  show(ctx, std::move(p), how, kept);
}

void ReadingScreen::keep(const std::string& address, const std::shared_ptr<const page::Page>& p) {
  Stores& s = host_.Store();
  unsaved(s.recent.Remember({p->Title, p->URL}));
  // A recent page now: its copy is written.
  writeCopy(address, p);
}

void ReadingScreen::writeCopy(const std::string& address,
                              const std::shared_ptr<const page::Page>& p) {
  Stores& s = host_.Store();
  (void)host_.Go(
      s.copies.Keeper(address, p, copyTime(host_.Now()), s.CopyTrimmer(), host_.Cfg().Log));
}

void ReadingScreen::show(std::stop_token ctx, std::shared_ptr<const page::Page> p, Opening how,
                         bool sent) {
  Operation op(host_);
  host_.Raise(*this);
  cur = std::move(p);
  this->sent = sent;
  dropUnmarking();
  reachedEnd = false;
  liveReady = false;
  // A page that redirected keeps its place under its own address.
  if (how.resume && !how.at) how.at = host_.Store().places.Get(cur->URL);
  ui::Place at;
  if (how.step) {
    full = how.step->full;
    at = how.step->at;
  } else {
    history.Push(cur->URL);
    full = how.at && how.at->full;
    if (how.at) at = how.at->at;
  }
  full = full || cur->Article.empty();
  docPage = 0;
  held.reset();
  // Jumps and finding belong to the page left; so do the controls.
  jumps.clear();
  findWords.clear();
  found.clear();
  focus = -1;
  controls = false;
  rebuild();
  docPage = doc->PageOf(at);
  // Opened at a kept word, that word is the reading place, not the first
  // word of the screen page holding it.
  if (how.step || how.at) held = at;
  // What a store could not keep of the page left.
  if (!unsaved_.empty() && note.empty()) note = std::exchange(unsaved_, {});
  host_.Ask(Refresh::Turn);
  pictures(ctx);
}

void ReadingScreen::showCopy(std::stop_token ctx, Copy copy, const Opening& how,
                             std::string_view why) {
  const time_t t = time_t(copy.saved);
  tm local{};
  ::localtime_r(&t, &local);
  char when[32];
  std::strftime(when, sizeof when, "%Y-%m-%d %H:%M", &local);
  fromCopy = true;
  show(ctx, std::make_shared<const page::Page>(std::move(copy.page)), how);
  note = "Saved copy from " + std::string(when) + " \u2014 " + std::string(why) + ".";
}

void ReadingScreen::leave() {
  if (!cur || !doc) return;
  const ui::Place at = readingPlace();
  history.Leave(at, full);
  // A failure keeps the old file; the place is written again with the next
  // page left.
  if (sent) {
    // How much has been read: nothing on the first screen page, all of it
    // on the last (a page of one screen page is read once shown).
    const int64_t last = std::max(1, doc->Pages()) - 1;
    const int percent =
        last == 0 ? 100 : int(std::clamp<int64_t>(int64_t(docPage) * 100 / last, 0, 100));
    unsaved(host_.Store().places.Put(
        {.url = cur->URL, .at = at, .full = full, .percent = percent, .read = reachedEnd}));
  }
}

void ReadingScreen::visit(std::stop_token ctx, const std::string& address, Opening how) {
  Operation op(host_);
  leave();
  load(ctx, address, std::move(how), false);
}

void ReadingScreen::move(std::stop_token ctx, int delta) {
  Operation op(host_);
  if (!history.CanMove(delta)) return;
  leave();
  const entry e = *history.Move(delta);
  load(ctx, e.url, Opening{.step = e}, false);
}

void ReadingScreen::unsaved(std::string failed) {
  if (!failed.empty()) unsaved_ = std::move(failed);
}

void ReadingScreen::keepOffline(std::stop_token ctx) {
  if (!cur || !sent) return;
  Stores& s = host_.Store();
  // The page on screen is what its copy would hold: written now when the
  // store has none (a copy trimmed away, a page of this run's cache).
  if (!fromCopy && !s.copies.Has(cur->URL)) writeCopy(cur->URL, cur);
  pictures(ctx, true);
}

void ReadingScreen::pictures(std::stop_token ctx, bool reading) {
  if (!host_.Cfg().Images || !cur) return;
  Pictures& store = host_.Store().pictures;
  std::vector<std::string> missing;
  store.Missing(blocks(), missing);
  if (reading) store.Missing(cur->Article.empty() ? cur->Full : cur->Article, missing);
  if (missing.empty()) return;
  // The page task reads nothing of the App but what it is given here and
  // Config; the geometry is read now, under the lock.
  host_.Go([this, ctx, missing = std::move(missing), p = cur, shownFull = full,
            maxW = host_.Renderer().geometry.PageWidth(), &store] {
    const bool stored = store.StoreAll(ctx, missing, p->URL, maxW);
    std::optional<CopyStore> copies;
    host_.Locked([&] {
      if (stored && cur == p && full == shownFull && doc) {
        relayout(readingPlace());
        if (host_.OnTop(*this)) host_.Ask(Refresh::Frame);
      }
      if (stored) copies = host_.Store().CopyTrimmer();
    });
    // The page's copy lists these pictures: the store grew; and so did
    // the cache. The stores' folders never change: read without the lock.
    if (copies) copies->Trim();
    if (stored) store.Trim(host_.Store().copies.Pictures());
    // Decoding left its buffers free in the download threads' arenas:
    // give them back, as a load does.
    malloc_trim(0);
  });
}

}  // namespace app
