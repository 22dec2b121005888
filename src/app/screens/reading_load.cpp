// The reading screen's pages: the background load (stopped when another
// starts), the page cache, the history, the saved copies and the pictures.
#include <malloc.h>
#include <time.h>

#include <algorithm>

#include "app/address.h"
#include "app/feed_refresh.h"
#include "app/inbox.h"
#include "app/screens/reading.h"
#include "app/stores/stores.h"
#include "page/anchors.h"
#include "page/reduce.h"
#include "ui/geometry.h"

namespace app {

void ReadingScreen::load(std::stop_token ctx, std::string address, Opening how, bool force) {
  Operation op(host_);
  address = detour(address, host_.Cfg().Search);
  // A fragment names an element of the page, not another page: the page
  // is loaded (or taken from this run's) without it and opened there.
  if (const size_t hash = address.find('#');
      hash != std::string::npos && address.starts_with("http")) {
    if (how.fragment.empty()) how.fragment = address.substr(hash + 1);
    address.resize(hash);
  }
  // The load before this one is no longer wanted, whatever this one is.
  load_.Stop();
  host_.Raise(*this);
  note_.clear();
  fromCopy_ = false;
  if (how.resume && !how.at) how.at = host_.Store().places.Get(address);
  if (address == kClippingsAddress) {
    show(ctx, clipsPage(), std::move(how), false);
    return;
  }
  if (auto kept = pageCache_.Get(address); kept && !force) {
    const bool ok = sentAsMeant(kept->Status);
    show(ctx, std::move(kept), std::move(how), ok);
    return;
  }
  const bool started =
      load_.Start(ctx, address,
                  PageLoad::Arrival{
                      .page =
                          [this, ctx, address, how](Load got, bool overCopy) {
                            loaded(ctx, address, std::move(got), how, overCopy);
                          },
                      .copy =
                          [this, ctx, how](Copy copy) {
                            showCopy(ctx, std::move(copy), how, "the site has not answered yet");
                          },
                  });
  if (!started) {
    loaded(ctx, address, Load{std::unexpected(page::FetchError::Plain("cannot start a task"))}, how,
           false);
    return;
  }
  host_.Ask(Refresh::Frame);
}

void ReadingScreen::loaded(std::stop_token ctx, const std::string& address, Load got,
                           const Opening& how, bool overCopy) {
  if (overCopy) {
    // The copy is on screen: it stays there (the screen never changes
    // under the reader's eyes); a page that came is RELOAD's to show.
    if (!got.Good()) return;
    auto p = std::make_shared<const page::Page>(std::move(*got.got));
    pageCache_.Put(address, p, view_.Page());
    keep(address, p);
    liveReady_ = true;
    note_ = "The site has answered: RELOAD shows the page as it is now.";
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
  if (kept && p->IsFeed()) {
    // An address that is a feed subscribes to it; its page says what it
    // is, and is kept neither as a recent page nor as a copy.
    std::string said = Subscribe(host_.Store(), {"", p->URL});
    show(ctx, std::move(p), how, false);
    note_ = std::move(said);
    return;
  }
  pageCache_.Put(address, p, view_.Page());  // the page on screen, the one before this
  if (kept) keep(address, p);
  show(ctx, std::move(p), how, kept);
}

void ReadingScreen::keep(const std::string& address, const std::shared_ptr<const page::Page>& p) {
  Stores& s = host_.Store();
  unsaved(told(s.recent.Remember({p->Title, p->URL})));
  // A recent page now: its copy is written.
  writeCopy(address, p);
}

void ReadingScreen::writeCopy(const std::string& address,
                              const std::shared_ptr<const page::Page>& p) {
  Stores& s = host_.Store();
  // The store's work, the App's to wait for: it outlives the screen.
  (void)host_.Go({}, [keep = s.copies.Keeper(address, p, copyTime(host_.Now()), s.CopyTrimmer(),
                                             host_.Cfg().Log)](const Task&) { keep(); });
}

void ReadingScreen::show(std::stop_token ctx, std::shared_ptr<const page::Page> p, Opening how,
                         bool sent) {
  Operation op(host_);
  host_.Raise(*this);
  sent_ = sent;
  definition_.Close();
  dropUnmarking();
  reachedEnd_ = false;
  liveReady_ = false;
  // A page that redirected keeps its place under its own address.
  if (how.resume && !how.at) how.at = host_.Store().places.Get(p->URL);
  ui::Place at;
  bool full = false;
  if (how.step) {
    full = how.step->full;
    at = how.step->at;
  } else {
    history_.Push(p->URL);
    full = how.at && how.at->full;
    if (how.at) at = how.at->at;
  }
  // Opened from a link with a fragment: at its element, in the view that
  // shows it (this one when both do).
  std::optional<ui::Place> element;
  if (!how.step && !how.at && !how.fragment.empty()) {
    const page::Anchor* a = page::FindAnchor(*p, how.fragment);
    if (a == nullptr && p->fullSource) {  // an element only the whole view shows
      p = page::Completed(std::move(p));
      a = page::FindAnchor(*p, how.fragment);
    }
    if (a != nullptr) {
      if (!full && !p->Article.empty() && !a->Article.Shown()) full = true;
      const page::Landing l = full || p->Article.empty() ? a->Full : a->Article;
      if (l.Shown()) element = ui::Place{l.Block, l.Offset};
    }
  }
  view_.Set(std::move(p), full);
  // Jumps and finding belong to the page left; so do the controls.
  jumps_.Clear();
  finder_.End();
  controls_ = false;
  rebuild();
  // Opened at a kept word, that word is the reading place, not the first
  // word of the screen page holding it.
  if (how.step || how.at) {
    view_.Hold(at);
  } else if (element) {
    view_.Hold(*element);
  } else {
    view_.Show(view_.Doc()->PageOf(at));
  }
  // What a store could not keep of the page left.
  if (!unsaved_.empty() && note_.empty()) note_ = std::exchange(unsaved_, {});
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
  fromCopy_ = true;
  show(ctx, std::make_shared<const page::Page>(std::move(copy.page)), how);
  note_ = "Saved copy from " + std::string(when) + " \u2014 " + std::string(why) + ".";
}

void ReadingScreen::leave() {
  const std::shared_ptr<const page::Page>& cur = view_.Page();
  if (!cur || !view_.Doc()) return;
  const ui::Place at = view_.Place();
  history_.Leave(at, view_.Full());
  // A failure keeps the old file; the place is written again with the next
  // page left.
  if (sent_) {
    // How much has been read: nothing on the first screen page, all of it
    // on the last (a page of one screen page is read once shown).
    const int64_t last = view_.Pages() - 1;
    const int percent =
        last == 0 ? 100 : int(std::clamp<int64_t>(int64_t(view_.At()) * 100 / last, 0, 100));
    unsaved(told(host_.Store().places.Put({.url = cur->URL,
                                           .at = at,
                                           .full = view_.Full(),
                                           .percent = percent,
                                           .read = reachedEnd_,
                                           .wordsLeft = wordsFrom(view_.At())})));
    // A read-later service's entry: how far it was read goes back to it.
    host_.ReadLater().Left(cur->URL, percent, reachedEnd_);
  }
  // The pace learned on the page, kept when it moved.
  unsaved(told(host_.Store().settings.KeepPace()));
}

void ReadingScreen::visit(std::stop_token ctx, const std::string& address, Opening how) {
  Operation op(host_);
  leave();
  load(ctx, address, std::move(how), false);
}

void ReadingScreen::move(std::stop_token ctx, int delta) {
  Operation op(host_);
  if (!history_.CanMove(delta)) return;
  leave();
  const entry e = *history_.Move(delta);
  load(ctx, e.url, Opening{.step = e}, false);
}

void ReadingScreen::unsaved(std::string failed) {
  if (!failed.empty()) unsaved_ = std::move(failed);
}

void ReadingScreen::keepOffline(std::stop_token ctx) {
  const std::shared_ptr<const page::Page>& cur = view_.Page();
  if (!cur || !sent_) return;
  Stores& s = host_.Store();
  // The page on screen is what its copy would hold: written now when the
  // store has none (a copy trimmed away, a page of this run's cache).
  if (!fromCopy_ && !s.copies.Has(cur->URL)) writeCopy(cur->URL, cur);
  pictures(ctx, true);
}

void ReadingScreen::pictures(std::stop_token ctx, bool reading) {
  const std::shared_ptr<const page::Page>& cur = view_.Page();
  if (!host_.Cfg().Images || !cur) return;
  Pictures& store = host_.Store().pictures;
  std::vector<std::string> missing;
  store.Missing(view_.Blocks(), missing);
  if (reading) store.Missing(cur->Article.empty() ? cur->Full : cur->Article, missing);
  if (missing.empty()) return;
  // The task reads nothing of the App but what it is given here and
  // Config until it delivers; the geometry is read now, under the lock.
  tasks_.Go(ctx, [this, missing = std::move(missing), p = cur, shownFull = view_.Full(),
                  maxW = host_.Renderer().geometry.PageWidth(), &store](const Task& t) {
    const bool stored = store.StoreAll(t.Token(), missing, p->URL, maxW);
    std::optional<CopyStore> copies;
    host_.Deliver(t, [&] {
      if (stored && view_.Page() == p && view_.Full() == shownFull && view_.Doc()) {
        relayout(view_.Place());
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
