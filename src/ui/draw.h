// Drawing primitives: colours, rectangles, text in a face, measuring,
// shortening and cleaning text, and the display form of an address.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "page/url.h"
#include "ui/font.h"
#include "ui/image.h"

namespace ui {

struct Color {
  uint8_t R = 0, G = 0, B = 0, A = 255;
  bool operator==(const Color&) const = default;
};

inline constexpr Color White{255, 255, 255, 255};
inline constexpr Color Black{0, 0, 0, 255};
inline constexpr Color DarkGrey{80, 80, 80, 255};      // secondary text
inline constexpr Color MidGrey{180, 180, 180, 255};    // separators, disabled buttons
inline constexpr Color LightGrey{200, 200, 200, 255};  // selection highlight
inline constexpr Color PaleGrey{230, 230, 230, 255};   // preformatted background
inline constexpr Color LinkBlue{10, 58, 154, 255};
inline constexpr Color Accent{217, 58, 0, 255};

// The measured width of a string: glyph advances plus kerning, in whole pixels.
int width(const Face& f, std::string_view s);

// Draws s with its left origin at x and its baseline at y; glyph coverage is
// composited over the image in the colour. Pixels outside the image are skipped.
// With expand, the letters are set that many steps of kExpandStep wider
// (narrower when negative): each at its place in the face scaled so, to the
// nearest pixel, so that the word is Expanded(width, expand) wide.
void text(Image& img, const Face& f, Color c, int x, int y, std::string_view s, int expand = 0);
// Draws a word set by the shaping engine, its left edge at x.
void text(Image& img, const Face& f, Color c, int x, int y, const Shaping& s);

// Paints the rectangle between two corners, in either order, clipped to the image.
void fill(Image& img, int x0, int y0, int x1, int y1, Color c);
// The four edges, t pixels thick, of a rectangle in a colour; its inside
// untouched.
void edges(Image& img, int x0, int y0, int x1, int y1, int t, Color c);
// A frame t pixels thick in a colour around a white inside: the inside is
// painted white first (nothing to do where nothing was drawn yet), then
// only the edges, not the whole rectangle twice over.
void frame(Image& img, int x0, int y0, int x1, int y1, int t, Color c);

// Writes the RGBA pixels a panel-only frame (Image::PanelOnly) has not
// written yet, in the rectangle or all of them: before its RGBA pixels are
// read or written other than by these primitives.
void Settle(Image& img, int x0, int y0, int x1, int y1);
void Settle(Image& img);
// Makes a frame panel-only or not: its RGBA pixels are all written before
// it stops being one.
void SetPanelOnly(Image& img, bool on);

// Shortens s with a trailing ellipsis until it fits the width limit. Even one
// character and the ellipsis may not fit; the result is then wider.
std::string fit(const Face& f, std::string_view s, int limit);

// Keeps only what the fonts (embedded and fallback) can draw: odd spaces
// become plain spaces, invisible marks go, an emoji no font has becomes "□",
// other characters without a glyph go and are counted in lost when given.
// No collapsing, no trim.
std::string clean(std::string_view s, int* lost = nullptr);

// The display form of an address (the page model's).
using page::HostOf;

// The colour of a pixel (for tests and tools).
inline Color At(const Image& img, int x, int y) {
  const uint8_t* p = img.Pix.data() + size_t(y) * img.Stride + size_t(x) * 4;
  return Color{p[0], p[1], p[2], p[3]};
}

}  // namespace ui
