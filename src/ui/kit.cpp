/*
 * Works out list pages, lends out frame memory and paints the controls that screens share. A frame
 * circulates: FrameMemory lends the spare if it fits, else a new one, and Recycle keeps a returned
 * frame for the next call. Both change the spare from const methods without a lock, so their calls
 * must not overlap. pager and masthead draw through button and return the rectangles used.
 */
#include "ui/kit.h"

#include <algorithm>
#include <cstdio>

namespace ui {

namespace {
std::shared_ptr<const Face> face(const std::shared_ptr<Font>& font, double size) {
  return std::make_shared<const Face>(font, size);
}
}  // namespace

// perPage divides, so it must be above zero. For 23 rows, 10 a page and page 5 wanted, Pages is 3,
// Shown is 2 and the rows are [20, 23); no rows give one empty page.
ListPage PageOfList(int rows, int perPage, int wanted) {
  ListPage l;
  l.Pages = std::max(1, (rows + perPage - 1) / perPage);
  l.Shown = std::clamp(wanted, 0, l.Pages - 1);
  l.From = l.Shown * perPage;
  l.To = std::min(rows, (l.Shown + 1) * perPage);
  return l;
}

Kit::Kit() {
  const Fonts& f = Embedded();
  mast = face(f.Bold, 88);
  date = face(f.Regular, 32);
  head = face(f.Bold, 43);
  sum = face(f.Regular, 33);
  meta = face(f.Regular, 27);
  metaB = face(f.Bold, 27);
  btn = face(f.Bold, 30);
  note = face(f.Italic, 34);
  input = face(f.Regular, 56);
  key = face(f.Regular, 54);
}

void Kit::Recycle(Image&& frame) const {
  spare_ = std::move(frame);
}

Image Kit::FrameMemory(const Geometry& g) const {
  Image img;
  if (spare_.Width == g.screenW && spare_.Height == g.screenH && spare_.Stride == 4 * g.screenW &&
      spare_.Pix.size() == size_t(spare_.Stride) * spare_.Height && spare_.Recorded() &&
      spare_.PanelTurn == g.panelTurn) {
    img = std::move(spare_);
    // Emptied so that the next call cannot match the old sizes and lend the same frame twice.
    spare_ = Image();
  } else {
    spare_ = Image();  // a frame of another geometry goes before the new one is made
    img = Image::NewFrame(g.screenW, g.screenH, g.panelTurn);
  }
  // Set on a recycled frame too, as PanelOnly may have changed since it was made.
  SetPanelOnly(img, PanelOnly);
  return img;
}

void Kit::button(Image& img, const Rect& r, std::string_view label, bool solid) const {
  int x0 = int(r.X0), y0 = int(r.Y0), x1 = int(r.X1), y1 = int(r.Y1);
  if (solid) {
    fill(img, x0, y0, x1, y1, Black);
  } else {
    frame(img, x0, y0, x1, y1, 4, Black);
  }
  int w = width(*btn, label);
  text(img, *btn, solid ? White : Black, (x0 + x1 - w) / 2, (y0 + y1) / 2 + 11, label);
}

void Kit::small(Image& img, const Rect& r, std::string_view label, bool solid, bool enabled) const {
  if (enabled) return button(img, r, label, solid);
  int x0 = int(r.X0), y0 = int(r.Y0), x1 = int(r.X1), y1 = int(r.Y1);
  frame(img, x0, y0, x1, y1, 3, MidGrey);
  int w = width(*btn, label);
  text(img, *btn, MidGrey, (x0 + x1 - w) / 2, (y0 + y1) / 2 + 11, label);
}

// page counts from 0, the caption from 1. A button left out returns an empty Rect; NEXT depends on
// its label alone, not on count, so the caller passes an empty label on the last page.
std::pair<Rect, Rect> Kit::pager(Image& img, const Geometry& g, int page, int count,
                                 std::string_view nextLabel) const {
  char caption[64];
  std::snprintf(caption, sizeof caption, "Page %d of %d", page + 1, count);
  text(img, *date, DarkGrey, (g.screenW - width(*date, caption)) / 2, g.screenH - 78, caption);
  Rect prev, next;
  if (page > 0) {
    prev = Rect{g.margin, g.screenH - 136, g.margin + 250, g.screenH - 50};
    button(img, prev, "< PREV", false);
  }
  if (!nextLabel.empty()) {
    next = Rect{g.screenW - g.margin - 250, g.screenH - 136, g.screenW - g.margin, g.screenH - 50};
    button(img, next, nextLabel, false);
  }
  return {prev, next};
}

void Kit::rowRule(Image& img, const Geometry& g, int y) const {
  fill(img, g.margin, y - 1, g.screenW - g.margin, y, MidGrey);
}

Rect Kit::masthead(Image& img, const Geometry& g, std::string_view title, std::string_view action,
                   int actionW, bool solid) const {
  // Must come first: a recycled frame still holds the last screen's pixels.
  fill(img, 0, 0, g.screenW, g.screenH, White);
  text(img, *mast, Black, g.margin - 4, 160, title);
  const Rect r{g.screenW - g.margin - actionW, 84, g.screenW - g.margin, 170};
  button(img, r, action, solid);
  fill(img, g.margin, 200, g.screenW - g.margin, 206, Black);
  return r;
}

}  // namespace ui
