#include "ui/home.h"

#include <algorithm>
#include <cstdio>

#include "ui/doc.h"
#include "ui/paragraph.h"
#include "ui/script.h"

namespace ui {
namespace {

// The height a status line of two lines takes between the controls and
// the rule under them.
constexpr int kTwoStatusLines = 72;

}  // namespace

Screen<HomeLayout> DrawHome(const Kit& k, const Geometry& g, const HomeArgs& in) {
  Image img = k.FrameMemory(g);
  HomeLayout out;
  out.Exit = k.masthead(img, g, "Tolvane", "EXIT", 180, false);
  if (in.Refresh) {
    const std::string_view label = "REFRESH";
    const int w = width(*k.btn, label) + (g.narrowScreen ? 36 : 56);
    out.Refresh = Rect{int(out.Exit.X0) - 24 - w, 84, int(out.Exit.X0) - 24, 170};
    k.button(img, out.Refresh, label, in.Refreshing);
  }

  out.Addr = Rect{g.margin, g.addrTop, g.screenW - g.margin, g.addrBottom};
  frame(img, g.margin, g.addrTop, g.screenW - g.margin, g.addrBottom, 5, Black);
  text(img, *k.input, DarkGrey, g.margin + 34, g.addrBase, "Search or type an address");

  const int sizeW = g.narrowScreen ? 190 : 300, gap = g.narrowScreen ? 16 : 24;
  const int editW = g.narrowScreen ? 150 : 200;
  out.Size = Rect{g.margin, g.ctlTop, g.margin + sizeW, g.ctlBottom};
  k.button(img, out.Size, (g.narrowScreen ? "SIZE: " : "TEXT SIZE: ") + in.SizeName, false);
  out.Edit = Rect{g.margin + sizeW + gap, g.ctlTop, g.margin + sizeW + gap + editW, g.ctlBottom};
  k.button(img, out.Edit, in.Editing ? "DONE" : "EDIT", in.Editing);
  // The right end of the row: clearing the recent pages, or while editing
  // removing the bookmarks read.
  auto rightButton = [&](std::string_view label, bool solid) {
    const Rect r{g.screenW - g.margin - width(*k.btn, label) - 56, g.ctlTop, g.screenW - g.margin,
                 g.ctlBottom};
    k.button(img, r, label, solid);
    return r;
  };
  if (in.Editing && in.ReadMarks > 0) {
    out.RemoveRead =
        rightButton(in.RemovingRead ? "TAP AGAIN TO REMOVE" : "REMOVE READ", in.RemovingRead);
  } else if (in.HasRecent || in.Clearing) {
    out.Clear = rightButton(in.Clearing ? "TAP AGAIN TO CLEAR" : "CLEAR RECENT", in.Clearing);
  }
  const Rect& right = out.RemoveRead.X1 != 0 ? out.RemoveRead : out.Clear;
  if (!in.StyleName.empty()) {
    const std::string label = (g.narrowScreen ? "" : "STYLE: ") + in.StyleName;
    const int x0 = int(out.Edit.X1) + gap;
    const Rect style{x0, g.ctlTop, x0 + width(*k.btn, label) + (g.narrowScreen ? 36 : 56),
                     g.ctlBottom};
    // On the narrow screen the clearing question takes the room it needs;
    // the style waits for it to be answered.
    if (right.X1 == 0 || style.X1 + gap <= right.X0) {
      out.Style = style;
      k.button(img, out.Style, label, false);
    }
  }

  std::string status = in.Editing && in.RemovingRead && in.ReadMarks > 0
                           ? "This removes every bookmark read to its end."
                       : in.Editing  ? "Tap a bookmark to remove it"
                       : in.Clearing ? "This removes every RECENT page. Bookmarks stay."
                                     : clean(in.Status);
  // A status longer than its line goes on to a second one in a smaller
  // face where the screen has the room; only past that is it shortened.
  const int statusW = g.screenW - 2 * g.margin;
  if (width(*k.date, status) <= statusW) {
    text(img, *k.date, Accent, g.margin, g.noteBase, status);
  } else if (g.homeRuleY - g.ctlBottom < kTwoStatusLines) {
    text(img, *k.meta, Accent, g.margin, g.noteBase, fit(*k.meta, status, statusW));
  } else {
    int base = g.ctlBottom + kTwoStatusLines / 2 - 4;
    for (const std::string& line : wrap(*k.meta, status, statusW, 2)) {
      text(img, *k.meta, Accent, g.margin, base, line);
      base += kTwoStatusLines / 2 - 4;
    }
  }
  fill(img, g.margin, g.homeRuleY, g.screenW - g.margin, g.homeRuleY + 2, MidGrey);

  const int n = int(in.Rows.size());
  const ListPage list = PageOfList(n, g.rowsPerPage, in.Page);
  out.Pages = list.Pages;
  const int shown = list.Shown;
  if (n == 0) {
    std::string_view empty = "Bookmarks and pages you have visited will be listed here.";
    text(img, *k.sum, DarkGrey, (g.screenW - width(*k.sum, empty)) / 2, g.screenH / 2, empty);
  }
  int y = g.listTop;
  for (int i = list.From; i < list.To; ++i) {
    const HomeRow& row = in.Rows[i];
    out.Rows.push_back(Rect{0, y, g.screenW, y + g.rowH});
    out.Index.push_back(i);
    const int c = y + (g.rowH - 112) / 2;

    std::string_view tag = row.Mark ? "SAVED" : "RECENT";
    Color tagColor = row.Mark ? Accent : DarkGrey;
    if (!row.Tag.empty()) tag = row.Tag, tagColor = Accent;
    text(img, *k.metaB, tagColor, g.margin, c + 68, tag);
    // A tag longer than the column it has (CONTINUE) moves its title over.
    const int tx = g.margin + (g.narrowScreen ? 140 : 150);
    const int titleX = std::max(tx, g.margin + width(*k.metaB, tag) + 16);

    // Left of the address: the square of a saved copy, then the progress.
    const bool remove = in.Editing && row.Mark;
    const bool square = (row.Offline || (in.Offline && in.Offline(i))) && !remove;
    std::string progress = !row.Progress.empty() ? row.Progress
                           : in.Progress         ? in.Progress(i)
                                                 : std::string();
    if (remove) progress.clear();
    const int pw = progress.empty() ? 0 : width(*k.meta, progress);
    // What stands between the address and the title: the square, the
    // progress, and the title's gap (40 pixels before the address, or 26
    // before the progress when there is one).
    const int between = (square ? 28 : 0) + (progress.empty() ? 40 : 24 + pw + 26);

    // The title has the room it needs; the address is shortened first,
    // down to a few letters, and never takes more than half of the row.
    const std::string title = clean(row.Title);
    const std::string address = remove ? "REMOVE  \u00d7" : clean(row.Hint);
    const int rowW = g.screenW - g.margin - titleX;
    const int hintMax = std::min(g.screenW / 4 + 50, (g.screenW - g.margin - tx) / 2 - 40);
    const int hintLeast = std::min(width(*k.meta, address), g.narrowScreen ? 110 : 200);
    const int hintRoom =
        std::clamp(rowW - width(*k.head, title) - between, std::min(hintLeast, hintMax), hintMax);
    std::string hint = Visual(fit(*k.meta, address, hintRoom));
    const int hw = width(*k.meta, hint);
    text(img, *k.meta, remove ? Accent : DarkGrey, g.screenW - g.margin - hw, c + 70, hint);
    int left = g.screenW - g.margin - hw;
    if (square) {
      const int x1 = left - 14;
      fill(img, x1 - 14, c + 52, x1, c + 66, DarkGrey);
      left = x1 - 14;
    }
    if (!progress.empty()) {
      left -= 24 + pw;
      text(img, *k.meta, progress == "New" ? Accent : DarkGrey, left, c + 70, progress);
    }
    const int titleEnd = g.screenW - g.margin - hw - between;
    text(img, *k.head, Black, titleX, c + 72, Visual(fit(*k.head, title, titleEnd - titleX)));

    y += g.rowH;
    k.rowRule(img, g, y);
  }

  auto [prev, next] = k.pager(img, g, shown, out.Pages, shown < out.Pages - 1 ? "NEXT >" : "");
  out.Prev = prev;
  out.Next = next;
  return {std::move(img), std::move(out)};
}

}  // namespace ui
