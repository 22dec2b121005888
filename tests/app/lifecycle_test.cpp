// The life of a screen on the stack: shown, covered and closed through its
// hooks however it comes and goes, and what it holds for being on view
// ending with it.
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "helpers.h"

namespace {

using apptest::AppTest;
using Stack = std::vector<std::string_view>;

// A screen that writes down what it hears.
class Probe final : public app::Screen {
 public:
  Probe(std::string name, std::vector<std::string>& heard)
      : name_(std::move(name)), heard_(heard) {}
  [[nodiscard]] std::string_view Name() const override { return name_; }
  ui::Image Draw() override {
    return ui::Image::New(ui::Geometry().screenW, ui::Geometry().screenH);
  }
  void Tap(std::stop_token, int, int) override {}
  void Shown() override { heard_.push_back(name_ + " shown"); }
  void Covered() override { heard_.push_back(name_ + " covered"); }
  void Closed() override { heard_.push_back(name_ + " closed"); }

 private:
  std::string name_;
  std::vector<std::string>& heard_;
};

TEST_F(AppTest, ScreensHearTheirOpeningCoveringAndClosing) {
  start();
  std::vector<std::string> heard;
  app::Screen* lower = nullptr;
  {
    const auto lock = a->Lock();
    auto first = std::make_unique<Probe>("first", heard);
    lower = first.get();
    a->Open(std::move(first));
    a->Open(std::make_unique<Probe>("second", heard));
  }
  EXPECT_EQ(a->Stack(), (Stack{"home", "first", "second"}));
  EXPECT_EQ(heard, (std::vector<std::string>{"first shown", "first covered", "second shown"}));

  // Closing the lower one closes the one above it first; home shows again.
  heard.clear();
  {
    const auto lock = a->Lock();
    a->Close(*lower);
  }
  EXPECT_EQ(a->Stack(), (Stack{"home"}));
  EXPECT_EQ(heard, (std::vector<std::string>{"second closed", "first closed"}));

  // Raising a screen closes what lies above it through the same hooks.
  heard.clear();
  {
    const auto lock = a->Lock();
    a->Raise(a->reading());
    a->Open(std::make_unique<Probe>("over", heard));
    a->GoHome();
  }
  EXPECT_EQ(a->Stack(), (Stack{"home"}));
  EXPECT_EQ(heard, (std::vector<std::string>{"over shown", "over closed"}));
}

// A page that arrives while the keyboard is open over the reading screen
// raises the reading screen: the keyboard closes, and its fast waveform
// ends with it.
TEST_F(AppTest, APageArrivingUnderTheKeyboardEndsItsWaveform) {
  start();
  visit(web.url("/b"));
  {
    const auto lock = a->Lock();
    a->reading().visit(stop.get_token(), web.url("/slow"));
  }
  const ui::Rect addr = a->reading().Layout().Addr;
  a->Tap(stop.get_token(), int(addr.X0 + addr.X1) / 2, int(addr.Y0 + addr.Y1) / 2);
  ASSERT_EQ(a->Stack(), (Stack{"home", "reading", "keyboard"}));
  ASSERT_EQ(display.calls.back(), "present");
  ASSERT_EQ(display.count("fast"), 1);
  openSlow();
  a->Wait();
  EXPECT_EQ(a->Stack(), (Stack{"home", "reading"}));
  EXPECT_EQ(a->reading().View().Page()->URL, web.url("/slow"));
  EXPECT_EQ(display.count("normal"), 1);
  // The waveform went back before the frame of the page.
  const auto normal = std::ranges::find(display.calls, "normal");
  EXPECT_NE(std::find(normal, display.calls.end(), "present"), display.calls.end());
}

// A box over the page with a lookup in the background, as a dictionary's
// would be: the lookup belongs to the box.
class Lookup final : public app::Screen {
 public:
  struct Seen {
    std::atomic<bool> started = false, stopped = false, delivered = false, gone = false;
  };
  Lookup(app::Host& host, Seen& seen) : host_(host), seen_(seen), tasks_(host.AllTasks()) {}
  ~Lookup() override { seen_.gone = true; }
  [[nodiscard]] std::string_view Name() const override { return "lookup"; }
  ui::Image Draw() override {
    return ui::Image::New(ui::Geometry().screenW, ui::Geometry().screenH);
  }
  void Tap(std::stop_token, int, int) override {}
  void Closed() override { tasks_.Stop(); }

  void Find(std::stop_token ctx) {
    (void)tasks_.Go(ctx, [this](const app::Task& t) {
      seen_.started = true;
      // A lookup that ends only when it is stopped.
      std::mutex m;
      std::condition_variable_any cv;
      std::unique_lock lock(m);
      cv.wait(lock, t.Token(), [] { return false; });
      seen_.stopped = t.Token().stop_requested();
      host_.Deliver(t, [&] {
        found = "the meaning";
        seen_.delivered = true;
      });
    });
  }

  std::string found;

 private:
  app::Host& host_;
  Seen& seen_;
  app::TaskGroup tasks_;
};

// Closing the box while its lookup runs stops the lookup; its result is
// dropped and the box goes once the lookup has ended (ASan sees any use of
// the box after).
TEST_F(AppTest, AScreenClosedWhileItsTaskRunsStopsItAndDropsItsResult) {
  start();
  Lookup::Seen seen;
  {
    const auto lock = a->Lock();
    auto box = std::make_unique<Lookup>(*a, seen);
    box->Find(stop.get_token());
    a->Open(std::move(box));
  }
  while (!seen.started) std::this_thread::yield();
  a->Locked([&] { a->GoHome(); });
  EXPECT_TRUE(seen.gone);
  EXPECT_TRUE(seen.stopped);
  EXPECT_FALSE(seen.delivered);
  a->Wait();
  EXPECT_EQ(a->Stack(), (Stack{"home"}));
}

}  // namespace
