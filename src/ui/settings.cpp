#include "ui/settings.h"

#include <algorithm>

namespace ui {

namespace {

// One setting's row: its name and its choices, the one chosen, and where
// their buttons go.
struct Row {
  std::string_view name;
  std::vector<std::string> choices;
  int chosen = 0;
  std::vector<Rect>* out = nullptr;
  std::string_view note = {};  // a line of small print under the row
};

}  // namespace

Screen<SettingsLayout> DrawSettings(const Kit& k, const Geometry& g, const SettingsArgs& in) {
  Image img = k.FrameMemory(g);
  SettingsLayout out;
  out.Done = k.masthead(img, g, "Layout", "DONE", 200, true);

  std::vector<Rect> style, full;
  std::vector<Row> rows;
  rows.push_back({"TEXT SIZE", in.Sizes, in.Size, &out.Sizes});
  rows.push_back({"STYLE", {"PLAIN", "BOOK"}, in.Book ? 1 : 0, &style});
  if (in.Book) rows.push_back({"JUSTIFY", {"ON", "OFF"}, in.Justify ? 0 : 1, &out.Justify});
  rows.push_back({"LINE SPACING", {"TIGHT", "NORMAL", "LOOSE"}, in.Spacing, &out.Spacing});
  rows.push_back({"MARGINS", {"NARROW", "NORMAL", "WIDE"}, in.Margins, &out.Margins});
  if (in.Columns > 0) rows.push_back({"COLUMNS", {"ONE", "TWO"}, in.Columns - 1, &out.Columns});
  rows.push_back({"FULL SCREEN",
                  {"OFF", "ON"},
                  in.FullScreen ? 1 : 0,
                  &full,
                  in.FullScreen ? "A tap in the middle of the page shows the controls." : ""});
  rows.push_back({"FULL REFRESH",
                  {"EVERY PAGE", "EVERY 6", "EVERY 20", "NEVER", "AFTER PICTURES"},
                  in.Refresh,
                  &out.Refresh,
                  "A tap with two fingers on a page refreshes the panel at once."});

  // Held sideways, a setting's name stands beside its choices; upright,
  // above them. Choices whose labels do not fit buttons of one width are
  // as wide as their labels, on as many lines as they take; the rows come
  // closer together where they would not all fit.
  const bool beside = g.screenW > g.screenH;
  const int buttonH = g.shortScreen ? 76 : (g.narrowScreen ? 84 : 96);
  const int gap = g.narrowScreen || g.shortScreen ? 16 : 24;
  const int x0 = beside ? g.margin + (g.shortScreen ? 370 : 440) : g.margin;
  const int room = g.screenW - g.margin - x0;
  const int uniformW = g.narrowScreen ? 260 : 320, pad = g.narrowScreen || g.shortScreen ? 24 : 40;
  const int noteH = g.shortScreen ? 40 : 56;
  const int top = beside ? (g.shortScreen ? 220 : 240) : (g.shortScreen ? 280 : 300);
  const int bottom = g.screenH - (in.Status.empty() ? 30 : 110);

  // Each row's buttons: their widths and lines.
  struct Placed {
    std::vector<Rect> rects;  // relative to the row's first line
    int lines = 1;
  };
  std::vector<Placed> placed;
  int extra = 0;  // pixels beyond a line of buttons per row: more lines, notes
  for (const Row& r : rows) {
    const int n = int(r.choices.size());
    const int w = std::min(uniformW, (room - (n - 1) * gap) / n);
    bool uniform = true;
    for (const std::string& c : r.choices) uniform = uniform && width(*k.btn, c) + pad <= w;
    Placed p;
    int x = 0, line = 0;
    for (const std::string& c : r.choices) {
      const int bw = uniform ? w : width(*k.btn, c) + pad;
      if (x > 0 && x + bw > room) {
        x = 0;
        line += buttonH + gap;
        ++p.lines;
      }
      p.rects.push_back({x, line, x + bw, line + buttonH});
      x += bw + gap;
    }
    extra += (p.lines - 1) * (buttonH + gap) + (r.note.empty() ? 0 : noteH);
    placed.push_back(std::move(p));
  }
  const int roomy = beside ? buttonH + 28 : buttonH + (g.shortScreen ? 70 : 96);
  const int tight = beside ? buttonH + 12 : buttonH + 78;
  const int rowGap = std::clamp(
      (bottom - top - extra - buttonH) / std::max(1, int(rows.size()) - 1) + 0, tight, roomy);

  int y = top;
  for (size_t i = 0; i < rows.size(); ++i) {
    const Row& r = rows[i];
    const int first = beside ? y : y + 28;
    text(img, *k.head, Black, g.margin, beside ? y + buttonH / 2 + 16 : y, r.name);
    for (size_t c = 0; c < r.choices.size(); ++c) {
      const Rect& rel = placed[i].rects[c];
      const Rect b{x0 + rel.X0, first + rel.Y0, x0 + rel.X1, first + rel.Y1};
      k.button(img, b, r.choices[c], int(c) == r.chosen);
      r.out->push_back(b);
    }
    y += rowGap + (placed[i].lines - 1) * (buttonH + gap);
    if (!r.note.empty()) {
      const int base = int(r.out->back().Y1) + (beside ? 36 : 44);
      text(img, *k.meta, DarkGrey, beside ? x0 : g.margin, base,
           fit(*k.meta, r.note, g.screenW - g.margin - (beside ? x0 : g.margin)));
      y += noteH;
    }
  }
  out.Plain = style[0], out.Book = style[1];
  out.FullOff = full[0], out.FullOn = full[1];
  if (!in.Status.empty()) {
    text(img, *k.date, Accent, g.margin, g.screenH - 80,
         fit(*k.date, clean(in.Status), g.screenW - 2 * g.margin));
  }
  return {std::move(img), std::move(out)};
}

}  // namespace ui
