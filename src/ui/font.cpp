#include "ui/font.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_ADVANCES_H

#include <hb.h>
#include <unicode/uchar.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>
#include <system_error>

#include "sys/self.h"

extern "C" {
extern const unsigned char tolvane_font_regular[], tolvane_font_regular_end[];
extern const unsigned char tolvane_font_bold[], tolvane_font_bold_end[];
extern const unsigned char tolvane_font_italic[], tolvane_font_italic_end[];
extern const unsigned char tolvane_font_mono[], tolvane_font_mono_end[];
}

namespace ui {

namespace {

// Ends the process, as there is no text without the embedded fonts; a font file on disk fails
// softly through Font::Open instead.
[[noreturn]] void fatal(const char* what, int err) {
  std::fprintf(stderr, "tolvane: embedded font: %s (FreeType error %d)\n", what, err);
  std::abort();
}

// The FreeType library handle, made once for the process.
FT_Library library() {
  static const FT_Library lib = [] {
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
  // FreeType reads these bytes in place for as long as the face lives, so they must outlast the
  // font.
  Font(const unsigned char* begin, const unsigned char* end) : data_(begin), size_(end - begin) {
    if (int err = FT_New_Memory_Face(library(), begin, FT_Long(end - begin), 0, &face_))
      fatal("does not parse", err);
    if (!usable()) fatal("not a scalable font", 0);
  }
  // A font file read from disk (FreeType maps it); none when it cannot be
  // opened or is not a scalable font.
  static std::shared_ptr<Font> Open(const std::string& path) {
    // The private constructor rules out make_shared. On either failure the destructor closes
    // whatever face was opened.
    std::shared_ptr<Font> f(new Font());
    if (FT_New_Face(library(), path.c_str(), 0, &f->face_) || !f->usable()) return nullptr;
    f->path_ = path;
    return f;
  }
  ~Font() {
    if (hb_) hb_font_destroy(hb_);
    if (face_) FT_Done_Face(face_);
  }

  // The font for the shaping engine, made at first use from the same bytes,
  // positions in font units; none when HarfBuzz cannot read it.
  [[nodiscard]] hb_font_t* hb() const {
    // The one attempt counts even when it fails: hb_ then stays null and the file is not tried
    // again for each word.
    std::call_once(hbOnce_, [this] {
      hb_blob_t* blob = path_.empty()
                            ? hb_blob_create(reinterpret_cast<const char*>(data_), unsigned(size_),
                                             HB_MEMORY_MODE_READONLY, nullptr, nullptr)
                            : hb_blob_create_from_file_or_fail(path_.c_str());
      if (!blob) return;
      hb_face_t* face = hb_face_create(blob, 0);
      // The face holds its own reference to the blob, and the font one to the face, so the single
      // destroy in ~Font frees the whole chain.
      hb_blob_destroy(blob);
      hb_ = hb_font_create(face);
      hb_face_destroy(face);
      // With the em as its scale HarfBuzz answers in font units, which unitsToPixels converts just
      // as it does FreeType's advances.
      hb_font_set_scale(hb_, int(face_->units_per_EM), int(face_->units_per_EM));
    });
    return hb_;
  }
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;

  [[nodiscard]] FT_Face face() const { return face_; }
  [[nodiscard]] FT_UInt index(char32_t c) const { return FT_Get_Char_Index(face_, c); }

 private:
  Font() = default;
  // units_per_EM is the divisor in Face::scaleOf, and rasterise needs outlines, so a zero em or a
  // bitmap-only font is turned away.
  [[nodiscard]] bool usable() const {
    return face_ && face_->units_per_EM && FT_IS_SCALABLE(face_);
  }

  FT_Face face_ = nullptr;
  const unsigned char* data_ = nullptr;  // an embedded font's bytes
  ptrdiff_t size_ = 0;
  std::string path_;  // a font file's path
  mutable std::once_flag hbOnce_;
  mutable hb_font_t* hb_ = nullptr;
};

struct HbBufferFree {
  void operator()(hb_buffer_t* b) const { hb_buffer_destroy(b); }
};
using HbBuffer = std::unique_ptr<hb_buffer_t, HbBufferFree>;

const Fonts& Embedded() {
  static const Fonts fonts{
      std::make_shared<Font>(tolvane_font_regular, tolvane_font_regular_end),
      std::make_shared<Font>(tolvane_font_bold, tolvane_font_bold_end),
      std::make_shared<Font>(tolvane_font_italic, tolvane_font_italic_end),
      std::make_shared<Font>(tolvane_font_mono, tolvane_font_mono_end),
  };
  return fonts;
}

// The order matters: BookFonts puts these files into the regular, bold and italic places by index.
const std::array<FallbackFile, 3> kBookFiles = {{
    {"CharisSIL-Regular.ttf", "/usr/share/fonts/truetype/charis", "the book style's text"},
    {"CharisSIL-Bold.ttf", "/usr/share/fonts/truetype/charis", "the book style's headings"},
    {"CharisSIL-Italic.ttf", "/usr/share/fonts/truetype/charis",
     "the book style's quotations and captions"},
}};

// All or nothing: one missing file gives up the whole serif, so text and headings do not mix
// families. The outcome is kept either way, so a font installed while the program runs is not
// noticed.
const Fonts* BookFonts() {
  static const std::optional<Fonts> fonts = []() -> std::optional<Fonts> {
    const std::filesystem::path shipped = sys::ProgramDir() / "fonts";
    std::shared_ptr<Font> found[3];
    for (size_t i = 0; i < kBookFiles.size(); ++i) {
      for (const std::filesystem::path& dir :
           {shipped, std::filesystem::path(kBookFiles[i].Debian)}) {
        std::error_code err;
        const std::filesystem::path path = dir / kBookFiles[i].Name;
        // An empty directory would leave a path relative to the working directory. The error code
        // makes a failed check count as no file instead of throwing.
        if (dir.empty() || !std::filesystem::is_regular_file(path, err)) continue;
        if ((found[i] = Font::Open(path.string()))) break;
      }
      if (!found[i]) return std::nullopt;
    }
    return Fonts{found[0], found[1], found[2], Embedded().Mono};
  }();
  return fonts ? &*fonts : nullptr;
}

bool HasGlyph(const Font& font, char32_t c) {
  return font.index(c) != 0;
}

uint32_t GlyphIndex(const Font& font, char32_t c) {
  return font.index(c);
}

// Text faces first, by script, then the wide CJK font, then symbols and
// emoji: a character takes the first font that has it, so Latin letters the
// Go fonts lack come from Noto Sans rather than from the CJK font's own.
const std::array<FallbackFile, 23> kFallbackFiles{{
    {"NotoSans-Regular.ttf", "/usr/share/fonts/truetype/noto",
     "Latin, Greek and Cyrillic letters the Go fonts lack (Vietnamese), currency signs"},
    {"NotoSansArabic-Regular.ttf", "/usr/share/fonts/truetype/noto", "Arabic, Persian, Urdu"},
    {"NotoSansHebrew-Regular.ttf", "/usr/share/fonts/truetype/noto", "Hebrew"},
    {"NotoSansDevanagari-Regular.ttf", "/usr/share/fonts/truetype/noto", "Hindi, Marathi, Nepali"},
    {"NotoSansBengali-Regular.ttf", "/usr/share/fonts/truetype/noto", "Bengali"},
    {"NotoSansTamil-Regular.ttf", "/usr/share/fonts/truetype/noto", "Tamil"},
    {"NotoSansThai-Regular.ttf", "/usr/share/fonts/truetype/noto", "Thai"},
    {"NotoSansArmenian-Regular.ttf", "/usr/share/fonts/truetype/noto", "Armenian"},
    {"NotoSansGeorgian-Regular.ttf", "/usr/share/fonts/truetype/noto", "Georgian"},
    {"NotoSansEthiopic-Regular.ttf", "/usr/share/fonts/truetype/noto", "Amharic, Tigrinya"},
    {"NotoSansGujarati-Regular.ttf", "/usr/share/fonts/truetype/noto", "Gujarati"},
    {"NotoSansGurmukhi-Regular.ttf", "/usr/share/fonts/truetype/noto", "Punjabi"},
    {"NotoSansKannada-Regular.ttf", "/usr/share/fonts/truetype/noto", "Kannada"},
    {"NotoSansTelugu-Regular.ttf", "/usr/share/fonts/truetype/noto", "Telugu"},
    {"NotoSansMalayalam-Regular.ttf", "/usr/share/fonts/truetype/noto", "Malayalam"},
    {"NotoSansOriya-Regular.ttf", "/usr/share/fonts/truetype/noto", "Odia"},
    {"NotoSansSinhala-Regular.ttf", "/usr/share/fonts/truetype/noto", "Sinhala"},
    {"NotoSansLao-Regular.ttf", "/usr/share/fonts/truetype/noto", "Lao"},
    {"NotoSansKhmer-Regular.ttf", "/usr/share/fonts/truetype/noto", "Khmer"},
    {"NotoSansMyanmar-Regular.ttf", "/usr/share/fonts/truetype/noto", "Burmese"},
    {"NotoSansThaana-Regular.ttf", "/usr/share/fonts/truetype/noto", "Dhivehi"},
    {"wqy-microhei.ttc", "/usr/share/fonts/truetype/wqy", "Chinese, Japanese, Korean"},
    {"Symbola_hint.ttf", "/usr/share/fonts/truetype/ancient-scripts", "emoji and symbols"},
}};

// Files that are missing or do not open leave no gap, so an index here is not one into
// kFallbackFiles: with just the Arabic and Symbola files present, they are 0 and 1.
const std::vector<std::shared_ptr<Font>>& Fallbacks() {
  static const std::vector<std::shared_ptr<Font>> fonts = [] {
    std::vector<std::shared_ptr<Font>> out;
    const std::filesystem::path shipped = sys::ProgramDir() / "fonts";
    for (const FallbackFile& file : kFallbackFiles) {
      for (const std::filesystem::path& dir : {shipped, std::filesystem::path(file.Debian)}) {
        std::error_code err;
        std::filesystem::path path = dir / file.Name;
        if (dir.empty() || !std::filesystem::is_regular_file(path, err)) continue;
        if (auto f = Font::Open(path.string())) {
          out.push_back(std::move(f));
          break;
        }
      }
    }
    return out;
  }();
  return fonts;
}

const Font* FallbackFor(char32_t c) {
  // Indexes into Fallbacks() plus one; 0 for none. Pages repeat their
  // characters, so the fonts are searched once per character.
  static std::mutex mu;
  static std::unordered_map<char32_t, uint8_t> known;
  const auto& fonts = Fallbacks();
  std::lock_guard lock(mu);
  // The 0 goes in before the search, so a character that no font has is remembered too.
  auto [it, fresh] = known.try_emplace(c, 0);
  if (fresh) {
    for (size_t i = 0; i < fonts.size(); ++i) {
      if (HasGlyph(*fonts[i], c)) {
        it->second = uint8_t(i + 1);
        break;
      }
    }
  }
  return it->second ? fonts[it->second - 1].get() : nullptr;
}

bool Drawable(char32_t c) {
  return HasGlyph(*Embedded().Regular, c) || FallbackFor(c) != nullptr;
}

// The size is rounded to 1/64 pixel, FreeType's unit: 45.1 becomes 2886/64 = 45.09375. Members are
// initialised in the order they are declared, and scaleOf reads size_ and font_, so both must be
// declared before scale16_.
Face::Face(std::shared_ptr<Font> font, double size)
    : font_(std::move(font)),
      size_(std::round(size * 64) / 64),
      scale16_(scaleOf(*font_)),
      kerning_(FT_HAS_KERNING(font_->face())) {
  // Marks an advance as not yet measured; 0 would not do, being a valid advance.
  ascii_.fill(-1);
}

// The factor from font units to 1/64 pixels, in 16.16. At 41 pixels and an em of 2048 it is 41 *
// 64 * 65536 / 2048 = 83968, or 1.28125 per unit, so 1024 units make 1312/64 = 20.5 pixels. A
// fallback font needs its own factor because its em may differ.
int64_t Face::scaleOf(const Font& f) const {
  return std::llround(size_ * 64 * 65536 / f.face()->units_per_EM);
}

// ASCII stays with the face's own font without a lookup. When no font has the character, the own
// font is returned and its glyph 0 stands in.
const Font& Face::fontOf(char32_t c) const {
  if (c < 128 || font_->index(c) != 0) return *font_;
  const Font* other = FallbackFor(c);
  return other ? *other : *font_;
}

namespace {
// Font units to whole pixels at a 26.6-per-unit scale in 16.16.
int unitsToPixels(FT_Pos units, int64_t scale16) {
  // units * scale16 / 65536 is 26.6; round that to whole pixels.
  double px = double(units) * double(scale16) / 65536.0 / 64.0;
  // Halves go away from zero: 20.5 gives 21 and -20.5 gives -21. Rounding each advance and kern by
  // itself is what lets fit() add up prefix widths and match width() exactly.
  return int(std::lround(px));
}
}  // namespace

int Face::Advance(char32_t c) const {
  if (c < 128 && ascii_[c] >= 0) return ascii_[c];
  if (c >= 128) {
    if (auto it = advances_.find(c); it != advances_.end()) return it->second;
  }
  const Font& font = fontOf(c);
  FT_Fixed adv = 0;
  // FT_LOAD_NO_SCALE gives the advance in font units, as unitsToPixels expects.
  FT_Get_Advance(font.face(), font.index(c), FT_LOAD_NO_SCALE, &adv);
  int px = unitsToPixels(adv, &font == font_.get() ? scale16_ : scaleOf(font));
  if (c < 128)
    ascii_[c] = int16_t(px);
  else
    advances_.emplace(c, px);
  return px;
}

// The amount goes between the two letters, before the right one is placed; width() and text() both
// add it there, so a drawn string is as wide as measured.
int Face::Kern(char32_t left, char32_t right) const {
  if (!kerning_) return 0;
  // Only pairs this face's own font draws are kerned.
  FT_UInt a = font_->index(left), b = font_->index(right);
  FT_Vector k{};
  if (!a || !b || FT_Get_Kerning(font_->face(), a, b, FT_KERNING_UNSCALED, &k)) return 0;
  return unitsToPixels(k.x, scale16_);
}

namespace {

// Rasterises one glyph of a font, its outline scaled from font units and
// widened (or narrowed) by a factor.
Glyph rasterise(const Font& font, FT_UInt id, int64_t scale16, double widen = 1) {
  Glyph g;
  FT_Face f = font.face();
  if (FT_Load_Glyph(f, id, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP)) return g;
  if (f->glyph->format != FT_GLYPH_FORMAT_OUTLINE || f->glyph->outline.n_points == 0) return g;

  FT_Outline o;
  if (FT_Outline_New(library(), f->glyph->outline.n_points, f->glyph->outline.n_contours, &o))
    return g;
  FT_Outline_Copy(&f->glyph->outline, &o);
  FT_Matrix m{FT_Fixed(std::llround(double(scale16) * widen)), 0, 0, FT_Fixed(scale16)};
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
    if (FT_Outline_Get_Bitmap(library(), &o, &bm)) {
      g = Glyph{};
    } else {
      g.Ink.resize(size_t(g.H));
      for (int r = 0; r < g.H; ++r) {
        const uint8_t* row = g.Cov.data() + size_t(r) * g.W;
        int a = 0, b = g.W;
        while (a < b && !row[a]) ++a;
        while (b > a && !row[b - 1]) --b;
        g.Ink[size_t(r)] = {a, b};
      }
    }
  }
  FT_Outline_Done(library(), &o);
  return g;
}

}  // namespace

const Glyph& Face::Render(char32_t c, int expand) const {
  // Characters take 21 bits; the step rides above them.
  expand = std::clamp(expand, -kMostExpand, kMostExpand);
  const char32_t key = c | char32_t(expand + kMostExpand) << 24;
  if (auto it = glyphs_.find(key); it != glyphs_.end()) return it->second;
  const Font& font = fontOf(c);
  const int64_t scale16 = &font == font_.get() ? scale16_ : scaleOf(font);
  return glyphs_[key] = rasterise(font, font.index(c), scale16, 1 + expand * kExpandStep);
}

// Glyph numbers mean something just within one font, so the font's address is part of the key; the
// font must therefore live as long as this cache.
const Glyph& Face::RenderGlyph(const Font& font, uint32_t id) const {
  auto key = std::pair{&font, id};
  if (auto it = byId_.find(key); it != byId_.end()) return it->second;
  return byId_[key] = rasterise(font, id, scaleOf(font));
}

// The last two ranges leave out U+FE00 to U+FE6F, among them the variation selectors that clean()
// drops.
bool NeedsShaping(char32_t c) {
  return (c >= 0x0590 && c <= 0x08FF) ||  // Hebrew, Arabic, Syriac, Thaana, NKo
         (c >= 0x0900 && c <= 0x0EFF) ||  // the scripts of India and Sri Lanka, Thai, Lao
         (c >= 0x0F00 && c <= 0x109F) ||  // Tibetan, Myanmar
         (c >= 0x1780 && c <= 0x18AF) ||  // Khmer, Mongolian
         (c >= 0xFB1D && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFF);  // presentation forms
}

// The direction leads the key because the same text is shaped differently each way. A full store
// is emptied at once; callers keep their words through the shared pointer.
std::shared_ptr<const Shaping> Face::ShapeKept(std::string_view text, bool rtl) const {
  std::string key;
  key.reserve(text.size() + 1);
  key += rtl ? '<' : '>';
  key += text;
  if (auto it = shapes_.find(key); it != shapes_.end()) return it->second;
  auto shaped = std::make_shared<const Shaping>(Shape(text, rtl));
  // Long words rarely come again; keeping only short ones bounds the store.
  if (text.size() <= kShapeKeptBytes) {
    if (shapes_.size() >= kShapesKept) shapes_.clear();
    shapes_.emplace(std::move(key), shaped);
  }
  return shaped;
}

// Keeps the number without the glyphs, in a store apart from ShapeKept's, so measuring a word does
// not fill that one.
int Face::ShapedWidth(std::string_view text, bool rtl) const {
  std::string key;
  key.reserve(text.size() + 1);
  key += rtl ? '<' : '>';
  key += text;
  if (auto it = widths_.find(key); it != widths_.end()) return it->second;
  const int width = Shape(text, rtl).width;
  if (text.size() <= kShapeKeptBytes) {
    if (widths_.size() >= kWidthsKept) widths_.clear();
    widths_.emplace(std::move(key), width);
  }
  return width;
}

Shaping Face::Shape(std::string_view text, bool rtl) const {
  Shaping out;
  out.rtl = rtl;
  // HarfBuzz takes lengths as int; a longer text comes back with no glyphs.
  if (text.size() > INT32_MAX) return out;
  // Runs of one font each, in logical order. A mark stays with the letter
  // before it when that font has it, so that the font can place it.
  struct Run {
    const Font* font;
    size_t from, to;
  };
  std::vector<Run> runs;
  for (size_t i = 0; i < text.size();) {
    const size_t at = i;
    const char32_t c = NextRune(text, i);
    const Font* font = &fontOf(c);
    if (!runs.empty() && font != runs.back().font) {
      const int8_t type = u_charType(UChar32(c));
      const bool mark = type == U_NON_SPACING_MARK || type == U_COMBINING_SPACING_MARK;
      if (mark && HasGlyph(*runs.back().font, c)) font = runs.back().font;
    }
    if (runs.empty() || font != runs.back().font) {
      runs.push_back({font, at, i});
    } else {
      runs.back().to = i;
    }
  }
  // One buffer a thread, kept: making one for every word costs more than
  // many a word's shaping.
  thread_local HbBuffer buffer(hb_buffer_create());
  std::vector<std::vector<ShapedGlyph>> shaped(runs.size());
  for (size_t r = 0; r < runs.size(); ++r) {
    const Run& run = runs[r];
    hb_font_t* hb = run.font->hb();
    // The slot stays empty, and the joining below passes over it: this part of the word is not
    // drawn and takes no width.
    if (!hb) continue;
    hb_buffer_clear_contents(buffer.get());
    // The whole word is context, so that letters join across a change of font.
    hb_buffer_add_utf8(buffer.get(), text.data(), int(text.size()), unsigned(run.from),
                       int(run.to - run.from));
    // Clearing the buffer also dropped its direction, so it is set for each run. The guess then
    // fills in what is still unset, such as the script, and must follow the text it reads.
    hb_buffer_set_direction(buffer.get(), rtl ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
    hb_buffer_guess_segment_properties(buffer.get());
    hb_shape(hb, buffer.get(), nullptr, 0);
    unsigned n = 0;
    // After shaping, codepoint holds a glyph number, and the glyphs stand left to right as drawn,
    // even for right-to-left text. So only whole runs need turning round below.
    const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer.get(), &n);
    const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buffer.get(), &n);
    const int64_t scale16 = scaleOf(*run.font);
    int pen = 0;
    shaped[r].reserve(n + 1);
    for (unsigned k = 0; k < n; ++k) {
      // The clamp keeps the offset within int16_t. It points up, which is why text() subtracts it.
      const int dy = std::clamp(unitsToPixels(pos[k].y_offset, scale16), -30000, 30000);
      shaped[r].push_back({run.font, pen + unitsToPixels(pos[k].x_offset, scale16),
                           uint16_t(info[k].codepoint), int16_t(dy)});
      pen += unitsToPixels(pos[k].x_advance, scale16);
    }
    // The run's width rides on its last entry until the runs are joined.
    shaped[r].push_back({nullptr, pen, 0, 0});
  }
  // Right to left, the first run in the text stands rightmost.
  if (rtl) std::reverse(shaped.begin(), shaped.end());
  if (shaped.size() == 1 && !shaped[0].empty()) {  // one font, as most words are
    out.width = shaped[0].back().x;
    shaped[0].pop_back();
    out.glyphs = std::move(shaped[0]);
    return out;
  }
  // Sets the runs side by side, each shifted by the width so far. Right to left, a first run of 30
  // pixels and a second of 20 arrive reversed: the second starts at 0, the first at 20, and the
  // width is 50.
  for (std::vector<ShapedGlyph>& run : shaped) {
    if (run.empty()) continue;
    const int width = run.back().x;
    run.pop_back();
    for (ShapedGlyph& g : run) {
      g.x += out.width;
      out.glyphs.push_back(g);
    }
    out.width += width;
  }
  return out;
}

// Takes the characters from from up to but not including to, which must not exceed the size of r;
// equal bounds give an empty string.
std::string Utf8(const std::vector<char32_t>& r, size_t from, size_t to) {
  std::string out;
  for (size_t i = from; i < to; ++i) AppendRune(out, r[i]);
  return out;
}

}  // namespace ui
