// The contents screen: the headings of the view on screen, a list page of
// rows at a time, each with its screen page.
#pragma once

#include <string>
#include <vector>

#include "ui/geometry.h"
#include "ui/headings.h"
#include "ui/kit.h"

namespace ui {

struct ContentsArgs {
  // The rows: headings, or with Quotes the page's highlights (a row's
  // Page -1: not found in the page now).
  std::vector<Heading> Rows;
  bool Quotes = false;
  // The button beside CLOSE that shows the other list; empty: none.
  std::string Switch;
  int Page = 0;      // list page wanted
  int Current = -1;  // the row of the screen page on view; -1 for none
};

struct ContentsLayout {
  int Pages = 1;
  std::vector<Rect> Rows;
  std::vector<int> Index;  // input index of each shown row
  Rect Close, Prev, Next, Switch;
};

// Rows of the contents screen a list page holds, for the screen's size.
int ContentsRowsPerPage(const Geometry& g);

Screen<ContentsLayout> DrawContents(const Kit& k, const Geometry& g, const ContentsArgs& a);

}  // namespace ui
