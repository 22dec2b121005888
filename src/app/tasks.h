// Background work and who owns it.
//
// Every task runs on a thread of its own and belongs to a TaskGroup, held by
// the object that started it (a screen, a store, the App). The group has a
// stop source of its own: stopping it (a screen closed, a load abandoned, the
// owner gone) asks its tasks to stop and marks their results unwanted, which
// the one place that hands a result back checks (Host::Deliver, under the
// App's lock). The group waits for its tasks when it goes. Each task is also
// counted in the App's WaitGroup, and counted done only once what it
// captured is destroyed: a task never outlives what App::Wait promises.
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stop_token>
#include <system_error>
#include <thread>
#include <type_traits>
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
  // Whether the calling thread is a task's.
  [[nodiscard]] static bool OnTaskThread() { return onTaskThread(); }

  // Runs f on a thread of its own, counted in the group until f has run
  // and been destroyed (and with it all it captured). False when no
  // thread could be started; f has not run then, and is gone.
  template <typename F>
  bool Go(F&& f) {
    auto run = std::make_unique<std::decay_t<F>>(std::forward<F>(f));
    Add();
    try {
      std::thread([this, run = std::move(run)]() mutable {
        onTaskThread() = true;
        (*run)();
        run.reset();
        Done();
      }).detach();
    } catch (const std::system_error&) {
      Done();
      return false;
    }
    return true;
  }

 private:
  static bool& onTaskThread() {
    thread_local bool on = false;
    return on;
  }

  std::mutex mu_;
  std::condition_variable cv_;
  int n_ = 0;
};

// What a task is handed: its stop token, which stops when its group is
// stopped or the program stops, and whether its owner still wants what it
// brings.
class Task {
 public:
  Task(std::stop_token token, std::stop_token owner)
      : token_(std::move(token)), owner_(std::move(owner)) {}
  [[nodiscard]] const std::stop_token& Token() const { return token_; }
  // False once the group was stopped. Stopping happens under the App's
  // lock, so a task that reads this under the lock (Host::Deliver) never
  // hands a result to an owner that has let it go.
  [[nodiscard]] bool Wanted() const { return !owner_.stop_requested(); }
  // Waits this long, or until the task is asked to stop (a pause before a
  // background run, so that the first frame goes first).
  void Pause(std::chrono::milliseconds d) const {
    if (d.count() <= 0) return;
    std::mutex m;
    std::condition_variable_any cv;
    std::unique_lock lock(m);
    cv.wait_for(lock, token_, d, [] { return false; });
  }

 private:
  std::stop_token token_;
  std::stop_token owner_;
};

class TaskGroup {
 public:
  explicit TaskGroup(WaitGroup& all) : all_(all) {}
  // Stops the tasks and waits until none runs. An owner destroyed under the
  // App's lock stops its group first (a screen when it is closed): a task
  // that waits for the lock to deliver then finds itself unwanted and ends.
  ~TaskGroup() {
    Stop();
    Wait();
  }
  TaskGroup(const TaskGroup&) = delete;
  TaskGroup& operator=(const TaskGroup&) = delete;

  // Runs f(Task) on a thread of its own. The task's token stops when the
  // group is stopped or ctx stops. False when no thread could be started;
  // f has not run then.
  template <typename F>
  bool Go(std::stop_token ctx, F&& f) {
    std::stop_source owner;
    {
      std::lock_guard lock(count_->mu);
      owner = source_;
      ++count_->n;
    }
    auto run = std::make_unique<std::decay_t<F>>(std::forward<F>(f));
    const bool started =
        all_.Go([count = count_, owner, ctx = std::move(ctx), run = std::move(run)]() mutable {
          {
            // On the heap: GCC 12 takes a stop_source on the stack for one used
            // before it is made.
            const auto own = std::make_unique<std::stop_source>();
            std::stop_callback onCtx(ctx, [&own] { own->request_stop(); });
            std::stop_callback onOwner(owner.get_token(), [&own] { own->request_stop(); });
            (*run)(Task(own->get_token(), owner.get_token()));
            run.reset();
          }
          count->Done();
        });
    if (!started) count_->Done();
    return started;
  }

  // Asks the tasks started so far to stop: what they bring is no longer
  // wanted. Tasks started afterwards belong to the group afresh.
  void Stop() {
    std::lock_guard lock(count_->mu);
    source_.request_stop();
    source_ = std::stop_source();
  }
  // Waits until none of the group's tasks runs, all they captured gone.
  void Wait() {
    std::unique_lock lock(count_->mu);
    count_->cv.wait(lock, [this] { return count_->n == 0; });
  }

 private:
  struct Count {
    std::mutex mu;
    std::condition_variable cv;
    int n = 0;
    void Done() {
      std::lock_guard lock(mu);
      if (--n == 0) cv.notify_all();
    }
  };

  WaitGroup& all_;
  std::shared_ptr<Count> count_ = std::make_shared<Count>();
  std::stop_source source_;  // of the tasks started since the last Stop
};

}  // namespace app
