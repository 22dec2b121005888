#include "ui/box.h"

#include <algorithm>

#include "ui/draw.h"
#include "ui/reading.h"

namespace ui {

namespace {

constexpr int kPad = 28;        // between the frame and the text
constexpr int kFrame = 4;       // the frame's thickness
constexpr int kGap = 24;        // between the mark's line and the box
constexpr int kButtonH = 80;    // the buttons' row
constexpr int kButtonGap = 14;  // between buttons

}  // namespace

Setting BoxSetting(Setting page) {
  Geometry& g = page.geometry;
  const int top = g.TextTop(false), bottom = g.TextBottom(false);
  g.textBottom = top + (bottom - top) * kBoxShare / 100;
  page.full = false;
  page.columns = 1;
  page.reserve = 0;
  // The box's frame and padding stand inside the page's margins.
  page.margins = Margins::Wide;
  return page;
}

BoxLayout DrawBox(Image& img, const Kit& k, const Geometry& g, const Doc& content, int top,
                  int bottom, const std::vector<std::string>& labels) {
  BoxLayout out;
  const std::vector<pline>& lines = content.pages.front();
  int first = g.TextTop(false), last = first;
  if (!lines.empty()) {
    first = lines.front().y - lines.front().before;
    last = lines.back().y + lines.back().h;
  }
  const int textH = std::max(0, last - first);
  const int buttons = labels.empty() ? 0 : kButtonH + kPad / 2;
  const int h = textH + 2 * kPad + buttons;
  const int x0 = std::max(8, content.Left - kPad),
            x1 = std::min(g.screenW - 8, content.Left + content.Width + kPad);
  // Under the mark when it fits above the pager, else over it; within the
  // text's band either way.
  const int lo = g.toolbarBottom, hi = g.pagerTop;
  int y0 = bottom + kGap;
  if (y0 + h > hi) y0 = top - kGap - h;
  y0 = std::clamp(y0, lo, std::max(lo, hi - h));
  const int y1 = std::min(y0 + h, hi);
  out.Box = Rect{x0, y0, x1, y1};
  fill(img, x0, y0, x1, y1, White);
  frame(img, x0, y0, x1, y1, kFrame, Black);
  out.Dy = y0 + kPad - first;
  for (const pline& l : lines) {
    if (l.words.empty() || l.y + out.Dy + l.h > y1 - buttons) continue;
    DrawWords(img, l, l.y + out.Dy, 1, 0);
  }
  out.More = content.Pages() > 1;
  // The buttons, right-aligned at the foot.
  int right = x1 - kPad;
  const int by1 = y1 - kPad / 2, by0 = by1 - kButtonH;
  std::vector<Rect> placed(labels.size());
  for (size_t i = labels.size(); i-- > 0;) {
    const int w = width(*k.btn, labels[i]) + (g.narrowScreen ? 36 : 56);
    placed[i] = Rect{right - w, by0, right, by1};
    k.button(img, placed[i], labels[i], i == 0);
    right -= w + kButtonGap;
  }
  if (out.More) {
    text(img, *k.meta, DarkGrey, x0 + kPad, by1 - kButtonH / 3, "\u2026");
  }
  out.Buttons = std::move(placed);
  return out;
}

std::pair<int, int> BoxHit(const BoxLayout& l, const Doc& content, int x, int y) {
  if (!l.Box.In(x, y)) return {0, 0};
  return content.Hit(0, x, int64_t(y) - l.Dy);
}

}  // namespace ui
