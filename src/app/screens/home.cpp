#include "app/screens/home.h"

#include <algorithm>

#include "app/highlights_send.h"
#include "app/inbox.h"
#include "app/pace.h"
#include "app/screens/feeds.h"
#include "app/screens/keyboard.h"
#include "app/screens/settings.h"
#include "app/stores/stores.h"
#include "page/text.h"
#include "ui/draw.h"

namespace app {
namespace {

// Saved copies counted at once, at most: the rows of a few home pages.
constexpr size_t kMostCounted = 40;

// Two runs' words on one status line.
std::string joined(std::string a, const std::string& b) {
  if (a.empty()) return b;
  if (b.empty()) return a;
  // "Refreshing 3 of 12" ends without a stop.
  if (!a.ends_with('.') && !a.ends_with(')')) a += '.';
  return a + ' ' + b;
}

}  // namespace

ui::Image HomeScreen::Draw() {
  Stores& s = host_.Store();
  rows_.clear();
  ui::HomeArgs a;
  // What the user was reading last, first: the newest page left before its
  // end that is still a bookmark or a recent page.
  if (!editing_) {
    const std::vector<KeptPlace>& kept = s.places.All().kept;
    // The newest places are looked at, as many as the recent pages.
    for (auto k = kept.rbegin(); k != kept.rend() && k - kept.rbegin() < kMaxRecent; ++k) {
      if (k->read) continue;
      std::optional<mark> page;
      if (const int m = s.marks.Find(k->url); m >= 0) {
        page = s.marks.All()[size_t(m)];
      } else {
        const auto r = std::ranges::find(s.recent.All(), k->url, &mark::URL);
        if (r != s.recent.All().end()) page = *r;
      }
      if (!page) continue;
      a.Rows.push_back({.Title = page->Title,
                        .Hint = ui::HostOf(page->URL),
                        .Tag = "CONTINUE",
                        .Progress = progress(k->url)});
      rows_.push_back(*page);
      break;
    }
  }
  const int clips = s.clips.Count(), marked = int(s.highlights.All().size());
  if ((clips > 0 || marked > 0) && !editing_) {
    std::string hint;
    if (marked > 0) hint = marked == 1 ? "1 highlight" : std::to_string(marked) + " highlights";
    if (marked > 0 && clips > 0) hint += ", ";
    if (clips > 0) {
      hint += clips == 1 ? "1 saved passage" : std::to_string(clips) + " saved passages";
    }
    a.Rows.push_back({.Title = std::string(kClippingsTitle), .Hint = hint, .Tag = "CLIPS"});
    rows_.push_back({.Title = std::string(kClippingsTitle), .URL = std::string(kClippingsAddress)});
  }
  if (!s.feeds.All().empty() && !editing_) {
    a.Rows.push_back({.Title = "Feeds", .Hint = FeedsHint(s), .Tag = "FEEDS"});
    rows_.push_back({.Title = "Feeds", .URL = std::string(kFeedsAddress)});
  }
  for (const mark& m : s.marks.All()) {
    a.Rows.push_back({.Title = m.Title, .Hint = ui::HostOf(m.URL), .Mark = true});
    rows_.push_back(m);
  }
  if (!editing_) {
    // The read-later services' entries, each tagged with its service's name.
    for (const Listed& e : s.inbox.All()) {
      if (s.marks.Find(e.URL) >= 0) continue;
      a.Rows.push_back({.Title = e.Title, .Hint = ui::HostOf(e.URL), .Tag = serviceTag(e.Service)});
      rows_.push_back({e.Title, e.URL});
    }
    for (const mark& m : s.recent.All()) {
      if (s.inbox.Find(m.URL) != nullptr) continue;
      if (s.marks.Find(m.URL) >= 0) continue;
      a.Rows.push_back({.Title = m.Title, .Hint = ui::HostOf(m.URL)});
      rows_.push_back(m);
    }
  }
  countUnread();
  a.Page = page_;
  a.SizeName = kTextSizes[s.settings.Size()].Name;
  a.StyleName = s.settings.Style() == ui::Style::Book ? "BOOK" : "PLAIN";
  a.Editing = editing_;
  a.Status = !status_.empty() ? status_ : joined(refreshed(), host_.ReadLater().Status());
  a.Refresh = !s.marks.All().empty() || !s.feeds.All().empty() || host_.ReadLater().Configured();
  a.Refreshing = refresh_.Running() || feeds_.Running() || host_.ReadLater().Running();
  a.HasRecent = !s.recent.All().empty();
  a.Clearing = clearing_;
  a.RemovingRead = removing_;
  a.Offline = [&](int i) { return s.copies.Has(rows_[size_t(i)].URL); };
  a.Progress = [&](int i) { return progress(rows_[size_t(i)].URL); };
  if (editing_) {
    a.ReadMarks =
        int(std::ranges::count_if(s.marks.All(), [&](const mark& m) { return isRead(m.URL); }));
  }
  ui::Screen<ui::HomeLayout> drawn = ui::DrawHome(host_.Renderer(), host_.Renderer().geometry, a);
  lay_ = std::move(drawn.Layout);
  page_ = std::clamp(page_, 0, std::max(1, lay_.Pages) - 1);
  return std::move(drawn.Frame);
}

void HomeScreen::Tap(std::stop_token ctx, int x, int y) {
  Stores& s = host_.Store();
  const ui::HomeLayout& l = lay_;
  status_.clear();
  refresh_.Seen();
  feeds_.Seen();
  host_.ReadLater().Seen();
  // A question not answered by the tap that follows it is dropped.
  if (clearing_ && !l.Clear.In(x, y)) {
    clearing_ = false;
    host_.Ask(Refresh::Frame);
  }
  if (removing_ && !l.RemoveRead.In(x, y)) {
    removing_ = false;
    host_.Ask(Refresh::Frame);
  }
  if (l.Clear.In(x, y)) {
    if (!clearing_) {
      clearing_ = true;
    } else {
      clearRecent();
    }
    host_.Ask(Refresh::Frame);
  } else if (l.Refresh.In(x, y)) {
    RefreshBookmarks(ctx);
    // The highlights go to the renderer on the user's computer with it.
    SendHighlights(host_, ctx);
    host_.Ask(Refresh::Frame);
  } else if (l.Exit.In(x, y)) {
    host_.Exit();
  } else if (l.Addr.In(x, y)) {
    editing_ = false;
    OpenKeyboard(host_, keysAddress);
  } else if (l.Size.In(x, y)) {
    OpenSettings(host_);  // the text size, first of the layout's settings
  } else if (l.Style.In(x, y)) {
    status_ = host_.NextStyle();
    host_.Ask(Refresh::Frame);
  } else if (l.RemoveRead.In(x, y)) {
    if (!removing_) {
      removing_ = true;
    } else {
      removeRead();
    }
    host_.Ask(Refresh::Frame);
  } else if (l.Edit.In(x, y)) {
    editing_ = !editing_;
    page_ = 0;
    host_.Ask(Refresh::Frame);
  } else if (l.Prev.In(x, y)) {
    turn(-1);
  } else if (l.Next.In(x, y)) {
    turn(+1);
  } else {
    for (size_t i = 0; i < l.Rows.size() && i < l.Index.size(); ++i) {
      const int index = l.Index[i];
      if (!l.Rows[i].In(x, y) || index < 0 || index >= int(rows_.size())) continue;
      const mark row = rows_[size_t(index)];
      if (row.URL == kFeedsAddress) {
        OpenFeeds(host_, feeds_);
        return;
      }
      if (!editing_) {
        host_.Visit(ctx, row.URL, Opening{.resume = true});
        return;
      }
      if (s.marks.Find(row.URL) >= 0) {
        if (const Stored removed = s.marks.Remove(row.URL); !removed) {
          status_ = told(removed.error());
        } else {
          s.Unmarked(row.URL);
        }
      }
      host_.Ask(Refresh::Frame);
      return;
    }
  }
}

void HomeScreen::RefreshBookmarks(std::stop_token ctx, std::chrono::milliseconds after) {
  // The reading list first: the pages it adds to the bookmarks are fetched
  // by its own run, and the bookmarks' refresh finds their copies fresh.
  (void)host_.ReadLater().Refresh(ctx, after, [this] { changed(); });
  feedsDue_ = true;
  (void)refresh_.Start(ctx, after, [this, ctx] {
    if (!refresh_.Running()) refreshFeeds(ctx, {});
    changed();
  });
  if (!refresh_.Running()) refreshFeeds(ctx, after);
}

void HomeScreen::refreshFeeds(std::stop_token ctx, std::chrono::milliseconds after) {
  if (!std::exchange(feedsDue_, false)) return;
  (void)feeds_.Start(ctx, after, [this] { changed(); });
}

void HomeScreen::Shown() {
  const Stores& s = host_.Store();
  const bool unfetched = std::ranges::any_of(
      s.feeds.All(), [&](const Subscription& f) { return !s.feedStates.Get(f.URL); });
  if (unfetched && !feeds_.Running() && !feedsDue_) {
    (void)feeds_.Start(
        {}, {}, [this] { changed(); }, true);
  }
}

std::string HomeScreen::refreshed() const {
  // The feeds' refresh follows the bookmarks': its progress once it runs,
  // and how both ended.
  std::string said = refresh_.Status();
  if (feeds_.Running() || said.empty()) return feeds_.Status();
  if (const std::string more = feeds_.Status(); !refresh_.Running() && !more.empty()) {
    said += ' ';
    said += more;
  }
  return said;
}

void HomeScreen::changed() {
  if (host_.OnTop(*this)) host_.Ask(Refresh::Frame);
}

bool HomeScreen::isRead(const std::string& address) const {
  const std::optional<KeptPlace> k = host_.Store().places.Get(address);
  return k && k->read;
}

std::string HomeScreen::progress(const std::string& address) const {
  if (address == kClippingsAddress) return "";
  const Stores& s = host_.Store();
  const std::optional<KeptPlace> k = s.places.Get(address);
  if (!k) {
    const Listed* e = s.inbox.Find(address);
    // An entry read on another device shows how far its service says it was.
    if (e != nullptr && e->Progress > 0) return std::to_string(e->Progress) + "%";
    if (e == nullptr && s.marks.Find(address) < 0) return "";
    const auto words = unreadWords_.find(address);
    const int m = words == unreadWords_.end() ? 0 : MinutesFor(words->second, s.settings.Pace());
    return m > 0 ? "New  \u00b7  " + std::to_string(m) + " min" : "New";
  }
  if (k->read) return "Read";
  std::string out = k->percent >= 0 ? std::to_string(k->percent) + "%" : "";
  // The minutes the unread rest of it takes at the reader's pace.
  if (const int m = MinutesFor(k->wordsLeft, s.settings.Pace()); m > 0) {
    out += (out.empty() ? "" : "  \u00b7  ") + std::to_string(m) + " min";
  }
  return out;
}

void HomeScreen::countUnread() {
  const Stores& s = host_.Store();
  std::vector<std::pair<std::string, std::string>> wanted;  // address, copy's file
  for (const mark& m : s.marks.All()) {
    if (wanted.size() >= kMostCounted) break;
    if (unreadWords_.contains(m.URL) || s.places.Get(m.URL) || !s.copies.Has(m.URL)) continue;
    unreadWords_[m.URL] = -1;
    wanted.emplace_back(m.URL, s.copies.Path(m.URL));
  }
  if (wanted.empty()) return;
  (void)tasks_.Go({}, [this, wanted = std::move(wanted)](const Task& t) {
    std::vector<std::pair<std::string, int>> counted;
    for (const auto& [address, path] : wanted) {
      if (t.Token().stop_requested()) return;
      const std::expected<Copy, CopyFault> copy = readCopyFile(path);
      if (!copy) continue;
      // The view a page opens on: its article, else the whole page.
      const page::Page& p = copy->page;
      int words = 0;
      for (const page::Block& b : p.Article.empty() ? p.Full : p.Article)
        words += page::CountWords(b.Text);
      counted.emplace_back(address, words);
    }
    (void)host_.Deliver(t, [&] {
      for (const auto& [address, words] : counted) unreadWords_[address] = words;
      if (host_.OnTop(*this)) host_.Ask(Refresh::Frame);
    });
  });
}

void HomeScreen::removeRead() {
  Stores& s = host_.Store();
  removing_ = false;
  const auto removed = s.marks.RemoveIf([&](const mark& m) { return isRead(m.URL); });
  if (!removed) {
    status_ = told(removed.error());
    return;
  }
  // Their copies go with them, unless they are recent pages.
  for (const mark& m : *removed) s.Unmarked(m.URL);
  page_ = 0;
  editing_ = false;  // done: the status line says what went
  const size_t n = removed->size();
  status_ = n == 1 ? "1 read page removed." : std::to_string(n) + " read pages removed.";
}

void HomeScreen::clearRecent() {
  Stores& s = host_.Store();
  clearing_ = false;
  // The reading history goes with the list: the saved copies and places of
  // the pages cleared, except those of bookmarks. A list that could not be
  // cleared stays, and so does all that goes with it.
  const auto cleared = s.recent.Clear();
  if (!cleared) {
    status_ = told(cleared.error());
    return;
  }
  page_ = 0;
  std::vector<std::string> gone;
  for (const mark& m : *cleared) {
    if (s.marks.Find(m.URL) >= 0) continue;
    s.Unmarked(m.URL);
    gone.push_back(m.URL);
  }
  const Stored forgot = s.places.Remove(gone);
  status_ = forgot ? "Recent pages cleared." : told(forgot.error());
}

void HomeScreen::turn(int delta) {
  Operation op(host_);
  const int next = page_ + delta;
  if (next < 0 || next >= lay_.Pages) return;
  page_ = next;
  host_.Ask(Refresh::Turn);
}

}  // namespace app
