// The feeds' screens. FEEDS on the home screen opens the feeds subscribed
// to, each with its count of new entries or why its last fetch failed;
// REFRESH fetches them all, EDIT lets a tap unsubscribe. A feed opens its
// entries, newest first, each with its site, date, progress and the mark of
// its saved copy; an entry opens on the reading screen at its place (from
// its copy when offline); MARK ALL READ marks them all read. A page that
// names several feeds opens a choice of them to subscribe to.
#pragma once

#include <functional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "app/feed_refresh.h"
#include "app/screen.h"
#include "page/page.h"
#include "ui/feeds.h"

namespace app {

// A list screen of the feeds': its drawn layout and list page, and CLOSE,
// the pager and swipes. The screens say what their rows and controls are.
class FeedList : public Screen {
 public:
  explicit FeedList(Host& host) : host_(host) {}
  ui::Image Draw() override;
  void Tap(std::stop_token ctx, int x, int y) override;
  void Swipe(int dx) override;
  void Rotated() override { listPage = 0; }

  // Public for tests, which read them once the App is quiet.
  int listPage = 0;
  ui::FeedListLayout lay;  // of the frame last drawn
  std::string status;

 protected:
  // The screen's arguments for a frame: its rows and controls.
  virtual ui::FeedListArgs args() = 0;
  // A tap on the row of an index, and on the control of an index.
  virtual void row(std::stop_token ctx, int index) = 0;
  virtual void control(std::stop_token ctx, int index) { (void)ctx, (void)index; }
  void close();

  Host& host_;
};

// The feeds subscribed to.
class FeedsScreen final : public FeedList {
 public:
  // refresh outlives the screen (the home screen's).
  FeedsScreen(Host& host, FeedRefresh& refresh);
  [[nodiscard]] std::string_view Name() const override { return "feeds"; }
  // The refresh's progress is no longer shown.
  void Closed() override { listening_.reset(); }
  bool editing = false;  // a tap on a feed unsubscribes from it

 private:
  ui::FeedListArgs args() override;
  void row(std::stop_token ctx, int index) override;
  void control(std::stop_token ctx, int index) override;
  FeedRefresh& refresh_;
  FeedRefresh::Listener listening_;  // the screen drawn again as the refresh moves on
};

// A feed's entries.
class EntriesScreen final : public FeedList {
 public:
  EntriesScreen(Host& host, std::string feed) : FeedList(host), feed_(std::move(feed)) {}
  [[nodiscard]] std::string_view Name() const override { return "entries"; }

 private:
  ui::FeedListArgs args() override;
  void row(std::stop_token ctx, int index) override;
  void control(std::stop_token ctx, int index) override;
  std::string feed_;
};

// The feeds a page names, to subscribe to one; done is told what to say.
class FeedChoiceScreen final : public FeedList {
 public:
  FeedChoiceScreen(Host& host, std::vector<page::FeedLink> feeds,
                   std::function<void(std::string)> done)
      : FeedList(host), feeds_(std::move(feeds)), done_(std::move(done)) {}
  [[nodiscard]] std::string_view Name() const override { return "subscribe"; }

 private:
  ui::FeedListArgs args() override;
  void row(std::stop_token ctx, int index) override;
  std::vector<page::FeedLink> feeds_;
  std::function<void(std::string)> done_;
};

// The row of the feeds on the home screen: its title and what it says
// ("3 new entries").
[[nodiscard]] std::string FeedsHint(const Stores& s);
void OpenFeeds(Host& host, FeedRefresh& refresh);
// SUBSCRIBE on a page naming feeds: the one at once, a choice of several;
// done is told what to say.
void SubscribeTo(Host& host, const std::vector<page::FeedLink>& feeds,
                 std::function<void(std::string)> done);
// An entry's date on its row: "3 Jan 2027"; empty for none.
[[nodiscard]] std::string entryDate(int64_t when);

}  // namespace app
