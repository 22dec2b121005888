/*
 * Draws the feeds' list screens and acts on the taps they get. FeedList::Draw asks the derived
 * screen's args() for its rows and controls and keeps the resulting layout; Tap tests its point
 * against that layout and hands an index to row() or control(). The index counts through the list
 * args() walked, so args() and row() must go through the same list in the same order, with no row
 * skipped. The screens keep no copy of the stores: a change lands in the store or in status, and
 * the next frame asked of the host shows it.
 */
#include "app/screens/feeds.h"

#include <time.h>

#include <algorithm>

#include "app/stores/stores.h"
#include "page/url.h"

namespace app {
namespace {

// What a subscription is called: its own title, else its feed's, else its
// site's name.
std::string feedTitle(const Subscription& sub, const FeedState* f) {
  if (!sub.Title.empty()) return sub.Title;
  if (f && !f->Title.empty()) return f->Title;
  return siteOf(sub.URL);
}

// Only exactly 1 takes the singular, so 0 reads "0 feeds".
std::string count(int n, std::string_view one, std::string_view many) {
  return std::to_string(n) + " " + std::string(n == 1 ? one : many);
}

}  // namespace

// Zero and negative times count as no date. The day is taken in UTC, so it does not move with the
// device's time zone: 86400 gives "2 Jan 1970".
std::string entryDate(int64_t when) {
  if (when <= 0) return "";
  const time_t t = time_t(when);
  struct tm tm {};
  if (gmtime_r(&t, &tm) == nullptr) return "";
  char out[32];
  // strftime returns 0 when the text does not fit, and the buffer's contents are then unspecified,
  // so it must not be returned.
  if (strftime(out, sizeof out, "%-d %b %Y", &tm) == 0) return "";
  return out;
}

// Adds up the new entries of the feeds that have a state; a feed without one adds nothing. Two
// feeds with 2 and 1 give "3 new entries"; with nothing new the number of feeds is told instead.
std::string FeedsHint(const Stores& s) {
  int fresh = 0;
  for (const Subscription& sub : s.feeds.All()) {
    if (const FeedState* f = s.feedStates.Get(sub.URL)) fresh += newEntries(s, *f);
  }
  if (fresh > 0) return count(fresh, "new entry", "new entries");
  return count(int(s.feeds.All().size()), "feed", "feeds");
}

void OpenFeeds(Host& host, FeedRefresh& refresh) {
  Operation op(host);
  host.Open(std::make_unique<FeedsScreen>(host, refresh));
  host.Ask(Refresh::Turn);
}

// With no feeds done is not called at all; with one it is called before this returns; with several
// it moves into the choice screen, which calls it once a row is tapped.
void SubscribeTo(Host& host, const std::vector<page::FeedLink>& feeds,
                 std::function<void(std::string)> done) {
  Operation op(host);
  if (feeds.empty()) return;
  if (feeds.size() == 1) {
    done(Subscribe(host.Store(), {feeds[0].Title, feeds[0].URL}));
    host.Ask(Refresh::Frame);
    return;
  }
  host.Open(std::make_unique<FeedChoiceScreen>(host, feeds, std::move(done)));
  host.Ask(Refresh::Turn);
}

ui::Image FeedList::Draw() {
  ui::FeedListArgs a = args();
  // What args() says comes first; the message a tap left in status fills in only when args() gave
  // none.
  if (a.Status.empty()) a.Status = status;
  a.Page = listPage;
  ui::Screen<ui::FeedListLayout> drawn =
      ui::DrawFeedList(host_.Renderer(), host_.Renderer().geometry, a);
  lay = std::move(drawn.Layout);
  // The number of pages is known only from the layout just drawn, so the page is brought into
  // range here. The max keeps the upper bound at 0 or more, as std::clamp needs: with no pages,
  // page 2 becomes 0.
  listPage = std::clamp(listPage, 0, std::max(1, lay.Pages) - 1);
  return std::move(drawn.Frame);
}

void FeedList::close() {
  host_.Close(*this);
  host_.Ask(Refresh::Turn);
}

// A swipe to the left (dx below 0) goes on a page, any other goes back. At either end the clamp
// gives the same page and no frame is asked for: on page 2 of 3, a left swipe clamps 3 to 2.
void FeedList::Swipe(int dx) {
  const int next = std::clamp(listPage + (dx < 0 ? 1 : -1), 0, std::max(1, lay.Pages) - 1);
  if (next == listPage) return;
  listPage = next;
  host_.Ask(Refresh::Turn);
}

void FeedList::Tap(std::stop_token ctx, int x, int y) {
  Operation op(host_);
  // Cleared before the tap is routed, so a message lasts until the next tap and a handler below
  // can set a new one.
  status.clear();
  if (lay.Close.In(x, y)) {
    close();
    return;
  }
  if (lay.Prev.In(x, y) || lay.Next.In(x, y)) {
    // The pager shares Swipe's bounds; the sign is that of a finger's movement, so Next passes -1.
    Swipe(lay.Next.In(x, y) ? -1 : +1);
    return;
  }
  for (size_t i = 0; i < lay.Controls.size(); ++i) {
    if (!lay.Controls[i].In(x, y)) continue;
    control(ctx, int(i));
    // The frame is asked for here on behalf of every control; row() asks for its own, since a row
    // may open another screen instead.
    host_.Ask(Refresh::Frame);
    return;
  }
  // Rows holds the boxes of the drawn frame and Index the row of args() behind each, so a box's
  // position must not be used as the row's index.
  for (size_t i = 0; i < lay.Rows.size() && i < lay.Index.size(); ++i) {
    if (!lay.Rows[i].In(x, y)) continue;
    row(ctx, lay.Index[i]);
    return;
  }
}

// ---- The feeds ----

FeedsScreen::FeedsScreen(Host& host, FeedRefresh& refresh)
    : FeedList(host), refresh_(refresh), listening_(std::make_shared<std::function<void()>>([this] {
        // With a feed's entries open over this screen, a refresh moving on asks for no frame.
        if (host_.OnTop(*this)) host_.Ask(Refresh::Frame);
      })) {
  refresh_.Listen(listening_);
}

ui::FeedListArgs FeedsScreen::args() {
  const Stores& s = host_.Store();
  ui::FeedListArgs a{.Title = "Feeds"};
  for (const Subscription& sub : s.feeds.All()) {
    // Null for a subscription that has no state yet: its row then has no count, and its title and
    // hint come from the subscription alone.
    const FeedState* f = s.feedStates.Get(sub.URL);
    ui::FeedRow r{.Title = feedTitle(sub, f)};
    if (f && !f->Error.empty()) {
      r.Hint = f->Error, r.Failed = true;
    } else {
      r.Hint = siteOf(f && !f->Site.empty() ? f->Site : sub.URL);
    }
    if (const int n = f ? newEntries(s, *f) : 0; n > 0) r.Progress = std::to_string(n) + " new";
    a.Rows.push_back(std::move(r));
  }
  a.Line = s.feeds.All().empty() ? "" : FeedsHint(s);
  a.Controls = {"REFRESH", editing ? "DONE" : "EDIT"};
  // An index into Controls: REFRESH while a refresh runs, even when editing, else DONE while
  // editing, else neither.
  a.Solid = refresh_.Running() ? 0 : editing ? 1 : -1;
  a.Editing = editing;
  a.Status = editing ? "Tap a feed to unsubscribe from it" : refresh_.Status();
  a.Empty = "SUBSCRIBE on a page that has feeds lists them here.";
  return a;
}

void FeedsScreen::control(std::stop_token ctx, int index) {
  if (index == 0) {
    // Editing ends first, as args() shows the refresh's status only outside editing.
    editing = false;
    refresh_.Seen();
    (void)refresh_.Start(ctx, {}, {});
  } else {
    editing = !editing;
  }
}

void FeedsScreen::row(std::stop_token, int index) {
  Stores& s = host_.Store();
  // The index dates from the last frame, so it is checked against the list as it stands now.
  if (index < 0 || index >= int(s.feeds.All().size())) return;
  // A copy, so that the address does not depend on the list while Unsubscribe works on the stores.
  const std::string url = s.feeds.All()[size_t(index)].URL;
  if (editing) {
    status = Unsubscribe(s, url);
    host_.Ask(Refresh::Frame);
    return;
  }
  host_.Open(std::make_unique<EntriesScreen>(host_, url));
  host_.Ask(Refresh::Turn);
}

// ---- A feed's entries ----

ui::FeedListArgs EntriesScreen::args() {
  const Stores& s = host_.Store();
  ui::FeedListArgs a;
  // Negative when the feed is not subscribed to; the title is then the site's name.
  const int sub = s.feeds.Find(feed_);
  const FeedState* f = s.feedStates.Get(feed_);
  a.Title = sub >= 0 ? feedTitle(s.feeds.All()[size_t(sub)], f) : siteOf(feed_);
  a.Line = f && !f->Site.empty() ? f->Site : feed_;
  if (f && !f->Error.empty()) a.Status = "The feed's last refresh failed: " + f->Error + ".";
  a.Controls = {"MARK ALL READ"};
  if (f) {
    for (const FeedEntry& e : f->Entries) {
      // The date first: a hint shortened keeps it.
      std::string hint = siteOf(!e.Link.empty() ? e.Link : feed_);
      if (const std::string d = entryDate(e.Date); !d.empty()) hint = d + " \u00b7 " + hint;
      // An entry without a title shows its hint in the title's place. Each entry gets a row, which
      // lets row() use the index on Entries directly.
      a.Rows.push_back({.Title = !e.Title.empty() ? e.Title : hint,
                        .Hint = hint,
                        .Progress = entryProgress(s, e),
                        .Offline = !e.Link.empty() && s.copies.Has(e.Link)});
    }
  }
  a.Empty = "No entries yet: REFRESH on the feeds screen fetches them.";
  return a;
}

void EntriesScreen::control(std::stop_token, int) {
  Stores& s = host_.Store();
  // A feed without a state has no entries to mark, so this leaves before At is asked for one to
  // change.
  if (!s.feedStates.Get(feed_)) return;
  FeedState& f = s.feedStates.At(feed_);
  for (FeedEntry& e : f.Entries) e.Read = true;
  const Stored saved = s.feedStates.Save();
  status = saved ? "Every entry of this feed is marked read." : told(saved.error());
}

void EntriesScreen::row(std::stop_token ctx, int index) {
  const FeedState* f = host_.Store().feedStates.Get(feed_);
  if (!f || index < 0 || index >= int(f->Entries.size())) return;
  const std::string link = f->Entries[size_t(index)].Link;
  // Such an entry cannot be visited, so the screen stays and says why, asking for the frame
  // itself.
  if (link.empty()) {
    status = "This entry has no page of its own.";
    host_.Ask(Refresh::Frame);
    return;
  }
  host_.Visit(ctx, link, Opening{.resume = true});
}

// ---- The choice of a page's feeds ----

ui::FeedListArgs FeedChoiceScreen::args() {
  ui::FeedListArgs a{.Title = "Subscribe", .Line = "Which of this page's feeds?"};
  const Stores& s = host_.Store();
  for (const page::FeedLink& f : feeds_) {
    const bool subscribed = s.feeds.Find(f.URL) >= 0;
    // Feeds already subscribed to keep their row, marked in the hint, so the indexes still match
    // feeds_.
    a.Rows.push_back({.Title = !f.Title.empty() ? f.Title : siteOf(f.URL),
                      .Hint = subscribed ? "subscribed" : f.URL});
  }
  return a;
}

void FeedChoiceScreen::row(std::stop_token, int index) {
  if (index < 0 || index >= int(feeds_.size())) return;
  const page::FeedLink f = feeds_[size_t(index)];
  std::function<void(std::string)> done = done_;
  close();
  // Runs after the choice has closed, and passes on what Subscribe answers.
  done(Subscribe(host_.Store(), {f.Title, f.URL}));
}

}  // namespace app
