#include "ui/contents.h"

#include <algorithm>
#include <cstdio>

#include "page/text.h"
#include "ui/renderer.h"
#include "ui/script.h"

namespace ui {

std::vector<Heading> Contents(const Doc& doc, const std::vector<page::Block>& blocks) {
  // The screen page of each block's first line; -1 for a block not laid out.
  std::vector<int> first(blocks.size(), -1);
  for (int p = 0; p < doc.Pages(); ++p) {
    for (const pline& l : doc.pages[size_t(p)]) {
      // A header row repeated at the top of a page is no place of its own.
      if (l.repeated || l.block < 0 || size_t(l.block) >= blocks.size()) continue;
      if (first[size_t(l.block)] < 0) first[size_t(l.block)] = p;
    }
  }
  std::vector<Heading> out;
  for (size_t b = 0; b < blocks.size(); ++b) {
    if (blocks[b].Kind != page::KindHeading || first[b] < 0) continue;
    std::string text = page::Collapse(blocks[b].Text);
    if (text.empty()) continue;
    out.push_back(Heading{.Text = std::move(text),
                          .Level = std::clamp(blocks[b].Level, 1, 6),
                          .Page = first[b],
                          .At = Place{int(b), 0}});
  }
  return out;
}

namespace {

// Where the contents screen's first row starts.
int contentsTop() {
  return shortScreen ? 226 : 250;
}

}  // namespace

int ContentsRowsPerPage() {
  return std::max(1, (screenH - contentsTop() - 160) / rowH);
}

Screen<ContentsLayout> Renderer::Contents(const ContentsArgs& in) const {
  Image img = frameMemory();
  ContentsLayout out;
  out.Close = masthead(img, "Contents", "CLOSE", 200, false);

  const int top = contentsTop(), perPage = ContentsRowsPerPage();
  const int n = int(in.Rows.size());
  out.Pages = std::max(1, (n + perPage - 1) / perPage);
  const int shown = std::clamp(in.Page, 0, out.Pages - 1);
  if (n == 0) {
    const std::string_view empty = "This page has no headings.";
    text(img, *sum, DarkGrey, (screenW - width(*sum, empty)) / 2, screenH / 2, empty);
  }
  const int step = narrowScreen ? 32 : 48;  // indent a level
  int y = top;
  for (int i = shown * perPage; i < std::min(n, (shown + 1) * perPage); ++i) {
    const Heading& h = in.Rows[size_t(i)];
    out.Rows.push_back(Rect{0, y, screenW, y + rowH});
    out.Index.push_back(i);
    const int base = y + rowH / 2 + 14;
    char number[16];
    std::snprintf(number, sizeof number, "%d", h.Page + 1);
    const int nw = width(*meta, number);
    text(img, *meta, DarkGrey, screenW - margin - nw, base, number);
    const int x = margin + (std::min(h.Level, 4) - 1) * step;
    const Face& f = h.Level <= 2 ? *head : *sum;
    text(img, f, Black, x, base, Visual(fit(f, clean(h.Text), screenW - margin - nw - 40 - x)));
    // The heading of the screen page on view is marked with a bar.
    if (i == in.Current) fill(img, margin - 28, y + 24, margin - 18, y + rowH - 24, Black);
    y += rowH;
    fill(img, margin, y - 1, screenW - margin, y, MidGrey);
  }
  auto [prev, next] = pager(img, shown, out.Pages, shown < out.Pages - 1 ? "NEXT >" : "");
  out.Prev = prev;
  out.Next = next;
  return {std::move(img), std::move(out)};
}

}  // namespace ui
