/*
 * Paints one list screen from top to bottom and records, as it goes, where the tappable parts
 * landed. Each row is laid out from its right edge: hint, square, progress, then the title in what
 * is left. The page wanted goes through PageOfList first, and the rows, their recorded indexes and
 * the pager follow its answer.
 */
#include "ui/feeds.h"

#include <algorithm>

#include "ui/draw.h"
#include "ui/script.h"

namespace ui {

Screen<FeedListLayout> DrawFeedList(const Kit& k, const Geometry& g, const FeedListArgs& in) {
  Image img = k.FrameMemory(g);
  FeedListLayout out;
  out.Close = k.masthead(img, g, "", "CLOSE", 180, false);
  // The title has the room the button leaves.
  const std::string title =
      Visual(fit(*k.mast, clean(in.Title), int(out.Close.X0) - g.margin - 24));
  text(img, *k.mast, Black, g.margin - 4, 160, title);
  if (!in.Line.empty()) {
    text(img, *k.sum, DarkGrey, g.margin, g.addrBase,
         Visual(fit(*k.sum, clean(in.Line), g.screenW - 2 * g.margin)));
  }

  const int gap = g.narrowScreen ? 16 : 24, pad = g.narrowScreen ? 36 : 56;
  int x = g.margin;
  for (size_t i = 0; i < in.Controls.size(); ++i) {
    const Rect r{x, g.ctlTop, x + width(*k.btn, in.Controls[i]) + pad, g.ctlBottom};
    // Stops at the first control that would cross the right margin, so out.Controls may be shorter
    // than in.Controls; those drawn keep their index.
    if (r.X1 > g.screenW - g.margin) break;
    k.button(img, r, in.Controls[i], int(i) == in.Solid);
    out.Controls.push_back(r);
    x = int(r.X1) + gap;
  }
  const std::string status = clean(in.Status);
  text(img, *k.date, Accent, g.margin, g.noteBase, fit(*k.date, status, g.screenW - 2 * g.margin));
  fill(img, g.margin, g.homeRuleY, g.screenW - g.margin, g.homeRuleY + 2, MidGrey);

  const int n = int(in.Rows.size());
  const ListPage list = PageOfList(n, g.rowsPerPage, in.Page);
  out.Pages = list.Pages;
  if (n == 0 && !in.Empty.empty()) {
    const std::string empty = fit(*k.sum, in.Empty, g.screenW - 2 * g.margin);
    text(img, *k.sum, DarkGrey, (g.screenW - width(*k.sum, empty)) / 2, g.screenH / 2, empty);
  }
  int y = g.listTop;
  for (int i = list.From; i < list.To; ++i) {
    const FeedRow& row = in.Rows[size_t(i)];
    out.Rows.push_back(Rect{0, y, g.screenW, y + g.rowH});
    // Grows in step with Rows: a tap in Rows[j] means input row Index[j].
    out.Index.push_back(i);
    const int c = y + (g.rowH - 112) / 2;
    const std::string hint = in.Editing ? "UNSUBSCRIBE  \u00d7" : clean(row.Hint);
    const bool accent = in.Editing || row.Failed;
    const std::string progress = in.Editing ? std::string() : row.Progress;
    const bool square = row.Offline && !in.Editing;
    // The title has the room it needs; the hint is shortened first, down to
    // a few letters, and never takes more than half the row.
    const int pw = progress.empty() ? 0 : width(*k.meta, progress) + 24;
    // What stands beside title and hint: 28 for the square (a gap of 14 and its side of 14), the
    // progress with its gap of 24, and 40 after the title. Keep it equal to the steps left takes
    // below.
    const int between = (square ? 28 : 0) + pw + 40;
    const int hintMax = (g.screenW - 2 * g.margin) / 2 - 40;
    const int hintLeast = std::min(width(*k.meta, hint), g.narrowScreen ? 210 : 260);
    // The inner min keeps the lower bound from passing the upper, which std::clamp requires. With
    // 900 between the margins hintMax is 410: a title of 600 and a between of 40 leave the hint
    // 260; a title of 800 leaves 60, raised to the lower bound, and the title is shortened
    // instead.
    const int hintRoom =
        std::clamp(g.screenW - 2 * g.margin - width(*k.head, clean(row.Title)) - between,
                   std::min(hintLeast, hintMax), hintMax);
    const std::string shown = Visual(fit(*k.meta, hint, hintRoom));
    // Measured from the text drawn, not hintRoom, so a short hint leaves its spare room to the
    // title.
    const int hw = width(*k.meta, shown);
    int left = g.screenW - g.margin - hw;
    text(img, *k.meta, accent ? Accent : DarkGrey, left, c + 70, shown);
    if (square) {
      const int x1 = left - 14;
      fill(img, x1 - 14, c + 52, x1, c + 66, DarkGrey);
      left = x1 - 14;
    }
    if (!progress.empty()) {
      left -= 24 + width(*k.meta, progress);
      const bool fresh = progress == "New" || progress.ends_with(" new");
      text(img, *k.meta, fresh ? Accent : DarkGrey, left, c + 70, progress);
    }
    const int titleEnd = left - 40;
    text(img, *k.head, Black, g.margin, c + 72,
         Visual(fit(*k.head, clean(row.Title), titleEnd - g.margin)));
    y += g.rowH;
    k.rowRule(img, g, y);
  }

  auto [prev, next] =
      k.pager(img, g, list.Shown, out.Pages, list.Shown < out.Pages - 1 ? "NEXT >" : "");
  out.Prev = prev;
  out.Next = next;
  return {std::move(img), std::move(out)};
}

}  // namespace ui
