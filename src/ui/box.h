// A box over the reading screen: a short text laid out on its own (a
// footnote, a definition) drawn framed near the place it belongs to, with a
// row of buttons at its foot. The page stays drawn around it; a tap inside
// is the box's, one outside is the caller's to read as "close".
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "ui/doc.h"
#include "ui/geometry.h"
#include "ui/kit.h"

namespace ui {

// The setting a box's text is laid out in, from the page's: its own
// margins, and a band at most kBoxShare of the text's height.
inline constexpr int kBoxShare = 45;  // percent
Setting BoxSetting(Setting page);

// Where a box was drawn: its frame, its buttons (in the order of their
// labels), and how far its text was moved down from where its layout put
// it (to hit-test the text's links).
struct BoxLayout {
  Rect Box;
  std::vector<Rect> Buttons;
  int Dy = 0;
  // Whether the text went on past what the box shows.
  bool More = false;
};

// Draws over img the first screen page of content in a box near the line
// from top to bottom (the mark it belongs to): under it when the box fits
// there, else over it; the buttons at the box's foot, right-aligned.
BoxLayout DrawBox(Image& img, const Kit& k, const Geometry& g, const Doc& content, int top,
                  int bottom, const std::vector<std::string>& labels);

// The link and form under a tap in the box's text ({0, 0} outside it).
std::pair<int, int> BoxHit(const BoxLayout& l, const Doc& content, int x, int y);

}  // namespace ui
