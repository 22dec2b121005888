// Keeping the feeds subscribed to fresh for reading offline. Each feed is
// fetched in the background, kFeedsAtOnce at a time, with the validators
// its site last sent (If-None-Match, If-Modified-Since), so that a feed
// that has not changed costs one short answer; its state takes the entries
// it brings (feed_state.h), and the new entries are kept as saved copies
// with their reading view's pictures by an OfflineFetcher: an entry whose
// feed carries its whole article (judged by its words against its page)
// is kept as the feed has it, any other as its page is. A feed that fails
// keeps its entries and says why on its row.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "app/load.h"
#include "app/offline_fetcher.h"
#include "app/stores/feed_state.h"
#include "app/stores/feeds.h"
#include "app/tasks.h"
#include "feed/feed.h"
#include "net/client.h"
#include "page/page.h"

namespace app {

class Host;
struct Stores;

inline constexpr int kFeedsAtOnce = 2;
// A feed's text of an entry stands for its page when it holds at least this
// share (in percent) of the words of the page's reading view.
inline constexpr int kWholeShare = 80;
// The state folder's list of subscriptions, read at start and written as
// they change.
inline constexpr std::string_view kFeedsOpml = "feeds.opml";

// How the fetch of one feed ended.
struct FeedFetched {
  enum class Outcome {
    Changed,    // the feed came: feed holds it
    Unchanged,  // 304: the entries kept are the feed's
    Failed,     // error says why, in the row's words
  };
  std::string url = {};
  Outcome outcome = Outcome::Failed;
  std::string error = {};
  bool unreachable = false;              // no answer at all (no network, no such site)
  std::string etag = {}, modified = {};  // the validators the answer came with
  std::optional<feed::Feed> feed = {};
};

// Fetches one feed with the validators of its last answer (either may be
// empty). Runs without any lock.
[[nodiscard]] FeedFetched fetchFeed(std::stop_token stop, const net::Client& client,
                                    const std::string& userAgent, const std::string& url,
                                    const std::string& etag, const std::string& modified);

// The page an entry's own text makes (its content, else its summary) under
// its link, titled as the entry; none when it has neither text nor link.
[[nodiscard]] std::optional<page::Page> entryPage(const feed::Entry& e);
// Whether the page from the feed holds the whole article of the page from
// the site: kWholeShare of its words.
[[nodiscard]] bool holdsWhole(const page::Page& fromFeed, const page::Page& fromSite);

// Subscribes to a feed: feeds.txt and feeds.opml; what the user is told
// ("Subscribed to …", or why not).
[[nodiscard]] std::string Subscribe(Stores& s, Subscription feed);
// Unsubscribes: the feed's state and the copies of its entries go (those
// of bookmarks and recent pages stay). Empty, or what the user is told.
[[nodiscard]] std::string Unsubscribe(Stores& s, const std::string& url);
// At start: feeds.opml's feeds not yet subscribed to are, and the file is
// written again with them all. Empty, or what the user is told.
[[nodiscard]] std::string ImportFeeds(Stores& s);

// The site of an address in its display form ("example.com"), what a
// feed or an entry without a title of its own is called by.
[[nodiscard]] std::string siteOf(const std::string& address);
// Entries of a feed not yet opened nor marked read.
[[nodiscard]] int newEntries(const Stores& s, const FeedState& f);
// An entry's progress on its row: "New", "42%", "Read".
[[nodiscard]] std::string entryProgress(const Stores& s, const FeedEntry& e);
// Whether an entry has been read: marked read, or its page read to its end.
[[nodiscard]] bool entryRead(const Stores& s, const FeedEntry& e);

class FeedRefresh {
 public:
  FeedRefresh(Host& host, Loader loader);

  // Starts a run over the feeds subscribed to (with fresh, only those never
  // fetched yet) after a pause of `after`, unless one runs; whether one
  // started. Called with the App's lock held; changed runs under it as the
  // run moves on (none: the one given before, which must outlive this).
  bool Start(std::stop_token ctx, std::chrono::milliseconds after, std::function<void()> changed,
             bool fresh = false);
  [[nodiscard]] bool Running() const { return running_; }
  // "Feeds: 3 of 12" while feeds are fetched, "Feeds: keeping 4 of 9 new
  // entries" while their pages are, then how it ended until Seen; empty
  // when there is nothing to say.
  [[nodiscard]] std::string Status() const;
  void Seen() { ended_ = false; }
  // Told too as every run moves on, for as long as the caller holds it (a
  // screen showing the runs holds it until it is closed), under the lock.
  using Listener = std::shared_ptr<std::function<void()>>;
  void Listen(const Listener& l) { listeners_.push_back(l); }

 private:
  // One feed's answer, under the lock: its state, and its new entries to keep.
  void take(FeedFetched f);
  // The feeds are in (or the run was stopped): the state written, the new
  // entries' pages fetched.
  void feedsDone(std::stop_token ctx, bool offline, bool stopped);
  // Tells the run's caller and the listeners how it moves on.
  void tell();

  Host& host_;
  std::function<void()> changed_;
  std::vector<std::weak_ptr<std::function<void()>>> listeners_;
  bool running_ = false, ended_ = false, offline_ = false;
  int feeds_ = 0, feedsDone_ = 0, failed_ = 0;
  int entries_ = 0, entriesDone_ = 0, kept_ = 0;
  std::string unsaved_;  // why the state could not be written
  // The new entries of this run, by link, with what their feed says of them.
  std::shared_ptr<std::vector<feed::Entry>> fresh_;
  OfflineFetcher fetcher_;
  TaskGroup tasks_;  // last: it stops and waits for its run as it goes
};

}  // namespace app
