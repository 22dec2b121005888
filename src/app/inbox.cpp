/*
 * Keeps the reading list in step with the read-later services and takes in the pages sent through
 * the renderer. A refresh replays the queued changes in the background, asks each service for its
 * unread entries, then hands it all to taken, which updates rows and bookmarks and starts the
 * fetch of missing copies. The tasks of Refresh and send work on copies of the shared pointers and
 * touch the Inbox's changing state only inside Deliver. Open comes first, since it loads the
 * queue; without a queue, push and send do nothing. running_ holds from a refresh's start until
 * ended, and a second refresh is refused meanwhile.
 */
#include "app/inbox.h"

#include <algorithm>
#include <optional>
#include <set>

#include "app/screen.h"
#include "app/stores/stores.h"
#include "inbox/readeck.h"
#include "inbox/sent.h"
#include "inbox/wallabag.h"
#include "page/reduce.h"
#include "page/text.h"

namespace app {

// What a refresh's task gathered without touching the store, for taken to work through in one go.
// An empty replayed means there was no queue, an empty sent that no renderer is configured; a sent
// that holds an error means the renderer was asked and failed.
struct Inbox::Taken {
  Services services;  // those asked
  std::optional<inbox::Replayed> replayed = {};
  std::vector<Listing> lists = {};
  std::optional<std::expected<std::vector<inbox::SentPage>, inbox::Error>> sent = {};
};

namespace {

std::string count(size_t n, std::string_view one, std::string_view many) {
  return std::to_string(n) + " " + std::string(n == 1 ? one : many);
}

// The queue's replay, one at a time.
inbox::Replayed replay(inbox::ActionQueue& queue, std::mutex& sending,
                       const std::map<std::string, std::shared_ptr<inbox::Service>>& services,
                       std::stop_token stop) {
  // Refresh and send share this mutex, so a change pushed during a refresh waits for that replay
  // to end instead of running a second one over the same queue. It is held while the services are
  // asked, so take it only in a background task.
  std::lock_guard lock(sending);
  return queue.Replay(
      [&](const std::string& name) -> inbox::Service* {
        const auto it = services.find(name);
        return it == services.end() ? nullptr : it->second.get();
      },
      stop);
}

// What a replay says on the status line: the changes that could not be
// sent yet, and why; nothing when all went.
std::string replayed(const inbox::Replayed& r) {
  std::string out;
  // A replay that was cancelled is not worth a sentence. Otherwise three changes left give "3
  // changes wait to be sent: " and the reason.
  if (r.Stopped && r.Stopped->Kind != inbox::ErrorKind::Cancelled) {
    out = count(r.Left, "change waits", "changes wait") +
          " to be sent: " + inbox::Sentence(*r.Stopped, r.StoppedAt);
  }
  if (r.Dropped > 0) {
    if (!out.empty()) out += ' ';
    out += count(r.Dropped, "change was", "changes were") + " turned down by the service.";
  }
  return out;
}

// An entry's page: the service's article through our own reduction, or its
// site's page when that is thin or missing and the site sends a longer one.
Load entryPage(std::stop_token stop, const Loader& loader, inbox::Service& service,
               const std::string& name, const inbox::Entry& entry) {
  std::optional<page::Page> theirs;
  bool unreachable = false;
  if (auto html = service.Article(entry, stop)) {
    page::Page p = page::FromHtml(std::move(*html), "text/html; charset=utf-8", entry.URL, true);
    if (!entry.Title.empty()) p.Title = entry.Title;  // the user's, or the service's own
    p.Status = 200;
    p.Info = "from " + name;
    theirs = std::move(p);
  } else {
    // Kept for the case where the site fails too: only a network error here counts as not reached.
    unreachable = html.error().Kind == inbox::ErrorKind::Network;
  }
  if (!theirs || theirs->Words() < kThinArticleWords) {
    Load site = loader.Fetch(stop, entry.URL, true);
    // The site's page must have strictly more words to win. If the service's article has 80 words
    // and the site's page 80 or fewer, or the fetch fails, the service's article is kept, thin as
    // it is.
    if (site.Good() && (!theirs || site.got->Words() > theirs->Words())) return site;
    if (!theirs) {
      // Neither source gave a page. The load counts as unreachable only if both failed for want of
      // an answer; a service that answered with an error shows that there is a network.
      site.unreachable = site.unreachable && unreachable;
      return site;
    }
  }
  Load out;
  out.status = 200;
  out.got = std::move(*theirs);
  return out;
}

}  // namespace

Inbox::Inbox(Host& host, Loader loader)
    : host_(host),
      renderer_(host.Cfg().Renderer),
      fetcher_(host, std::move(loader)),
      tasks_(host.AllTasks()) {}

void Inbox::say(std::string sentence) {
  // Empty sentences are dropped here, so callers can pass on the result of replayed without
  // checking it.
  if (!sentence.empty()) said_.push_back(std::move(sentence));
}

void Inbox::Open(std::stop_token ctx) {
  // Kept for send, which is reached from Left and Saved, where no stop token is passed in.
  ctx_ = std::move(ctx);
  loadAccounts();
  auto q = inbox::ActionQueue::Open(host_.Store().File(inbox::kQueueFile));
  if (!q) {
    // Nothing is written over a queue that could not be read.
    if (host_.Cfg().Log) host_.Cfg().Log("read-later queue: " + q.error().Message);
    say(std::string(inbox::kQueueFile) +
        " could not be read; it is left as it is, and what is read now is not sent back.");
    return;
  }
  // Shared, because running tasks hold the queue as well as this object.
  queue_ = std::make_shared<inbox::ActionQueue>(std::move(*q));
}

void Inbox::loadAccounts() {
  const auto& log = host_.Cfg().Log;
  auto got = inbox::AccountStore(host_.Store().File(inbox::kServicesFile)).Load();
  if (!got) {
    if (log) log("read-later services: " + got.error().Message);
    say(std::string(inbox::kServicesFile) + " could not be read; the services are not asked.");
    return;
  }
  std::vector<inbox::Account> accounts;
  for (inbox::Account& a : got->List) {
    // The queue and the rows name a service by its kind: one account each.
    if (std::ranges::any_of(accounts, [&](const auto& b) { return b.Type == a.Type; })) {
      got->Problems.push_back("services.txt: only the first " + a.Name() + " account is used");
      continue;
    }
    accounts.push_back(std::move(a));
  }
  for (const std::string& p : got->Problems) {
    if (log) log("read-later services: " + p);
  }
  if (!got->Problems.empty()) say(got->Problems.front() + ".");
  // The same accounts keep their service objects; new ones are made only when the list differs.
  if (accounts == accounts_) return;
  accounts_ = std::move(accounts);
  // A task already running keeps its own copy of this map, so the services it is asking live on
  // until it ends.
  services_.clear();
  const net::Client& client = *host_.Cfg().Client;
  for (const inbox::Account& a : accounts_) {
    if (log) log("read-later service: " + inbox::Redacted(a));
    if (a.Type == inbox::Kind::Wallabag) {
      services_[a.Name()] = std::make_shared<inbox::Wallabag>(a.AsWallabag(), client);
    } else {
      services_[a.Name()] = std::make_shared<inbox::Readeck>(a.AsReadeck(), client);
    }
  }
}

bool Inbox::Refresh(std::stop_token ctx, std::chrono::milliseconds after,
                    std::function<void()> changed) {
  // Checked before said_ is cleared, so a refused call leaves the running one's sentences alone.
  if (running_) return false;
  said_.clear();
  loadAccounts();
  if (!Configured()) return false;
  running_ = true;
  total_ = done_ = kept_ = 0;
  // Services, queue, mutex and client are captured by value: loadAccounts may replace the members
  // while the task runs.
  const bool started = tasks_.Go(
      ctx, [this, after, changed, ctx, services = services_, queue = queue_, sending = sending_,
            renderer = renderer_, client = host_.Cfg().Client](const Task& t) {
        const std::stop_token& stop = t.Token();
        t.Pause(after);
        Taken got{.services = services};
        // What was done offline goes first: a list taken after it shows
        // the archived entries gone.
        if (queue) got.replayed = replay(*queue, *sending, services, stop);
        for (const auto& [name, service] : services) {
          got.lists.push_back({name, service->Unread(0, stop)});
        }
        if (!renderer.empty()) got.sent = inbox::TakeSent(*client, renderer, stop);
        std::vector<std::string> confirm;
        // taken fills confirm inside Deliver; the request that uses it is made after Deliver
        // returns. If the delivery did not happen, nothing is confirmed to the renderer.
        if (!host_.Deliver(t, [&] { confirm = taken(ctx, got, changed); })) return;
        if (confirm.empty()) return;
        // Kept among the bookmarks: the renderer may drop them. When it
        // cannot be told, it offers them again and they are found there.
        if (auto c = inbox::ConfirmSent(*client, renderer, confirm, stop); !c) {
          host_.Deliver(t, [&] {
            say(inbox::Sentence(c.error(), "The renderer"));
            changed();
          });
        }
      });
  // No task will come to reset the flag, and left set it would refuse every later refresh.
  if (!started) running_ = false;
  return started;
}

// Works in order: the replay's outcome, each service's list, the renderer's pages, then one fetch
// for all the copies missing. Returns the ids of the sent pages that are now bookmarks, for the
// caller to confirm. It moves entries out of got, which must not be read for them afterwards.
std::vector<std::string> Inbox::taken(std::stop_token ctx, Taken& got,
                                      const std::function<void()>& changed) {
  Stores& s = host_.Store();
  if (got.replayed) say(replayed(*got.replayed));
  // The addresses fetched, and the entries among them with their service.
  std::vector<std::string> due;
  // Holds the service itself, so that its article can still be asked for if the accounts are
  // loaded anew during the fetch.
  struct Due {
    std::shared_ptr<inbox::Service> service;
    std::string name;
    inbox::Entry entry;
  };
  std::map<std::string, Due> entries;
  for (Listing& l : got.lists) {
    if (!l.entries) {
      // The rows and copies there are stay.
      say(inbox::Sentence(l.entries.error(), l.service));
      if (host_.Cfg().Log) host_.Cfg().Log("read-later: " + l.entries.error().Message);
      continue;
    }
    std::vector<Listed> rows;
    std::set<std::string> listed;
    size_t fresh = 0;
    for (inbox::Entry& e : *l.entries) {
      // An address listed twice by one service makes one row, from its first entry.
      if (!listed.insert(e.URL).second) continue;
      // Counted before Replace, after which the new rows would be found too.
      fresh += s.inbox.Find(e.URL) == nullptr ? 1 : 0;
      rows.push_back(
          {l.service, e.Id, e.Title.empty() ? page::HostOf(e.URL) : e.Title, e.URL, e.Progress});
    }
    // Also worked out before Replace, while the store still has the service's old rows.
    std::vector<std::string> gone;
    for (const Listed& e : s.inbox.All()) {
      if (e.Service == l.service && !listed.contains(e.URL)) gone.push_back(e.URL);
    }
    // When the rows cannot be stored, this service's copies are neither removed nor fetched.
    if (const Stored w = s.inbox.Replace(l.service, std::move(rows)); !w) {
      say(told(w.error()));
      continue;
    }
    // Archived or removed there (on another device, say): its copy goes
    // with its row, unless it is a bookmark or a recent page too.
    for (const std::string& url : gone) {
      // Looked up again after Replace: another service may still list the address, and then its
      // copy stays.
      if (s.marks.Find(url) < 0 && s.inbox.Find(url) == nullptr) s.Unmarked(url);
    }
    say(l.service + ": " + count(l.entries->size(), "unread entry", "unread entries") +
        (fresh > 0 ? ", " + std::to_string(fresh) + " new." : "."));
    for (inbox::Entry& e : *l.entries) {
      const Listed* row = s.inbox.Find(e.URL);
      // The row may belong to another service that lists the same address; only the service named
      // on the row supplies the article.
      if (row == nullptr || row->Service != l.service || s.copies.Has(e.URL)) continue;
      if (entries.contains(e.URL)) continue;
      due.push_back(e.URL);
      // Copied first, because the next statement moves e away while its address is the key.
      const std::string url = e.URL;
      entries[url] = {got.services.at(l.service), l.service, std::move(e)};
    }
  }
  std::vector<std::string> confirm;
  if (got.sent && !*got.sent) {
    say(inbox::Sentence(got.sent->error(), "The renderer"));
  } else if (got.sent) {
    size_t added = 0;
    for (const inbox::SentPage& p : **got.sent) {
      // Toggle is reached only for an address that is not a bookmark yet. One that is already
      // there skips to the confirmation, which covers pages offered again after a confirmation
      // that failed.
      if (s.marks.Find(p.URL) < 0) {
        const Stored w = s.marks.Toggle({p.Title.empty() ? page::HostOf(p.URL) : p.Title, p.URL});
        if (!w) {
          say(told(w.error()));  // the rest waits in the renderer's queue
          break;
        }
        ++added;
      }
      // Reached only once the page is among the bookmarks. If the second of three new pages cannot
      // be stored, only the first is confirmed.
      confirm.push_back(p.Id);
      if (!s.copies.Has(p.URL) && std::ranges::find(due, p.URL) == due.end()) due.push_back(p.URL);
    }
    if (added > 0) {
      say(count(added, "page sent from your computer was", "pages sent from your computer were") +
          " added to the bookmarks.");
    }
  }
  // The articles the lists carried for entries kept already go now; those
  // due stay with their fetch until it ends.
  got.lists.clear();
  // Set before due is moved into the run below, which would leave nothing to count.
  total_ = int(due.size());
  using Outcome = OfflineFetcher::Fetched::Outcome;
  const bool started =
      !due.empty() &&
      fetcher_.Start(
          ctx,
          OfflineFetcher::Run{
              .addresses = std::move(due),
              .atOnce = kEntriesAtOnce,
              .each =
                  [this, changed](const OfflineFetcher::Fetched& f) {
                    // done_ counts every address finished, kept_ only those saved; the difference
                    // at the end is what failed.
                    ++done_;
                    if (f.outcome == Outcome::Saved) ++kept_;
                    changed();
                  },
              .fetch = [entries = std::move(entries)](std::stop_token stop,
                                                      const std::string& address,
                                                      const Loader& loader) -> Load {
                const auto it = entries.find(address);
                // Pages sent from the computer have no entry here and are fetched from their site.
                if (it == entries.end()) return loader.Fetch(stop, address, true);
                const Due& d = it->second;
                return entryPage(stop, loader, *d.service, d.name, d.entry);
              },
              .ended =
                  [this, changed](bool offline) {
                    if (offline) {
                      say("No network: the reading list's copies were not saved. REFRESH tries "
                          "again.");
                    } else if (kept_ < total_) {
                      // With 5 due and 3 kept this says "2 pages".
                      say(count(size_t(total_ - kept_), "page", "pages") +
                          " of the reading list could not be saved for reading offline.");
                    }
                    ended(changed);
                  }});
  // With nothing due, or a fetcher that did not start, no ended callback will come, so the refresh
  // ends here.
  if (!started) ended(changed);
  changed();
  return confirm;
}

void Inbox::ended(const std::function<void()>& changed) {
  // Cleared before changed runs, so that a Status read from it gives the closing sentences and not
  // the progress.
  running_ = false;
  changed();
}

std::string Inbox::Status() const {
  if (running_) {
    // total_ stays 0 until taken has counted the copies to fetch.
    if (total_ == 0) return "Taking the reading list…";
    // Names the page being worked on: with 5 due and none done, "1 of 5". The minimum keeps the
    // last step at "5 of 5" when all are done.
    return "Saving the reading list: " + std::to_string(std::min(done_ + 1, total_)) + " of " +
           std::to_string(total_);
  }
  std::string out;
  for (const std::string& s : said_) {
    if (!out.empty()) out += ' ';
    out += s;
  }
  return out;
}

// The change is written to the queue before sending is tried, so a failed send leaves it there for
// a later replay.
void Inbox::push(inbox::Action a) {
  if (!queue_) return;
  if (auto w = queue_->Push(std::move(a)); !w) {
    if (host_.Cfg().Log) host_.Cfg().Log("read-later queue: " + w.error().Message);
    host_.Tell("What was read could not be kept for the read-later services (is the disk full?).");
    return;
  }
  send();
}

void Inbox::send() {
  // With no service configured the changes stay in the queue.
  if (!queue_ || services_.empty()) return;
  (void)tasks_.Go(ctx_,
                  [this, services = services_, queue = queue_, sending = sending_](const Task& t) {
                    const inbox::Replayed r = replay(*queue, *sending, services, t.Token());
                    const std::string sentence = replayed(r);
                    if (sentence.empty()) return;
                    host_.Deliver(t, [&] {
                      // Kept, and sent again at the next REFRESH.
                      host_.Tell(sentence);
                    });
                  });
}

void Inbox::Left(const std::string& address, int percent, bool read) {
  const Listed* e = host_.Store().inbox.Find(address);
  if (e == nullptr) return;
  const int p = read ? 100 : std::clamp(percent, 0, 100);
  // Leaving a page at the same percentage twice queues one change: 42 then 42 sends once, 42 then
  // 50 twice. told_ is held in memory only.
  if (const auto it = told_.find(address); it != told_.end() && it->second == p) return;
  told_[address] = p;
  push({.Service = e->Service, .Kind = inbox::ActionKind::Progress, .Id = e->Id, .Percent = p});
}

void Inbox::Saved(const std::string& address, const std::string& title) {
  if (host_.Store().inbox.Find(address) != nullptr) return;  // a service has it already
  for (const inbox::Account& a : accounts_) {
    // Only accounts set to take saved pages get the change, one for each such account.
    if (!a.AddSaved) continue;
    push({.Service = a.Name(), .Kind = inbox::ActionKind::Add, .URL = address, .Title = title});
  }
}

std::string Inbox::Later(std::stop_token ctx, const std::string& address,
                         const std::string& title) {
  Stores& s = host_.Store();
  if (!address.starts_with("http://") && !address.starts_with("https://")) {
    return "Only a web page can be read later.";
  }
  if (s.marks.Find(address) < 0) {
    if (const Stored w = s.marks.Toggle({title.empty() ? page::HostOf(address) : title, address});
        !w) {
      return told(w.error());
    }
    // Only for a bookmark just made: asking again for the same page does not queue it for the
    // services again.
    Saved(address, title);
  }
  // An older bookmark without a copy goes on to the fetch below.
  if (s.copies.Has(address)) return "In your bookmarks, saved for reading offline.";
  (void)fetcher_.Start(ctx, OfflineFetcher::Run{.addresses = {address}, .atOnce = 1});
  return "Added to your bookmarks; it is being saved for reading offline.";
}

}  // namespace app
