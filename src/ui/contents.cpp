/*
 * Paints one list page of headings or highlights into an image and returns it with the rectangles
 * of its rows and controls. DrawContents takes its row count from ContentsRowsPerPage, so a caller
 * that uses the same function can tell which list page a row falls on. Nothing is kept between
 * calls.
 */
#include "ui/contents.h"

#include <algorithm>
#include <cstdio>

#include "ui/script.h"

namespace ui {

namespace {

// Where the contents screen's first row starts.
int contentsTop(const Geometry& g) {
  return g.shortScreen ? 226 : 250;
}

}  // namespace

int ContentsRowsPerPage(const Geometry& g) {
  // Whole rows only: a screen 1600 high with rows of 100 holds (1600 - 250 - 160) / 100 = 11. At
  // least 1, however small the screen.
  return std::max(1, (g.screenH - contentsTop(g) - 160) / g.rowH);
}

Screen<ContentsLayout> DrawContents(const Kit& k, const Geometry& g, const ContentsArgs& in) {
  Image img = k.FrameMemory(g);
  ContentsLayout out;
  out.Close = k.masthead(img, g, in.Quotes ? "Highlights" : "Contents", "CLOSE", 200, false);
  if (!in.Switch.empty()) {
    const int w = width(*k.btn, in.Switch) + (g.narrowScreen ? 36 : 56);
    out.Switch = Rect{out.Close.X0 - 24 - w, out.Close.Y0, out.Close.X0 - 24, out.Close.Y1};
    k.button(img, out.Switch, in.Switch, false);
  }

  const int top = contentsTop(g), perPage = ContentsRowsPerPage(g);
  const int n = int(in.Rows.size());
  const ListPage list = PageOfList(n, perPage, in.Page);
  out.Pages = list.Pages;
  const int shown = list.Shown;
  if (n == 0) {
    const std::string_view empty = in.Quotes
                                       ? "No highlights here yet. Mark a passage and tap HIGHLIGHT."
                                       : "This page has no headings.";
    text(img, *k.sum, DarkGrey, (g.screenW - width(*k.sum, empty)) / 2, g.screenH / 2, empty);
  }
  const int step = g.narrowScreen ? 32 : 48;  // indent a level
  int y = top;
  for (int i = list.From; i < list.To; ++i) {
    const Heading& h = in.Rows[size_t(i)];
    out.Rows.push_back(Rect{0, y, g.screenW, y + g.rowH});
    // Pushed together with Rows, so a tap in Rows[j] means in.Rows[Index[j]].
    out.Index.push_back(i);
    const int base = y + g.rowH / 2 + 14;
    char number[16];
    std::snprintf(number, sizeof number, "%d", h.Page + 1);
    // This only views number, which must therefore live until the text is drawn. Pages count from
    // 0: page 6 reads "7".
    const std::string_view where = h.Page >= 0 ? number : "not found in the page now";
    const int nw = width(*k.meta, where);
    text(img, *k.meta, DarkGrey, g.screenW - g.margin - nw, base, where);
    // Level 1 stands at the margin, level 3 two steps in (96 pixels at a step of 48); deeper
    // levels indent no further than level 4.
    const int x = in.Quotes ? g.margin : g.margin + (std::min(h.Level, 4) - 1) * step;
    const Face& f = !in.Quotes && h.Level <= 2 ? *k.head : *k.sum;
    text(img, f, h.Page >= 0 ? Black : DarkGrey, x, base,
         Visual(fit(f, clean(h.Text), g.screenW - g.margin - nw - 40 - x)));
    // The heading of the screen page on view is marked with a bar.
    if (i == in.Current) fill(img, g.margin - 28, y + 24, g.margin - 18, y + g.rowH - 24, Black);
    y += g.rowH;
    k.rowRule(img, g, y);
  }
  auto [prev, next] = k.pager(img, g, shown, out.Pages, shown < out.Pages - 1 ? "NEXT >" : "");
  out.Prev = prev;
  out.Next = next;
  return {std::move(img), std::move(out)};
}

}  // namespace ui
