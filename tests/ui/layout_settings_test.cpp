// The layout settings: margins, line spacing and two columns on the
// widest screen, each changing where lines stand, never the words.
#include <gtest/gtest.h>

#include "helpers.h"
#include "ui/reading.h"
#include "ui/renderer.h"

namespace {

using namespace uitest;

class LayoutSettings : public LayoutTest {
 protected:
  static std::string words(const ui::Doc& d) {
    std::string out;
    for (const auto& page : d.pages)
      for (const ui::pline& l : page)
        for (const ui::pword& w : l.words) out += w.s + " ";
    return out;
  }
};

TEST_F(LayoutSettings, MarginsAndSpacing) {
  const std::vector<page::Block> blocks = {Para(Lines(30)), Para(Lines(30))};
  const ui::Doc normal = r.NewDoc(blocks, "");
  EXPECT_EQ(normal.Left, g.textLeft);
  EXPECT_EQ(normal.Width, g.PageWidth());
  struct Case {
    ui::Setting setting;
    int left;
  };
  const Case cases[] = {
      {{.margins = ui::Margins::Narrow}, g.textLeft * 2 / 3},
      {{.margins = ui::Margins::Wide}, g.textLeft * 3 / 2},
  };
  for (const Case& c : cases) {
    const ui::Doc d = r.NewDoc(blocks, "", c.setting);
    EXPECT_EQ(d.Left, c.left);
    EXPECT_EQ(d.Width, g.screenW - 2 * c.left);
    for (const auto& page : d.pages) {
      for (const ui::pline& l : page) {
        EXPECT_EQ(l.left, c.left);
        if (!l.words.empty()) {
          EXPECT_LE(l.words.back().x + l.words.back().w, d.Width);
        }
      }
    }
  }
  const ui::Doc tight = r.NewDoc(blocks, "", {.spacing = ui::Spacing::Tight});
  const ui::Doc loose = r.NewDoc(blocks, "", {.spacing = ui::Spacing::Loose});
  EXPECT_LT(tight.pages[0][0].h, normal.pages[0][0].h);
  EXPECT_GT(loose.pages[0][0].h, normal.pages[0][0].h);
  EXPECT_GT(loose.Pages(), tight.Pages());
  EXPECT_EQ(words(tight), words(loose));
}

TEST_F(LayoutSettings, TwoColumnsOnTheWidestScreenOnly) {
  std::vector<page::Block> blocks;
  for (int i = 0; i < 12; ++i) blocks.push_back(Linked(Lines(6), i + 1));
  const ui::Setting two{.columns = 2};
  // Upright, one column whatever is asked.
  EXPECT_EQ(r.NewDoc(blocks, "", two).Columns, 1);
  g = ui::Geometry(2160, 1620);
  ASSERT_TRUE(g.TwoColumns());
  const ui::Doc one = r.NewDoc(blocks, "", {.geometry = g});
  const ui::Doc d = r.NewDoc(blocks, "", {.columns = 2, .geometry = g});
  ASSERT_EQ(d.Columns, 2);
  EXPECT_LT(d.Width, one.Width / 2);
  EXPECT_EQ(words(d), words(one));
  // A page's lines in reading order: the first column top to bottom, then
  // the second, each from the top of the text.
  const std::vector<ui::pline>& page = d.pages[0];
  size_t second = 0;
  while (second < page.size() && page[second].left == d.Left) ++second;
  ASSERT_GT(second, 0u);
  ASSERT_LT(second, page.size());
  EXPECT_EQ(page[second].left, d.Left + d.Width + 96);
  EXPECT_EQ(page[second].y, g.textTop);
  for (size_t i = second; i < page.size(); ++i) EXPECT_EQ(page[i].left, page[second].left);
  // A tap on a word of the second column finds it there, and its link.
  const ui::pline& l = page[second];
  const ui::pword& w = l.words[1];
  const int64_t x = l.left + l.x + w.x + w.w / 2, y = l.y + l.h / 2;
  EXPECT_EQ(d.WordAt(0, x, y), (ui::Pos{int(second), 1}));
  EXPECT_EQ(d.Hit(0, x, y).first, w.link);
  // Drawn: ink in both columns.
  ui::PageArgs a;
  const auto s = ui::DrawPage(r, g, d, a);
  auto inked = [&](int x0, int x1) {
    for (int yy = g.textTop; yy < g.textBottom; yy += 3)
      for (int xx = x0; xx < x1; xx += 3)
        if (ui::At(s.Frame, xx, yy).R < 100) return true;
    return false;
  };
  EXPECT_TRUE(inked(d.Left, d.Left + d.Width));
  EXPECT_TRUE(inked(page[second].left, page[second].left + d.Width));
  EXPECT_FALSE(inked(d.Left + d.Width + 8, page[second].left - 8));  // the gap
}

// A layout depends on what it is given alone: one for another screen in
// between changes nothing of the next, and a renderer that laid out
// others gives what a new one gives.
TEST_F(LayoutSettings, ASecondGeometryIsOnlyAnotherCall) {
  std::vector<page::Block> blocks;
  for (int i = 0; i < 12; ++i) blocks.push_back(Linked(Lines(6), i + 1));
  const ui::Setting move{.scale = 1.32, .geometry = ui::Geometry(954, 1696)};
  const ui::Setting sideways{
      .style = ui::Style::Book, .lang = "en", .geometry = ui::Geometry(2160, 1620, 1)};
  auto same = [](const ui::Doc& a, const ui::Doc& b) {
    if (a.Pages() != b.Pages() || a.Left != b.Left || a.Width != b.Width) return false;
    for (int p = 0; p < a.Pages(); ++p) {
      if (a.pages[p].size() != b.pages[p].size()) return false;
      for (size_t i = 0; i < a.pages[p].size(); ++i) {
        const ui::pline &x = a.pages[p][i], &y = b.pages[p][i];
        if (x.y != y.y || x.left != y.left || x.words.size() != y.words.size()) return false;
        for (size_t k = 0; k < x.words.size(); ++k) {
          if (x.words[k].s != y.words[k].s || x.words[k].x != y.words[k].x) return false;
        }
      }
    }
    return true;
  };
  const ui::Doc first = r.NewDoc(blocks, "", move);
  const ui::Doc wide = r.NewDoc(blocks, "", sideways);
  EXPECT_EQ(wide.Width, 2160 - 2 * 120);
  EXPECT_FALSE(same(first, wide));
  EXPECT_TRUE(same(r.NewDoc(blocks, "", move), first));
  ui::Renderer fresh;
  SizedPictures(fresh);
  EXPECT_TRUE(same(fresh.NewDoc(blocks, "", sideways), wide));
  // Drawn for its geometry: a frame of that size, its panel pixels lying
  // as the geometry's turn says.
  const ui::Screen<ui::PageLayout> s = ui::DrawPage(r, sideways.geometry, wide, {});
  EXPECT_EQ(s.Frame.Width, 2160);
  EXPECT_EQ(s.Frame.Height, 1620);
  EXPECT_EQ(s.Frame.PanelTurn, 1);
}

}  // namespace
