/*
 * Refreshes the subscribed feeds in the background and keeps the pages of their new entries for
 * reading offline. A run has two stages: Start's threads fetch the feeds and hand each result to
 * take, which merges it into the stored state and gathers new entries in fresh_; then feedsDone
 * saves the states and gives those entries to the OfflineFetcher, which chooses between the feed's
 * text and the site's page. The counts both stages leave behind are what Status words. The free
 * functions change the subscriptions, along with the copies and the feeds.opml that follow from
 * them, and tell read entries from new ones.
 */
#include "app/feed_refresh.h"

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <limits>
#include <mutex>
#include <set>

#include "app/screen.h"
#include "app/stores/stores.h"
#include "feed/xml.h"
#include "page/charset.h"
#include "page/reduce.h"
#include "page/text.h"
#include "page/url.h"

namespace app {
namespace {

constexpr std::string_view kFeedAccept =
    "application/rss+xml, application/atom+xml, application/feed+json, application/json;q=0.9, "
    "application/xml;q=0.9, text/xml;q=0.9, */*;q=0.5";

// Text as it stands in HTML: as element content, or in a quoted attribute.
std::string escaped(std::string_view s, bool attribute = false) {
  std::string out;
  feed::xml::Escape(out, s, attribute);
  return out;
}

}  // namespace

// Asks for one feed, sending back the validators of its last answer so that an unchanged feed can
// be answered with 304 and no body. It touches no store and puts every failure into the result, so
// it can run on any of the worker threads.
FeedFetched fetchFeed(std::stop_token stop, const net::Client& client, const std::string& userAgent,
                      const std::string& url, const std::string& etag,
                      const std::string& modified) {
  FeedFetched out{.url = url};
  net::Request req;
  req.URL = url;
  req.Headers = {{"User-Agent", userAgent}, {"Accept", std::string(kFeedAccept)}};
  if (!etag.empty()) req.Headers.emplace_back("If-None-Match", etag);
  if (!modified.empty()) req.Headers.emplace_back("If-Modified-Since", modified);
  // One byte past the limit tells a feed too large from one that fits.
  req.MaxBody = feed::kMaxFeedBytes + 1;
  auto res = client.Get(req, stop);
  if (!res) {
    // Errors of kind Other and cancelled requests do not count as unreachable, so they cannot make
    // the run conclude that there is no network.
    out.unreachable =
        res.error().Kind != net::ErrorKind::Other && res.error().Kind != net::ErrorKind::Cancelled;
    out.error = "not answered";
    return out;
  }
  out.etag = res->Header("etag");
  out.modified = res->Header("last-modified");
  if (res->Status == 304) {
    out.outcome = FeedFetched::Outcome::Unchanged;
    // A 304 may leave out the validators; the ones sent with the request then still hold.
    if (out.etag.empty()) out.etag = etag;
    if (out.modified.empty()) out.modified = modified;
    return out;
  }
  if (res->Status == 404 || res->Status == 410) {
    out.error = "gone";
    return out;
  }
  if (res->Status < 200 || res->Status >= 300) {
    out.error = "not answered";
    return out;
  }
  // The address of the response is passed on, not the one asked for, since the two differ after a
  // redirect.
  auto f = feed::Parse(res->Body, res->ContentType, res->URL);
  if (!f) {
    out.error = f.error().Message();
    return out;
  }
  out.outcome = FeedFetched::Outcome::Changed;
  out.feed = std::move(*f);
  return out;
}

// Builds a small HTML document around the entry's text and reduces it like a page from the web,
// under the entry's link as its address. An entry without a link or without text gives none.
std::optional<page::Page> entryPage(const feed::Entry& e) {
  const std::string& body = !e.Content.empty() ? e.Content : e.Summary;
  if (body.empty() || e.Link.empty()) return std::nullopt;
  std::string html =
      "<!doctype html><html><head><meta charset=utf-8><title>" + escaped(e.Title) + "</title>";
  // Relative links and pictures in the body resolve against this base; without it they would
  // resolve against the entry's link.
  if (!e.Base.empty()) html += "<base href=\"" + escaped(e.Base, true) + "\">";
  html += "</head><body><article>";
  if (!e.Title.empty()) html += "<h1>" + escaped(e.Title) + "</h1>";
  // The body is markup already and goes in unescaped, unlike the title, which is plain text here.
  html += body;
  html += "</article></body></html>";
  page::Page p = page::FromHtml(std::move(html), "text/html; charset=utf-8", e.Link, true);
  p.Status = 200;
  if (!e.Title.empty()) p.Title = e.Title;
  return p;
}

bool holdsWhole(const page::Page& fromFeed, const page::Page& fromSite) {
  // kWholeShare is a percentage: against a site's page of 1000 words the feed's text needs at
  // least 10 * kWholeShare words. The products are taken in 64 bits so that they cannot overflow
  // an int. The second condition keeps two empty pages, 0 >= 0, from counting as whole.
  return int64_t(fromFeed.Words()) * 100 >= int64_t(fromSite.Words()) * kWholeShare &&
         fromFeed.Words() > 0;
}

namespace {

// The copies of entries no longer kept go, but for those of bookmarks,
// recent pages and entries another feed still lists.
void dropCopies(const Stores& s, const std::vector<std::string>& links) {
  // Read once, before the loop, from the states as they are now: the caller must already have
  // taken the dropped entries out of them, or their links would still be found here.
  const std::vector<std::string> still = s.feedStates.Links();
  for (const std::string& link : links) {
    if (s.marks.Find(link) >= 0 || std::ranges::find(still, link) != still.end()) continue;
    s.Unmarked(link);
  }
}

// feeds.opml written again with every subscription.
void exportFeeds(const Stores& s) {
  (void)s.feeds.ExportFile(s.File(kFeedsOpml));
}

}  // namespace

std::string Subscribe(Stores& s, Subscription f) {
  // Taken before f is moved into the store, since the messages below still need it.
  const std::string title = !f.Title.empty() ? f.Title : siteOf(f.URL);
  if (s.feeds.Find(f.URL) >= 0) return "Already subscribed to " + title + ".";
  if (Stored added = s.feeds.Add(std::move(f)); !added) return told(added.error());
  exportFeeds(s);
  return "Subscribed to " + title + ". Its entries come under FEEDS on the home screen.";
}

std::string Unsubscribe(Stores& s, const std::string& url) {
  if (Stored removed = s.feeds.Remove(url); !removed) return told(removed.error());
  exportFeeds(s);
  // The links are copied out first because Keep discards the state they are read from. dropCopies
  // has to come after Keep, or the feed just removed would still protect its own entries' copies.
  std::vector<std::string> links;
  if (const FeedState* f = s.feedStates.Get(url)) {
    for (const FeedEntry& e : f->Entries) {
      if (!e.Link.empty()) links.push_back(e.Link);
    }
  }
  std::vector<std::string> urls;
  for (const Subscription& sub : s.feeds.All()) urls.push_back(sub.URL);
  s.feedStates.Keep(urls);
  dropCopies(s, links);
  return told(s.feedStates.Save());
}

std::string ImportFeeds(Stores& s) {
  const Subscriptions::Imported got = s.feeds.ImportFile(s.File(kFeedsOpml));
  if (!got.failed.empty()) return got.failed;  // the file stays as it is
  // The file is rewritten even when nothing was added, but not when there are no subscriptions at
  // all.
  if (!s.feeds.All().empty()) exportFeeds(s);
  if (got.added == 0) return "";
  return got.added == 1 ? "1 feed imported from feeds.opml."
                        : std::to_string(got.added) + " feeds imported from feeds.opml.";
}

std::string siteOf(const std::string& address) {
  const std::optional<page::Url> u = page::Url::Parse(address);
  if (!u) return page::HostOf(address);
  // Only scheme, host and port are passed on, so path and query play no part; an address that does
  // not parse goes to HostOf as it stands.
  return page::HostOf(std::string(u->Scheme()) + "://" + std::string(u->HostPort()));
}

bool entryRead(const Stores& s, const FeedEntry& e) {
  if (e.Read) return true;
  // An entry counts as read by its own mark or by the place kept for its page, so reading the page
  // by another way counts too. Without a link only the mark can tell.
  const std::optional<KeptPlace> k = e.Link.empty() ? std::nullopt : s.places.Get(e.Link);
  return k && k->read;
}

std::string entryProgress(const Stores& s, const FeedEntry& e) {
  if (entryRead(s, e)) return "Read";
  const std::optional<KeptPlace> k = e.Link.empty() ? std::nullopt : s.places.Get(e.Link);
  if (!k) return "New";
  // A place at 40 percent gives "40%"; a negative percent gives an empty text instead of a number.
  return k->percent >= 0 ? std::to_string(k->percent) + "%" : "";
}

int newEntries(const Stores& s, const FeedState& f) {
  return int(std::ranges::count_if(f.Entries, [&](const FeedEntry& e) {
    // The same rule by which entryProgress says "New": not read, and no place kept for its link.
    return !entryRead(s, e) && (e.Link.empty() || !s.places.Get(e.Link));
  }));
}

FeedRefresh::FeedRefresh(Host& host, Loader loader)
    : host_(host), fetcher_(host, std::move(loader)), tasks_(host.AllTasks()) {}

bool FeedRefresh::Start(std::stop_token ctx, std::chrono::milliseconds after,
                        std::function<void()> changed, bool fresh) {
  if (running_) return false;
  Stores& s = host_.Store();
  struct Due {
    std::string url, etag, modified;
  };
  std::vector<Due> due;
  for (const Subscription& sub : s.feeds.All()) {
    const FeedState* f = s.feedStates.Get(sub.URL);
    // With fresh set, only feeds that have no state yet are asked, such as one just subscribed to.
    if (fresh && f) continue;
    due.push_back({sub.URL, f ? f->ETag : "", f ? f->Modified : ""});
  }
  if (due.empty()) return false;  // what the last run said stays
  if (changed) changed_ = std::move(changed);
  feeds_ = int(due.size());
  feedsDone_ = failed_ = entries_ = entriesDone_ = kept_ = 0;
  offline_ = false;
  unsaved_.clear();
  fresh_ = std::make_shared<std::vector<feed::Entry>>();
  ended_ = false;
  running_ = true;
  // The task takes its own copies of the addresses, the validators, the client and the user-agent,
  // so the threads fetch without reading the stores.
  const bool started =
      tasks_.Go(ctx, [this, due = std::move(due), ctx, after, client = host_.Cfg().Client,
                      ua = host_.Cfg().UA](const Task& t) {
        const std::stop_token& stop = t.Token();
        t.Pause(after);
        std::atomic<size_t> next = 0;
        std::atomic<int> answered = 0, unreachable = 0;
        OnThreads(kFeedsAtOnce, [&] {
          for (;;) {
            // Without a network the first answers tell.
            if (stop.stop_requested() || (answered == 0 && unreachable >= kFeedsAtOnce)) return;
            // The shared counter gives each index to one thread. With three feeds due, 0, 1 and 2
            // are handed out and every thread that draws 3 or more ends.
            const size_t i = next++;
            if (i >= due.size()) return;
            FeedFetched f = fetchFeed(stop, *client, ua, due[i].url, due[i].etag, due[i].modified);
            // A fetch cut short by the program's end says nothing of the feed.
            if (stop.stop_requested()) return;
            // A feed that answered with an error status or could not be parsed still counts as
            // answered: it shows that the network is there.
            ++(f.unreachable ? unreachable : answered);
            // The callback refers to f and other locals of this turn, so it has to run before
            // Deliver returns.
            host_.Deliver(t, [&] { take(std::move(f)); });
            // Gives the memory freed after parsing back to the system between feeds, instead of
            // letting the heap keep it through the run.
            malloc_trim(0);
          }
        });
        // Delivered even after a stop, since feedsDone is what saves the states and clears
        // running_.
        host_.Deliver(
            t, [&] { feedsDone(ctx, answered == 0 && unreachable > 0, stop.stop_requested()); });
      });
  if (!started) running_ = false;
  return started;
}

void FeedRefresh::take(FeedFetched f) {
  // Counted before the subscription is looked up, so the count still reaches feeds_ when a feed
  // was removed during the run.
  ++feedsDone_;
  Stores& s = host_.Store();
  const int sub = s.feeds.Find(f.url);
  if (sub < 0) return;  // unsubscribed meanwhile
  FeedState& state = s.feedStates.At(f.url);
  const int64_t now = copyTime(host_.Now());
  switch (f.outcome) {
    case FeedFetched::Outcome::Failed:
      // The entries kept stay; the row says why.
      state.Error = f.error;
      ++failed_;
      break;
    case FeedFetched::Outcome::Unchanged:
    case FeedFetched::Outcome::Changed: {
      state.Error.clear();
      state.Checked = now;
      if (f.outcome == FeedFetched::Outcome::Changed)
        state.ETag = f.etag, state.Modified = f.modified;
      // An unchanged feed brings nothing new; what it kept is kept as
      // long as ever (its read entries go when they are old).
      const feed::Feed none;
      // An unchanged answer carries no feed, so an empty one is merged in its place.
      const feed::Feed& got = f.feed ? *f.feed : none;
      const Merged m = mergeFeed(state, got, s.feeds.All()[size_t(sub)].Kept, now);
      if (!m.dropped.empty()) dropCopies(s, m.dropped);
      // The new entries' texts, as the feed has them, for their copies.
      // (An entry once tried is not fetched again: its copy may have gone
      // for the feeds' share of the budget.)
      for (const FeedEntry& e : m.added) {
        if (e.Link.empty() || s.copies.Has(e.Link)) continue;
        // The merged entry is matched by ID to the parsed one, which has the full text. That one
        // can be moved out, since f is not used after this loop.
        const auto it = std::ranges::find(f.feed->Entries, e.ID, &feed::Entry::ID);
        if (it != f.feed->Entries.end()) fresh_->push_back(std::move(*it));
      }
      break;
    }
  }
  tell();
}

void FeedRefresh::feedsDone(std::stop_token ctx, bool offline, bool stopped) {
  Stores& s = host_.Store();
  // The states are written once here for the whole run, not after each feed. A failed write does
  // not stop the entries from being fetched; its message waits in unsaved_ for Status.
  if (const Stored saved = s.feedStates.Save(); !saved) unsaved_ = told(saved.error());
  offline_ = offline;
  // The oldest first: when the feeds' share cannot hold them all, the
  // copies written last stay, and those are the newest entries (an
  // undated one counts as new).
  std::ranges::stable_sort(*fresh_, {}, [](const feed::Entry& e) {
    // Undated entries have Date 0 and would sort as the oldest; the largest value puts them last.
    // The stable sort leaves entries of equal date in the order they arrived.
    return e.Date != 0 ? e.Date : std::numeric_limits<int64_t>::max();
  });
  std::vector<std::string> links;
  for (const feed::Entry& e : *fresh_) links.push_back(e.Link);
  entries_ = int(links.size());
  auto end = [this] {
    running_ = false;
    ended_ = true;
    // A new vector is made instead of clearing the old one, because the fetch callback shares the
    // old one and reads it outside this function.
    fresh_ = std::make_shared<std::vector<feed::Entry>>();
    tell();
  };
  if (links.empty() || stopped) {
    end();
    return;
  }
  using Outcome = OfflineFetcher::Fetched::Outcome;
  const bool started = fetcher_.Start(
      ctx, OfflineFetcher::Run{
               .addresses = std::move(links),
               .atOnce = kFeedsAtOnce,
               .each =
                   [this](const OfflineFetcher::Fetched& f) {
                     ++entriesDone_;
                     if (f.outcome == Outcome::Saved) ++kept_;
                     tell();
                   },
               // The entry's page from the feed when it holds the whole
               // article, else the site's; when the site does not send it, the
               // feed's whatever it holds.
               .fetch =
                   [entries = fresh_](std::stop_token stop, const std::string& address,
                                      const Loader& loader) {
                     const auto it = std::ranges::find(*entries, address, &feed::Entry::Link);
                     std::optional<page::Page> own;
                     if (it != entries->end()) own = entryPage(*it);
                     // The site is asked even when the feed has text, because only its page can
                     // show whether that text is the whole article.
                     Load got = loader.Fetch(stop, address, true);
                     if (!own || own->Words() == 0) return got;
                     // The site's page wins only when it loaded well and the feed's text falls
                     // short of it. A failed load falls through to the feed's page, however short.
                     if (got.Good() && !holdsWhole(*own, *got.got)) return got;
                     Load mine;
                     mine.got = std::move(*own);
                     mine.status = 200;
                     return mine;
                   },
               .ended = [end](bool) { end(); },
           });
  // The fetcher calls ended only for a run it started, so a refused one is ended here; otherwise
  // running_ would stay set.
  if (!started) end();
}

void FeedRefresh::tell() {
  if (changed_) changed_();
  // One pass both calls the listeners and drops those whose owners are gone. The locked pointer
  // keeps a listener alive during its call; a listener must not add to or remove from listeners_
  // while it runs.
  std::erase_if(listeners_, [](const std::weak_ptr<std::function<void()>>& l) {
    const Listener alive = l.lock();
    if (alive) (*alive)();
    return !alive;
  });
}

// During a run it counts feeds first, then entries: 2 of 12 feeds done reads "Feeds: 3 of 12".
// After the end, a failed save is told before a missing network, and either replaces the counts.
std::string FeedRefresh::Status() const {
  if (running_) {
    if (feedsDone_ < feeds_) {
      return "Feeds: " + std::to_string(feedsDone_ + 1) + " of " + std::to_string(feeds_);
    }
    return "Feeds: keeping " + std::to_string(std::min(entriesDone_ + 1, entries_)) + " of " +
           std::to_string(entries_) + " new entries";
  }
  if (!ended_) return "";
  if (!unsaved_.empty()) return unsaved_;
  if (offline_) return "No network: the feeds were not refreshed. REFRESH tries again.";
  std::string out = kept_ == 0   ? std::string("No new entries")
                    : kept_ == 1 ? std::string("1 new entry kept for reading offline")
                                 : std::to_string(kept_) + " new entries kept for reading offline";
  // For example, 3 entries kept and 1 failure read "3 new entries kept for reading offline; 1 feed
  // failed."
  if (failed_ == 1) out += "; 1 feed failed";
  if (failed_ > 1) out += "; " + std::to_string(failed_) + " feeds failed";
  return out + ".";
}

}  // namespace app
