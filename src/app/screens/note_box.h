// A note of the page shown in a box over it, near its mark: the note as a
// page of its own with its layout, the place it stands in the text (where
// FOLLOW goes) and where the box was last drawn. The reading screen owns
// it; it goes with the screen's layout, a cover or a close.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "page/page.h"
#include "ui/box.h"
#include "ui/doc.h"

namespace app {

inline constexpr std::string_view kFollowLabel = "FOLLOW";

class NoteBox {
 public:
  [[nodiscard]] bool Open() const { return note_ != nullptr; }
  explicit operator bool() const { return Open(); }
  // A note on view: its page, its layout, where it stands in the text, and
  // the mark's line (its top and bottom on the screen) it is drawn near.
  void Show(std::shared_ptr<const page::Page> note, ui::Doc doc, ui::Place at, int top,
            int bottom) {
    note_ = std::move(note);
    doc_ = std::make_shared<const ui::Doc>(std::move(doc));
    at_ = at;
    top_ = top;
    bottom_ = bottom;
    drawn_ = {};
  }
  // Whether there was a box to close.
  bool Close() {
    const bool was = Open();
    note_.reset();
    doc_.reset();
    drawn_ = {};
    return was;
  }
  [[nodiscard]] const page::Page& Note() const { return *note_; }
  [[nodiscard]] ui::Place At() const { return at_; }
  // Where the box was last drawn.
  [[nodiscard]] const ui::BoxLayout& Drawn() const { return drawn_; }
  // Draws the box over a drawn page.
  void Draw(ui::Image& img, const ui::Kit& k, const ui::Geometry& g) {
    if (Open()) drawn_ = ui::DrawBox(img, k, g, *doc_, top_, bottom_, {std::string(kFollowLabel)});
  }
  // What a tap hits: outside the box, FOLLOW, a link of the note's (its
  // number in Note().Links), or nothing of the box's.
  struct Hit {
    bool outside = false;
    bool follow = false;
    int link = 0;
  };
  [[nodiscard]] Hit At(int x, int y) const {
    if (!drawn_.Box.In(x, y)) return {.outside = true};
    if (!drawn_.Buttons.empty() && drawn_.Buttons.front().In(x, y)) return {.follow = true};
    const int link = ui::BoxHit(drawn_, *doc_, x, y).first;
    return {.link = link >= 1 && size_t(link) <= note_->Links.size() ? link : 0};
  }

 private:
  std::shared_ptr<const page::Page> note_;
  std::shared_ptr<const ui::Doc> doc_;
  ui::Place at_;
  int top_ = 0, bottom_ = 0;
  ui::BoxLayout drawn_;
};

}  // namespace app
