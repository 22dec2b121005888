// The definition box: where it stands by the word, how long entries are
// paged, and input no dictionary should send (enormous entries, a word of
// thousands of letters) kept to a few box pages.
#include "ui/define.h"

#include <gtest/gtest.h>

#include <string>

#include "helpers.h"
#include "ui/draw.h"

namespace {

using uitest::LayoutTest;

class Box : public LayoutTest {
 protected:
  ui::DefineLayout draw(ui::DefineArgs a, const ui::Geometry& geometry) {
    if (a.Bottom == 0) a.Top = geometry.textTop, a.Bottom = geometry.textBottom;
    ui::Image img = ui::Image::New(geometry.screenW, geometry.screenH);
    ui::fill(img, 0, 0, geometry.screenW, geometry.screenH, ui::White);
    return ui::DrawDefinition(r, geometry, img, a);
  }
  static ui::DefineArgs entry(int senses, size_t senseBytes = 60) {
    ui::DefineArgs a;
    a.Word = "harbour";
    ui::DefineEntry e{"WordNet", "harbour", {}};
    for (int i = 0; i < senses; ++i) {
      e.Senses.push_back({i % 2 ? "verb" : "noun", std::string(senseBytes / 6, 'x') + " " +
                                                       std::string(senseBytes / 6, 'y') + " " +
                                                       std::string(senseBytes / 2, 'z')});
    }
    a.Entries.push_back(std::move(e));
    return a;
  }
};

// Below the word when there is room, above it near the foot, within the
// text's band either way, on both tablets.
TEST_F(Box, StandsByTheWord) {
  for (const ui::Geometry& geometry : {ui::Geometry(1620, 2160), ui::Geometry(954, 1696)}) {
    SCOPED_TRACE(geometry.screenW);
    ui::DefineArgs a = entry(3);
    a.Near = {300, geometry.textTop + 100, 420, geometry.textTop + 150};
    ui::DefineLayout l = draw(a, geometry);
    EXPECT_GE(l.Box.Y0, a.Near.Y1);
    EXPECT_LE(l.Box.Y1, geometry.textBottom);
    a.Near = {300, geometry.textBottom - 150, 420, geometry.textBottom - 100};
    l = draw(a, geometry);
    EXPECT_LE(l.Box.Y1, a.Near.Y0);
    EXPECT_GE(l.Box.Y0, geometry.textTop);
    EXPECT_EQ(l.Pages, 1);
    EXPECT_EQ(l.Search, ui::Rect{});
  }
}

// Entries longer than the box are paged; no entry, however made, takes
// more than a few box pages, and a word not found offers SEARCH.
TEST_F(Box, PagedAndBounded) {
  struct Row {
    const char* name;
    ui::DefineArgs args;
    int leastPages, mostPages;
    bool search;
  };
  ui::DefineArgs longWord;
  longWord.Word = std::string(4000, 'e');
  ui::DefineArgs failed;
  failed.Word = "goose";
  failed.Failed = {"wn"};
  const Row rows[] = {
      {"short", entry(2), 1, 1, false},
      {"long", entry(60), 2, 20, false},
      {"ten thousand senses", entry(10000), 2, 60, false},
      {"a sense of a megabyte", entry(1, 1 << 20), 2, 60, false},
      {"a word of 4000 letters", longWord, 1, 1, true},
      {"a dictionary that failed", failed, 1, 1, true},
  };
  for (const Row& row : rows) {
    const ui::DefineLayout l = draw(row.args, g);
    EXPECT_GE(l.Pages, row.leastPages) << row.name;
    EXPECT_LE(l.Pages, row.mostPages) << row.name;
    EXPECT_EQ(l.Search != ui::Rect{}, row.search) << row.name;
    if (l.Pages > 1) {
      EXPECT_NE(l.Next, ui::Rect{}) << row.name;
      EXPECT_TRUE(l.Box.In(l.Next.X0, l.Next.Y0)) << row.name;
    }
  }
  // The page asked for is kept in range.
  ui::DefineArgs past = entry(60);
  past.Page = 99;
  const ui::DefineLayout l = draw(past, g);
  EXPECT_EQ(l.Shown, l.Pages - 1);
}

}  // namespace
