#include <gtest/gtest.h>

#include "helpers.h"
#include "ui/home.h"
#include "ui/keys.h"
#include "ui/reading.h"
#include "ui/renderer.h"

namespace {

using namespace uitest;
using ui::Rect;

class Screens : public LayoutTest {
 protected:
  // True when some pixel of the rectangle has the colour.
  static bool Has(const ui::Image& img, Rect rc, ui::Color c) {
    for (int64_t y = rc.Y0; y < rc.Y1; ++y)
      for (int64_t x = rc.X0; x < rc.X1; ++x)
        if (ui::At(img, int(x), int(y)) == c) return true;
    return false;
  }
  static bool All(const ui::Image& img, Rect rc, ui::Color c) {
    for (int64_t y = rc.Y0; y < rc.Y1; ++y)
      for (int64_t x = rc.X0; x < rc.X1; ++x)
        if (ui::At(img, int(x), int(y)) != c) return false;
    return true;
  }
};

Rect row(int64_t x0, int64_t x1, int64_t y0, int64_t y1) {
  return Rect{x0, y0, x1, y1};
}

TEST_F(Screens, ReadingToolbarOnBothTablets) {
  // x ranges of the controls, then the rows' y ranges.
  struct Case {
    int w, h;
    const char* mode;
    int64_t back[2], fwd[2], home[2], addr[2], size[2], save[2], modeX[2], reload[2];
    int64_t top[2], right[2];  // first row; the row of the right-hand buttons
  };
  const Case cases[] = {
      {1620,
       2160,
       "FULL PAGE",
       {60, 156},
       {168, 264},
       {276, 426},
       {438, 862},
       {874, 1004},
       {1016, 1166},
       {1178, 1378},
       {1390, 1560},
       {60, 146},
       {60, 146}},
      {1620,
       2160,
       "",
       {60, 156},
       {168, 264},
       {276, 426},
       {438, 1074},
       {1086, 1216},
       {1228, 1378},
       {0, 0},
       {1390, 1560},
       {60, 146},
       {60, 146}},
      {954,
       1696,
       "ARTICLE",
       {30, 126},
       {136, 232},
       {242, 392},
       {402, 924},
       {244, 374},
       {384, 534},
       {544, 744},
       {754, 924},
       {36, 116},
       {128, 208}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + " " + c.mode);
    g = ui::Geometry(c.w, c.h);
    ui::Doc d = r.NewDoc({Para("x")}, "", {.geometry = g});
    ui::PageArgs a;
    a.HostLabel = "example.com/a";
    a.SizeName = "M";
    a.ModeLabel = c.mode;
    auto s = ui::DrawPage(r, g, d, a);
    EXPECT_EQ(s.Frame.Width, c.w);
    EXPECT_EQ(s.Frame.Height, c.h);
    auto at = [](const int64_t x[2], const int64_t y[2]) { return row(x[0], x[1], y[0], y[1]); };
    EXPECT_EQ(s.Layout.Back, at(c.back, c.top));
    EXPECT_EQ(s.Layout.Fwd, at(c.fwd, c.top));
    EXPECT_EQ(s.Layout.Home, at(c.home, c.top));
    EXPECT_EQ(s.Layout.Addr, at(c.addr, c.top));
    EXPECT_EQ(s.Layout.Size, at(c.size, c.right));
    EXPECT_EQ(s.Layout.Save, at(c.save, c.right));
    EXPECT_EQ(s.Layout.Mode, c.modeX[1] ? at(c.modeX, c.right) : Rect{});
    EXPECT_EQ(s.Layout.Reload, at(c.reload, c.right));
    // The toolbar rule: 3 pixels from toolbarBottom - 14.
    const int L = int(c.back[0]);
    EXPECT_TRUE(
        All(s.Frame, row(L, c.w - L, g.toolbarBottom - 14, g.toolbarBottom - 11), ui::Black));
    EXPECT_EQ(ui::At(s.Frame, 500, g.toolbarBottom - 15), ui::White);
  }
}

TEST_F(Screens, ReadingButtonsStates) {
  ui::Doc d = r.NewDoc({Para("x")}, "");
  ui::PageArgs a;
  a.HostLabel = "example.com";
  a.BackOK = true;
  a.Saved = true;
  auto s = ui::DrawPage(r, g, d, a);
  EXPECT_EQ(ui::At(s.Frame, 61, 100), ui::Black);     // back enabled: black frame
  EXPECT_EQ(ui::At(s.Frame, 169, 100), ui::MidGrey);  // forward disabled: grey frame
  EXPECT_EQ(ui::At(s.Frame, 1230, 65), ui::Black);    // SAVED is solid
  EXPECT_EQ(ui::At(s.Frame, 443, 100), ui::White);    // address box framed
  a.Loading = true;
  s = ui::DrawPage(r, g, d, a);
  EXPECT_EQ(ui::At(s.Frame, 443, 100), ui::Black);               // solid while loading
  EXPECT_TRUE(Has(s.Frame, row(458, 700, 70, 140), ui::White));  // "Loading..." in white
}

TEST_F(Screens, PagerAndCounter) {
  std::vector<page::Block> blocks = OneLiners(60);
  ui::Doc d = r.NewDoc(blocks, "");
  ASSERT_EQ(d.Pages(), 3);
  ui::PageArgs a;
  a.Index = 0;
  auto s = ui::DrawPage(r, g, d, a);
  EXPECT_EQ(s.Layout.Prev, Rect{});
  EXPECT_EQ(s.Layout.Next, row(1310, 1560, 2050, 2130));
  // Progress: 60 + 1500 x 1 / 3.
  EXPECT_EQ(ui::At(s.Frame, 559, 2032), ui::Black);
  EXPECT_EQ(ui::At(s.Frame, 560, 2032), ui::MidGrey);
  a.Index = 2;
  s = ui::DrawPage(r, g, d, a);
  EXPECT_EQ(s.Layout.Prev, row(60, 310, 2050, 2130));
  EXPECT_EQ(s.Layout.Next, Rect{});
  EXPECT_EQ(ui::At(s.Frame, 1559, 2032), ui::Black);  // full bar on the last page

  a.Index = 7;  // out of range: everything but the lines
  s = ui::DrawPage(r, g, d, a);
  EXPECT_FALSE(Has(s.Frame, row(0, 1620, 236, 2010), ui::Black));

  g = ui::Geometry(954, 1696);
  d = r.NewDoc(blocks, "", {.geometry = g});
  a.Index = 1;
  s = ui::DrawPage(r, g, d, a);
  EXPECT_EQ(s.Layout.Prev, row(60, 230, 1586, 1666));
  EXPECT_EQ(s.Layout.Next, row(724, 894, 1586, 1666));
  // CONTENTS and FIND between them, the counter between those.
  EXPECT_GT(s.Layout.Contents.X0, s.Layout.Prev.X1);
  EXPECT_GT(s.Layout.Find.X0, s.Layout.Contents.X1 + 60);
  EXPECT_LT(s.Layout.Find.X1, s.Layout.Next.X0);
  // The bar's band lies between the text and the buttons.
  EXPECT_EQ(s.Layout.Bar, row(60, 894, 1546, 1584));
}

TEST_F(Screens, SelectionActionsReplaceThePager) {
  ui::Doc d = r.NewDoc({Para("x")}, "");
  ui::PageArgs a;
  a.Actions = {"COPY", "SEARCH", "SAVE CLIP", "CANCEL"};
  a.Rescue = true;
  auto s = ui::DrawPage(r, g, d, a);
  ASSERT_EQ(s.Layout.Actions.size(), 4u);
  const int64_t xs[] = {40, 428, 816, 1204};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(s.Layout.Actions[i], row(xs[i], xs[i] + 374, 2052, 2134));
  EXPECT_EQ(ui::At(s.Frame, 50, 2060), ui::Black);   // first solid
  EXPECT_EQ(ui::At(s.Frame, 440, 2060), ui::White);  // others framed
  EXPECT_EQ(s.Layout.Next, Rect{});
  EXPECT_EQ(s.Layout.Rescue, Rect{});  // never with actions
  a.Actions.clear();
  s = ui::DrawPage(r, g, d, a);
  EXPECT_EQ(s.Layout.Rescue, row(120, 1500, 1890, 1990));
}

TEST_F(Screens, RescueOnlyOnTheLastPage) {
  std::vector<page::Block> blocks = OneLiners(30);
  ui::Doc d = r.NewDoc(blocks, "");
  ASSERT_EQ(d.Pages(), 2);
  ui::PageArgs a;
  a.Rescue = true;
  EXPECT_EQ(ui::DrawPage(r, g, d, a).Layout.Rescue, Rect{});
  a.Index = 1;
  EXPECT_NE(ui::DrawPage(r, g, d, a).Layout.Rescue, Rect{});
}

// Highlights on both tablets at every size and style: a rule under the
// words from the first place to the second (across the lines between),
// none beyond, and a note's square after the last word.
TEST_F(Screens, HighlightsAtEverySizeAndStyle) {
  std::string text;
  for (int i = 0; i < 40; ++i) text += "word" + std::to_string(i) + " ";
  const page::Block b = Para(text);
  const int from = int(text.find("word3 ")), to = int(text.find("word30 ") + 6);
  for (const ui::Geometry& screen : {ui::Geometry(1620, 2160), ui::Geometry(954, 1696)}) {
    for (const double scale : {0.8, 1.0, 1.3, 1.7}) {
      for (const ui::Style style : {ui::Style::Plain, ui::Style::Book}) {
        const ui::Doc d = r.NewDoc({b}, "", {.style = style, .scale = scale, .geometry = screen});
        ui::PageArgs a;
        a.Marks = {{{0, from}, {0, to}, true}};
        const ui::Image img = ui::DrawPage(r, screen, d, a).Frame;
        const std::vector<ui::pline>& lines = d.pages[0];
        int ruled = 0, wrong = 0;
        bool square = false;
        for (const ui::pline& l : lines) {
          for (const ui::pword& w : l.words) {
            const bool in = w.at >= from && w.at < to;
            const int x = l.left + l.x + w.x + w.w / 2;
            const bool rule = ui::At(img, x, l.y + l.h - 5) == ui::DarkGrey;
            ruled += in && rule;
            wrong += in != rule;
            if (w.at == int(text.find("word30 "))) {
              square = Has(img,
                           row(l.left + l.x + w.x + w.w + 4, l.left + l.x + w.x + w.w + 16, l.y + 6,
                               l.y + 18),
                           ui::DarkGrey);
            }
          }
        }
        const std::string where = std::to_string(screen.screenW) + " at " + std::to_string(scale) +
                                  (style == ui::Style::Book ? " book" : "");
        EXPECT_EQ(ruled, 28) << where;
        EXPECT_EQ(wrong, 0) << where;
        EXPECT_TRUE(square) << where;
      }
    }
  }
}

// The selection bar's labels fit their buttons on both tablets, in the
// longest bar the reader offers each (a word alone: on the Move, without
// CANCEL).
TEST_F(Screens, SelectionLabelsFitOnBothTablets) {
  for (const ui::Geometry& screen : {ui::Geometry(1620, 2160), ui::Geometry(954, 1696)}) {
    ui::PageArgs a;
    a.Actions = screen.narrowScreen
                    ? std::vector<std::string>{"DEFINE", "COPY", "SEARCH", "CLIP", "MARK"}
                    : std::vector<std::string>{"DEFINE",    "COPY",      "SEARCH",
                                               "SAVE CLIP", "HIGHLIGHT", "CANCEL"};
    const auto s = ui::DrawPage(r, screen, r.NewDoc({Para("x")}, "", {.geometry = screen}), a);
    ASSERT_EQ(s.Layout.Actions.size(), a.Actions.size());
    for (size_t i = 0; i < a.Actions.size(); ++i) {
      const Rect& b = s.Layout.Actions[i];
      EXPECT_LE(ui::width(*r.btn, a.Actions[i]) + 12, b.X1 - b.X0)
          << a.Actions[i] << " on " << screen.screenW;
    }
  }
}

TEST_F(Screens, SelectionHighlightAndUnderlines) {
  page::Block b = Para("zero one two three four five six and more");
  b.Links = {{4, 11, 1}, {19, 23, 2}};  // "one two", "four"
  ui::Doc d = r.NewDoc({b}, "");
  const ui::pline& l = d.pages[0][0];
  const int A = 120, base = l.y + 3 * l.h / 4;
  ui::PageArgs a;
  a.Selection = std::pair{ui::Pos{0, 5}, ui::Pos{0, 2}};  // reversed ends
  auto s = ui::DrawPage(r, g, d, a);
  const ui::pword& w2 = l.words[2];
  const ui::pword& w5 = l.words[5];
  EXPECT_EQ(ui::At(s.Frame, A + w2.x - 4, l.y + 2), ui::LightGrey);
  EXPECT_EQ(ui::At(s.Frame, A + w2.x - 5, l.y + 2), ui::White);
  EXPECT_EQ(ui::At(s.Frame, A + w5.x + w5.w + 3, l.y + l.h - 3), ui::LightGrey);
  EXPECT_EQ(ui::At(s.Frame, A + w5.x + w5.w + 4, l.y + 2), ui::White);
  a.Selection = std::pair{ui::Pos{0, 2}, ui::Pos{0, 5}};
  EXPECT_EQ(ui::DrawPage(r, g, d, a).Frame.Pix, s.Frame.Pix);

  // "one two" is one link: the underline runs on under the space; "four"
  // ends at its own end.
  a.Selection.reset();
  s = ui::DrawPage(r, g, d, a);
  const ui::pword& one = l.words[1];
  const ui::pword& four = l.words[4];
  EXPECT_EQ(ui::At(s.Frame, A + one.x + one.w + 2, base + 6), ui::LinkBlue);
  EXPECT_EQ(ui::At(s.Frame, A + one.x + one.w + 2, base + 8), ui::White);
  EXPECT_EQ(ui::At(s.Frame, A + four.x + four.w - 1, base + 7), ui::LinkBlue);
  EXPECT_EQ(ui::At(s.Frame, A + four.x + four.w, base + 7), ui::White);
  EXPECT_TRUE(Has(s.Frame, row(A + one.x, A + one.x + one.w, l.y, base), ui::LinkBlue));
}

TEST_F(Screens, PicturesFormsQuotesAndShading) {
  ui::Doc d = r.NewDoc({Picture(300, 100, 4), Picture(690, 200), FormBlock("Search"),
                        Para("quoted", page::KindQuote), Para("code", page::KindPre)},
                       "");
  const auto& l = d.pages[0];
  ASSERT_EQ(l.size(), 5u);
  auto s = ui::DrawPage(r, g, d, {});
  // Linked picture: scaled to 600 x 200, a link-blue band 2 pixels below.
  EXPECT_EQ(l[0].iw, 600);
  EXPECT_EQ(ui::At(s.Frame, 120 + 300, l[0].y + 100), (ui::Color{90, 90, 90, 255}));
  EXPECT_TRUE(All(s.Frame, row(120, 720, l[0].y + 202, l[0].y + 206), ui::LinkBlue));
  EXPECT_EQ(ui::At(s.Frame, 400, l[0].y + 201), ui::White);
  // Unlinked picture, drawn at twice its size, no band.
  EXPECT_EQ(ui::At(s.Frame, 120 + 1379, l[1].y + 399), (ui::Color{90, 90, 90, 255}));
  EXPECT_EQ(ui::At(s.Frame, 400, l[1].y + l[1].ih + 3), ui::White);
  // Form box: black frame, white inside, grey label.
  EXPECT_EQ(ui::At(s.Frame, 121, l[2].y + 40), ui::Black);
  EXPECT_EQ(ui::At(s.Frame, 1499, l[2].y + 85), ui::Black);
  EXPECT_EQ(ui::At(s.Frame, 1499, l[2].y + 86), ui::White);
  EXPECT_TRUE(Has(s.Frame, row(144, 600, l[2].y + 20, l[2].y + 60), ui::DarkGrey));
  // Quotation bar and shaded preformatted band.
  EXPECT_TRUE(All(s.Frame, row(126, 131, l[3].y + 2, l[3].y + l[3].h - 2), ui::MidGrey));
  EXPECT_EQ(ui::At(s.Frame, 1499, l[4].y + 1), ui::PaleGrey);
}

// A document holds no pixels; a picture drawn at another size than its own
// is scaled once and the same picture serves the next draws.
TEST_F(Screens, PicturesAtOtherSizesAreScaledOnce) {
  ui::Doc d = r.NewDoc({Picture(300, 100)}, "");
  const ui::pline& l = d.pages[0][0];
  EXPECT_EQ(l.pic, "img:300x100");
  auto first = r.drawn(l), second = r.drawn(l);
  ASSERT_TRUE(first);
  EXPECT_EQ(first.get(), second.get());
  EXPECT_EQ(first->Width, 600);
  EXPECT_EQ(first->Height, 200);
}

TEST_F(Screens, NoteIsCentredInAccent) {
  ui::Doc d = r.NewDoc({}, "");
  ui::PageArgs a;
  a.Note = "Saved.";
  auto s = ui::DrawPage(r, g, d, a);
  const int w = ui::width(*r.meta, "Saved.");
  EXPECT_TRUE(Has(s.Frame, row((1620 - w) / 2, (1620 + w) / 2, 2000, 2021), ui::Accent));
}

std::vector<ui::HomeRow> rows(int n) {
  std::vector<ui::HomeRow> out;
  for (int i = 0; i < n; ++i)
    out.push_back(
        {"Title " + std::to_string(i), "example.com/" + std::to_string(i), i % 2 == 0, ""});
  return out;
}

TEST_F(Screens, HomeControls) {
  ui::HomeArgs a{rows(3), 0, "M", false, "", false, false};
  auto s = ui::DrawHome(r, g, a);
  EXPECT_EQ(s.Layout.Exit, row(1340, 1520, 84, 170));
  EXPECT_EQ(s.Layout.Addr, row(100, 1520, 250, 380));
  EXPECT_EQ(s.Layout.Size, row(100, 400, 420, 500));
  EXPECT_EQ(s.Layout.Edit, row(424, 624, 420, 500));
  EXPECT_EQ(s.Layout.Clear, Rect{});
  EXPECT_EQ(s.Layout.Refresh, Rect{});
  EXPECT_EQ(ui::At(s.Frame, 104, 254), ui::Black);  // 5-pixel address frame
  EXPECT_EQ(ui::At(s.Frame, 105, 255), ui::White);

  a.HasRecent = true;
  s = ui::DrawHome(r, g, a);
  const int64_t w = ui::width(*r.btn, "CLEAR RECENT");
  EXPECT_EQ(s.Layout.Clear, row(1520 - w - 56, 1520, 420, 500));
  EXPECT_EQ(ui::At(s.Frame, 1520 - w - 50, 460), ui::White);

  // REFRESH left of EXIT; solid while the bookmarks are refreshed.
  a.Refresh = true;
  s = ui::DrawHome(r, g, a);
  const int64_t fw = ui::width(*r.btn, "REFRESH") + 56;
  EXPECT_EQ(s.Layout.Refresh, row(1340 - 24 - fw, 1340 - 24, 84, 170));
  EXPECT_EQ(ui::At(s.Frame, 1340 - 24 - fw + 4, 90), ui::White);
  a.Refreshing = true;
  s = ui::DrawHome(r, g, a);
  EXPECT_EQ(ui::At(s.Frame, 1340 - 24 - fw + 4, 90), ui::Black);
  a.Refresh = a.Refreshing = false;

  // While editing with read bookmarks, REMOVE READ takes CLEAR RECENT's place.
  a.Editing = true, a.ReadMarks = 2;
  s = ui::DrawHome(r, g, a);
  const int64_t rw = ui::width(*r.btn, "REMOVE READ");
  EXPECT_EQ(s.Layout.RemoveRead, row(1520 - rw - 56, 1520, 420, 500));
  EXPECT_EQ(s.Layout.Clear, Rect{});
  // Tapped once, it asks to be tapped again, solid, as clearing does.
  a.RemovingRead = true;
  s = ui::DrawHome(r, g, a);
  const int64_t aw = ui::width(*r.btn, "TAP AGAIN TO REMOVE");
  EXPECT_EQ(s.Layout.RemoveRead, row(1520 - aw - 56, 1520, 420, 500));
  EXPECT_EQ(ui::At(s.Frame, int(1520 - aw - 56 + 4), 430), ui::Black);
  a.RemovingRead = false;
  a.ReadMarks = 0;
  s = ui::DrawHome(r, g, a);
  EXPECT_EQ(s.Layout.RemoveRead, Rect{});
  EXPECT_EQ(s.Layout.Clear, row(1520 - w - 56, 1520, 420, 500));
  a.Editing = false;

  a.HasRecent = false, a.Clearing = true;
  s = ui::DrawHome(r, g, a);
  const int64_t cw = ui::width(*r.btn, "TAP AGAIN TO CLEAR");
  EXPECT_EQ(s.Layout.Clear, row(1520 - cw - 56, 1520, 420, 500));
  EXPECT_EQ(ui::At(s.Frame, 1520 - cw - 50, 425), ui::Black);      // solid
  EXPECT_TRUE(Has(s.Frame, row(100, 800, 530, 566), ui::Accent));  // the warning

  g = ui::Geometry(954, 1696);
  s = ui::DrawHome(r, g, a);
  EXPECT_EQ(s.Layout.Size, row(48, 238, 420, 500));
  EXPECT_EQ(s.Layout.Edit, row(254, 404, 420, 500));
}

TEST_F(Screens, HomeListPages) {
  ui::HomeArgs a{rows(13), 0, "M", false, "", true, false};
  auto s = ui::DrawHome(r, g, a);
  EXPECT_EQ(s.Layout.Pages, 2);
  ASSERT_EQ(s.Layout.Rows.size(), 12u);
  EXPECT_EQ(s.Layout.Rows[0], row(0, 1620, 600, 712));
  EXPECT_EQ(s.Layout.Rows[11], row(0, 1620, 1832, 1944));
  EXPECT_EQ(s.Layout.Index.front(), 0);
  EXPECT_EQ(s.Layout.Prev, Rect{});
  EXPECT_EQ(s.Layout.Next, row(1270, 1520, 2024, 2110));
  EXPECT_EQ(ui::At(s.Frame, 500, 711), ui::MidGrey);  // the row's lower edge

  for (int wanted : {1, 7}) {
    a.Page = wanted;
    s = ui::DrawHome(r, g, a);
    ASSERT_EQ(s.Layout.Index, std::vector<int>{12});
    EXPECT_EQ(s.Layout.Prev, row(100, 350, 2024, 2110));
    EXPECT_EQ(s.Layout.Next, Rect{});
  }
  a.Page = -1;
  EXPECT_EQ(ui::DrawHome(r, g, a).Layout.Index.front(), 0);

  a.Rows.clear();
  s = ui::DrawHome(r, g, a);
  EXPECT_EQ(s.Layout.Pages, 1);
  EXPECT_TRUE(s.Layout.Rows.empty());
  EXPECT_EQ(s.Layout.Prev, Rect{});
  EXPECT_EQ(s.Layout.Next, Rect{});
  EXPECT_TRUE(Has(s.Frame, row(100, 1520, 1050, 1081), ui::DarkGrey));
}

TEST_F(Screens, HomePager) {
  ui::Image img = ui::Image::New(1620, 2160);
  ui::fill(img, 0, 0, 1620, 2160, ui::White);
  auto [prev, next] = r.pager(img, g, 0, 3, "NEXT >");
  EXPECT_EQ(prev, Rect{});
  EXPECT_EQ(next, row(1270, 1520, 2024, 2110));
  // The caption "Page 1 of 3" is centred on the baseline screenH - 78.
  const int w = ui::width(*r.date, "Page 1 of 3");
  EXPECT_TRUE(Has(img, row((1620 - w) / 2, (1620 - w) / 2 + 12, 2050, 2082), ui::DarkGrey));
  EXPECT_FALSE(Has(img, row(0, (1620 - w) / 2 - 1, 2040, 2090), ui::DarkGrey));
  EXPECT_FALSE(Has(img, row(100, 350, 2024, 2110), ui::Black));
  auto [p2, n2] = r.pager(img, g, 2, 3, "");
  EXPECT_EQ(p2, row(100, 350, 2024, 2110));
  EXPECT_EQ(n2, Rect{});
}

TEST_F(Screens, HomeRowsTagsAndEditing) {
  std::vector<ui::HomeRow> list = {{"Clippings", "2 passages", false, "CLIPS"},
                                   {"Saved page", "example.com", true, ""},
                                   {"Recent page", "example.org", false, ""}};
  ui::HomeArgs a{list, 0, "M", false, "status", true, false};
  auto s = ui::DrawHome(r, g, a);
  // Tags at x = margin on c + 68: accent for a tag or a bookmark, grey for recent.
  EXPECT_TRUE(Has(s.Frame, row(100, 240, 640, 668), ui::Accent));
  EXPECT_TRUE(Has(s.Frame, row(100, 240, 752, 780), ui::Accent));
  EXPECT_FALSE(Has(s.Frame, row(100, 240, 864, 892), ui::Accent));
  EXPECT_TRUE(Has(s.Frame, row(100, 240, 864, 892), ui::DarkGrey));
  EXPECT_FALSE(Has(s.Frame, row(1200, 1520, 752, 780), ui::Accent));

  // A page with a saved copy: a small square before its address, only there.
  a.Rows[1].Offline = true;
  auto offline = ui::DrawHome(r, g, a);
  int changed = 0, maxX = 0;
  for (int y = 0; y < 2160; ++y) {
    for (int x = 0; x < 1620; ++x) {
      if (ui::At(offline.Frame, x, y) != ui::At(s.Frame, x, y)) {
        ++changed, maxX = std::max(maxX, x);
        EXPECT_EQ(ui::At(offline.Frame, x, y), ui::DarkGrey);
      }
    }
  }
  EXPECT_EQ(changed, 14 * 14);
  EXPECT_LT(maxX, 1620 - 100 - ui::width(*r.meta, "example.com"));

  // The progress left of the square: grey, "New" in the accent colour,
  // and never while editing.
  const int64_t hintX = 1620 - 100 - ui::width(*r.meta, "example.com");
  const Rect before = row(hintX - 28 - 24 - ui::width(*r.meta, "42%") - 2, hintX - 28, 752, 782);
  a.Rows[1].Progress = "42%";
  auto progress = ui::DrawHome(r, g, a);
  EXPECT_TRUE(Has(progress.Frame, before, ui::DarkGrey));
  EXPECT_FALSE(Has(progress.Frame, before, ui::Accent));
  a.Rows[1].Progress = "New";
  progress = ui::DrawHome(r, g, a);
  EXPECT_TRUE(Has(progress.Frame, before, ui::Accent));
  a.Rows[1].Offline = false;
  a.Rows[1].Progress.clear();

  a.Editing = true;
  s = ui::DrawHome(r, g, a);
  EXPECT_TRUE(Has(s.Frame, row(1200, 1520, 752, 785), ui::Accent));  // REMOVE on the bookmark
  EXPECT_FALSE(Has(s.Frame, row(1200, 1520, 864, 897), ui::Accent));
  EXPECT_EQ(ui::At(s.Frame, 430, 425), ui::Black);  // DONE is solid

  // Short rows sit 10 pixels higher within their rows.
  g = ui::Geometry(1696, 954);
  a.Editing = false;
  s = ui::DrawHome(r, g, a);
  ASSERT_EQ(s.Layout.Rows.size(), 3u);
  EXPECT_EQ(s.Layout.Rows[0], row(0, 1696, 486, 578));
  auto inkTop = [&](int64_t y0) {
    for (int64_t y = y0; y < y0 + 92; ++y)
      if (Has(s.Frame, row(250, 600, y, y + 1), ui::Black)) return y - y0;
    return int64_t(-1);
  };
  g = ui::Geometry(1620, 2160);
  auto tall = ui::DrawHome(r, g, a);
  auto inkTopTall = [&](int64_t y0) {
    for (int64_t y = y0; y < y0 + 112; ++y)
      if (Has(tall.Frame, row(250, 600, y, y + 1), ui::Black)) return y - y0;
    return int64_t(-1);
  };
  EXPECT_EQ(inkTop(486 + 92), inkTopTall(600 + 112) - 10);
}

TEST_F(Screens, KeysOnTheLargerTablet) {
  ui::KeysArgs a{"GO TO", "", false, "GO", "A hint.", {}, {}, false};
  auto s = ui::DrawKeys(r, g, a);
  const auto& k = s.Layout.Keys;
  ASSERT_EQ(k.size(), 2u + 10 + 10 + 10 + 9 + 8);
  EXPECT_EQ(k[0].Value, std::string(1, ui::KeyCancel));
  EXPECT_EQ(k[0].Rect, row(100, 350, 64, 150));
  EXPECT_EQ(k[1].Value, std::string(1, ui::KeyClear));
  EXPECT_EQ(k[1].Rect, row(1320, 1520, 230, 350));
  const int64_t tops[] = {1350, 1500, 1650, 1800, 1950};
  size_t i = 2;
  for (int r0 = 0; r0 < 5; ++r0) {
    EXPECT_EQ(k[i].Rect.X0, 40);
    EXPECT_EQ(k[i].Rect.Y0, tops[r0]);
    size_t n = r0 == 3 ? 9 : r0 == 4 ? 8 : 10;
    EXPECT_EQ(k[i + n - 1].Rect.X1, 1580) << "row " << r0;
    i += n;
  }
  EXPECT_EQ(k[32].Value, std::string(1, ui::KeyShift));
  EXPECT_EQ(k[32].Rect.X1 - k[32].Rect.X0, 231);
  EXPECT_EQ(k[40].Value, std::string(1, ui::KeyDelete));
  EXPECT_EQ(k[40].Rect.X1 - k[40].Rect.X0, 231);
  // The last row: the symbols layer, the cursor keys, "/", ":", space, ".",
  // and the submit key.
  EXPECT_EQ(k[41].Value, std::string(1, ui::KeySymbols));
  EXPECT_EQ(k[41].Rect.X1 - k[41].Rect.X0, 231);
  EXPECT_EQ(k[42].Value, std::string(1, ui::KeyLeft));
  EXPECT_EQ(k[43].Value, std::string(1, ui::KeyRight));
  EXPECT_EQ(k[46].Value, " ");
  EXPECT_EQ(k[46].Rect.X1 - k[46].Rect.X0, 308);
  EXPECT_EQ(k[48].Value, std::string(1, ui::KeySubmit));
  EXPECT_EQ(k[48].Rect.X1 - k[48].Rect.X0, 231);
  // Key frames: black from 6 pixels in, white from 9; the submit key solid.
  EXPECT_EQ(ui::At(s.Frame, 40 + 5, 1400), ui::White);
  EXPECT_EQ(ui::At(s.Frame, 40 + 6, 1400), ui::Black);
  EXPECT_EQ(ui::At(s.Frame, 40 + 9, 1400), ui::White);
  EXPECT_EQ(ui::At(s.Frame, int(k[48].Rect.X0) + 12, 1960), ui::Black);
  // The black band above the keys.
  EXPECT_TRUE(All(s.Frame, row(0, 1620, 1326, 1330), ui::Black));
  // An empty text shows the caret 4 pixels right of the text start.
  EXPECT_TRUE(All(s.Frame, row(132, 136, 254, 326), ui::Accent));
  EXPECT_EQ(ui::At(s.Frame, 131, 300), ui::White);
}

TEST_F(Screens, KeysPasteShiftAndLongText) {
  ui::KeysArgs a{"SEARCH", std::string(200, 'w') + "END", true, "GO", "", {}, {}, true};
  auto s = ui::DrawKeys(r, g, a);
  const auto& k = s.Layout.Keys;
  EXPECT_EQ(k[1].Value, std::string(1, ui::KeyPaste));
  EXPECT_EQ(k[1].Rect, row(1104, 1304, 230, 350));
  EXPECT_EQ(k[2].Rect, row(1320, 1520, 230, 350));   // CLEAR in the same place
  EXPECT_EQ(ui::At(s.Frame, 1083, 300), ui::Black);  // box ends at 1084: 216 shorter
  EXPECT_EQ(ui::At(s.Frame, 1085, 300), ui::White);
  // The end of a long text stays in view, and the caret follows it.
  EXPECT_TRUE(Has(s.Frame, row(900, 1044, 254, 327), ui::Accent));
  EXPECT_TRUE(Has(s.Frame, row(128, 200, 250, 320), ui::Black));
  // Shift on: SHIFT solid, values stay lower case.
  const ui::Key& shift = k[33];
  ASSERT_EQ(shift.Value, std::string(1, ui::KeyShift));
  EXPECT_EQ(ui::At(s.Frame, int(shift.Rect.X0) + 12, int(shift.Rect.Y0) + 12), ui::Black);
  EXPECT_EQ(k[13].Value, "q");
}

TEST_F(Screens, KeysHintAndSuggestions) {
  ui::KeysArgs a{"GO TO", "", false, "GO", "", {"One", "Two", "Three"}, {"one.example"}, false};
  auto s = ui::DrawKeys(r, g, a);
  ASSERT_EQ(s.Layout.Picks.size(), 3u);
  EXPECT_EQ(s.Layout.Picks[0], row(0, 1620, 390, 482));
  EXPECT_EQ(s.Layout.Picks[2], row(0, 1620, 574, 666));

  // A suggestion without a hint: its title may run to the full width less 40.
  a.PickTitles[2] = Lines(3);
  s = ui::DrawKeys(r, g, a);
  EXPECT_TRUE(Has(s.Frame, row(1300, 1480, 574, 666), ui::Black));
  EXPECT_FALSE(Has(s.Frame, row(1481, 1620, 574, 640), ui::Black));

  a.Hint = std::string(20, ' ') + Lines(5);  // more than three lines
  s = ui::DrawKeys(r, g, a);
  // Three hint lines: y = 390 + 3 x 40 + 16.
  EXPECT_EQ(s.Layout.Picks[0].Y0, 526);

  // Picks stop where they would reach into the keys.
  a.PickTitles.assign(40, "page");
  s = ui::DrawKeys(r, g, a);
  const int64_t last = s.Layout.Picks.back().Y1;
  EXPECT_LE(last, 1350 - 20);
  EXPECT_GT(last + 92, 1350 - 20);

  // Sideways on the smaller tablet CANCEL, the title and the text box
  // share one row, and three pages are offered in the hint's place.
  g = ui::Geometry(1696, 954);
  s = ui::DrawKeys(r, g, a);
  ASSERT_EQ(s.Layout.Picks.size(), 3u);
  EXPECT_EQ(s.Layout.Picks[0], row(0, 1696, 141, 233));
  EXPECT_LE(s.Layout.Picks[2].Y1, g.keysTop - 20);
  EXPECT_EQ(s.Layout.Keys[0].Rect, row(100, 320, 16, 106));  // CANCEL
  EXPECT_EQ(s.Layout.Field.Y0, 16);
  EXPECT_EQ(s.Layout.Field.Y1, 106);
  EXPECT_GT(s.Layout.Field.X0, 320 + ui::width(*r.btn, "GO TO"));
  // The caret in the box; the title in the accent colour before it.
  EXPECT_TRUE(
      Has(s.Frame, row(s.Layout.Field.X0 + 28, s.Layout.Field.X0 + 40, 30, 90), ui::Accent));
  EXPECT_TRUE(Has(s.Frame, row(320, s.Layout.Field.X0, 40, 80), ui::Accent));
  // Without pages to offer, the hint shows under the row.
  a.PickTitles.clear();
  a.PickHints.clear();
  s = ui::DrawKeys(r, g, a);
  EXPECT_TRUE(s.Layout.Picks.empty());
  EXPECT_TRUE(Has(s.Frame, row(100, 1596, 141, 200), ui::DarkGrey));
  // A long title (a form's label, the page's words) is shortened: the box
  // keeps half of the row beside CANCEL, and the title ends before it.
  a.Title = "SEARCH THE LOGBOOKS OF EVERY LIGHTHOUSE ON THE NORTHERN COASTS SINCE 1787";
  s = ui::DrawKeys(r, g, a);
  const int64_t fieldR = s.Layout.Keys[1].Rect.X0 - 20;  // the box ends before CLEAR
  EXPECT_EQ(s.Layout.Field.X1, fieldR);
  EXPECT_LE(s.Layout.Field.X0, 320 + (fieldR - 320) / 2 + 24);
  EXPECT_TRUE(Has(s.Frame, row(320, s.Layout.Field.X0, 40, 80), ui::Accent));
  EXPECT_FALSE(Has(s.Frame, row(s.Layout.Field.X0 + 44, fieldR - 4, 40, 80), ui::Accent));
}

// The columns of a band where two images differ: what one text added.
std::pair<int, int> inkColumns(const ui::Image& a, const ui::Image& b, Rect band) {
  int lo = INT32_MAX, hi = -1;
  for (int64_t y = band.Y0; y < band.Y1; ++y) {
    for (int64_t x = band.X0; x < band.X1; ++x) {
      if (ui::At(a, int(x), int(y)) != ui::At(b, int(x), int(y))) {
        lo = std::min(lo, int(x));
        hi = std::max(hi, int(x));
      }
    }
  }
  return {lo, hi};
}

// The widest run of blank columns in a band, from x on, between inked
// ones: where one text ends and the next begins.
std::pair<int, int> widestGap(const ui::Image& img, Rect band, int from) {
  std::pair<int, int> best{0, 0};
  int lastInk = -1;
  for (int x = from; x < int(band.X1); ++x) {
    bool ink = false;
    for (int64_t y = band.Y0; y < band.Y1 - 2 && !ink; ++y)
      ink = ui::At(img, x, int(y)) != ui::White;
    if (!ink) continue;
    if (lastInk >= 0 && x - lastInk - 1 > best.second - best.first) best = {lastInk + 1, x};
    lastInk = x;
  }
  return best;
}

// A long address beside a long title, on every frame: the title keeps at
// least half of the row and the two never overlap.
TEST_F(Screens, LongAddressesNeverCoverTitles) {
  const std::string title = "A page title long enough to want the whole row for itself alone";
  const std::string address = "en.wikipedia.org/wiki/" + std::string(200, 'x');
  for (auto [w, h] : {std::pair{954, 1696}, {1696, 954}, {1620, 2160}, {2160, 1620}}) {
    g = ui::Geometry(w, h);
    const int rowW = g.screenW - 2 * g.margin;
    auto keys = [&](std::string t, std::string hint) {
      return ui::DrawKeys(r, g, ui::KeysArgs{"GO TO", "", false, "GO", "", {t}, {hint}, false});
    };
    auto both = keys(title, address);
    if (!both.Layout.Picks.empty()) {
      const Rect band = both.Layout.Picks[0];
      auto hint = inkColumns(keys("", address).Frame, keys("", "").Frame, band);
      auto named = inkColumns(both.Frame, keys("", address).Frame, band);
      auto alone = inkColumns(keys(title, "").Frame, keys("", "").Frame, band);
      EXPECT_LT(named.second, hint.first) << w;
      // Cut (with its ellipsis) no shorter than half the row, or whole.
      EXPECT_GE(named.second, std::min(alone.second, g.margin + rowW / 2 - 60)) << w;
    }

    // On the home screen: the address, shortened, still shows at the
    // row's right end, with a clear gap between it and the title, which
    // keeps more than half of the row.
    ui::HomeArgs args;
    args.Rows = {{title, address, false, ""}};
    auto full = ui::DrawHome(r, g, args);
    const auto [gapFrom, gapTo] = widestGap(full.Frame, full.Layout.Rows[0], g.margin + 150);
    EXPECT_GE(gapTo - gapFrom, 30) << w;
    EXPECT_GE(gapFrom, g.margin + rowW / 2) << w;
    EXPECT_TRUE(Has(full.Frame,
                    row(g.screenW - g.margin - 40, g.screenW - g.margin, full.Layout.Rows[0].Y0,
                        full.Layout.Rows[0].Y1),
                    ui::DarkGrey))
        << w;
  }
}

// A home row's title has the room it needs: the address (and nothing of
// the title) is shortened while that lets the title be whole, on both
// tablets either way up.
TEST_F(Screens, HomeTitlesWholeWhereShorterAddressesLetThem) {
  struct Case {
    int w, h;
    std::string title, address, progress;
  };
  const std::string addr = "example.com/articles/2026/a-very-long-address-that-is-shortened";
  const Case cases[] = {
      {954, 1696, "One Hundred Years", addr, "38%"},
      {954, 1696, "Wikipedia, the free", "en.wikipedia.org", "42%"},
      {1696, 954, "The Lighthouse Keepers of Skerryvore, a history", addr, "Read"},
      {1620, 2160, "The Lighthouse Keepers of Skerryvore", addr, ""},
      {2160, 1620, "The Lighthouse Keepers of Skerryvore and the storm of the winter", addr, "New"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    g = ui::Geometry(c.w, c.h);
    auto home = [&](std::string title, std::string address) {
      ui::HomeArgs a;
      a.Rows = {{.Title = title, .Hint = address, .Offline = true, .Progress = c.progress}};
      return ui::DrawHome(r, g, a);
    };
    const auto both = home(c.title, c.address), alone = home(c.title, "");
    const Rect band = both.Layout.Rows[0];
    // The title is drawn as it is without an address: whole.
    const auto title = inkColumns(alone.Frame, home("", "").Frame, band);
    ASSERT_GT(title.second, title.first);
    const Rect drawn = row(g.margin + 140, title.second + 1, band.Y0, band.Y1);
    EXPECT_EQ(inkColumns(both.Frame, alone.Frame, drawn).second, -1);
    // The address is there, shortened.
    const auto hint = inkColumns(both.Frame, alone.Frame, band);
    const auto whole = inkColumns(home("", c.address).Frame, home("", "").Frame, band);
    EXPECT_GT(hint.first, title.second);
    EXPECT_EQ(hint.second, whole.second);
    if (c.address == addr) {
      EXPECT_GT(hint.first, whole.first);
    }
  }
}

// A status longer than its line goes on to a second line where the screen
// has the room (the smaller tablet upright), rather than losing its end.
TEST_F(Screens, HomeStatusWrapsWhereItHasTheRoom) {
  g = ui::Geometry(954, 1696);
  // The runs of rows with ink of the status: its lines.
  auto lines = [&](const std::string& status) {
    ui::HomeArgs a;
    a.Status = status;
    const auto s = ui::DrawHome(r, g, a);
    int runs = 0;
    bool was = false;
    for (int y = g.ctlBottom; y < g.homeRuleY; ++y) {
      const bool ink = Has(s.Frame, row(g.margin, g.screenW - g.margin, y, y + 1), ui::Accent);
      runs += ink && !was;
      was = ink;
    }
    return std::pair{runs, inkColumns(s.Frame, ui::DrawHome(r, g, ui::HomeArgs{}).Frame,
                                      row(0, g.screenW, g.noteBase + 2, g.homeRuleY))};
  };
  const std::string status =
      "No network: the bookmarks were not refreshed. REFRESH tries again when Wi-Fi is back.";
  ASSERT_GT(ui::width(*r.meta, status), g.screenW - 2 * g.margin);
  const auto [runs, second] = lines(status);
  EXPECT_EQ(runs, 2);
  // The second line holds the end ("... is back."), well short of the edge.
  EXPECT_LT(second.second, g.screenW / 2);
  EXPECT_EQ(lines("REFRESH tries again.").first, 1);
}

TEST_F(Screens, KeysOnTheSmallerTablet) {
  g = ui::Geometry(954, 1696);
  auto s = ui::DrawKeys(r, g, ui::KeysArgs{"GO TO", "", false, "GO", "", {}, {}, false});
  const auto& k = s.Layout.Keys;
  EXPECT_EQ(k[32].Rect.X1 - k[32].Rect.X0, 130);  // 15 x 87 / 10
  EXPECT_EQ(k[11].Rect.X1, 40 + 870);             // row 0 ends at 910
  EXPECT_EQ(k[40].Rect.X1, 909);                  // row 3 one pixel short
}

}  // namespace
