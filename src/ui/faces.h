// The reading faces of one text size.
#pragma once

#include <vector>

#include "ui/font.h"

namespace ui {

// The reading faces, all multiplied by one text-size factor: the embedded
// ones, or for a book the book's serif (BookFonts) where it is at hand.
struct pageFaces {
  double scale = 1;
  bool book = false;
  Face body, h1, h2, h3, quote, mono, capt;
  // For a book, the code face in smaller steps of kCodeStep of its size, the
  // largest first, the smallest two thirds of it: preformatted text set
  // smaller to fit the measure. Empty for the plain style.
  static constexpr int kCodeSteps = 8;
  static constexpr double kCodeStep = 1.0 / 24;
  std::vector<Face> code;

  explicit pageFaces(double scale, bool book = false);
  // A size in pixels times the scale, halves rounded up.
  [[nodiscard]] int s(double px) const { return int(px * scale + 0.5); }
};

}  // namespace ui
