// The layout settings screen: text size, style and full screen, each a row
// of choices.
#include <algorithm>

#include "ui/renderer.h"

namespace ui {

Screen<SettingsLayout> Renderer::Settings(const SettingsArgs& in) const {
  Image img = frameMemory();
  SettingsLayout out;
  fill(img, 0, 0, screenW, screenH, White);
  text(img, *mast, Black, margin - 4, 160, "Layout");
  out.Done = Rect{screenW - margin - 200, 84, screenW - margin, 170};
  button(img, out.Done, "DONE", true);
  fill(img, margin, 200, screenW - margin, 206, Black);

  const int rowGap = shortScreen ? 150 : 200, buttonH = shortScreen ? 80 : 96;
  const int gap = narrowScreen ? 16 : 24;
  int y = shortScreen ? 280 : 320;
  // One setting: its name, then its choices side by side, as wide as the
  // row allows.
  auto row = [&](std::string_view name, const std::vector<std::string>& choices, int chosen) {
    text(img, *head, Black, margin, y, name);
    const int n = int(choices.size());
    const int w = std::min(narrowScreen ? 260 : 320, (screenW - 2 * margin - (n - 1) * gap) / n);
    std::vector<Rect> rects;
    for (int i = 0; i < n; ++i) {
      const Rect r{margin + i * (w + gap), y + 28, margin + i * (w + gap) + w, y + 28 + buttonH};
      button(img, r, choices[size_t(i)], i == chosen);
      rects.push_back(r);
    }
    y += rowGap;
    return rects;
  };
  out.Sizes = row("TEXT SIZE", in.Sizes, in.Size);
  const std::vector<Rect> style = row("STYLE", {"PLAIN", "BOOK"}, in.Book ? 1 : 0);
  out.Plain = style[0], out.Book = style[1];
  const std::vector<Rect> full = row("FULL SCREEN", {"OFF", "ON"}, in.FullScreen ? 1 : 0);
  out.FullOff = full[0], out.FullOn = full[1];
  if (in.FullScreen) {
    text(img, *meta, DarkGrey, margin, y - rowGap / 3 + 24,
         fit(*meta, "A tap in the middle of the page shows the controls.", screenW - 2 * margin));
  }
  if (!in.Status.empty()) {
    text(img, *date, Accent, margin, screenH - 80,
         fit(*date, clean(in.Status), screenW - 2 * margin));
  }
  return {std::move(img), std::move(out)};
}

}  // namespace ui
