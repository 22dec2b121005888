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
const overWhite& overWhiteOf(Color c) {
  thread_local std::vector<overWhite> tables;
  for (const overWhite& t : tables)
    if (t.col == c) return t;
  if (tables.size() >= 8) tables.erase(tables.begin());
  return tables.emplace_back(c);
}

// One row of a glyph onto frame pixels known to be white: a lookup per
// pixel, no reading of what is there. A pixel without coverage stays white.
// Panel pixels stand step apart along the row (1, or a panel row's length
// on a frame kept turned).
inline void onWhite(uint8_t* __restrict q, uint16_t* __restrict panel,
                    const uint8_t* __restrict cov, int n, const overWhite& t, ptrdiff_t step) {
  for (int k = 0; k < n; ++k) {
    const unsigned a = cov[k];
    std::memcpy(q + size_t(k) * 4, &t.px[a], 4);
    panel[k * step] = t.panel[a];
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

// Composites a glyph's coverage over the image in a colour, its first row
// and column at (gx, gy); pixels outside the image are skipped. Only each
// row's inked columns are visited; on a frame that records what was drawn,
// columns it has not drawn on in that row are known to be white.
//
// Glyph rows are a few dozen pixels: vectorised table lookups cost more
// than they save on them. The attribute is GCC's, whose builds these are.
#if defined(__clang__)
#define SCALAR_LOOPS
#else
#define SCALAR_LOOPS __attribute__((optimize("no-tree-vectorize")))
#endif
SCALAR_LOOPS void blit(Image& img, const Glyph& g, int gx, int gy, Color col) {
  const int cx0 = std::max(0, -gx), cy0 = std::max(0, -gy);
  const int cx1 = std::min(g.W, img.Width - gx), cy1 = std::min(g.H, img.Height - gy);
  if (cx0 >= cx1 || cy0 >= cy1 || g.Ink.size() != size_t(g.H)) return;
  const overWhite& t = overWhiteOf(col);
  const Span* ink = g.Ink.data() + cy0;
  const uint8_t* cov = g.Cov.data() + size_t(cy0) * g.W;
  uint8_t* pix = img.Pix.data() + size_t(gy + cy0) * img.Stride + size_t(gx) * 4;
  if (!img.Recorded()) {
    for (int r = cy0; r < cy1; ++r, ++ink, cov += g.W, pix += img.Stride) {
      const int k0 = std::max(cx0, ink->X0), k1 = std::min(cx1, ink->X1);
      if (k0 < k1) onAny(pix + size_t(k0) * 4, nullptr, cov + k0, k1 - k0, t, 1);
    }
    return;
  }
  // Where the panel pixel of the glyph's column 0 in the row at hand would
  // stand (it may lie off the frame), and the steps along a row and down to
  // the next.
  const ptrdiff_t sx = img.PanelStepX(), sy = img.PanelStepY();
  ptrdiff_t row = img.PanelAt(gx + cx0, gy + cy0) - cx0 * sx;
  Span* drawn = img.Drawn.data() + (gy + cy0);
  for (int r = cy0; r < cy1; ++r, ++ink, ++drawn, cov += g.W, pix += img.Stride, row += sy) {
    const int k0 = std::max(cx0, ink->X0), k1 = std::min(cx1, ink->X1);
    if (k0 >= k1) continue;
    const int x0 = gx + k0, x1 = gx + k1;
    uint16_t* panel = img.Panel.data() + (row + k0 * sx);
    if (drawn->Empty()) {
      onWhite(pix + size_t(k0) * 4, panel, cov + k0, k1 - k0, t, sx);
      *drawn = {x0, x1};
      continue;
    }
    if (drawn->X1 <= x0 || x1 <= drawn->X0) {
      onWhite(pix + size_t(k0) * 4, panel, cov + k0, k1 - k0, t, sx);
    } else {
      onAny(pix + size_t(k0) * 4, panel, cov + k0, k1 - k0, t, sx);
    }
    *drawn = {std::min(drawn->X0, x0), std::max(drawn->X1, x1)};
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
    for (int y = y0; y < y1; ++y) {
      Span& s = img.Drawn[size_t(y)];
      const int a = std::max(s.X0, x0), b = std::min(s.X1, x1);
      if (a < b) {
        std::memset(img.Pix.data() + size_t(y) * img.Stride + size_t(a) * 4, 255,
                    size_t(b - a) * 4);
        if (!turned)
          std::memset(img.Panel.data() + size_t(y) * img.Width + a, 255, size_t(b - a) * 2);
      }
      if (x0 <= s.X0 && s.X1 <= x1) s = {};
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

std::string HostOf(std::string_view a) {
  for (std::string_view prefix : {"reader-via:", "https://", "http://", "www."})
    if (a.starts_with(prefix)) a.remove_prefix(prefix.size());
  // An international name stored percent-encoded shows in its own letters.
  size_t end = std::min(a.find_first_of("/?#:"), a.size());
  std::string_view host = a.substr(0, end);
  if (host.find('%') == std::string_view::npos) return std::string(a);
  auto hex = [](char c) {
    return c >= '0' && c <= '9'   ? c - '0'
           : c >= 'a' && c <= 'f' ? c - 'a' + 10
           : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                  : -1;
  };
  std::string name;
  for (size_t i = 0; i < host.size(); ++i) {
    if (host[i] == '%' && i + 2 < host.size() && hex(host[i + 1]) >= 8 && hex(host[i + 2]) >= 0) {
      name += static_cast<char>(hex(host[i + 1]) * 16 + hex(host[i + 2]));
      i += 2;
    } else {
      name += host[i];
    }
  }
  for (size_t i = 0; i < name.size();) {
    size_t n = page::Utf8Length(name, i);
    if (n == 0) return std::string(a);  // not UTF-8: shown as stored
    i += n;
  }
  return name + std::string(a.substr(end));
}

}  // namespace ui
