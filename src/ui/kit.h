// What every screen draws with: the faces of the screens' own text, the
// frame memory they draw into, and the controls they share (buttons, the
// masthead, a list's rows and its pager). The drawers of the screens (home,
// reading, keys, contents, settings, viewer) are given a kit and their
// arguments and hand back a frame with where its controls were drawn.
#pragma once

#include <memory>
#include <string_view>
#include <utility>

#include "ui/draw.h"
#include "ui/font.h"
#include "ui/geometry.h"
#include "ui/image.h"

namespace ui {

// A drawn screen: its frame and where its controls were drawn (its layout).
template <typename L>
struct Screen {
  Image Frame;
  L Layout;
};

// One list page of a list of rows: how many list pages there are, the one
// shown (the one wanted, kept in range) and its rows [From, To).
struct ListPage {
  int Pages = 1, Shown = 0, From = 0, To = 0;
};
ListPage PageOfList(int rows, int perPage, int wanted);

class Kit {
 public:
  // The screens' faces: the masthead, dates and captions, row titles,
  // summaries, small print and its bold, buttons, notes, the text box and
  // the keyboard's keys.
  std::shared_ptr<const Face> mast, date, head, sum, meta, metaB, btn, note, input, key;
  // Whether the frames drawn keep only their panel pixels current
  // (Image::PanelOnly): for a display that presents those alone.
  bool PanelOnly = false;

  Kit();

  // A frame of the geometry's size that records what is drawn on it, its
  // pixels left as they were: the recycled one when it fits. Every screen
  // first paints it white, which clears only what was drawn.
  [[nodiscard]] Image FrameMemory(const Geometry& g) const;
  // Hands back a screen's frame once it has been presented: the next screen
  // is drawn into its memory instead of a new one (14 MB on the larger
  // tablet, all of it zeroed and faulted in again otherwise).
  void Recycle(Image&& frame) const;

  // A framed button (solid: filled black, white label).
  void button(Image& img, const Rect& r, std::string_view label, bool solid) const;
  // A button that can be shown disabled (mid grey).
  void small(Image& img, const Rect& r, std::string_view label, bool solid, bool enabled) const;
  // A list's pager: caption and buttons; returns {prev, next}.
  std::pair<Rect, Rect> pager(Image& img, const Geometry& g, int page, int count,
                              std::string_view nextLabel) const;
  // The rule under a list's row that ends at y.
  void rowRule(Image& img, const Geometry& g, int y) const;

  // The head of the home, contents and layout screens on a frame painted
  // white: the screen's title, its one button at the top right (of the
  // width given), the rule under them; the button's rectangle.
  Rect masthead(Image& img, const Geometry& g, std::string_view title, std::string_view action,
                int actionW, bool solid) const;

 private:
  mutable Image spare_;
};

}  // namespace ui
