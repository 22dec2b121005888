// The feeds' screens: the feeds subscribed to, a feed's entries, and the
// choice of a page's feeds to subscribe to. One list screen: a masthead
// with the screen's title and CLOSE, a line under it, a row of controls,
// the status line and the paged list of rows.
#pragma once

#include <string>
#include <vector>

#include "ui/geometry.h"
#include "ui/kit.h"

namespace ui {

// Built with designated initialisers: every field has its default here.
struct FeedRow {
  std::string Title = {};
  std::string Hint = {};  // right-aligned: the site and date, or why the feed failed
  bool Failed = false;    // the hint says why the feed failed (in the accent colour)
  // "New" (in the accent colour), "42%", "Read", "3 new"; empty: nothing.
  std::string Progress = {};
  bool Offline = false;  // a saved copy: a small square before the hint
};

struct FeedListArgs {
  std::string Title = {};  // the masthead's
  std::string Line = {};   // under the masthead: a feed's site, the count of feeds
  // The controls, left to right; Solid: the one drawn filled (-1: none).
  std::vector<std::string> Controls = {};
  int Solid = -1;
  std::string Status = {};
  std::vector<FeedRow> Rows = {};
  int Page = 0;            // list page wanted
  bool Editing = false;    // each row offers "UNSUBSCRIBE ×" in its hint's place
  std::string Empty = {};  // said in the middle of a list without rows
};

// Tap rectangles of the screen drawn; a control not drawn is zero.
struct FeedListLayout {
  int Pages = 1;
  std::vector<Rect> Rows;
  std::vector<int> Index;  // input index of each shown row
  std::vector<Rect> Controls;
  Rect Close, Prev, Next;
};

Screen<FeedListLayout> DrawFeedList(const Kit& k, const Geometry& g, const FeedListArgs& a);

}  // namespace ui
