/*
 * Checks the screen measurements worked out from a width and height alone: a table of expected
 * values for four frames, then the default size, the floor on list rows, the panel turn, and the
 * edge rules of rectangles and text positions. Each test builds its own values, so they can run in
 * any order.
 */
#include "ui/geometry.h"

#include <gtest/gtest.h>

namespace {

// Filled by position below, so a field added or moved here shifts the numbers in every row of the
// table.
struct Frame {
  int w, h;
  bool narrow, shrt;
  int margin, keyH, keyW, keysTop, rowH, listTop, rowsPerPage, textLeft, textTop, toolbarBottom,
      textBottom;
};

// The four frames of the two tablets, upright and sideways.
TEST(Geometry, WorkedFrames) {
  const Frame frames[] = {
      {1620, 2160, false, false, 100, 150, 154, 1350, 112, 600, 12, 120, 236, 190, 2010},
      {2160, 1620, false, false, 100, 150, 208, 810, 112, 600, 7, 120, 236, 190, 1470},
      {954, 1696, true, false, 48, 122, 87, 1026, 112, 600, 8, 56, 280, 236, 1546},
      {1696, 954, false, true, 100, 90, 161, 444, 92, 486, 3, 120, 236, 190, 804},
  };
  for (const Frame& f : frames) {
    SCOPED_TRACE(std::to_string(f.w) + "x" + std::to_string(f.h));
    const ui::Geometry g(f.w, f.h);
    EXPECT_EQ(g.screenW, f.w);
    EXPECT_EQ(g.screenH, f.h);
    EXPECT_EQ(g.narrowScreen, f.narrow);
    EXPECT_EQ(g.shortScreen, f.shrt);
    EXPECT_EQ(g.margin, f.margin);
    EXPECT_EQ(g.keyH, f.keyH);
    EXPECT_EQ(g.keyW, f.keyW);
    // In all four rows this is h - 5 * keyH - 60: for 954 high, 954 - 450 - 60 = 444.
    EXPECT_EQ(g.keysTop, f.keysTop);
    EXPECT_EQ(g.rowH, f.rowH);
    EXPECT_EQ(g.listTop, f.listTop);
    // Whole rows only: (2160 - 600 - 160) / 112 is 12.5, so 12.
    EXPECT_EQ(g.rowsPerPage, f.rowsPerPage);
    EXPECT_EQ(g.textLeft, f.textLeft);
    EXPECT_EQ(g.textTop, f.textTop);
    EXPECT_EQ(g.toolbarBottom, f.toolbarBottom);
    EXPECT_EQ(g.textBottom, f.textBottom);
    // 20 pixels below textBottom in each row, so text stays clear of the pager.
    EXPECT_EQ(g.pagerTop, f.h - 130);
    EXPECT_EQ(g.PageWidth(), f.w - 2 * f.textLeft);
    EXPECT_EQ(g.panelTurn, 0);
  }
}

TEST(Geometry, DefaultIsTheLargerTabletUprightAndAtLeastOneRow) {
  EXPECT_EQ(ui::Geometry(), ui::Geometry(1620, 2160));
  EXPECT_EQ(ui::Geometry().screenW, 1620);
  EXPECT_EQ(ui::Geometry().keysTop, 1350);
  EXPECT_EQ(ui::Geometry(900, 700).rowsPerPage, 1);  // (700 - 486 - 160) / 92 == 0
  EXPECT_EQ(ui::Geometry(900, 500).rowsPerPage, 1);  // negative before the floor
}

// Only the two sideways modes lay the panel pixels across; the turn changes
// nothing else.
TEST(Geometry, PanelTurn) {
  // Turns other than 1 and 2, negative ones included, fall back to 0.
  for (const auto& [turn, kept] : {std::pair{0, 0}, {1, 1}, {2, 2}, {3, 0}, {-1, 0}}) {
    const ui::Geometry g(2160, 1620, turn);
    EXPECT_EQ(g.panelTurn, kept) << turn;
    ui::Geometry same = g;
    // With the turn cleared in a copy, equality shows that no other compared measurement moved.
    same.panelTurn = 0;
    EXPECT_EQ(same, ui::Geometry(2160, 1620)) << turn;
  }
}

TEST(Geometry, RectAndPos) {
  // The left and top edges belong to the rectangle, the right and bottom do not, so an empty one
  // holds not even its own corner.
  ui::Rect r{10, 20, 30, 40};
  EXPECT_TRUE(r.In(10, 20));
  EXPECT_FALSE(r.In(30, 20));
  EXPECT_FALSE(r.In(10, 40));
  EXPECT_FALSE(ui::Rect{}.In(0, 0));
  // The first number decides and the second only breaks ties; a position is not before itself.
  EXPECT_TRUE((ui::Pos{1, 5}.Before(ui::Pos{2, 0})));
  EXPECT_TRUE((ui::Pos{2, 1}.Before(ui::Pos{2, 3})));
  EXPECT_FALSE((ui::Pos{2, 3}.Before(ui::Pos{2, 3})));
}

}  // namespace
