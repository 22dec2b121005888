// Fetching pages in the background to keep them for reading offline: a set
// of addresses, a few at a time, each saved as a copy with the pictures of
// its reading view when its site sends it as it meant it (2xx), and each
// reported as it ends. Anything else keeps the copy there is. The bookmarks'
// refresh is one client; a feed's new entries or a read-later list would be
// others.
#pragma once

#include <chrono>
#include <functional>
#include <stop_token>
#include <string>
#include <vector>

#include "app/load.h"
#include "app/stores/copies.h"
#include "app/tasks.h"

namespace app {

class Host;

// Runs work on `atOnce` threads at once, this one among them, and returns
// once all have returned; fewer when no more threads could be started.
void OnThreads(int atOnce, const std::function<void()>& work);

class OfflineFetcher {
 public:
  // How the fetch of one address ended.
  struct Fetched {
    enum class Outcome {
      Saved,        // its copy (and its pictures) written
      NotSent,      // the site answered, not with the page as meant (or with a page without
                    // words): the copy there is stays
      Unreachable,  // no answer (no network, no such site)
      Unsaved,      // the page came, and its copy could not be written
    };
    std::string address;
    Outcome outcome = Outcome::Unreachable;
    CopyFault why = {};  // Unsaved: why the copy was not written
  };
  struct Run {
    std::vector<std::string> addresses;
    int atOnce = 2;                     // fetched at the same time at most
    std::chrono::milliseconds after{};  // a pause before the first (the first frame goes first)
    // Each address as it ends, under the App's lock.
    std::function<void(const Fetched&)> each = {};
    // How each address is had; none: loaded as any page is (Loader::Fetch).
    // Runs without the lock. A client with a page of its own for an address
    // (a feed's entry that carries its article) makes it here.
    std::function<Load(std::stop_token, const std::string& address, const Loader&)> fetch = {};
    // The run's end, under the App's lock: offline when no site answered
    // (without a network the first answers tell, and the rest is left for
    // the next run).
    std::function<void(bool offline)> ended = {};
  };

  OfflineFetcher(Host& host, Loader loader);

  // Starts a run in the background; false when no task could be started
  // (nothing is reported then). A run started while one is under way runs
  // beside it.
  bool Start(std::stop_token ctx, Run run);
  // Stops what runs: nothing more of it is reported.
  void Stop() { tasks_.Stop(); }

 private:
  Host& host_;
  const Loader loader_;
  TaskGroup tasks_;  // last: it stops and waits for its runs as it goes
};

}  // namespace app
