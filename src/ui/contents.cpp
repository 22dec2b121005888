#include "ui/contents.h"

#include <algorithm>
#include <cstdio>

#include "ui/script.h"

namespace ui {

namespace {

// Where the contents screen's first row starts.
int contentsTop() {
  return shortScreen ? 226 : 250;
}

}  // namespace

int ContentsRowsPerPage() {
  return std::max(1, (screenH - contentsTop() - 160) / rowH);
}

Screen<ContentsLayout> DrawContents(const Kit& k, const ContentsArgs& in) {
  Image img = k.FrameMemory();
  ContentsLayout out;
  out.Close = k.masthead(img, "Contents", "CLOSE", 200, false);

  const int top = contentsTop(), perPage = ContentsRowsPerPage();
  const int n = int(in.Rows.size());
  const ListPage list = PageOfList(n, perPage, in.Page);
  out.Pages = list.Pages;
  const int shown = list.Shown;
  if (n == 0) {
    const std::string_view empty = "This page has no headings.";
    text(img, *k.sum, DarkGrey, (screenW - width(*k.sum, empty)) / 2, screenH / 2, empty);
  }
  const int step = narrowScreen ? 32 : 48;  // indent a level
  int y = top;
  for (int i = list.From; i < list.To; ++i) {
    const Heading& h = in.Rows[size_t(i)];
    out.Rows.push_back(Rect{0, y, screenW, y + rowH});
    out.Index.push_back(i);
    const int base = y + rowH / 2 + 14;
    char number[16];
    std::snprintf(number, sizeof number, "%d", h.Page + 1);
    const int nw = width(*k.meta, number);
    text(img, *k.meta, DarkGrey, screenW - margin - nw, base, number);
    const int x = margin + (std::min(h.Level, 4) - 1) * step;
    const Face& f = h.Level <= 2 ? *k.head : *k.sum;
    text(img, f, Black, x, base, Visual(fit(f, clean(h.Text), screenW - margin - nw - 40 - x)));
    // The heading of the screen page on view is marked with a bar.
    if (i == in.Current) fill(img, margin - 28, y + 24, margin - 18, y + rowH - 24, Black);
    y += rowH;
    k.rowRule(img, y);
  }
  auto [prev, next] = k.pager(img, shown, out.Pages, shown < out.Pages - 1 ? "NEXT >" : "");
  out.Prev = prev;
  out.Next = next;
  return {std::move(img), std::move(out)};
}

}  // namespace ui
