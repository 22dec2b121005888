// The load of a page for the reading screen: one at a time, in the
// background, a new one stopping the one before; with a saved copy at hand,
// the copy is handed over meanwhile when the site is slow to answer.
#pragma once

#include <functional>
#include <stop_token>
#include <string>

#include "app/load.h"
#include "app/stores/copies.h"
#include "app/tasks.h"

namespace app {

class Host;

// Loads the hyphenation patterns a page set as a book asks for (its article
// and its full view), for a background task to call before the page is
// laid out under the lock.
void LoadPatterns(const page::Page& p);

class PageLoad {
 public:
  // What the screen does with what comes, under the App's lock.
  struct Arrival {
    // The load's result; overCopy: the page's saved copy is on screen
    // meanwhile.
    std::function<void(Load got, bool overCopy)> page;
    // The saved copy, the site having not answered within Config::CopyAfter.
    std::function<void(Copy copy)> copy;
  };

  PageLoad(Host& host, Loader loader);

  // The loader pages come through (its engines: whether the full browser
  // is offered).
  [[nodiscard]] const Loader& Via() const { return loader_; }
  // A page is on its way, and nothing stands in for it yet.
  [[nodiscard]] bool Loading() const { return loading_; }

  // Starts loading an address; what comes is handed to then. False when no
  // task could be started: nothing comes.
  bool Start(std::stop_token ctx, const std::string& address, Arrival then);
  // The load under way (if any) is stopped, and what it would bring dropped.
  void Stop();

 private:
  Host& host_;
  const Loader loader_;
  bool loading_ = false;
  bool copyShown_ = false;  // the load's copy was handed over meanwhile
  TaskGroup tasks_;         // last: it stops and waits for its tasks as it goes
};

}  // namespace app
