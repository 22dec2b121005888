#include "ui/draw.h"

#include <unicode/bytestream.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstring>
#include <vector>

#include "rotate/rotate.h"

namespace ui {

namespace {
constexpr char32_t kEllipsis = 0x2026;
}  // namespace

int width(const Face& f, std::string_view s) {
  int w = 0;
  char32_t prev = 0;
  for (size_t i = 0; i < s.size();) {
    char32_t c = NextRune(s, i);
    if (prev) w += f.Kern(prev, c);
    w += f.Advance(c);
    prev = c;
  }
  return w;
}

namespace {

// (d × (255 - a) + c × a + 127) / 255 for 8-bit d, c and a: the sum is at
// most 65,152, and for every such t, (t + 1 + (t >> 8)) >> 8 is t / 255.
inline uint8_t mix(unsigned d, unsigned c, unsigned a) {
  const unsigned t = d * (255 - a) + c * a + 127;
  return uint8_t((t + 1 + (t >> 8)) >> 8);
}

// A colour composited over white at each coverage, as RGBA pixels and as
// panel pixels: most of a glyph's pixels fall on white, and a lookup is
// their whole cost.
struct overWhite {
  Color col;
  std::array<uint32_t, 256> px;
  std::array<uint16_t, 256> panel;

  explicit overWhite(Color c) : col(c) {
    for (unsigned a = 0; a < 256; ++a) {
      const uint8_t q[4] = {mix(255, c.R, a), mix(255, c.G, a), mix(255, c.B, a), 255};
      std::memcpy(&px[a], q, 4);
      panel[a] = rotate::Pixel(q[0], q[1], q[2]);
    }
  }
};

// The tables of the last few colours drawn on this thread; a screen uses a handful.
// Inlined into the drawing of each glyph, whose colour is mostly the last one.
__attribute__((always_inline)) inline const overWhite& overWhiteOf(Color c) {
  thread_local std::vector<overWhite> tables;
  for (const overWhite& t : tables)
    if (t.col == c) return t;
  if (tables.size() >= 8) tables.erase(tables.begin());
  return tables.emplace_back(c);
}

// Copies n bytes, a few at a time in wide moves that may overlap each other
// but never pass the end: glyph rows are short, and a call to memcpy would
// cost more than the copy.
inline void copyShort(uint8_t* __restrict d, const uint8_t* __restrict s, size_t n) {
  if (n > 32) {
    size_t i = 0;
    for (; i + 32 < n; i += 32) std::memcpy(d + i, s + i, 32);
    std::memcpy(d + n - 32, s + n - 32, 32);
  } else if (n >= 16) {
    std::memcpy(d, s, 16);
    std::memcpy(d + n - 16, s + n - 16, 16);
  } else if (n >= 8) {
    std::memcpy(d, s, 8);
    std::memcpy(d + n - 8, s + n - 8, 8);
  } else if (n >= 4) {
    std::memcpy(d, s, 4);
    std::memcpy(d + n - 4, s + n - 4, 4);
  } else if (n >= 2) {
    std::memcpy(d, s, 2);
    std::memcpy(d + n - 2, s + n - 2, 2);
  } else if (n) {
    d[0] = s[0];
  }
}

// One row of a glyph onto pixels that may be anything; panel may be none.
inline void onAny(uint8_t* __restrict q, uint16_t* __restrict panel, const uint8_t* __restrict cov,
                  int n, const overWhite& t, ptrdiff_t step) {
  constexpr uint32_t kWhite = 0xFFFFFFFF;
  const Color c = t.col;
  for (int k = 0; k < n; ++k) {
    const unsigned a = cov[k];
    if (!a) continue;
    uint8_t* p = q + size_t(k) * 4;
    uint32_t d;
    std::memcpy(&d, p, 4);
    if (d == kWhite || a == 255) {  // over white, or opaque: what is under it is gone
      std::memcpy(p, &t.px[a], 4);
      if (panel) panel[k * step] = t.panel[a];
      continue;
    }
    p[0] = mix(p[0], c.R, a);
    p[1] = mix(p[1], c.G, a);
    p[2] = mix(p[2], c.B, a);
    p[3] = 255;
    if (panel) panel[k * step] = rotate::Pixel(p[0], p[1], p[2]);
  }
}

}  // namespace

// A glyph in one colour over white, as panel pixels in its own rows, and
// on demand in its columns as a panel turned either way holds them, and as
// RGBA pixels (which the reader's panel-only frames seldom need): drawn on
// white, a glyph row (or column) is then a copy. Its coverage, inked spans
// and their box go with it, so that it outlives its glyph in the frames
// that list it to be written later.
struct GlyphTint {
  Color Col;
  int W = 0, H = 0;
  std::vector<Span> Ink;
  int R0 = 0, R1 = 0, C0 = 0, C1 = 0;  // the box of the ink, glyph rows and columns
  std::vector<uint8_t> Cov;            // W × H, row by row
  std::vector<uint16_t> Panel;         // W × H, row by row
  mutable std::vector<uint32_t> Px;    // W × H, row by row, made when first asked for
  mutable std::vector<uint16_t>
      Down[2];  // H × W, column by column: rows upward (turn 1), downward (turn 2)
};

namespace {

// The colours of a glyph kept: text, links and a highlight at most on a screen.
constexpr size_t kTintsKept = 4;

const std::shared_ptr<const GlyphTint>& tintOf(const Glyph& g, const overWhite& t) {
  for (const std::shared_ptr<const GlyphTint>& k : g.Tints)
    if (k->Col == t.col) return k;
  if (g.Tints.size() >= kTintsKept) g.Tints.erase(g.Tints.begin());
  auto k = std::make_shared<GlyphTint>();
  k->Col = t.col;
  k->W = g.W, k->H = g.H;
  k->Ink = g.Ink;
  k->R0 = g.H, k->C0 = g.W;
  for (int r = 0; r < g.H; ++r) {
    if (g.Ink[size_t(r)].Empty()) continue;
    k->R0 = std::min(k->R0, r), k->R1 = r + 1;
    k->C0 = std::min(k->C0, g.Ink[size_t(r)].X0), k->C1 = std::max(k->C1, g.Ink[size_t(r)].X1);
  }
  k->Cov = g.Cov;
  k->Panel.resize(g.Cov.size());
  for (size_t i = 0; i < g.Cov.size(); ++i) k->Panel[i] = t.panel[g.Cov[i]];
  return g.Tints.emplace_back(std::move(k));
}

// The glyph's RGBA pixels in the colour, row by row.
const uint32_t* pixelsOf(const GlyphTint& k) {
  if (k.Px.size() != k.Cov.size()) {
    const overWhite& t = overWhiteOf(k.Col);
    k.Px.resize(k.Cov.size());
    for (size_t i = 0; i < k.Cov.size(); ++i) k.Px[i] = t.px[k.Cov[i]];
  }
  return k.Px.data();
}

// The glyph's panel pixels column by column, as a panel turned one way
// (1: a column's rows run upward) or the other (2: downward) lays them.
const std::vector<uint16_t>& columnsOf(const GlyphTint& k, int turn) {
  std::vector<uint16_t>& down = k.Down[turn - 1];
  if (down.empty() && k.W > 0 && k.H > 0) {
    down.resize(size_t(k.W) * k.H);
    for (int c = 0; c < k.W; ++c)
      for (int r = 0; r < k.H; ++r)
        down[size_t(c) * k.H + size_t(turn == 1 ? k.H - 1 - r : r)] = k.Panel[size_t(r) * k.W + c];
  }
  return down;
}

// Records on a panel-only frame that row y's RGBA pixels were written in
// columns [x0, x1).
inline void pixWritten(Image& img, int y, int x0, int x1) {
  if (img.PixDrawn.size() != img.Drawn.size()) return;
  Span& p = img.PixDrawn[size_t(y)];
  p = p.Empty() ? Span{x0, x1} : Span{std::min(p.X0, x0), std::max(p.X1, x1)};
}

// Writes the RGBA pixels of the glyphs a panel-only frame drew on white
// that meet the rectangle [x0, x1) × [y0, y1) (clipped already); with
// dropping, those it covers whole are forgotten instead: what covers them
// is about to be painted.
void settle(Image& img, int x0, int y0, int x1, int y1, bool dropping) {
  if (img.Later.empty()) return;
  const int b0 = y0 / Image::kLaterBand, b1 = (y1 - 1) / Image::kLaterBand;
  for (int b = b0; b <= b1 && size_t(b) < img.LaterBands.size(); ++b) {
    for (const uint32_t i : img.LaterBands[size_t(b)]) {
      LaterGlyph& l = img.Later[i];
      if (l.X0 >= l.X1 || l.X1 <= x0 || x1 <= l.X0 || l.Y1 <= y0 || y1 <= l.Y0) continue;
      if (!dropping || l.X0 < x0 || x1 < l.X1 || l.Y0 < y0 || y1 < l.Y1) {
        const GlyphTint& k = *l.Tint;
        for (int y = l.Y0; y < l.Y1; ++y) {
          const Span& ink = k.Ink[size_t(y - l.AtY)];
          const int c0 = std::max(ink.X0 + l.AtX, l.X0), c1 = std::min(ink.X1 + l.AtX, l.X1);
          if (c0 >= c1) continue;
          std::memcpy(img.Pix.data() + size_t(y) * img.Stride + size_t(c0) * 4,
                      pixelsOf(k) + size_t(y - l.AtY) * k.W + (c0 - l.AtX), size_t(c1 - c0) * 4);
          pixWritten(img, y, c0, c1);
        }
      }
      l = LaterGlyph{};
    }
  }
}

// Forgets every glyph listed to be written later: the frame is painted white.
void dropLater(Image& img) {
  img.Later.clear();
  for (std::vector<uint32_t>& band : img.LaterBands) band.clear();
}

// Composites a glyph's coverage over the image in a colour, its first row
// and column at (gx, gy); pixels outside the image are skipped. Only each
// row's inked columns are visited. On a frame that records what was drawn,
// columns it has not drawn on in a row are known to be white, and a glyph
// whose inked rows all fall there is copied from its pixels in that colour:
// row by row, or on a frame whose panel pixels lie turned, a column at a
// time (each a run along a panel row) where its whole box is white. A
// panel-only frame takes such a glyph into its panel pixels alone.
//
// Glyph rows are a few dozen pixels: vectorised table lookups cost more
// than they save on them. The attribute is GCC's, whose builds these are.
#define ALWAYS_INLINE __attribute__((always_inline))
#if defined(__clang__)
#define SCALAR_LOOPS
#else
#define SCALAR_LOOPS __attribute__((optimize("no-tree-vectorize")))
#endif
SCALAR_LOOPS void blit(Image& img, const Glyph& g, int gx, int gy, Color col) {
  const int cx0 = std::max(0, -gx), cy0 = std::max(0, -gy);
  const int cx1 = std::min(g.W, img.Width - gx), cy1 = std::min(g.H, img.Height - gy);
  if (cx0 >= cx1 || cy0 >= cy1 || g.Ink.size() != size_t(g.H) || g.Cov.size() != size_t(g.W) * g.H)
    return;
  const overWhite& t = overWhiteOf(col);
  const int gw = g.W, stride = img.Stride;
  if (!img.Recorded()) {
    const Span* ink = g.Ink.data() + cy0;
    const uint8_t* cov = g.Cov.data() + size_t(cy0) * gw;
    uint8_t* pix = img.Pix.data() + size_t(gy + cy0) * stride + size_t(gx) * 4;
    for (int r = cy0; r < cy1; ++r, ++ink, cov += gw, pix += stride) {
      const int k0 = std::max(cx0, ink->X0), k1 = std::min(cx1, ink->X1);
      if (k0 < k1) onAny(pix + size_t(k0) * 4, nullptr, cov + k0, k1 - k0, t, 1);
    }
    return;
  }
  const std::shared_ptr<const GlyphTint>& kept = tintOf(g, t);
  const GlyphTint& tint = *kept;
  // The box of the ink within the image.
  const int r0 = std::max(cy0, tint.R0), r1 = std::min(cy1, tint.R1);
  const int c0 = std::max(cx0, tint.C0), c1 = std::min(cx1, tint.C1);
  if (r0 >= r1 || c0 >= c1) return;
  const int turn = img.PanelTurn;
  const bool copyPix = !img.PanelOnly;
  const int bx0 = gx + c0, by0 = gy + r0, bx1 = gx + c1, by1 = gy + r1;
  // On white, in one pass: records and (on an upright frame) copies the
  // glyph's inked rows from start on while they fall on white by the record
  // (on a turned frame, its whole box does), or all of them unchecked; the
  // row where it stopped.
  auto onWhite = [&](int start, bool check) ALWAYS_INLINE {
    Span* drawn = img.Drawn.data() + (gy + start);
    const Span* ink = g.Ink.data() + start;
    if (turn) {
      for (int r = start; r < r1; ++r, ++drawn, ++ink) {
        const Span d = *drawn;
        if (check && !d.Empty() && d.X0 < bx1 && bx0 < d.X1) return r;
        const int x0 = gx + std::max(c0, ink->X0), x1 = gx + std::min(c1, ink->X1);
        if (x0 < x1)
          *drawn = d.Empty() ? Span{x0, x1} : Span{std::min(d.X0, x0), std::max(d.X1, x1)};
      }
      return r1;
    }
    const uint16_t* tpanel = tint.Panel.data() + size_t(start) * gw;
    const uint32_t* tpx = copyPix ? pixelsOf(tint) : nullptr;  // rows from the glyph's first
    uint8_t* pix = img.Pix.data() + size_t(gy + start) * stride + size_t(gx) * 4;
    uint16_t* const panel0 = img.Panel.data();
    ptrdiff_t at = img.PanelAt(bx0, gy + start) - c0;  // where the row's column 0 would stand
    const int width = img.Width;
    for (int r = start; r < r1; ++r, ++drawn, ++ink, tpanel += gw, pix += stride, at += width) {
      const int k0 = std::max(c0, ink->X0), k1 = std::min(c1, ink->X1);
      if (k0 >= k1) continue;
      const int x0 = gx + k0, x1 = gx + k1;
      const Span d = *drawn;
      if (check && !d.Empty() && d.X0 < x1 && x0 < d.X1) return r;
      *drawn = d.Empty() ? Span{x0, x1} : Span{std::min(d.X0, x0), std::max(d.X1, x1)};
      if (copyPix)
        copyShort(pix + size_t(k0) * 4, reinterpret_cast<const uint8_t*>(tpx + size_t(r) * gw + k0),
                  size_t(k1 - k0) * 4);
      copyShort(reinterpret_cast<uint8_t*>(panel0 + (at + k0)),
                reinterpret_cast<const uint8_t*>(tpanel + k0), size_t(k1 - k0) * 2);
    }
    return r1;
  };
  // Whether the RGBA pixels of rows [start, r1) are white where the glyph
  // goes (on a turned frame, across its box): inside a button's frame, say,
  // which the record counts as drawn.
  auto pixWhite = [&](int start) {
    const uint8_t* row = img.Pix.data() + size_t(gy + start) * stride;
    for (int r = start; r < r1; ++r, row += stride) {
      const Span& ink = g.Ink[size_t(r)];
      const int x0 = turn ? bx0 : gx + std::max(c0, ink.X0);
      const int x1 = turn ? bx1 : gx + std::min(c1, ink.X1);
      for (int x = x0; x < x1; ++x) {
        uint32_t p;
        std::memcpy(&p, row + size_t(x) * 4, 4);
        if (p != 0xFFFFFFFF) return false;
      }
    }
    return true;
  };
  const int stopped = onWhite(r0, true);
  bool white = stopped == r1;
  // Where the compositing pass starts: where the first pass stopped when
  // the rows above are drawn whole, else at the top: rows drawn again are
  // on white but for their own record, which compositing over white draws
  // the same.
  const int from = !turn && copyPix ? stopped : r0;
  if (!white) {
    if (img.PanelOnly) settle(img, bx0, by0, bx1, by1, false);
    white = pixWhite(stopped);
    if (white) onWhite(stopped, false);
  }
  if (white) {
    if (turn) {
      // Everything the copies need in locals: they store bytes, which may
      // alias anything in memory.
      const int gh = g.H;
      const uint16_t* column =
          columnsOf(tint, turn).data() + size_t(c0) * gh + (turn == 1 ? gh - r1 : r0);
      uint16_t* to = img.Panel.data() + img.PanelAt(bx0, turn == 1 ? by1 - 1 : by0);
      const ptrdiff_t along = img.PanelStepX();
      const size_t bytes = size_t(r1 - r0) * 2;
      for (int c = c0; c < c1; ++c, column += gh, to += along)
        copyShort(reinterpret_cast<uint8_t*>(to), reinterpret_cast<const uint8_t*>(column), bytes);
      if (copyPix) {
        const uint32_t* tpx = pixelsOf(tint) + size_t(r0) * gw;
        uint8_t* pix = img.Pix.data() + size_t(by0) * stride + size_t(gx) * 4;
        for (int r = r0; r < r1; ++r, tpx += gw, pix += stride) {
          const Span& ink = g.Ink[size_t(r)];
          const int k0 = std::max(c0, ink.X0), k1 = std::min(c1, ink.X1);
          if (k0 < k1)
            copyShort(pix + size_t(k0) * 4, reinterpret_cast<const uint8_t*>(tpx + k0),
                      size_t(k1 - k0) * 4);
        }
      }
    }
    if (copyPix) return;
    const auto index = uint32_t(img.Later.size());
    img.Later.push_back(LaterGlyph{kept, gx, gy, bx0, by0, bx1, by1});
    const size_t b1 = size_t((by1 - 1) / Image::kLaterBand);
    if (img.LaterBands.size() <= b1) img.LaterBands.resize(b1 + 1);
    for (size_t b = size_t(by0 / Image::kLaterBand); b <= b1; ++b)
      img.LaterBands[b].push_back(index);
    return;
  }
  // Where the panel pixel of the glyph's column 0 in the row at hand stands
  // (it may lie off the frame), and the steps along a row and down to the next.
  const ptrdiff_t sx = img.PanelStepX(), sy = img.PanelStepY();
  ptrdiff_t row = img.PanelAt(bx0, gy + from) - c0 * sx;
  uint16_t* const panel0 = img.Panel.data();
  const Span* ink = g.Ink.data() + from;
  Span* drawn = img.Drawn.data() + (gy + from);
  const uint8_t* cov = g.Cov.data() + size_t(from) * gw;
  const uint32_t* tpx = pixelsOf(tint) + size_t(from) * gw;
  const uint16_t* tpanel = tint.Panel.data() + size_t(from) * gw;
  uint8_t* pix = img.Pix.data() + size_t(gy + from) * stride + size_t(gx) * 4;
  for (int r = from; r < r1;
       ++r, ++ink, ++drawn, cov += gw, tpx += gw, tpanel += gw, pix += stride, row += sy) {
    const int k0 = std::max(c0, ink->X0), k1 = std::min(c1, ink->X1);
    if (k0 >= k1) continue;
    const int x0 = gx + k0, x1 = gx + k1;
    uint16_t* panel = panel0 + (row + k0 * sx);
    if (drawn->Empty() || drawn->X1 <= x0 || x1 <= drawn->X0) {
      copyShort(pix + size_t(k0) * 4, reinterpret_cast<const uint8_t*>(tpx + k0),
                size_t(k1 - k0) * 4);
      for (int k = 0; k < k1 - k0; ++k) panel[k * sx] = tpanel[k0 + k];
    } else {
      onAny(pix + size_t(k0) * 4, panel, cov + k0, k1 - k0, t, sx);
    }
    *drawn = drawn->Empty() ? Span{x0, x1} : Span{std::min(drawn->X0, x0), std::max(drawn->X1, x1)};
    if (img.PanelOnly) pixWritten(img, gy + r, x0, x1);
  }
}

}  // namespace

void text(Image& img, const Face& f, Color col, int x, int y, std::string_view s, int expand) {
  int pen = 0;
  const double widen = 1 + std::clamp(expand, -kMostExpand, kMostExpand) * kExpandStep;
  char32_t prev = 0;
  // Above the baseline, the top of the marks drawn over the current letter
  // so far: a second mark above (a Thai tone mark over a vowel sign, a
  // vowel sign over an Arabic shadda) goes over the first instead of
  // onto it. Without the fonts' own positioning, this is what keeps both
  // visible.
  int marksTop = INT_MIN;
  for (size_t i = 0; i < s.size();) {
    char32_t c = NextRune(s, i);
    if (prev) pen += f.Kern(prev, c);
    prev = c;
    const Glyph& g = f.Render(c, expand);
    int gx = x + (expand == 0 ? pen : int(std::lround(pen * widen))) + g.Left, gy = y - g.Top;
    const int advance = f.Advance(c);
    if (c < 0x300 || advance != 0 || u_charType(UChar32(c)) != U_NON_SPACING_MARK) {
      marksTop = INT_MIN;
    } else if (g.H > 0 && g.Top - g.H >= 0) {
      if (marksTop != INT_MIN && g.Top - g.H < marksTop + 1) gy -= marksTop + 1 - (g.Top - g.H);
      marksTop = y - gy;
    }
    pen += advance;
    blit(img, g, gx, gy, col);
  }
}

void text(Image& img, const Face& f, Color col, int x, int y, const Shaping& s) {
  for (const ShapedGlyph& sg : s.glyphs) {
    const Glyph& g = f.RenderGlyph(*sg.font, sg.id);
    blit(img, g, x + sg.x + g.Left, y - sg.y - g.Top, col);
  }
}

namespace {

// A run of n panel pixels of one value. Black and white (and any value
// whose two bytes are alike) are set as bytes, which the C library does
// many at a time.
inline void panelRun(uint16_t* to, int n, uint16_t panel) {
  if ((panel & 0xFF) == (panel >> 8)) {
    std::memset(to, panel & 0xFF, size_t(n) * 2);
  } else {
    std::fill_n(to, n, panel);
  }
}

// A rectangle of panel pixels on a frame that keeps them turned, clipped
// already: each of its columns is a run along a panel row. A band of a few
// rows (a rule, an underline) is set row by row instead, a pixel a step,
// rather than as hundreds of runs of a few pixels.
void fillColumns(Image& img, int x0, int y0, int x1, int y1, uint16_t panel) {
  constexpr int kFewRows = 12;
  const ptrdiff_t sx = img.PanelStepX();
  if (y1 - y0 < kFewRows && x1 - x0 > y1 - y0) {
    for (int y = y0; y < y1; ++y) {
      uint16_t* q = img.Panel.data() + img.PanelAt(x0, y);
      for (int x = x0; x < x1; ++x, q += sx) *q = panel;
    }
    return;
  }
  ptrdiff_t a = img.PanelAt(x0, y0), b = img.PanelAt(x0, y1 - 1);
  for (int x = x0; x < x1; ++x, a += sx, b += sx) {
    panelRun(img.Panel.data() + std::min(a, b), y1 - y0, panel);
  }
}

}  // namespace

void fill(Image& img, int x0, int y0, int x1, int y1, Color c) {
  if (x0 > x1) std::swap(x0, x1);
  if (y0 > y1) std::swap(y0, y1);
  x0 = std::max(x0, 0), y0 = std::max(y0, 0);
  x1 = std::min(x1, img.Width), y1 = std::min(y1, img.Height);
  if (x0 >= x1 || y0 >= y1) return;
  if (!img.Later.empty()) {
    if (c == White && x0 == 0 && y0 == 0 && x1 == img.Width && y1 == img.Height) {
      dropLater(img);
    } else {
      settle(img, x0, y0, x1, y1, c == White);
    }
  }
  if (c == White && img.Recorded()) {
    // White on a frame that records what was drawn: only drawn columns can
    // be anything else, and a row whose drawing is all covered is white again.
    // Panel pixels kept turned lie across the rows: where no row of the
    // rectangle was drawn on they are white already; else they are painted
    // a column of the rectangle at a time (a run along a panel row; white
    // over white changes nothing), the whole frame at once.
    const bool turned = img.PanelTurn != 0;
    if (turned) {
      bool drawn = false;
      for (int y = y0; y < y1 && !drawn; ++y) {
        const Span& s = img.Drawn[size_t(y)];
        drawn = std::max(s.X0, x0) < std::min(s.X1, x1);
      }
      const bool whole = x0 == 0 && y0 == 0 && x1 == img.Width && y1 == img.Height;
      if (drawn && whole) std::memset(img.Panel.data(), 255, img.Panel.size() * 2);
      if (drawn && !whole) fillColumns(img, x0, y0, x1, y1, 0xFFFF);
    }
    // A panel-only frame's RGBA pixels are cleared by their own record.
    const bool pixOwn = img.PanelOnly && img.PixDrawn.size() == img.Drawn.size();
    for (int y = y0; y < y1; ++y) {
      Span& s = img.Drawn[size_t(y)];
      const int a = std::max(s.X0, x0), b = std::min(s.X1, x1);
      if (a < b) {
        if (!pixOwn)
          std::memset(img.Pix.data() + size_t(y) * img.Stride + size_t(a) * 4, 255,
                      size_t(b - a) * 4);
        if (!turned)
          std::memset(img.Panel.data() + size_t(y) * img.Width + a, 255, size_t(b - a) * 2);
      }
      if (x0 <= s.X0 && s.X1 <= x1) s = {};
      if (!pixOwn) continue;
      Span& p = img.PixDrawn[size_t(y)];
      const int pa = std::max(p.X0, x0), pb = std::min(p.X1, x1);
      if (pa < pb)
        std::memset(img.Pix.data() + size_t(y) * img.Stride + size_t(pa) * 4, 255,
                    size_t(pb - pa) * 4);
      if (x0 <= p.X0 && p.X1 <= x1) p = {};
    }
    return;
  }
  const uint8_t px[4] = {c.R, c.G, c.B, c.A};
  uint8_t* first = img.Pix.data() + size_t(y0) * img.Stride + size_t(x0) * 4;
  for (int x = 0; x < x1 - x0; ++x) std::memcpy(first + size_t(x) * 4, px, 4);
  size_t row = size_t(x1 - x0) * 4;
  for (int y = y0 + 1; y < y1; ++y)
    std::memcpy(img.Pix.data() + size_t(y) * img.Stride + size_t(x0) * 4, first, row);
  if (!img.Recorded()) return;
  const uint16_t panel = rotate::Pixel(c.R, c.G, c.B);
  if (img.PanelTurn == 0) {
    for (int y = y0; y < y1; ++y)
      panelRun(img.Panel.data() + size_t(y) * img.Width + x0, x1 - x0, panel);
  } else {
    fillColumns(img, x0, y0, x1, y1, panel);
  }
  img.Mark(x0, y0, x1, y1);
}

void Settle(Image& img, int x0, int y0, int x1, int y1) {
  x0 = std::max(x0, 0), y0 = std::max(y0, 0);
  x1 = std::min(x1, img.Width), y1 = std::min(y1, img.Height);
  if (x0 < x1 && y0 < y1) settle(img, x0, y0, x1, y1, false);
}

void Settle(Image& img) {
  Settle(img, 0, 0, img.Width, img.Height);
  dropLater(img);
}

void SetPanelOnly(Image& img, bool on) {
  if (img.PanelOnly == on) return;
  if (!on) Settle(img);
  img.PixDrawn = on ? img.Drawn : std::vector<Span>{};
  img.PanelOnly = on;
}

void edges(Image& img, int x0, int y0, int x1, int y1, int t, Color c) {
  fill(img, x0, y0, x1, y0 + t, c);
  fill(img, x0, y1 - t, x1, y1, c);
  fill(img, x0, y0 + t, x0 + t, y1 - t, c);
  fill(img, x1 - t, y0 + t, x1, y1 - t, c);
}

void frame(Image& img, int x0, int y0, int x1, int y1, int t, Color c) {
  fill(img, x0 + t, y0 + t, x1 - t, y1 - t, White);
  edges(img, x0, y0, x1, y1, t, c);
}

std::string fit(const Face& f, std::string_view s, int limit) {
  if (width(f, s) <= limit) return std::string(s);
  // Prefix widths, so that each candidate "first k characters and an
  // ellipsis" is measured in constant time; the sums are whole pixels, so
  // this is the same width as measuring the candidate string itself.
  std::vector<char32_t> r = Runes(s);
  size_t n = r.size();
  std::vector<int> prefix(n + 1, 0);
  for (size_t k = 0; k < n; ++k)
    prefix[k + 1] = prefix[k] + (k ? f.Kern(r[k - 1], r[k]) : 0) + f.Advance(r[k]);
  int ell = f.Advance(kEllipsis);
  size_t k = n;
  for (; k > 1; --k)
    if (prefix[k] + f.Kern(r[k - 1], kEllipsis) + ell <= limit) break;
  if (k < 1) k = 1;
  if (n == 0) k = 0;
  while (k > 0 && r[k - 1] == U' ') --k;
  std::string out = Utf8(r, 0, k);
  AppendRune(out, kEllipsis);
  return out;
}

namespace {

// The text in composed form (NFC), so that a letter written with a
// combining accent draws as the one character the fonts have. Text that is
// ASCII, already composed or not UTF-8 comes back as it is.
std::string composed(std::string_view s) {
  bool ascii = true;
  for (size_t i = 0; i < s.size();) {
    if (static_cast<unsigned char>(s[i]) >= 0x80) ascii = false;
    size_t n = page::Utf8Length(s, i);
    if (n == 0) return std::string(s);
    i += n;
  }
  if (ascii || s.size() > INT32_MAX) return std::string(s);
  UErrorCode err = U_ZERO_ERROR;
  const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(err);
  icu::StringPiece in(s.data(), static_cast<int32_t>(s.size()));
  if (U_FAILURE(err) || nfc->isNormalizedUTF8(in, err) || U_FAILURE(err)) return std::string(s);
  std::string out;
  icu::StringByteSink<std::string> sink(&out, static_cast<int32_t>(s.size()));
  nfc->normalizeUTF8(0, in, sink, nullptr, err);
  return U_FAILURE(err) ? std::string(s) : out;
}

// A close stand-in the fonts have for a character they lack: hyphens and
// the minus sign as "-", the figure dash and the horizontal bar as "–",
// every kind of space as a space. 0 when there is none.
char32_t standIn(char32_t c) {
  switch (c) {
    case 0x2010:  // hyphen
    case 0x2011:  // non-breaking hyphen
    case 0x2212:  // minus sign
      return U'-';
    case 0x2012:  // figure dash
    case 0x2015:  // horizontal bar
      return 0x2013;
    case 0x1680:
    case 0x205F:
    case 0x3000:
      return U' ';
    default:
      return c >= 0x2000 && c <= 0x200A ? U' ' : 0;
  }
}

// The character a precomposed one is built on, one step of its canonical
// decomposition ("ê" for "ế", then "e"); 0 when it has none.
char32_t baseLetter(char32_t c) {
  UErrorCode err = U_ZERO_ERROR;
  const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(err);
  icu::UnicodeString parts;
  if (U_FAILURE(err) || !nfc->getRawDecomposition(static_cast<UChar32>(c), parts)) return 0;
  return static_cast<char32_t>(parts.char32At(0));
}

}  // namespace

namespace {

// Characters that are shown as pictures: emoji and pictographs.
bool pictograph(char32_t c) {
  return (c >= 0x1F000 && c <= 0x1FAFF) || (c >= 0x2600 && c <= 0x27BF) ||
         (c >= 0x2B00 && c <= 0x2BFF);
}

// Characters that only change how their neighbours look: variation
// selectors, emoji skin tones, tag characters and direction controls.
// Nothing is lost when they go.
bool modifier(char32_t c) {
  return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) ||
         (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0x1F3FB && c <= 0x1F3FF) ||
         (c >= 0xE0020 && c <= 0xE007F) || (c >= 0xE0100 && c <= 0xE01EF);
}

constexpr char32_t kMissingPicture = 0x25A1;  // "□", in the Go fonts

}  // namespace

std::string clean(std::string_view text, int* lost) {
  const std::string whole = composed(text);
  std::string_view s = whole;
  const Font& glyphs = *Embedded().Regular;
  // Printable ASCII is asked of the font once per process.
  static const auto ascii = [&glyphs] {
    std::array<bool, 128> has{};
    for (char32_t a = 0; a < 128; ++a) has[a] = HasGlyph(glyphs, a);
    return has;
  }();
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    char32_t c = NextRune(s, i);
    switch (c) {
      case 0x09:
      case 0x0A:
      case 0xA0:
      case 0x2002:
      case 0x2003:
      case 0x2009:
      case 0x202F:
        c = U' ';
        break;
      case 0xAD:
      case 0x200B:
      case 0x200C:
      case 0x200D:
      case 0x200E:
      case 0x200F:
      case 0xFEFF:
        continue;
      default:
        break;
    }
    if (c < 128) {
      if (ascii[c]) out += char(c);
      continue;
    }
    if (modifier(c)) continue;
    if (HasGlyph(glyphs, c)) {
      AppendRune(out, c);
      continue;
    }
    if (char32_t near = standIn(c); near != 0 && HasGlyph(glyphs, near)) {
      AppendRune(out, near);
      continue;
    }
    if (FallbackFor(c)) {
      AppendRune(out, c);
      continue;
    }
    if (pictograph(c)) {
      AppendRune(out, kMissingPicture);
      continue;
    }
    // The letter without the marks the fonts cannot draw on it.
    bool kept = false;
    for (char32_t base = c; !kept && (base = baseLetter(base)) != 0;) {
      if (Drawable(base)) {
        AppendRune(out, base);
        kept = true;
      }
    }
    if (!kept && lost) ++*lost;
  }
  return out;
}

}  // namespace ui
