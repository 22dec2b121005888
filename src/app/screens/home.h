// The home screen: the Clippings page, the bookmarks and the recent pages,
// a screen page of rows at a time, with the address bar, the text size and
// style, editing of the bookmarks and clearing of the recent pages.
#pragma once

#include <chrono>
#include <map>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "app/bookmark_refresh.h"
#include "app/feed_refresh.h"
#include "app/load.h"
#include "app/screen.h"
#include "app/stores/marks.h"
#include "ui/home.h"

namespace app {

class HomeScreen final : public Screen {
 public:
  HomeScreen(Host& host, Loader loader)
      : refresh_(host, loader),
        feeds_(host, std::move(loader)),
        host_(host),
        tasks_(host.AllTasks()) {}

  [[nodiscard]] std::string_view Name() const override { return "home"; }
  ui::Image Draw() override;
  void Tap(std::stop_token ctx, int x, int y) override;
  void Swipe(int dx) override { turn(dx < 0 ? +1 : -1); }
  void Rotated() override { page_ = 0; }
  // Feeds subscribed to since the last refresh are fetched as home shows.
  void Shown() override;

  // Shown in the status line until the user next acts here.
  void Tell(std::string what) { status_ = std::move(what); }
  // Refreshes the bookmarks' copies in the background (REFRESH, and at
  // start after a pause), and then the feeds; their progress in the status
  // line.
  void RefreshBookmarks(std::stop_token ctx, std::chrono::milliseconds after = {});
  // A row's progress: "42%", "Read", "New" for a bookmark never opened;
  // with the minutes its unread rest takes where that is known ("42%  ·
  // 12 min"; of a bookmark never opened, once its saved copy was counted).
  [[nodiscard]] std::string progress(const std::string& address) const;

  // What the frame last drawn showed, for tests, which read it once the
  // App is quiet: its layout, its rows in order, its status line, whether
  // bookmarks are removed by a tap (EDIT), and whether CLEAR or REMOVE READ
  // asks to be tapped again; and the two refreshes it runs.
  [[nodiscard]] const ui::HomeLayout& Layout() const { return lay_; }
  [[nodiscard]] const std::vector<mark>& Rows() const { return rows_; }
  [[nodiscard]] const std::string& Status() const { return status_; }
  [[nodiscard]] bool Editing() const { return editing_; }
  [[nodiscard]] bool Clearing() const { return clearing_; }
  [[nodiscard]] bool Removing() const { return removing_; }
  [[nodiscard]] const BookmarkRefresh& Refresh() const { return refresh_; }
  [[nodiscard]] const FeedRefresh& Feeds() const { return feeds_; }

 private:
  int page_ = 0;
  ui::HomeLayout lay_;      // of the frame last drawn
  std::vector<mark> rows_;  // the rows of that frame, in order
  bool editing_ = false;    // bookmarks are removed by a tap
  bool clearing_ = false;   // CLEAR asks to be tapped again
  bool removing_ = false;   // REMOVE READ asks to be tapped again
  std::string status_;
  BookmarkRefresh refresh_;
  FeedRefresh feeds_;

  void turn(int delta);
  void clearRecent();
  // Removes the bookmarks read to their end (REMOVE READ while editing).
  void removeRead();
  [[nodiscard]] bool isRead(const std::string& address) const;
  // Counts in the background the words of the saved copies of the
  // bookmarks never opened, which the rows drawn next show as minutes.
  void countUnread();

  // The feeds' refresh, once the bookmarks' has ended.
  void refreshFeeds(std::stop_token ctx, std::chrono::milliseconds after);
  void changed();
  // The status line of the refreshes: the bookmarks', then the feeds'.
  [[nodiscard]] std::string refreshed() const;

  Host& host_;
  bool feedsDue_ = false;  // the feeds are refreshed when the bookmarks' refresh ends
  // The words of the saved copies of bookmarks never opened, by address;
  // -1 while counted (or when the copy could not be read).
  std::map<std::string, int, std::less<>> unreadWords_;
  TaskGroup tasks_;  // last: the counts under way stop before what they reach goes
};

}  // namespace app
