#include "ui/settings.h"

#include <algorithm>

namespace ui {

Screen<SettingsLayout> DrawSettings(const Kit& k, const Geometry& g, const SettingsArgs& in) {
  Image img = k.FrameMemory(g);
  SettingsLayout out;
  out.Done = k.masthead(img, g, "Layout", "DONE", 200, true);

  // Held sideways, a setting's name stands beside its choices; upright,
  // above them.
  const bool beside = g.screenW > g.screenH;
  const int buttonH = g.shortScreen ? 76 : 96, gap = g.narrowScreen ? 16 : 24;
  const int rowGap = beside ? buttonH + 28 : buttonH + (g.shortScreen ? 70 : 96);
  const int x0 = beside ? g.margin + (g.shortScreen ? 370 : 440) : g.margin;
  int y = beside ? 240 : (g.shortScreen ? 280 : 320);
  // One setting: its name, then its choices side by side, as wide as the
  // row allows.
  auto row = [&](std::string_view name, const std::vector<std::string>& choices, int chosen) {
    const int top = beside ? y : y + 28;
    text(img, *k.head, Black, g.margin, beside ? y + buttonH / 2 + 16 : y, name);
    const int n = int(choices.size());
    const int w =
        std::min(g.narrowScreen ? 260 : 320, (g.screenW - g.margin - x0 - (n - 1) * gap) / n);
    std::vector<Rect> rects;
    for (int i = 0; i < n; ++i) {
      const Rect r{x0 + i * (w + gap), top, x0 + i * (w + gap) + w, top + buttonH};
      k.button(img, r, choices[size_t(i)], i == chosen);
      rects.push_back(r);
    }
    y += rowGap;
    return rects;
  };
  out.Sizes = row("TEXT SIZE", in.Sizes, in.Size);
  const std::vector<Rect> style = row("STYLE", {"PLAIN", "BOOK"}, in.Book ? 1 : 0);
  out.Plain = style[0], out.Book = style[1];
  if (in.Book) out.Justify = row("JUSTIFY", {"ON", "OFF"}, in.Justify ? 0 : 1);
  out.Spacing = row("LINE SPACING", {"TIGHT", "NORMAL", "LOOSE"}, in.Spacing);
  out.Margins = row("MARGINS", {"NARROW", "NORMAL", "WIDE"}, in.Margins);
  if (in.Columns > 0) out.Columns = row("COLUMNS", {"ONE", "TWO"}, in.Columns - 1);
  const std::vector<Rect> full = row("FULL SCREEN", {"OFF", "ON"}, in.FullScreen ? 1 : 0);
  out.FullOff = full[0], out.FullOn = full[1];
  if (in.FullScreen && y + 40 < g.screenH - 100) {
    text(img, *k.meta, DarkGrey, g.margin, int(full[0].Y1) + 44,
         fit(*k.meta, "A tap in the middle of the page shows the controls.",
             g.screenW - 2 * g.margin));
  }
  if (!in.Status.empty()) {
    text(img, *k.date, Accent, g.margin, g.screenH - 80,
         fit(*k.date, clean(in.Status), g.screenW - 2 * g.margin));
  }
  return {std::move(img), std::move(out)};
}

}  // namespace ui
