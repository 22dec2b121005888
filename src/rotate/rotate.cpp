#include "rotate/rotate.h"

#include <algorithm>

namespace rotate {
namespace {

// Rotated modes walk the destination across rows; tiles keep both the frame
// rows read and the panel rows written within the cache.
constexpr int kTile = 64;

inline uint16_t at(const uint8_t* row, int x) {
  const uint8_t* p = row + 4 * x;
  return Pixel(p[0], p[1], p[2]);
}

}  // namespace

Size Logical(Mode mode, int pw, int ph) {
  return (mode == 1 || mode == 2) ? Size{ph, pw} : Size{pw, ph};
}

Point ToLogical(Mode mode, int x, int y, int pw, int ph) {
  switch (mode) {
    case 1:
      return {y, pw - 1 - x};
    case 2:
      return {ph - 1 - y, x};
    case 3:
      return {pw - 1 - x, ph - 1 - y};
    default:
      return {x, y};
  }
}

Point ToPanel(Mode mode, int x, int y, int pw, int ph) {
  switch (mode) {
    case 1:
      return {pw - 1 - y, x};
    case 2:
      return {y, ph - 1 - x};
    case 3:
      return {pw - 1 - x, ph - 1 - y};
    default:
      return {x, y};
  }
}

void Frame(Mode mode, std::span<const uint8_t> rgba, int stride, int pw, int ph,
           std::span<uint16_t> dst) {
  const Size l = Logical(mode, pw, ph);
  const uint8_t* src = rgba.data();
  uint16_t* out = dst.data();
  if (mode == 0 || mode == 3) {
    for (int y = 0; y < l.height; ++y) {
      const uint8_t* row = src + static_cast<size_t>(y) * stride;
      if (mode == 0) {
        uint16_t* o = out + static_cast<size_t>(y) * pw;
        for (int x = 0; x < l.width; ++x) o[x] = at(row, x);
      } else {
        uint16_t* o = out + static_cast<size_t>(ph - 1 - y) * pw + (pw - 1);
        for (int x = 0; x < l.width; ++x) o[-x] = at(row, x);
      }
    }
    return;
  }
  for (int ty = 0; ty < l.height; ty += kTile) {
    const int yEnd = std::min(ty + kTile, l.height);
    for (int tx = 0; tx < l.width; tx += kTile) {
      const int xEnd = std::min(tx + kTile, l.width);
      for (int y = ty; y < yEnd; ++y) {
        const uint8_t* row = src + static_cast<size_t>(y) * stride;
        if (mode == 1) {
          // Logical (x, y) → panel (pw - 1 - y, x).
          uint16_t* o = out + (pw - 1 - y);
          for (int x = tx; x < xEnd; ++x) o[static_cast<size_t>(x) * pw] = at(row, x);
        } else {
          // Logical (x, y) → panel (y, ph - 1 - x).
          uint16_t* o = out + y;
          for (int x = tx; x < xEnd; ++x) o[static_cast<size_t>(ph - 1 - x) * pw] = at(row, x);
        }
      }
    }
  }
}

}  // namespace rotate
