// The layout settings screen: text size, style, line spacing, margins,
// columns where two fit, full screen and the panel's full refresh, each a
// row of choices, the one chosen drawn solid.
#pragma once

#include <string>
#include <vector>

#include "ui/geometry.h"
#include "ui/kit.h"

namespace ui {

struct SettingsArgs {
  std::vector<std::string> Sizes;  // the text sizes' names, in order
  int Size = 0;                    // the one chosen
  bool Book = false;
  int Spacing = 1;      // tight, normal, loose
  int Margins = 1;      // narrow, normal, wide
  int Columns = 0;      // 1 or 2 where two columns fit the screen; 0: no such row
  bool Justify = true;  // a book justified or ragged right (a row only for a book)
  bool FullScreen = false;
  int Refresh = 1;     // every page, every 6, every 20, never, after pictures
  std::string Status;  // what could not be kept; empty: nothing
};

struct SettingsLayout {
  std::vector<Rect> Sizes;  // parallel to SettingsArgs::Sizes
  Rect Plain, Book, FullOff, FullOn, Done;
  std::vector<Rect> Spacing, Margins;  // three steps each
  std::vector<Rect> Columns;           // one and two; empty when not offered
  std::vector<Rect> Justify;           // on and off; empty when not offered (plain)
  std::vector<Rect> Refresh;           // the five steps of SettingsArgs::Refresh
};

Screen<SettingsLayout> DrawSettings(const Kit& k, const Geometry& g, const SettingsArgs& a);

}  // namespace ui
