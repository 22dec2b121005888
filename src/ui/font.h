// Font files and faces. A Font is one parsed TrueType file; a Face is that
// font at one size in pixels per em (72 dpi), kept to 1/64 pixel.
//
// Faces are laid out with whole-pixel metrics: every advance and kerning
// adjustment is rounded to a whole pixel. Outlines are scaled here from the
// font's own units rather than by FreeType's size machinery, which rounds a
// TrueType size to whole pixels and would make 47.15 px draw as 47.
//
// Fonts and faces keep caches and share FreeType handles: like every drawing
// call, they are used under the App's lock only.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "page/text.h"
#include "ui/image.h"

namespace ui {

class Font;

// The four embedded font files, parsed once per process.
struct Fonts {
  std::shared_ptr<Font> Regular, Bold, Italic, Mono;
};
const Fonts& Embedded();

// A font file for the characters the embedded fonts lack.
struct FallbackFile {
  std::string_view Name;    // file name, as shipped in the "fonts" folder
  std::string_view Debian;  // the folder a Debian package installs it in
  std::string_view Covers;  // what it adds, for people
};
// The fallback files in the order they are asked for a character.
extern const std::array<FallbackFile, 23> kFallbackFiles;

// The book style's serif, SIL Charis (Debian's fonts-sil-charis): made for
// reading on screens, its hyphen shorter than its en dash, its zero open.
// Regular, bold and italic; the monospaced face stays the embedded one.
// Looked for in the "fonts" folder beside the program, then in its Debian
// folder; none when a file is missing or broken (the book style is then set
// in the embedded faces).
extern const std::array<FallbackFile, 3> kBookFiles;
const Fonts* BookFonts();

// The fallback fonts found, parsed once per process: each file is looked
// for in the "fonts" folder beside the program, then in its Debian folder;
// missing or broken files are left out.
const std::vector<std::shared_ptr<Font>>& Fallbacks();
// The fallback font that draws a character the embedded fonts lack, or
// none. Answers are kept, so asking again is a table look-up.
const Font* FallbackFor(char32_t c);
// True when the embedded regular font or a fallback draws the character.
bool Drawable(char32_t c);

// An anti-aliased glyph: coverage rows top to bottom, placed relative to the
// pen position on the baseline.
struct Glyph {
  int Left = 0;  // pixels right of the pen to the first column
  int Top = 0;   // pixels above the baseline to the first row
  int W = 0, H = 0;
  std::vector<uint8_t> Cov;  // W x H coverage, 0..255
  std::vector<Span> Ink;     // per row, the columns with any coverage
  // The glyph's pixels already composited over white in the colours it was
  // drawn in, kept by the drawing code so that drawing it on white copies.
  mutable std::vector<std::shared_ptr<const GlyphTint>> Tints;
};

// A word set by the shaping engine: glyphs of one or more fonts in visual
// order, placed in whole pixels from the word's left edge.
struct ShapedGlyph {
  const Font* font = nullptr;
  int32_t x = 0;    // from the word's left edge to the glyph's origin
  uint16_t id = 0;  // glyph index in that font (OpenType has at most 65,536)
  int16_t y = 0;    // raised above the baseline
};
struct Shaping {
  std::vector<ShapedGlyph> glyphs;
  int width = 0;
  bool rtl = false;  // the direction it was set in
};

// True for letters of scripts whose words must be set by the shaping
// engine: joined (Arabic), with marks placed by the font (Hebrew points,
// Thai), or with letters that change by their neighbours (Indic scripts).
bool NeedsShaping(char32_t c);

// How far a justified line may set its letters wider or narrower than the
// face draws them: steps of kExpandStep (0.5 %), up to kMostExpand of them
// (2 %) either way, too little for the eye to tell from the face itself.
inline constexpr double kExpandStep = 0.005;
inline constexpr int kMostExpand = 4;
// The width of a run of letters w pixels wide set expand steps wider.
inline int Expanded(int w, int expand) {
  return expand == 0 ? w : int(std::lround(w * (1 + expand * kExpandStep)));
}

class Face {
 public:
  Face(std::shared_ptr<Font> font, double size);

  [[nodiscard]] double Size() const { return size_; }
  [[nodiscard]] const Font& Source() const { return *font_; }

  // The rounded advance of a character, in whole pixels.
  [[nodiscard]] int Advance(char32_t c) const;
  // The rounded kerning adjustment between two characters (0 for fonts
  // without kerning data).
  [[nodiscard]] int Kern(char32_t left, char32_t right) const;
  // False when every kerning adjustment is 0, so that a longer string is
  // never narrower than its prefix.
  [[nodiscard]] bool Kerning() const { return kerning_; }
  // The rendered glyph of a character; cached, so drawing a word twice
  // rasterises it once. With expand, the glyph is drawn that many steps of
  // kExpandStep wider (narrower when negative), cached apart for each step.
  [[nodiscard]] const Glyph& Render(char32_t c, int expand = 0) const;
  // The rendered glyph of a glyph index of a font; cached.
  [[nodiscard]] const Glyph& RenderGlyph(const Font& font, uint32_t id) const;
  // A word set by HarfBuzz with its fonts (this face's, or a fallback for
  // the letters it lacks), in the given direction; advances and offsets
  // are rounded to whole pixels glyph by glyph.
  [[nodiscard]] Shaping Shape(std::string_view text, bool rtl) const;
  // The same, kept: pages repeat their words, and a word is set again when
  // its line is put in visual order. Up to kShapesKept words of at most
  // kShapeKeptBytes are kept.
  [[nodiscard]] std::shared_ptr<const Shaping> ShapeKept(std::string_view text, bool rtl) const;
  static constexpr size_t kShapesKept = 20000, kShapeKeptBytes = 64;
  // A shaped word's width, for the layout. Widths take a few bytes where
  // glyphs take a hundred, so many more are kept (kWidthsKept of words of at
  // most kShapeKeptBytes): a document laid out again, or the other view of
  // its page, finds every word's width without shaping it again.
  [[nodiscard]] int ShapedWidth(std::string_view text, bool rtl) const;
  static constexpr size_t kWidthsKept = 600'000;

 private:
  // The font that draws c: this face's own, or a fallback when it lacks c.
  [[nodiscard]] const Font& fontOf(char32_t c) const;
  // 26.6 pixels per font unit of a font at this size, as 16.16 fixed point.
  [[nodiscard]] int64_t scaleOf(const Font& f) const;

  std::shared_ptr<Font> font_;
  double size_;
  int64_t scale16_;  // scaleOf(*font_)
  bool kerning_;
  mutable std::array<int16_t, 128> ascii_;
  mutable std::unordered_map<char32_t, int> advances_;
  mutable std::unordered_map<char32_t, Glyph> glyphs_;
  struct ByIdHash {
    size_t operator()(const std::pair<const Font*, uint32_t>& k) const {
      return std::hash<const void*>()(k.first) ^ (size_t(k.second) * 0x9E3779B97F4A7C15ull);
    }
  };
  mutable std::unordered_map<std::pair<const Font*, uint32_t>, Glyph, ByIdHash> byId_;
  mutable std::unordered_map<std::string, std::shared_ptr<const Shaping>>
      shapes_;                                           // "<" or ">" + text
  mutable std::unordered_map<std::string, int> widths_;  // the same keys
};

// True when the font maps the character to a real glyph (not glyph 0).
bool HasGlyph(const Font& font, char32_t c);
// The glyph the font maps the character to; 0 for none.
uint32_t GlyphIndex(const Font& font, char32_t c);

using page::AppendRune;
using page::NextRune;
using page::Runes;
// UTF-8 of the characters r[from] up to (not including) r[to].
std::string Utf8(const std::vector<char32_t>& r, size_t from, size_t to);

}  // namespace ui
