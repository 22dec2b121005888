/*
 * Pins the screen geometry that ui::Setup derives from a width and height, and the small Rect and
 * Pos helpers. The measures are globals of the ui namespace that Setup overwrites, so a test that
 * calls it ends by setting 1620 x 2160 again. The second test needs this: it reads the start-up
 * values before any Setup of its own.
 */
#include "ui/geometry.h"

#include <gtest/gtest.h>

namespace {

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
    ui::Setup(f.w, f.h);
    EXPECT_EQ(ui::screenW, f.w);
    EXPECT_EQ(ui::screenH, f.h);
    EXPECT_EQ(ui::narrowScreen, f.narrow);
    EXPECT_EQ(ui::shortScreen, f.shrt);
    EXPECT_EQ(ui::margin, f.margin);
    EXPECT_EQ(ui::keyH, f.keyH);
    EXPECT_EQ(ui::keyW, f.keyW);
    EXPECT_EQ(ui::keysTop, f.keysTop);
    EXPECT_EQ(ui::rowH, f.rowH);
    EXPECT_EQ(ui::listTop, f.listTop);
    EXPECT_EQ(ui::rowsPerPage, f.rowsPerPage);
    EXPECT_EQ(ui::textLeft, f.textLeft);
    EXPECT_EQ(ui::textTop, f.textTop);
    EXPECT_EQ(ui::toolbarBottom, f.toolbarBottom);
    EXPECT_EQ(ui::textBottom, f.textBottom);
    // The pager keeps a fixed distance from the bottom edge, and the text column has the same
    // margin on both sides: 1620 - 2 * 120 = 1380.
    EXPECT_EQ(ui::pagerTop, f.h - 130);
    EXPECT_EQ(ui::PageWidth(), f.w - 2 * f.textLeft);
  }
  ui::Setup(1620, 2160);
}

TEST(Geometry, ValidBeforeSetupAndAtLeastOneRow) {
  // Start-up values are those of the larger tablet held upright.
  EXPECT_EQ(ui::screenW, 1620);
  EXPECT_EQ(ui::keysTop, 1350);
  ui::Setup(900, 700);  // (700 - 486 - 160) / 92 == 0
  EXPECT_EQ(ui::rowsPerPage, 1);
  // (500 - 486 - 160) / 92 is -146 / 92, which C++ truncates to -1.
  ui::Setup(900, 500);  // negative before the floor
  EXPECT_EQ(ui::rowsPerPage, 1);
  ui::Setup(1620, 2160);
}

TEST(Geometry, RectAndPos) {
  ui::Rect r{10, 20, 30, 40};
  EXPECT_TRUE(r.In(10, 20));
  // Right and bottom edges are outside the rectangle, so an empty one does not even contain its
  // own corner.
  EXPECT_FALSE(r.In(30, 20));
  EXPECT_FALSE(r.In(10, 40));
  EXPECT_FALSE(ui::Rect{}.In(0, 0));
  EXPECT_TRUE((ui::Pos{1, 5}.Before(ui::Pos{2, 0})));
  EXPECT_TRUE((ui::Pos{2, 1}.Before(ui::Pos{2, 3})));
  EXPECT_FALSE((ui::Pos{2, 3}.Before(ui::Pos{2, 3})));
}

}  // namespace
