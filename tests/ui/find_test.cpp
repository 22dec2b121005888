// The contents of a document and finding words in it: headings with their
// screen pages, matches whatever their case and accents, and how both are
// drawn (the contents screen, the marks, the find bar).
#include "ui/find.h"

#include <gtest/gtest.h>

#include "helpers.h"
#include "page/fold.h"
#include "ui/contents.h"
#include "ui/reading.h"
#include "ui/renderer.h"

namespace {

using namespace uitest;

class Finding : public LayoutTest {};

TEST_F(Finding, ContentsListsHeadingsWithTheirPages) {
  std::vector<page::Block> blocks = {Para("The title", page::KindHeading, 1), Para(Lines(4))};
  for (int i = 1; i <= 3; ++i) {
    blocks.push_back(Para("Part  " + std::to_string(i), page::KindHeading, 2));
    blocks.push_back(Para("A detail", page::KindHeading, 9));  // levels past 6 read as 6
    blocks.push_back(Para(Lines(40)));
  }
  blocks.push_back(Para("   ", page::KindHeading, 2));  // no words: not listed
  const ui::Doc d = r.NewDoc(blocks, "");
  const std::vector<ui::Heading> c = ui::Contents(d, blocks);
  ASSERT_EQ(c.size(), 7u);
  EXPECT_EQ(c[0], (ui::Heading{"The title", 1, 0, {0, 0}}));
  EXPECT_EQ(c[1].Text, "Part 1");  // spaces collapsed
  EXPECT_EQ(c[2].Level, 6);
  for (const ui::Heading& h : c) {
    // The heading's first line stands on its page.
    bool there = false;
    for (const ui::pline& l : d.pages[size_t(h.Page)]) there = there || l.block == h.At.block;
    EXPECT_TRUE(there) << h.Text;
  }
  EXPECT_LT(c[1].Page, c[3].Page);
  EXPECT_LT(c[3].Page, c[5].Page);
  // A page without headings has no contents.
  EXPECT_TRUE(ui::Contents(r.NewDoc({Para(Lines(3))}, ""), {Para(Lines(3))}).empty());
}

TEST_F(Finding, MatchesWhateverTheCaseAndAccents) {
  struct Case {
    const char* text;
    const char* words;
    std::vector<std::pair<int, int>> at;  // bytes of each match in the block
  };
  const Case cases[] = {
      {"Le café est ouvert. CAFÉ, Cafe!", "cafe", {{3, 8}, {21, 26}, {28, 32}}},
      {"Le café est ouvert.", "CAFÉ", {{3, 8}}},
      {"Straße und strasse", "STRASSE", {{12, 19}}},  // simple folding: ß is not ss
      {"neon  gas, neon\u00a0gas and neon-gas", "neon gas", {{0, 9}, {11, 20}}},
      {"aaaa", "aa", {{0, 2}, {2, 4}}},  // never overlapping
      {"Ünïcödé", "unicode", {{0, 11}}},
      {"nothing here", "absent", {}},
      {"words", "   ", {}},
      {"words", "", {}},
  };
  for (const Case& c : cases) {
    const std::vector<page::Block> blocks = {Para(c.text)};
    const ui::Doc d = r.NewDoc(blocks, "");
    const std::vector<ui::Match> m = ui::Find(d, blocks, c.words);
    ASSERT_EQ(m.size(), c.at.size()) << c.text << " / " << c.words;
    for (size_t i = 0; i < m.size(); ++i) {
      EXPECT_EQ(m[i].From, (ui::Place{0, c.at[i].first})) << c.text;
      EXPECT_EQ(m[i].To, (ui::Place{0, c.at[i].second})) << c.text;
      EXPECT_EQ(m[i].Page, 0);
    }
  }
}

TEST_F(Finding, MatchesKnowTheirPagesAndStopAtALimit) {
  std::vector<page::Block> blocks;
  for (int i = 0; i < 60; ++i) blocks.push_back(Para(i % 20 == 7 ? "the lantern" : Lines(2)));
  const ui::Doc d = r.NewDoc(blocks, "");
  const std::vector<ui::Match> m = ui::Find(d, blocks, "Lantern");
  ASSERT_EQ(m.size(), 3u);
  for (const ui::Match& x : m) {
    EXPECT_EQ(x.From.block % 20, 7);
    EXPECT_EQ(x.Page, d.PageOf(x.From));
  }
  EXPECT_LT(m[0].Page, m[2].Page);
  // A search for one letter of a long text holds no more than the limit.
  const std::vector<page::Block> many = {Para(std::string(3 * ui::kMostMatches, 'e'))};
  EXPECT_EQ(ui::Find(r.NewDoc(many, ""), many, "e").size(), ui::kMostMatches);
}

TEST_F(Finding, FoldKeepsWhereEachLetterCameFrom) {
  const page::Folded f = page::Fold("Á b\t\tc");
  EXPECT_EQ(f.text, U"a b c");
  EXPECT_EQ(f.from, (std::vector<int>{0, 2, 3, 4, 6}));
  EXPECT_EQ(f.to, (std::vector<int>{2, 3, 4, 6, 7}));
}

// The matches on a screen page are framed, the one in focus more heavily;
// the find bar takes the pager's place.
TEST_F(Finding, MarksAndTheFindBar) {
  const std::vector<page::Block> blocks = {Para("One lantern, then another lantern.")};
  const ui::Doc d = r.NewDoc(blocks, "");
  ui::PageArgs a;
  a.Found = ui::Find(d, blocks, "lantern");
  ASSERT_EQ(a.Found.size(), 2u);
  a.Focus = 1;
  a.FindCount = "2 of 2";
  const auto s = ui::DrawPage(r, g, d, a);
  const ui::pline& l = d.pages[0][0];
  // Left of each framed word, the frame: thin grey for the first, thick
  // black for the one in focus.
  auto frameAt = [&](int word) {
    const ui::pword& w = l.words[size_t(word)];
    return ui::At(s.Frame, g.textLeft + l.x + w.x - 7, l.y + l.h / 2);
  };
  EXPECT_EQ(frameAt(1), ui::DarkGrey);
  EXPECT_EQ(frameAt(4), ui::Black);
  EXPECT_EQ(frameAt(0), ui::White);  // "One" is no match
  EXPECT_NE(s.Layout.FindNext, ui::Rect{});
  EXPECT_NE(s.Layout.FindDone, ui::Rect{});
  EXPECT_EQ(s.Layout.Next, ui::Rect{});      // no pager
  EXPECT_EQ(s.Layout.Contents, ui::Rect{});  // nor its buttons
}

// Full screen: the text from near the top, a status line at the foot, the
// bars drawn over the text only when asked.
TEST_F(Finding, FullScreenHidesTheBarsUntilAsked) {
  const std::vector<page::Block> blocks = OneLiners(200);
  const ui::Doc normal = r.NewDoc(blocks, "");
  ui::Setting full;
  full.full = true;
  const ui::Doc d = r.NewDoc(blocks, "", full);
  EXPECT_EQ(d.pages[0][0].y, g.TextTop(true));
  EXPECT_LT(d.Pages(), normal.Pages());  // more lines a page
  for (const auto& page : d.pages) EXPECT_LE(page.back().y + page.back().h, g.TextBottom(true));
  ui::PageArgs a;
  a.FullScreen = true;
  auto s = ui::DrawPage(r, g, d, a);
  EXPECT_EQ(s.Layout.Home, ui::Rect{});
  EXPECT_EQ(s.Layout.Next, ui::Rect{});
  a.Controls = true;
  s = ui::DrawPage(r, g, d, a);
  EXPECT_NE(s.Layout.Home, ui::Rect{});
  EXPECT_NE(s.Layout.Bar, ui::Rect{});
  // Over the text: white under the toolbar's buttons.
  EXPECT_EQ(ui::At(s.Frame, int(s.Layout.Home.X1) + 4, int(s.Layout.Home.Y0) + 10), ui::White);
}

TEST_F(Finding, ContentsScreenRows) {
  ui::ContentsArgs a;
  for (int i = 0; i < 40; ++i) a.Rows.push_back({"Heading " + std::to_string(i), 1 + i % 3, i, {}});
  a.Current = 3;
  auto s = ui::DrawContents(r, g, a);
  ASSERT_EQ(int(s.Layout.Rows.size()), ui::ContentsRowsPerPage(g));
  EXPECT_EQ(s.Layout.Pages, (40 + ui::ContentsRowsPerPage(g) - 1) / ui::ContentsRowsPerPage(g));
  EXPECT_EQ(s.Layout.Index[0], 0);
  EXPECT_NE(s.Layout.Close, ui::Rect{});
  EXPECT_NE(s.Layout.Next, ui::Rect{});
  EXPECT_EQ(s.Layout.Prev, ui::Rect{});
  // The current row's bar.
  const ui::Rect& cur = s.Layout.Rows[3];
  EXPECT_EQ(ui::At(s.Frame, g.margin - 24, int(cur.Y0 + cur.Y1) / 2), ui::Black);
  EXPECT_EQ(ui::At(s.Frame, g.margin - 24, int(s.Layout.Rows[2].Y0 + s.Layout.Rows[2].Y1) / 2),
            ui::White);
  a.Page = 1;
  s = ui::DrawContents(r, g, a);
  EXPECT_EQ(s.Layout.Index[0], ui::ContentsRowsPerPage(g));
  EXPECT_NE(s.Layout.Prev, ui::Rect{});
  a.Rows.clear();
  EXPECT_TRUE(ui::DrawContents(r, g, a).Layout.Rows.empty());
}

// The find bar's arguments, as the reader and pagedump build them: the
// matches of the screen page on view, the one in focus among them, and the
// count.
TEST(FindBar, ArgumentsOfAScreenPage) {
  std::vector<ui::Match> found;
  for (int page : {0, 2, 2, 5}) found.push_back({{0, 0}, {0, 1}, page});
  ui::PageArgs a;
  a.Index = 2;
  ui::ShowMatches(a, found, 2);
  EXPECT_EQ(a.Found, (std::vector<ui::Match>{found[1], found[2]}));
  EXPECT_EQ(a.Focus, 1);
  EXPECT_EQ(a.FindCount, "3 of 4");
  // The focus on another page: none of these framed heavier.
  a.Index = 5;
  ui::ShowMatches(a, found, 1);
  EXPECT_EQ(a.Found, std::vector<ui::Match>{found[3]});
  EXPECT_EQ(a.Focus, -1);
  EXPECT_EQ(a.FindCount, "2 of 4");
  a.Index = 3;
  ui::ShowMatches(a, found, -1);
  EXPECT_TRUE(a.Found.empty());
  EXPECT_EQ(a.FindCount, "0 of 4");
  ui::ShowMatches(a, {}, -1);
  EXPECT_EQ(a.FindCount, "No matches");
  const std::vector<ui::Match> capped(ui::kMostMatches, found[0]);
  EXPECT_EQ(ui::MatchCount(capped, 0), "1 of 10000+");
}

TEST(ReadingArgs, ThePageOnView) {
  struct Case {
    std::string address;
    bool rendered, article, fullView;
    std::string host, mode;
  };
  const Case cases[] = {
      {"https://www.example.com/a", false, true, false, "example.com/a", "FULL PAGE"},
      {"https://example.com/a", false, true, true, "example.com/a", "ARTICLE"},
      {"reader-via:https://example.com/a", true, true, false, "example.com/a  (full browser)",
       "FULL PAGE"},
      {"http://example.com/", false, false, false, "example.com/", ""},
  };
  for (const Case& c : cases) {
    ui::PageArgs a;
    ui::ShowPage(a, c.address, c.rendered, c.article, c.fullView);
    EXPECT_EQ(a.HostLabel, c.host) << c.address;
    EXPECT_EQ(a.ModeLabel, c.mode) << c.address;
  }
}

}  // namespace
