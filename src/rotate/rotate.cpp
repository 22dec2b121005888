#include "rotate/rotate.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace rotate {
namespace {

// Side of the square blocks the rotated modes work in: a block of converted
// pixels (32 KB) stays in the first-level cache while it is placed.
constexpr int kTile = kStripRows;

// Eight 16-bit lanes; GCC's generic vectors become SSE2 on x86 and NEON on ARM.
typedef uint16_t V8 __attribute__((vector_size(16)));
typedef uint32_t V4 __attribute__((vector_size(16)));
typedef uint64_t V2 __attribute__((vector_size(16)));

// Lanes of two vectors picked by constant indices (0.. from a, then b's):
// GCC's builtin takes a mask vector, Clang's the indices themselves.
#if defined(__clang__)
#define SHUFFLE(a, b, ...) __builtin_shufflevector(a, b, __VA_ARGS__)
#else
#define SHUFFLE(a, b, ...) __builtin_shuffle(a, b, decltype(a){__VA_ARGS__})
#endif

// Transposes the 8 × 8 block whose rows are r[0..7]: c[j][k] = r[k][j].
inline void transpose8(const V8 r[8], V8 c[8]) {
  V8 t[8];
  for (int k = 0; k < 8; k += 2) {
    t[k] = SHUFFLE(r[k], r[k + 1], 0, 8, 1, 9, 2, 10, 3, 11);
    t[k + 1] = SHUFFLE(r[k], r[k + 1], 4, 12, 5, 13, 6, 14, 7, 15);
  }
  V4 u[8];
  for (int k = 0; k < 8; k += 4) {
    for (int h = 0; h < 2; ++h) {
      V4 a = reinterpret_cast<V4>(t[k + h]), b = reinterpret_cast<V4>(t[k + 2 + h]);
      u[k + 2 * h] = SHUFFLE(a, b, 0, 4, 1, 5);
      u[k + 2 * h + 1] = SHUFFLE(a, b, 2, 6, 3, 7);
    }
  }
  for (int j = 0; j < 4; ++j) {
    V2 a = reinterpret_cast<V2>(u[j]), b = reinterpret_cast<V2>(u[j + 4]);
    c[2 * j] = reinterpret_cast<V8>(SHUFFLE(a, b, 0, 2));
    c[2 * j + 1] = reinterpret_cast<V8>(SHUFFLE(a, b, 1, 3));
  }
}

inline uint16_t at(const uint8_t* row, int x) {
  const uint8_t* p = row + 4 * static_cast<size_t>(x);
  return Pixel(p[0], p[1], p[2]);
}

// The same with one 32-bit load per pixel (R in the low byte on
// little-endian machines). Measured: faster for the reversed rows of mode 3,
// slower than at() when filling the blocks of modes 1 and 2.
inline uint16_t atWord(const uint8_t* row, int x) {
  uint32_t v;
  std::memcpy(&v, row + 4 * static_cast<size_t>(x), 4);
  if constexpr (std::endian::native == std::endian::little) {
    return static_cast<uint16_t>(((v & 0xF8) << 8) | ((v >> 5) & 0x7E0) | ((v >> 19) & 0x1F));
  } else {
    const uint8_t* p = row + 4 * static_cast<size_t>(x);
    return Pixel(p[0], p[1], p[2]);
  }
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

namespace {

// Panel rows firstRow to firstRow + rows - 1 into out, rows × pw pixels,
// from a frame of the logical size that load reads: load(y, x0, n, to)
// puts the panel pixels of logical row y, columns x0 to x0 + n - 1, in to.
// In modes 1 and 2 only logical rows [fromY, toY) are read, and only their
// panel columns are written.
template <typename Load>
void panelRows(Mode mode, Load load, int pw, int ph, int firstRow, int rows, uint16_t* out,
               int fromY, int toY) {
  const Size l = Logical(mode, pw, ph);
  if (mode == 0) {
    for (int i = 0; i < rows; ++i) load(firstRow + i, 0, pw, out + static_cast<size_t>(i) * pw);
    return;
  }
  // The other modes take a block of logical pixels into a small buffer
  // first, then place it: reversed along the row (mode 3) or transposed
  // (modes 1 and 2), reading the buffer from the cache and writing panel
  // rows in order.
  alignas(64) uint16_t tile[kTile][kTile];
  if (mode == 3) {
    for (int i = rows - 1; i >= 0; --i) {  // logical rows in ascending order
      const int y = ph - 1 - (firstRow + i);
      uint16_t* o = out + static_cast<size_t>(i) * pw + (pw - 1);
      for (int tx = 0; tx < pw; tx += kTile) {
        const int w = std::min(kTile, pw - tx);
        load(y, tx, w, tile[0]);
        for (int x = 0; x < w; ++x) o[-(tx + x)] = tile[0][x];
      }
    }
    return;
  }
  // Panel rows are logical columns: mode 1 takes column r for panel row r,
  // mode 2 column ph - 1 - r. The strip's columns start at tx.
  const int tx = mode == 1 ? firstRow : ph - firstRow - rows;
  const int w = rows;
  auto panelRow = [&](int x) {  // for logical column tx + x
    return out + static_cast<size_t>(mode == 1 ? x : rows - 1 - x) * pw;
  };
  toY = std::min(toY, l.height);
  for (int ty = std::max(fromY, 0); ty < toY; ty += kTile) {
    const int h = std::min(kTile, toY - ty);
    for (int y = 0; y < h; ++y) load(ty + y, tx, w, tile[y]);
    // Whole 8 × 8 blocks with vector transposes, the ragged edges one by one.
    const int w8 = w & ~7, h8 = h & ~7;
    for (int bx = 0; bx < w8; bx += 8) {
      for (int by = 0; by < h8; by += 8) {
        V8 r[8], c[8];
        // Mode 1 runs leftwards along panel rows: taking the block's rows
        // bottom up makes each transposed column come out in store order.
        for (int k = 0; k < 8; ++k) {
          std::memcpy(&r[k], &tile[by + (mode == 1 ? 7 - k : k)][bx], sizeof(V8));
        }
        transpose8(r, c);
        for (int j = 0; j < 8; ++j) {
          // Logical (x, y) → panel column pw - 1 - y (mode 1) or y (mode 2).
          uint16_t* o = panelRow(bx + j) + (mode == 1 ? pw - 1 - ty - by - 7 : ty + by);
          std::memcpy(o, &c[j], sizeof(V8));
        }
      }
    }
    for (int x = 0; x < w; ++x) {
      const int yFrom = x < w8 ? h8 : 0;
      uint16_t* o = panelRow(x);
      for (int y = yFrom; y < h; ++y) {
        if (mode == 1) {
          o[pw - 1 - ty - y] = tile[y][x];
        } else {
          o[ty + y] = tile[y][x];
        }
      }
    }
  }
}

}  // namespace

void Pixels(const uint8_t* __restrict rgba, int n, uint16_t* __restrict out) {
  for (int i = 0; i < n; ++i) out[i] = at(rgba, i);
}

void FrameRows(Mode mode, std::span<const uint8_t> rgba, int stride, int pw, int ph, int firstRow,
               int rows, std::span<uint16_t> dst) {
  const uint8_t* src = rgba.data();
  auto load = [&](int y, int x0, int n, uint16_t* __restrict to) {
    const uint8_t* __restrict row = src + static_cast<size_t>(y) * stride + 4 * size_t(x0);
    if (mode == 3) {
      for (int x = 0; x < n; ++x) to[x] = atWord(row, x);
    } else {
      Pixels(row, n, to);
    }
  };
  panelRows(mode, load, pw, ph, firstRow, rows, dst.data(), 0, ph);
}

void PanelRows(Mode mode, std::span<const uint16_t> panel, int stride, int pw, int ph, int firstRow,
               int rows, std::span<uint16_t> dst, int fromY, int toY) {
  const uint16_t* src = panel.data();
  auto load = [&](int y, int x0, int n, uint16_t* to) {
    std::memcpy(to, src + static_cast<size_t>(y) * stride + x0, 2 * size_t(n));
  };
  panelRows(mode, load, pw, ph, firstRow, rows, dst.data(), fromY, toY);
}

void Frame(Mode mode, std::span<const uint8_t> rgba, int stride, int pw, int ph,
           std::span<uint16_t> dst) {
  for (int r = 0; r < ph; r += kStripRows) {
    const int rows = std::min(kStripRows, ph - r);
    FrameRows(mode, rgba, stride, pw, ph, r, rows, dst.subspan(static_cast<size_t>(r) * pw));
  }
}

}  // namespace rotate
