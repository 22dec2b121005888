// Background work and its owners: a task counted done only once what it
// captured is gone, a group's stop reaching its tasks and their results.
#include "app/tasks.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace {

using namespace std::chrono_literals;

// Something a task captures, slow to go: it says when it is gone.
struct SlowToGo {
  explicit SlowToGo(std::shared_ptr<std::atomic<bool>> gone) : gone(std::move(gone)) {}
  SlowToGo(SlowToGo&& o) noexcept = default;
  ~SlowToGo() {
    if (!gone) return;  // moved from
    std::this_thread::sleep_for(50ms);
    *gone = true;
  }
  std::shared_ptr<std::atomic<bool>> gone;
};

// Waits for a stop or an opening, whichever comes first.
struct Gate {
  std::mutex mu;
  std::condition_variable_any cv;
  bool open = false;
  // Whether it was opened (rather than stopped).
  bool Wait(std::stop_token stop) {
    std::unique_lock lock(mu);
    return cv.wait(lock, stop, [this] { return open; });
  }
  void Open() {
    std::lock_guard lock(mu);
    open = true;
    cv.notify_all();
  }
};

TEST(Tasks, WaitReturnsOnceWhatATaskCapturedIsGone) {
  app::WaitGroup all;
  auto gone = std::make_shared<std::atomic<bool>>(false);
  ASSERT_TRUE(all.Go([held = SlowToGo(gone)] { (void)held; }));
  all.Wait();
  EXPECT_TRUE(*gone);

  // So does a group's Wait, and the App's count with it.
  app::TaskGroup group(all);
  auto alsoGone = std::make_shared<std::atomic<bool>>(false);
  ASSERT_TRUE(group.Go({}, [held = SlowToGo(alsoGone)](const app::Task&) { (void)held; }));
  group.Wait();
  EXPECT_TRUE(*alsoGone);
  all.Wait();
}

TEST(Tasks, StoppingAGroupStopsItsTasksAndTheirResults) {
  app::WaitGroup all;
  app::TaskGroup group(all);
  Gate gate;
  std::atomic<int> stopped = 0, opened = 0;
  std::atomic<bool> wantedAfter = true;
  auto task = [&](const app::Task& t) {
    (gate.Wait(t.Token()) ? opened : stopped)++;
    wantedAfter = t.Wanted();
  };
  ASSERT_TRUE(group.Go({}, task));
  ASSERT_TRUE(group.Go({}, task));
  group.Stop();
  group.Wait();
  EXPECT_EQ(stopped, 2);
  EXPECT_FALSE(wantedAfter);

  // A task started after the stop belongs to the group afresh.
  ASSERT_TRUE(group.Go({}, task));
  gate.Open();
  group.Wait();
  EXPECT_EQ(opened, 1);
  EXPECT_TRUE(wantedAfter);

  // The program's stop reaches every task too; the owner still wants what
  // it brought, for the owner decides that.
  std::stop_source program;
  Gate shut;
  ASSERT_TRUE(group.Go(program.get_token(), [&](const app::Task& t) {
    (shut.Wait(t.Token()) ? opened : stopped)++;
    wantedAfter = t.Wanted();
  }));
  program.request_stop();
  group.Wait();
  EXPECT_EQ(stopped, 3);
  EXPECT_TRUE(wantedAfter);
  all.Wait();
}

// The group's end stops its tasks and waits for them: the owner's state is
// there for as long as a task runs.
TEST(Tasks, AGroupWaitsForItsTasksAsItGoes) {
  app::WaitGroup all;
  Gate gate;
  auto owned = std::make_unique<int>(7);
  std::atomic<int> seen = 0;
  {
    app::TaskGroup group(all);
    ASSERT_TRUE(group.Go({}, [&](const app::Task& t) {
      (void)gate.Wait(t.Token());
      std::this_thread::sleep_for(20ms);
      seen = *owned;
    }));
  }
  owned.reset();
  EXPECT_EQ(seen, 7);
  all.Wait();
}

}  // namespace
