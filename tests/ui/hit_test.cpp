#include <gtest/gtest.h>

#include "helpers.h"
#include "ui/doc.h"
#include "ui/renderer.h"

namespace {

using namespace uitest;

using HitTest = LayoutTest;

TEST_F(HitTest, ForgivesAFingerBesideTheTarget) {
  ui::Doc d = r.NewDoc({Linked("link", 1), Para("plain words here")}, "");
  const ui::pline& l = d.pages[0][0];
  const int64_t x0 = 120 + l.words[0].x - 8, y = l.y + 10;  // target's left edge
  struct Case {
    int64_t x, y;
    int link;
  };
  const Case cases[] = {
      {x0 + 20, y, 1},        // inside
      {x0 - 10, y, 1},        // 10 pixels left of the target
      {x0 - 16, y, 1},        // at the limit
      {x0 - 17, y, 0},        // too far
      {x0 + 5, l.y - 12, 1},  // 12 above
      {x0 + 5, l.y - 13, 0},  // 13 above
  };
  for (const Case& c : cases)
    EXPECT_EQ(d.Hit(0, c.x, c.y), (std::pair{c.link, 0})) << c.x << "," << c.y;
  EXPECT_EQ(d.Hit(-1, x0 + 20, y), (std::pair{0, 0}));
  EXPECT_EQ(d.Hit(1, x0 + 20, y), (std::pair{0, 0}));
}

TEST_F(HitTest, NearestTargetWinsAndTiesGoToTheFirst) {
  ui::Doc d =
      r.NewDoc({Linked("above", 1, page::KindItem), Linked("below", 2, page::KindItem)}, "");
  const ui::pline& a = d.pages[0][0];
  const ui::pline& b = d.pages[0][1];
  ASSERT_EQ(b.y - (a.y + a.h), 8);  // the gap between two list items
  const int64_t x = 130;
  EXPECT_EQ(d.Hit(0, x, a.y + a.h + 4).first, 1);  // equally near: the earlier target
  EXPECT_EQ(d.Hit(0, x, a.y + a.h + 5).first, 2);
  EXPECT_EQ(d.Hit(0, x, a.y + a.h - 1).first, 1);  // inside beats near
}

TEST_F(HitTest, FormFieldsReturnTheirNumber) {
  ui::Doc d = r.NewDoc({Para("x"), FormBlock("Search"), FormBlock("Name")}, "");
  const ui::pline& f = d.pages[0][2];
  EXPECT_EQ(d.Hit(0, 800, f.y + 40), (std::pair{0, 2}));
}

TEST_F(HitTest, WordAt) {
  ui::Doc d = r.NewDoc({Para("alpha beta gamma"), Picture(600, 300), Para("delta epsilon")}, "");
  const auto& l = d.pages[0];
  ASSERT_EQ(l.size(), 3u);
  const int A = 120;
  struct Case {
    int64_t x, y;
    ui::Pos want;
  };
  const Case cases[] = {
      {A + l[0].words[1].x + 5, l[0].y + 5, {0, 1}},
      {0, l[0].y + 5, {0, 0}},                     // left of the first word
      {1600, l[0].y + 5, {0, 2}},                  // far right: the last word
      {A, l[0].y - 200, {0, 0}},                   // above everything: the first line
      {A, l[1].y + 5, {0, 0}},                     // on the picture: the nearer text line above
      {A + l[2].words[1].x, l[2].y - 10, {2, 1}},  // in the gap above a line
      {A, 2150, {2, 0}},
  };
  for (const Case& c : cases) {
    auto p = d.WordAt(0, c.x, c.y);
    ASSERT_TRUE(p) << c.x << "," << c.y;
    EXPECT_EQ(*p, c.want) << c.x << "," << c.y;
  }
  // Between words: the boundary is half a space past a word's end.
  const int s = ui::width(r.Faces(1, ui::Style::Plain)->body, " ");
  const ui::pword& w0 = l[0].words[0];
  EXPECT_EQ(d.WordAt(0, A + w0.x + w0.w + s / 2 - 1, l[0].y)->Word, 0);
  EXPECT_EQ(d.WordAt(0, A + w0.x + w0.w + s / 2, l[0].y)->Word, 1);

  EXPECT_FALSE(r.NewDoc({Picture(600, 300)}, "").WordAt(0, 200, 400));
  EXPECT_FALSE(d.WordAt(3, 200, 400));
}

TEST_F(HitTest, Text) {
  ui::Doc d = r.NewDoc({Para(Lines(2)), Picture(600, 300), Para("next block here")}, "");
  const auto& l = d.pages[0];
  ASSERT_GE(l.size(), 4u);
  const int last = int(l.size()) - 1;
  // Within one paragraph across a line break: a space.
  std::string across = d.Text(0, {0, int(l[0].words.size()) - 1}, {1, 0});
  EXPECT_EQ(across, "reading reading");
  // Swapped ends give the same text.
  EXPECT_EQ(d.Text(0, {1, 0}, {0, int(l[0].words.size()) - 1}), across);
  // Into the next block: a line feed, the picture line adding only its separator.
  std::string into = d.Text(0, {last - 2, int(l[last - 2].words.size()) - 1}, {last, 1});
  EXPECT_EQ(into, "reading\n\nnext block");
  // An end word past the line's end stops at its last word.
  EXPECT_EQ(d.Text(0, {last, 1}, {last, 99}), "block here");
  EXPECT_EQ(d.Text(0, {last, 1}, {last + 5, 0}), "block here");
  EXPECT_EQ(d.Text(9, {0, 0}, {0, 1}), "");
}

}  // namespace
