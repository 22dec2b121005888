// Counting background tasks: each adds itself before it starts and is done
// when it ends; Wait returns once none runs.
#pragma once

#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

namespace app {

class WaitGroup {
 public:
  void Add() {
    std::lock_guard lock(mu_);
    ++n_;
  }
  // The last thing a task does: the group may be gone once this returns.
  void Done() {
    std::lock_guard lock(mu_);
    if (--n_ == 0) cv_.notify_all();
  }
  void Wait() {
    std::unique_lock lock(mu_);
    cv_.wait(lock, [this] { return n_ == 0; });
  }

  // Runs f on a thread of its own, counted in the group. Never joined: a
  // task is not cancelled, it ends on its own (or with the process). False
  // when no thread could be started; f has not run then.
  template <typename F>
  bool Go(F&& f) {
    Add();
    try {
      std::thread([this, f = std::forward<F>(f)]() mutable {
        f();
        Done();
      }).detach();
    } catch (const std::system_error&) {
      Done();
      return false;
    }
    return true;
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  int n_ = 0;
};

}  // namespace app
