// The reader's side of the read-later services (services.txt) and of the
// pages sent to the tablet through the user's renderer. At start and from
// REFRESH, in the background: what was done offline goes to the services
// first, then their unread entries come down and replace what each service
// had on the home screen (inbox.txt), the pages sent are added to the
// bookmarks as New (and the renderer told, so that it drops them), and each
// of them without a saved copy is fetched by an OfflineFetcher: an entry
// from the service's own copy of its article, through our reduction, and
// from its site when that copy is thin. How far an entry was read goes back
// to its service (read to its end: archived), through the queue of
// actions, which keeps whatever a service could not be told.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <vector>

#include "app/load.h"
#include "app/offline_fetcher.h"
#include "app/tasks.h"
#include "inbox/accounts.h"
#include "inbox/queue.h"
#include "inbox/service.h"

namespace app {

class Host;

// A service's article with fewer words than this is fetched from its site
// too, and the longer of the two kept.
inline constexpr int kThinArticleWords = 60;
// Entries fetched at the same time.
inline constexpr int kEntriesAtOnce = 2;

class Inbox {
 public:
  Inbox(Host& host, Loader loader);

  // At start, under the lock: the accounts read and the queue of actions
  // opened; what went wrong is told on the home screen. ctx stops the
  // sends of the queue that follow.
  void Open(std::stop_token ctx);
  // Whether there is anything to take: a service or the renderer.
  [[nodiscard]] bool Configured() const { return !accounts_.empty() || !renderer_.empty(); }

  // Starts a run after a pause of `after`, unless one runs or nothing is
  // configured; whether one started. changed runs under the lock as the
  // run moves on.
  bool Refresh(std::stop_token ctx, std::chrono::milliseconds after, std::function<void()> changed);
  [[nodiscard]] bool Running() const { return running_; }
  // "Reading list: 3 of 12" while a run is under way, then what it did and
  // what failed until Seen; empty when there is nothing to say.
  [[nodiscard]] std::string Status() const;
  void Seen() { said_.clear(); }

  // The page of an address was left at percent (read: to its end): told to
  // its service when it is one of its entries.
  void Left(const std::string& address, int percent, bool read);
  // A page bookmarked: added to the services whose account says add_saved.
  void Saved(const std::string& address, const std::string& title);
  // READ LATER: the page joins the bookmarks as New, its copy fetched in
  // the background. What the reader is told.
  [[nodiscard]] std::string Later(std::stop_token ctx, const std::string& address,
                                  const std::string& title);

 private:
  using Services = std::map<std::string, std::shared_ptr<inbox::Service>>;
  struct Listing {
    std::string service;
    std::expected<std::vector<inbox::Entry>, inbox::Error> entries;
  };
  struct Taken;  // what a run brought back

  // Reads services.txt (under the lock); a changed account gets a new client.
  void loadAccounts();
  // Pushes an action, and sends the queue in the background.
  void push(inbox::Action a);
  void send();
  // A run's lists and sent pages, under the lock: the stores changed, the
  // copies' fetch started; the sent pages to confirm.
  std::vector<std::string> taken(std::stop_token ctx, Taken& got,
                                 const std::function<void()>& changed);
  void ended(const std::function<void()>& changed);
  void say(std::string sentence);

  Host& host_;
  const std::string renderer_;
  std::vector<inbox::Account> accounts_;
  Services services_;
  std::shared_ptr<inbox::ActionQueue> queue_;  // none when its file could not be read
  std::map<std::string, int> told_;            // the progress last queued of each address
  std::stop_token ctx_;                        // the program's, for the queue's sends
  // One replay at a time: two would send the same action twice.
  std::shared_ptr<std::mutex> sending_ = std::make_shared<std::mutex>();

  bool running_ = false;
  int total_ = 0, done_ = 0, kept_ = 0;
  std::vector<std::string> said_;  // what the last run and sends said
  OfflineFetcher fetcher_;
  TaskGroup tasks_;  // last: it stops and waits for its tasks as it goes
};

}  // namespace app
