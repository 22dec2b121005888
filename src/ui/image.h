// An RGBA image owned by value: the frames every screen drawing makes.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace ui {

// Columns [X0, X1) of one row; empty when X0 >= X1.
struct Span {
  int X0 = 0, X1 = 0;
  [[nodiscard]] bool Empty() const { return X0 >= X1; }
  bool operator==(const Span&) const = default;
};

struct GlyphTint;  // a glyph's pixels in one colour (draw.cpp)

// A glyph drawn on white into a frame's panel pixels alone: its RGBA pixels
// are written when something needs them (ui::Settle). At is where its first
// column and row stand; X0..Y1 the box it covers in the frame, empty once
// written.
struct LaterGlyph {
  std::shared_ptr<const GlyphTint> Tint;
  int AtX = 0, AtY = 0;
  int X0 = 0, Y0 = 0, X1 = 0, Y1 = 0;
};

struct Image {
  int Width = 0;
  int Height = 0;
  int Stride = 0;            // bytes from one row to the next
  std::vector<uint8_t> Pix;  // R, G, B, A per pixel
  // A frame's record of what was drawn: for each row, the columns drawn on
  // since the frame was last all white; outside its span a row is white.
  // It lets a frame be cleared and presented by what was drawn rather than
  // whole. Empty for pictures and any image that keeps no record: then any
  // pixel may be anything.
  std::vector<Span> Drawn;
  // With the record, the same pixels as the panel takes them (5-6-5), kept
  // by the drawing primitives as they draw, so that presenting converts
  // nothing. PanelTurn says how they lie: 0, in the image's own rows
  // (Width apart); 1 or 2, in the rows of a panel the frame is turned on
  // (the rotation modes held sideways, Height apart), so that presenting
  // a sideways frame transposes nothing either. PanelAt and the steps below
  // place a pixel.
  std::vector<uint16_t> Panel;
  int PanelTurn = 0;
  // A frame that keeps only its panel pixels current: glyphs drawn on white
  // go into Panel alone, listed in Later (and by bands of kLaterBand rows,
  // indices into Later, in LaterBands) until their RGBA pixels are needed:
  // by drawing that composites over them or covers them, which writes them
  // first, or by ui::Settle. The panel pixels are the same either way.
  // PixDrawn is the record Drawn is, for its RGBA pixels alone: what a
  // panel-only frame wrote of them; outside its span a row's are white.
  bool PanelOnly = false;
  std::vector<Span> PixDrawn;
  std::vector<LaterGlyph> Later;
  std::vector<std::vector<uint32_t>> LaterBands;
  static constexpr int kLaterBand = 64;

  // Where pixel (x, y) of the image stands in Panel, and how far the next
  // one along a row (x + 1) and down a column (y + 1) stand from it.
  [[nodiscard]] ptrdiff_t PanelAt(int x, int y) const {
    switch (PanelTurn) {
      case 1:
        return ptrdiff_t(x) * Height + (Height - 1 - y);
      case 2:
        return ptrdiff_t(Width - 1 - x) * Height + y;
      default:
        return ptrdiff_t(y) * Width + x;
    }
  }
  [[nodiscard]] ptrdiff_t PanelStepX() const {
    return PanelTurn == 1 ? Height : PanelTurn == 2 ? -ptrdiff_t(Height) : 1;
  }
  [[nodiscard]] ptrdiff_t PanelStepY() const {
    return PanelTurn == 1 ? -1 : PanelTurn == 2 ? 1 : Width;
  }

  // Whether the drawing primitives keep Drawn and Panel.
  [[nodiscard]] bool Recorded() const {
    return Height > 0 && Drawn.size() == size_t(Height) && Panel.size() == size_t(Width) * Height;
  }

  static Image New(int width, int height) {
    Image img;
    img.Width = width, img.Height = height, img.Stride = 4 * width;
    img.Pix.assign(size_t(4) * width * height, 0);
    return img;
  }
  // A frame that keeps the record, its pixels not yet white, its panel
  // pixels lying as turn says.
  static Image NewFrame(int width, int height, int turn = 0) {
    Image img = New(width, height);
    img.Drawn.assign(size_t(height), Span{0, width});
    img.Panel.assign(size_t(width) * height, 0);
    img.PanelTurn = turn == 1 || turn == 2 ? turn : 0;
    return img;
  }

  // Records that rows [y0, y1) were drawn on in columns [x0, x1), a
  // rectangle already clipped to the image. Nothing without a record.
  // On a panel-only frame, it also records them in PixDrawn.
  void Mark(int x0, int y0, int x1, int y1) {
    if (!Recorded() || x0 >= x1) return;
    const bool pix = PanelOnly && PixDrawn.size() == Drawn.size();
    for (int y = y0; y < y1; ++y) {
      Span& s = Drawn[size_t(y)];
      s = s.Empty() ? Span{x0, x1} : Span{std::min(s.X0, x0), std::max(s.X1, x1)};
      if (!pix) continue;
      Span& p = PixDrawn[size_t(y)];
      p = p.Empty() ? Span{x0, x1} : Span{std::min(p.X0, x0), std::max(p.X1, x1)};
    }
  }
};

}  // namespace ui
