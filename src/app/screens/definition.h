// The definition box of the reading screen: a word looked up in the
// dictionaries installed, its entries shown in a box over the page near the
// word, a box page at a time, until a tap outside it closes it.
//
// The lookup runs in the background and belongs to the box: closing the box
// (a tap outside, the page turned or left, the screen covered or closed)
// stops it, and a result that comes after is dropped where results are
// handed back (Host::Deliver).
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/screen.h"
#include "app/tasks.h"
#include "dict/dict.h"
#include "ui/define.h"

namespace app {

// What the entries of a lookup look like in the box.
ui::DefineArgs BoxOf(std::string word, const dict::Found& found);

class Definition {
 public:
  explicit Definition(Host& host) : host_(host), tasks_(host.AllTasks()) {}

  // Opens the box for a word of a text in the language lang (a tag; empty:
  // English), near the word's rectangle on the screen, and looks the word
  // up in the background; the box says it is looking meanwhile. Without
  // dictionaries the word is not found.
  void Open(std::shared_ptr<const dict::Library> library, std::string word, std::string lang,
            ui::Rect near);
  // Closes the box, its lookup dropped; false when none was open.
  bool Close();
  explicit operator bool() const { return box_.has_value(); }
  // The box as it is drawn (its word, its entries once found); none when closed.
  [[nodiscard]] const std::optional<ui::DefineArgs>& Box() const { return box_; }
  // Where the box and its controls were drawn last.
  [[nodiscard]] const ui::DefineLayout& Layout() const { return lay_; }

  // Draws the box over a frame of the reading screen, within the text's
  // band (top to bottom).
  void Draw(const ui::Kit& k, const ui::Geometry& g, ui::Image& img, int top, int bottom);

  // A tap while the box is open: inside, its pager pages it (and the rest
  // of it does nothing); outside, it closes. SEARCH (offered for a word
  // not found) closes it and answers Search.
  enum class Tapped { Inside, Closed, Search };
  Tapped Tap(int x, int y);

 private:
  Host& host_;
  std::optional<ui::DefineArgs> box_;
  ui::DefineLayout lay_;
  TaskGroup tasks_;  // last: stops and waits for the lookup before the box goes
};

}  // namespace app
