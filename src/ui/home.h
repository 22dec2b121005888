// The home screen: masthead, address box, controls, status line and the
// paged list of bookmarks and recent pages.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "ui/geometry.h"
#include "ui/kit.h"

namespace ui {

// Built with designated initialisers: every field has its default here.
struct HomeRow {
  std::string Title = {};
  std::string Hint = {};
  bool Mark = false;     // a bookmark
  std::string Tag = {};  // replaces the kind tag when set
  bool Offline = false;  // the page has a saved copy: a small square before the address
  // How far the user read ("42 %", "Read") or "New" (in the accent colour),
  // before the square; empty: nothing.
  std::string Progress = {};
};

struct HomeArgs {
  std::vector<HomeRow> Rows = {};
  int Page = 0;  // list page wanted
  std::string SizeName = {};
  bool Editing = false;
  std::string Status = {};
  bool HasRecent = false;
  bool Clearing = false;
  std::string StyleName = {};  // "PLAIN" or "BOOK"; none: no style button
  // Bookmarks read to their end: while editing, REMOVE READ takes the place
  // of CLEAR RECENT when there are any.
  int ReadMarks = 0;
  bool RemovingRead = false;  // REMOVE READ asks to be tapped again
  bool Refresh = false;       // a REFRESH button beside EXIT
  bool Refreshing = false;    // drawn solid while the bookmarks are refreshed
  // Whether the row of an index has a saved copy, asked only for the rows
  // drawn (a list may hold thousands); none: each row's Offline says.
  std::function<bool(int)> Offline = {};
  // The progress of the row of an index, asked as Offline is; none: each
  // row's Progress says.
  std::function<std::string(int)> Progress = {};
};

// Tap rectangles of the home screen drawn; a control not drawn is zero.
struct HomeLayout {
  int Pages = 1;
  std::vector<Rect> Rows;
  std::vector<int> Index;  // input index of each shown row
  Rect Exit, Refresh, Addr, Size, Edit, Style, Clear, RemoveRead, Prev, Next;
};

Screen<HomeLayout> DrawHome(const Kit& k, const Geometry& g, const HomeArgs& a);

}  // namespace ui
