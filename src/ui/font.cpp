#include "ui/font.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_ADVANCES_H

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>

extern "C" {
extern const unsigned char tolvane_font_regular[], tolvane_font_regular_end[];
extern const unsigned char tolvane_font_bold[], tolvane_font_bold_end[];
extern const unsigned char tolvane_font_italic[], tolvane_font_italic_end[];
extern const unsigned char tolvane_font_mono[], tolvane_font_mono_end[];
}

namespace ui {

namespace {

[[noreturn]] void fatal(const char* what, int err) {
  std::fprintf(stderr, "tolvane: embedded font: %s (FreeType error %d)\n", what, err);
  std::abort();
}

// The FreeType library handle, made once for the process.
FT_Library library() {
  static FT_Library lib = [] {
    FT_Library l = nullptr;
    if (int err = FT_Init_FreeType(&l)) fatal("cannot start FreeType", err);
    return l;
  }();
  return lib;
}

}  // namespace

// One parsed font file. Glyphs are loaded unscaled, so faces of every size
// share it.
class Font {
 public:
  Font(const unsigned char* begin, const unsigned char* end) {
    if (int err = FT_New_Memory_Face(library(), begin, FT_Long(end - begin), 0, &face_))
      fatal("does not parse", err);
    if (!face_->units_per_EM || !FT_IS_SCALABLE(face_)) fatal("not a scalable font", 0);
  }
  ~Font() { FT_Done_Face(face_); }
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;

  [[nodiscard]] FT_Face face() const { return face_; }
  [[nodiscard]] FT_UInt index(char32_t c) const { return FT_Get_Char_Index(face_, c); }

 private:
  FT_Face face_ = nullptr;
};

const Fonts& Embedded() {
  static const Fonts fonts{
      std::make_shared<Font>(tolvane_font_regular, tolvane_font_regular_end),
      std::make_shared<Font>(tolvane_font_bold, tolvane_font_bold_end),
      std::make_shared<Font>(tolvane_font_italic, tolvane_font_italic_end),
      std::make_shared<Font>(tolvane_font_mono, tolvane_font_mono_end),
  };
  return fonts;
}

bool HasGlyph(const Font& font, char32_t c) {
  return font.index(c) != 0;
}

Face::Face(std::shared_ptr<Font> font, double size)
    : font_(std::move(font)),
      size_(std::round(size * 64) / 64),
      scale16_(std::llround(size_ * 64 * 65536 / font_->face()->units_per_EM)),
      kerning_(FT_HAS_KERNING(font_->face())) {
  ascii_.fill(-1);
}

namespace {
// Font units to whole pixels at a 26.6-per-unit scale in 16.16.
int unitsToPixels(FT_Pos units, int64_t scale16) {
  // units * scale16 / 65536 is 26.6; round that to whole pixels.
  double px = double(units) * double(scale16) / 65536.0 / 64.0;
  return int(std::lround(px));
}
}  // namespace

int Face::Advance(char32_t c) const {
  if (c < 128 && ascii_[c] >= 0) return ascii_[c];
  if (c >= 128) {
    if (auto it = advances_.find(c); it != advances_.end()) return it->second;
  }
  FT_Fixed adv = 0;
  FT_Get_Advance(font_->face(), font_->index(c), FT_LOAD_NO_SCALE, &adv);
  int px = unitsToPixels(adv, scale16_);
  if (c < 128)
    ascii_[c] = int16_t(px);
  else
    advances_.emplace(c, px);
  return px;
}

int Face::Kern(char32_t left, char32_t right) const {
  if (!kerning_) return 0;
  FT_Vector k{};
  if (FT_Get_Kerning(font_->face(), font_->index(left), font_->index(right), FT_KERNING_UNSCALED,
                     &k))
    return 0;
  return unitsToPixels(k.x, scale16_);
}

const Glyph& Face::Render(char32_t c) const {
  if (auto it = glyphs_.find(c); it != glyphs_.end()) return it->second;
  Glyph& g = glyphs_[c];
  FT_Face f = font_->face();
  if (FT_Load_Glyph(f, font_->index(c), FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP))
    return g;
  if (f->glyph->format != FT_GLYPH_FORMAT_OUTLINE || f->glyph->outline.n_points == 0) return g;

  FT_Outline o;
  if (FT_Outline_New(library(), f->glyph->outline.n_points, f->glyph->outline.n_contours, &o))
    return g;
  FT_Outline_Copy(&f->glyph->outline, &o);
  FT_Matrix m{FT_Fixed(scale16_), 0, 0, FT_Fixed(scale16_)};
  FT_Outline_Transform(&o, &m);  // now in 26.6 pixels
  FT_BBox box;
  FT_Outline_Get_CBox(&o, &box);
  int x0 = int(std::floor(box.xMin / 64.0)), y0 = int(std::floor(box.yMin / 64.0));
  int x1 = int(std::ceil(box.xMax / 64.0)), y1 = int(std::ceil(box.yMax / 64.0));
  if (x1 > x0 && y1 > y0) {
    FT_Outline_Translate(&o, -FT_Pos(x0) * 64, -FT_Pos(y0) * 64);
    g.Left = x0;
    g.Top = y1;
    g.W = x1 - x0;
    g.H = y1 - y0;
    g.Cov.assign(size_t(g.W) * g.H, 0);
    FT_Bitmap bm{};
    bm.rows = unsigned(g.H);
    bm.width = unsigned(g.W);
    bm.pitch = g.W;
    bm.buffer = g.Cov.data();
    bm.num_grays = 256;
    bm.pixel_mode = FT_PIXEL_MODE_GRAY;
    if (FT_Outline_Get_Bitmap(library(), &o, &bm)) g = Glyph{};
  }
  FT_Outline_Done(library(), &o);
  return g;
}

std::string Utf8(const std::vector<char32_t>& r, size_t from, size_t to) {
  std::string out;
  for (size_t i = from; i < to; ++i) AppendRune(out, r[i]);
  return out;
}

}  // namespace ui
