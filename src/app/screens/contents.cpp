/*
 * Lists the headings or highlights of the screen below, one list page at a time, and turns a tap
 * on one into a jump. Draw asks the outline's callbacks for the rows afresh and keeps both rows
 * and layout; Tap and Swipe work from those, so a touch is matched against the frame last drawn. A
 * listPage of -1 leaves the choice of page to the next Draw.
 */
#include "app/screens/contents.h"

#include <algorithm>

namespace app {

void OpenContents(Host& host, Outline outline) {
  Operation op(host);
  host.Open(std::make_unique<ContentsScreen>(host, std::move(outline)));
  host.Ask(Refresh::Turn);
}

ContentsScreen::ContentsScreen(Host& host, Outline outline)
    : host_(host), outline_(std::move(outline)) {}

ui::Image ContentsScreen::Draw() {
  rows = quotes && outline_.highlights ? outline_.highlights() : outline_.headings();
  ui::ContentsArgs a;
  a.Quotes = quotes;
  if (outline_.highlights) a.Switch = quotes ? "HEADINGS" : "HIGHLIGHTS";
  // The heading the screen page on view comes under.
  const int on = outline_.page();
  // Finds the last row at or before the page on view, passing over rows without a page. With row
  // pages 1, -1, 3, 7 and page 4 on view, Current ends at 2.
  for (size_t i = 0; i < rows.size() && rows[i].Page <= on; ++i) {
    if (rows[i].Page >= 0) a.Current = int(i);
  }
  a.Rows = rows;
  // First, the list page holding that heading.
  if (listPage < 0)
    listPage = std::max(0, a.Current) / ui::ContentsRowsPerPage(host_.Renderer().geometry);
  a.Page = listPage;
  ui::Screen<ui::ContentsLayout> s =
      ui::DrawContents(host_.Renderer(), host_.Renderer().geometry, a);
  listPage = std::clamp(listPage, 0, s.Layout.Pages - 1);
  lay = std::move(s.Layout);
  return std::move(s.Frame);
}

void ContentsScreen::close() {
  host_.Close(*this);
  host_.Ask(Refresh::Turn);
}

void ContentsScreen::Swipe(int dx) {
  const int next = std::clamp(listPage + (dx < 0 ? 1 : -1), 0, lay.Pages - 1);
  if (next == listPage) return;
  listPage = next;
  host_.Ask(Refresh::Turn);
}

void ContentsScreen::Tap(std::stop_token, int x, int y) {
  if (lay.Close.In(x, y)) {
    close();
    return;
  }
  if (lay.Switch.In(x, y)) {
    quotes = !quotes;
    listPage = -1;
    host_.Ask(Refresh::Turn);
    return;
  }
  if (lay.Prev.In(x, y) || lay.Next.In(x, y)) {
    // Swipe reads a negative dx as forward, so Next passes -1.
    Swipe(lay.Next.In(x, y) ? -1 : +1);
    return;
  }
  for (size_t i = 0; i < lay.Rows.size() && i < lay.Index.size(); ++i) {
    if (!lay.Rows[i].In(x, y) || lay.Index[i] < 0 || lay.Index[i] >= int(rows.size())) continue;
    const int page = rows[size_t(lay.Index[i])].Page;
    if (page < 0) return;  // a highlight not found in the page now
    // Closing first puts the screen below back on view before it jumps; this screen lives until
    // the operation ends, so outline_ can still be called.
    close();
    outline_.jump(page);
    return;
  }
}

}  // namespace app
