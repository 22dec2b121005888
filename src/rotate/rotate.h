// Rotation between the logical screen the user holds and the panel, whose
// pixels and touch coordinates are always in native portrait orientation.
#pragma once

#include <cstdint>
#include <span>
#include <utility>

namespace rotate {

// 0 upright, 1 and 2 the two landscape directions, 3 upside down.
using Mode = int;

struct Size {
  int width = 0;
  int height = 0;
  bool operator==(const Size&) const = default;
};
struct Point {
  int x = 0;
  int y = 0;
  bool operator==(const Point&) const = default;
};

// The logical screen size for a panel pw × ph.
Size Logical(Mode mode, int pw, int ph);

// The logical point for the panel point (x, y).
Point ToLogical(Mode mode, int x, int y, int pw, int ph);

// The panel point for the logical point (x, y): the inverse of ToLogical.
Point ToPanel(Mode mode, int x, int y, int pw, int ph);

// A panel pixel, 5-6-5, from 8-bit red, green and blue.
inline constexpr uint16_t Pixel(uint8_t r, uint8_t g, uint8_t b) {
  return static_cast<uint16_t>((r >> 3) << 11 | (g >> 2) << 5 | (b >> 3));
}

// The most panel rows FrameRows converts at once.
inline constexpr int kStripRows = 128;

// Converts panel rows firstRow to firstRow + rows - 1 (rows at most
// kStripRows) of an RGBA frame of the logical size into dst, rows × pw
// pixels. Lets a caller work on a strip while it is still in the cache.
void FrameRows(Mode mode, std::span<const uint8_t> rgba, int stride, int pw, int ph, int firstRow,
               int rows, std::span<uint16_t> dst);

// The same from a frame already in panel pixels, rows `stride` pixels
// apart. In modes 1 and 2, where a panel row is a logical column, only
// logical rows [fromY, toY) are read and only their panel columns written.
void PanelRows(Mode mode, std::span<const uint16_t> panel, int stride, int pw, int ph, int firstRow,
               int rows, std::span<uint16_t> dst, int fromY = 0, int toY = 1 << 30);

// Converts n RGBA pixels into panel pixels.
void Pixels(const uint8_t* rgba, int n, uint16_t* out);

// Converts an RGBA frame of the logical size (rows `stride` bytes apart)
// into panel pixels, pw × ph of them row after row in dst. Allocates nothing.
void Frame(Mode mode, std::span<const uint8_t> rgba, int stride, int pw, int ph,
           std::span<uint16_t> dst);

}  // namespace rotate
