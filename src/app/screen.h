// The screens of the App and what a screen may ask of the App.
//
// A screen owns its state, its layout, its taps and swipes and its drawing.
// The App keeps a stack of them: input goes to the screen on top, and the
// screen below is shown again when the one on top closes. Each screen is
// told when it comes on view, when another covers it and when it leaves the
// stack, and what it holds for being on view (the fast waveform, a passage
// being marked, a load under way) follows those hooks. A screen reaches
// the rest of the App only through its Host: the stores, the renderer, the
// other screens it opens, background tasks, and the refresh kind it asks
// for, which the App's present step applies when the operation ends. A
// screen that starts tasks holds their TaskGroup, stops it when closed and
// takes results back through Host::Deliver.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "app/config.h"
#include "app/history.h"
#include "app/stores/places.h"
#include "app/stores/settings.h"
#include "app/tasks.h"
#include "ui/image.h"
#include "ui/renderer.h"

namespace dict {
class Library;
}

namespace app {

struct Stores;
class Inbox;

// What a command asks of the panel. The strongest kind asked during one
// operation is applied once, as it ends (the App's present step).
enum class Refresh {
  None,    // nothing to show
  Frame,   // the screen on view, drawn again (changed in a place or two)
  Change,  // the screen on view changed in many places (a list narrowed): the
           // panel is asked once for the whole frame, as for a turn, but it
           // does not count towards the deep refresh
  Turn,    // a screen change: a frame that counts towards the deep refresh
           // every kDeepRefreshEvery changes
  Deep,    // a frame, then a deep refresh
};

// The phases of marking a passage with the pen: pressed on a word, moved,
// lifted.
enum class SelectPhase { Begin, Move, End };

// How a page comes on view. A step in the history (back, forward, reload)
// opens where the user left it; a page opened anew opens at the top, at the
// place kept for its address (resume: a bookmark, a recent page, a typed
// address), or at a given place (a clipping's passage).
struct Opening {
  std::optional<entry> step = {};
  bool resume = false;
  std::optional<KeptPlace> at = {};
  // The element of the page to open at (an address's fragment), when no
  // place is asked for; empty: none.
  std::string fragment = {};
};

class Screen;

class Host {
 public:
  virtual ~Host() = default;

  // ---- The present step ----
  // Records what a command needs of the panel; the strongest kind wins.
  virtual void Ask(Refresh kind) = 0;
  // The fast waveform on or off, from the next frame.
  virtual void FastWaveform(bool on) = 0;
  // An operation's span, for commands run on their own (a background task
  // back under the lock): the outermost one ends with the present step.
  virtual void Begin() = 0;
  virtual void End() = 0;

  // ---- Screens ----
  // Puts a screen on top of the stack: the one on view is covered, the new
  // one shown.
  virtual void Open(std::unique_ptr<Screen> s) = 0;
  // Takes a screen off the stack with the screens above it, each told it is
  // closed, the one on top first; the one below shows again. A screen
  // opened for a while lives until the operation ends.
  virtual void Close(Screen& s) = 0;
  // Whether a screen is the one on view.
  [[nodiscard]] virtual bool OnTop(const Screen& s) const = 0;
  // Puts a screen the App keeps (home, reading) on view: the screens above
  // it close (through Close); one not in the stack goes on top (as Open).
  virtual void Raise(Screen& s) = 0;
  // The home screen on view, the stack above it closed.
  virtual void GoHome() = 0;
  // The reading screen on view, opening an address.
  virtual void Visit(std::stop_token ctx, const std::string& address, Opening how) = 0;
  // Tells the home screen something (a place not kept, a list not saved),
  // shown when it is next on view.
  virtual void Tell(std::string what) = 0;
  virtual void Exit() = 0;

  // ---- What screens share ----
  [[nodiscard]] virtual Stores& Store() = 0;
  // The read-later services and the pages sent from a computer.
  [[nodiscard]] virtual Inbox& ReadLater() = 0;
  [[nodiscard]] virtual ui::Renderer& Renderer() = 0;
  [[nodiscard]] virtual const Config& Cfg() const = 0;
  // The passage copied last, which the keyboard pastes.
  [[nodiscard]] virtual std::string& Clipboard() = 0;
  // The dictionaries installed, opened at start (their indexes are read
  // when a word is first looked up); none before. Safe to use from tasks.
  [[nodiscard]] virtual std::shared_ptr<const dict::Library> Dictionaries() const = 0;
  [[nodiscard]] virtual std::chrono::system_clock::time_point Now() const = 0;
  // Changes the layout's settings (text size, style, spacing, margins,
  // columns, full screen), kept in settings.txt; layouts made for the old ones go, each screen
  // keeping its reading place. Empty, or what the user is told when they could not be kept.
  [[nodiscard]] virtual std::string ChangeLayout(
      const std::function<Stored(Settings&)>& change) = 0;
  [[nodiscard]] std::string NextSize() {
    return ChangeLayout([](Settings& s) { return s.NextSize(); });
  }
  [[nodiscard]] std::string NextStyle() {
    return ChangeLayout([](Settings& s) { return s.NextStyle(); });
  }

  // ---- Background tasks ----
  // The count of every task of the App, which a TaskGroup counts its tasks
  // in: App::Wait waits for them all.
  [[nodiscard]] virtual WaitGroup& AllTasks() = 0;
  // Runs a task of the App's own (a store's write, a trim), which no screen
  // waits for; stopped only with the program. False when no thread could
  // be started.
  virtual bool Go(std::stop_token ctx, std::function<void(Task)> task) = 0;
  // Runs f under the App's lock, inside an operation (from a task).
  virtual void Locked(const std::function<void()>& f) = 0;
  // Hands a task's result to its owner: f runs under the App's lock when
  // the owner still wants it, and is dropped here, once and for all, when
  // the owner stopped its tasks (a screen closed, a load abandoned). Whether
  // f ran.
  bool Deliver(const Task& t, const std::function<void()>& f) {
    bool ran = false;
    Locked([&] {
      if (!t.Wanted()) return;
      f();
      ran = true;
    });
    return ran;
  }
};

// An operation's span on a host.
class Operation {
 public:
  explicit Operation(Host& h) : h_(h) { h_.Begin(); }
  ~Operation() { h_.End(); }
  Operation(const Operation&) = delete;
  Operation& operator=(const Operation&) = delete;

 private:
  Host& h_;
};

class Screen {
 public:
  virtual ~Screen() = default;
  // The screen's name: "home", "reading", "keyboard"...
  [[nodiscard]] virtual std::string_view Name() const = 0;
  // Draws the screen as it is now; the App hands the frame to the display.
  virtual ui::Image Draw() = 0;
  virtual void Tap(std::stop_token ctx, int x, int y) = 0;
  // A horizontal swipe: dx < 0 to the left.
  virtual void Swipe(int dx) { (void)dx; }
  virtual void Select(SelectPhase phase, int x, int y) { (void)phase, (void)x, (void)y; }

  // ---- Its life on the stack (the App calls these, under its lock) ----
  // On view: opened, raised, or the screen above it closed.
  virtual void Shown() {}
  // Another screen opened over it; it stays in the stack.
  virtual void Covered() {}
  // Taken off the stack (closed, or a screen below it raised). A screen
  // the App keeps may be shown again later; one opened for a while goes.
  virtual void Closed() {}

  // The screen's geometry changed (a rotation): layouts made for the old
  // one go.
  virtual void Rotated() {}
  // The text size or style changed.
  virtual void Restyled() {}
  // Waiting for what it is about to show (a page loading): a deep refresh
  // asked meanwhile waits for that.
  [[nodiscard]] virtual bool Waiting() const { return false; }
  // The frame drawn last showed a picture (which leaves ghosting on the
  // panel when it goes).
  [[nodiscard]] virtual bool Pictured() const { return false; }
};

}  // namespace app
