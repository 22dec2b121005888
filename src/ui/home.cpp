// The home screen: masthead, address box, controls, status line and the
// paged list of bookmarks and recent pages.
#include <algorithm>
#include <cstdio>

#include "ui/renderer.h"
#include "ui/script.h"

namespace ui {

std::pair<Rect, Rect> Renderer::pager(Image& img, int page, int count,
                                      std::string_view nextLabel) const {
  char caption[64];
  std::snprintf(caption, sizeof caption, "Page %d of %d", page + 1, count);
  text(img, *date, DarkGrey, (screenW - width(*date, caption)) / 2, screenH - 78, caption);
  Rect prev, next;
  if (page > 0) {
    prev = Rect{margin, screenH - 136, margin + 250, screenH - 50};
    button(img, prev, "< PREV", false);
  }
  if (!nextLabel.empty()) {
    next = Rect{screenW - margin - 250, screenH - 136, screenW - margin, screenH - 50};
    button(img, next, nextLabel, false);
  }
  return {prev, next};
}

Screen<HomeLayout> Renderer::Home(const HomeArgs& in) const {
  Image img = frameMemory();
  HomeLayout out;
  out.Exit = masthead(img, "Tolvane", "EXIT", 180, false);
  if (in.Refresh) {
    const std::string_view label = "REFRESH";
    const int w = width(*btn, label) + (narrowScreen ? 36 : 56);
    out.Refresh = Rect{int(out.Exit.X0) - 24 - w, 84, int(out.Exit.X0) - 24, 170};
    button(img, out.Refresh, label, in.Refreshing);
  }

  out.Addr = Rect{margin, addrTop, screenW - margin, addrBottom};
  frame(img, margin, addrTop, screenW - margin, addrBottom, 5, Black);
  text(img, *input, DarkGrey, margin + 34, addrBase, "Search or type an address");

  const int sizeW = narrowScreen ? 190 : 300, gap = narrowScreen ? 16 : 24;
  const int editW = narrowScreen ? 150 : 200;
  out.Size = Rect{margin, ctlTop, margin + sizeW, ctlBottom};
  button(img, out.Size, (narrowScreen ? "SIZE: " : "TEXT SIZE: ") + in.SizeName, false);
  out.Edit = Rect{margin + sizeW + gap, ctlTop, margin + sizeW + gap + editW, ctlBottom};
  button(img, out.Edit, in.Editing ? "DONE" : "EDIT", in.Editing);
  // The right end of the row: clearing the recent pages, or while editing
  // removing the bookmarks read.
  auto rightButton = [&](std::string_view label, bool solid) {
    const Rect r{screenW - margin - width(*btn, label) - 56, ctlTop, screenW - margin, ctlBottom};
    button(img, r, label, solid);
    return r;
  };
  if (in.Editing && in.ReadMarks > 0) {
    out.RemoveRead = rightButton("REMOVE READ", false);
  } else if (in.HasRecent || in.Clearing) {
    out.Clear = rightButton(in.Clearing ? "TAP AGAIN TO CLEAR" : "CLEAR RECENT", in.Clearing);
  }
  const Rect& right = out.RemoveRead.X1 != 0 ? out.RemoveRead : out.Clear;
  if (!in.StyleName.empty()) {
    const std::string label = (narrowScreen ? "" : "STYLE: ") + in.StyleName;
    const int x0 = int(out.Edit.X1) + gap;
    const Rect style{x0, ctlTop, x0 + width(*btn, label) + (narrowScreen ? 36 : 56), ctlBottom};
    // On the narrow screen the clearing question takes the room it needs;
    // the style waits for it to be answered.
    if (right.X1 == 0 || style.X1 + gap <= right.X0) {
      out.Style = style;
      button(img, out.Style, label, false);
    }
  }

  std::string status = in.Editing    ? "Tap a bookmark to remove it"
                       : in.Clearing ? "This removes every RECENT page. Bookmarks stay."
                                     : clean(in.Status);
  text(img, *date, Accent, margin, noteBase, fit(*date, status, screenW - 2 * margin));
  fill(img, margin, homeRuleY, screenW - margin, homeRuleY + 2, MidGrey);

  const int n = int(in.Rows.size());
  out.Pages = std::max(1, (n + rowsPerPage - 1) / rowsPerPage);
  const int shown = std::clamp(in.Page, 0, out.Pages - 1);
  if (n == 0) {
    std::string_view empty = "Bookmarks and pages you have visited will be listed here.";
    text(img, *sum, DarkGrey, (screenW - width(*sum, empty)) / 2, screenH / 2, empty);
  }
  int y = listTop;
  for (int i = shown * rowsPerPage; i < std::min(n, (shown + 1) * rowsPerPage); ++i) {
    const HomeRow& row = in.Rows[i];
    out.Rows.push_back(Rect{0, y, screenW, y + rowH});
    out.Index.push_back(i);
    const int c = y + (rowH - 112) / 2;

    // The address never takes more than half of the row beside the tag,
    // so that the title keeps the other half and the two never overlap.
    const int tx = margin + (narrowScreen ? 140 : 150);
    const int hintMax = std::min(screenW / 4 + 50, (screenW - margin - tx) / 2 - 40);
    const bool remove = in.Editing && row.Mark;
    std::string hint = Visual(fit(*meta, remove ? "REMOVE  \u00d7" : clean(row.Hint), hintMax));
    const int hw = width(*meta, hint);
    text(img, *meta, remove ? Accent : DarkGrey, screenW - margin - hw, c + 70, hint);
    // Left of the address: the square of a saved copy, then the progress.
    // The title's room ends 40 pixels before the address, or 26 before the
    // progress when there is one.
    int left = screenW - margin - hw, titleEnd = left;
    if ((row.Offline || (in.Offline && in.Offline(i))) && !remove) {
      const int x1 = left - 14;
      fill(img, x1 - 14, c + 52, x1, c + 66, DarkGrey);
      left = x1 - 14;
    }
    const std::string progress = !row.Progress.empty() ? row.Progress
                                 : in.Progress         ? in.Progress(i)
                                                       : std::string();
    if (!progress.empty() && !remove) {
      const int pw = width(*meta, progress);
      left -= 24 + pw;
      titleEnd = left + 14;
      text(img, *meta, progress == "New" ? Accent : DarkGrey, left, c + 70, progress);
    }

    std::string_view tag = row.Mark ? "SAVED" : "RECENT";
    Color tagColor = row.Mark ? Accent : DarkGrey;
    if (!row.Tag.empty()) tag = row.Tag, tagColor = Accent;
    text(img, *metaB, tagColor, margin, c + 68, tag);

    // A tag longer than the column it has (CONTINUE) moves its title over.
    const int titleX = std::max(tx, margin + width(*metaB, tag) + 16);
    text(img, *head, Black, titleX, c + 72,
         Visual(fit(*head, clean(row.Title), titleEnd - titleX - 40)));

    y += rowH;
    fill(img, margin, y - 1, screenW - margin, y, MidGrey);
  }

  auto [prev, next] = pager(img, shown, out.Pages, shown < out.Pages - 1 ? "NEXT >" : "");
  out.Prev = prev;
  out.Next = next;
  return {std::move(img), std::move(out)};
}

}  // namespace ui
