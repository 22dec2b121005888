// The App: the coordinator of what the user sees. The shell creates it,
// starts it and feeds it taps, swipes, selections and rotations; the App
// hands each to the screen on top of its stack, and ends every operation
// with one present step, which draws the screen on view at most once and
// applies the refresh policy.
//
// Every operation reached from outside takes mu for its whole run, and every
// background task takes mu (Locked) before it touches a screen or a store;
// all other methods run with mu held by their caller. The screens (home,
// reading, keyboard) own their state and the stores own their files; the
// App keeps the lock, the stack of screens, the stores, the task group and
// the present step. Its fields are public as in any plain record, for tests,
// which read them after the App is quiet.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "app/address.h"
#include "app/config.h"
#include "app/display.h"
#include "app/inbox.h"
#include "app/panel_refresh.h"
#include "app/screen.h"
#include "app/screens/home.h"
#include "app/screens/keyboard.h"
#include "app/screens/reading.h"
#include "app/stores/stores.h"
#include "app/tasks.h"
#include "ui/renderer.h"

namespace app {

// Sets the allocator as the reader runs with it: at most two malloc arenas.
// Each thread that downloads and decodes a picture would otherwise get an
// arena of its own, which keeps what it freed; over a long read with
// pictures that is tens of megabytes (app_bench's BM_PictureSoak). Called
// once, before the first thread starts.
void TuneAllocator();

class App final : public Host {
 public:
  // Applies the defaults; reads and draws nothing.
  static std::unique_ptr<App> New(Config cfg, Display& d);
  ~App() override;  // waits for the background tasks
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  // ---- Operations of the shell ----
  void Start(std::stop_token ctx);
  void SetRotation(int rotation);
  [[nodiscard]] const std::string& Chromium() const { return cfg.Chromium; }
  [[nodiscard]] bool HasRenderer() const { return !cfg.Renderer.empty(); }
  void Tap(std::stop_token ctx, int x, int y);
  void Swipe(int dx);
  void Select(SelectPhase phase, int x, int y);
  // A tap with two fingers: on the reading screen, a deep refresh of the
  // panel at once.
  void TwoFingerTap();
  // A key typed on a computer's keyboard (the simulator's): a key value of
  // the on-screen keyboard, pressed there when it is open; else nothing.
  void Key(std::stop_token ctx, const std::string& value);
  // Waits until no background task runs, all they captured gone (tests,
  // benchmarks).
  void Wait() { wg.Wait(); }

  // ---- The screens ----
  [[nodiscard]] HomeScreen& home() { return *home_; }
  [[nodiscard]] const HomeScreen& home() const { return *home_; }
  [[nodiscard]] ReadingScreen& reading() { return *reading_; }
  // The keyboard when it is on view, else none.
  [[nodiscard]] KeyboardScreen* keyboard();
  [[nodiscard]] Screen& onView() const { return *stack_.back().screen; }
  // The names of the screens of the stack, the one on view last.
  [[nodiscard]] std::vector<std::string_view> Stack() const;
  // Asks for the screen on view again (at once when no operation is under way).
  void draw();

  // ---- Host ----
  void Ask(Refresh kind) override { panel.Ask(kind); }
  void FastWaveform(bool on) override { panel.FastWaveform(on); }
  void Begin() override { ++depth; }
  void End() override;
  void Open(std::unique_ptr<Screen> s) override;
  void Close(Screen& s) override;
  void Raise(Screen& s) override;
  [[nodiscard]] bool OnTop(const Screen& s) const override { return &onView() == &s; }
  void GoHome() override { Raise(*home_); }
  void Visit(std::stop_token ctx, const std::string& address, Opening how) override;
  void Tell(std::string what) override;
  void Exit() override;
  [[nodiscard]] Stores& Store() override { return stores; }
  [[nodiscard]] Inbox& ReadLater() override { return *inbox_; }
  [[nodiscard]] ui::Renderer& Renderer() override { return *r; }
  [[nodiscard]] const Config& Cfg() const override { return cfg; }
  [[nodiscard]] std::string& Clipboard() override { return clip; }
  [[nodiscard]] std::shared_ptr<const dict::Library> Dictionaries() const override {
    return dictionaries;
  }
  [[nodiscard]] std::chrono::system_clock::time_point Now() const override { return now(); }
  [[nodiscard]] std::string ChangeLayout(const std::function<Stored(Settings&)>& change) override;
  [[nodiscard]] WaitGroup& AllTasks() override { return wg; }
  bool Go(std::stop_token ctx, std::function<void(Task)> task) override {
    return tasks.Go(std::move(ctx), std::move(task));
  }
  void Locked(const std::function<void()>& f) override;

  // ---- Between operations (the shell's end, tests, benchmarks) ----
  // The App's state locked: what a caller reads of it between operations.
  [[nodiscard]] std::unique_lock<std::mutex> Lock() { return std::unique_lock(mu); }
  // Screen changes so far: every kDeepRefreshEvery-th is deep.
  [[nodiscard]] int Turns() const { return panel.Turns(); }
  // The clock the picture cache is pruned by; tests set their own.
  void SetClock(std::function<std::chrono::system_clock::time_point()> clock) {
    now = std::move(clock);
  }

 private:
  // ---- State (guarded by mu) ----
  Config cfg;
  std::shared_ptr<ui::Renderer> r;
  Display* d = nullptr;
  WaitGroup wg;
  TaskGroup tasks{wg};  // the App's own (writes, trims, patterns)
  std::mutex mu;
  Stores stores;
  std::string clip;                                   // the passage copied last
  std::shared_ptr<const dict::Library> dictionaries;  // opened at start
  int rotation = 0;
  PanelRefresh panel;  // what the operation under way asked of the panel
  // The clock the picture cache is pruned by; tests set their own.
  std::function<std::chrono::system_clock::time_point()> now = std::chrono::system_clock::now;

  App(Config c, Display& display) : cfg(std::move(c)), d(&display), stores(cfg) {}
  // Puts a screen on top of the stack, covering the one on view.
  void push(Screen* s, std::unique_ptr<Screen> owned);
  // The screens a rotation or a new text size reaches: those of the stack
  // and the ones the App keeps.
  void eachScreen(const std::function<void(Screen&)>& f);
  // In the book style, loads the hyphenation patterns the next layouts
  // will ask for in the background: a first load costs more than a frame.
  void loadPatterns();

  std::unique_ptr<HomeScreen> home_;
  std::unique_ptr<ReadingScreen> reading_;
  std::unique_ptr<Inbox> inbox_;
  struct Entry {
    Screen* screen;
    std::unique_ptr<Screen> owned;  // a screen opened for a while (the keyboard)
  };
  std::vector<Entry> stack_;  // never empty: home at the bottom
  // Runs f as an operation under the lock. The screens it closed go once
  // the lock is released: their task groups wait for their tasks, which
  // may be waiting for the lock to find themselves unwanted. From a task's
  // thread they are left for the next operation of the shell, since a task
  // cannot wait for itself.
  void operate(const std::function<void()>& f);
  void start(std::stop_token ctx);

  // Screens closed, which may still be running a command of theirs; they
  // go after the operation of the shell that closed them.
  std::vector<std::unique_ptr<Screen>> retired_;
  int depth = 0;  // operations under way, one inside another
};

}  // namespace app
