// The reading faces of one text size.
#pragma once

#include "ui/font.h"

namespace ui {

// The reading faces, all multiplied by one text-size factor: the embedded
// ones, or for a book the book's serif (BookFonts) where it is at hand.
struct pageFaces {
  double scale = 1;
  bool book = false;
  Face body, h1, h2, h3, quote, mono, capt;

  explicit pageFaces(double scale, bool book = false);
  // A size in pixels times the scale, halves rounded up.
  [[nodiscard]] int s(double px) const { return int(px * scale + 0.5); }
};

}  // namespace ui
