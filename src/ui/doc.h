// A laid-out document: a page's blocks broken into lines in the reading
// faces and grouped into screen pages with their tap targets. Built once by
// NewDoc and never changed; the App replaces it whole.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "page/look.h"
#include "page/page.h"
#include "page/place.h"
#include "ui/draw.h"
#include "ui/faces.h"
#include "ui/geometry.h"
#include "ui/hyphen.h"
#include "ui/line.h"
#include "ui/picture.h"

namespace ui {

// A place in a document's text: a block and a byte of its text (the page
// model's). The closing note is the block after the last.
using Place = page::Place;

// How a document's text is set, the room between its lines and the
// margins beside it (the reader's choices, the page model's).
using Style = page::Style;
using Spacing = page::Spacing;
using Margins = page::Margins;

// What a layout takes besides the blocks.
struct Setting {
  Style style = Style::Plain;
  std::string lang = {};  // the page's language tag: its hyphenation (empty: English)
  int reserve = 0;        // pixels kept free at the foot of each screen page (a note's line)
  bool full = false;      // full screen: the text's band is TextTop(true) to TextBottom(true)
  Spacing spacing = Spacing::Normal;
  Margins margins = Margins::Normal;
  int columns = 1;  // 2: each screen page in two columns (where TwoColumns allows)
  // A book's paragraphs justified; when not, set ragged right with natural
  // spaces, a word split only where its line would otherwise end short.
  bool justify = true;
  double scale = 1;                // the text size: the factor the reading faces are multiplied by
  Geometry geometry = Geometry();  // the screen laid out for
};

// The left (and right) margin of the reading text for a step.
int TextMargin(const Geometry& g, Margins m);

struct Doc {
  std::vector<std::shared_ptr<const page::Form>> Forms;  // form n is Forms[n - 1]
  // The text's column: its left edge and width, and how many stand side by
  // side (each line knows its column's left edge).
  int Left = Geometry().textLeft, Width = Geometry().PageWidth(), Columns = 1;
  std::vector<std::vector<pline>> pages;  // never empty
  std::vector<std::vector<hit>> hits;     // parallel to pages

  // What the lines' faces belong to; held so the document outlives a change
  // of text size.
  std::shared_ptr<const pageFaces> faces;
  std::shared_ptr<const Face> noteFace;

  // Characters no font could draw, and when there are any, the characters
  // of all the blocks' text they are a share of.
  int Lost = 0, Letters = 0;

  [[nodiscard]] int Pages() const { return int(pages.size()); }
  // True when more than a few percent of the letters could not be drawn.
  [[nodiscard]] bool Lossy() const {
    return Lost > 0 && int64_t(Lost) * 100 > int64_t(Letters) * 3;
  }
  // The block of the first line of screen page p; 0 when there is none.
  [[nodiscard]] int First(int p) const;
  // The last screen page whose first line comes from block b or earlier.
  [[nodiscard]] int PageOf(int b) const;
  // The reading place of screen page p: its first word (the start of its
  // first line's block when that line has no words).
  [[nodiscard]] Place Anchor(int p) const;
  // The screen page holding the word at a place: the last page whose
  // anchor is at it or before it.
  [[nodiscard]] int PageOf(Place place) const;
  // The place of a word of screen page p; the page's anchor when there is
  // no such word.
  [[nodiscard]] Place PlaceOf(int p, Pos word) const;

  // The link and form under a tap, forgiving a finger a little beside its
  // target: {link, form}, both 0 when nothing is hit.
  [[nodiscard]] std::pair<int, int> Hit(int page, int64_t x, int64_t y) const;
  // The picture drawn under a point: its line, or none.
  [[nodiscard]] const pline* PictureAt(int page, int64_t x, int64_t y) const;
  // The word nearest to a point, on lines that have words.
  [[nodiscard]] std::optional<Pos> WordAt(int page, int64_t x, int64_t y) const;
  // The words from one position to another (either order) as plain text:
  // spaces within a block, a line feed between blocks.
  [[nodiscard]] std::string Text(int page, Pos a, Pos b) const;
};

// Where a layout learns the sizes of its pictures.
class PictureSource {
 public:
  virtual ~PictureSource() = default;
  // A picture's size, or none when it cannot be shown.
  [[nodiscard]] virtual std::optional<PictureSize> SizeOf(const std::string& address) const = 0;
};

// A block's words with their link numbers; characters no font draws are
// counted in lost when given.
std::vector<pword> Words(const page::Block& b, int* lost = nullptr);

// The patterns that split the words of blocks set as a book: those of the
// language their text shows, the page's `lang` when the text agrees or is
// too short to tell; none when the text is in a language without patterns.
// The first call for a language loads its patterns, which costs more than
// a frame on the tablet: the App makes it in the background before the
// layout asks.
std::shared_ptr<const Hyphenator> HyphenationFor(std::string_view lang,
                                                 const std::vector<page::Block>& blocks);

// Lays out blocks and a closing note into screen pages: the text in the
// reading faces, the note in its own face, pictures at the sizes the
// source gives (none: no pictures).
Doc NewDoc(std::shared_ptr<const pageFaces> faces, std::shared_ptr<const Face> noteFace,
           const PictureSource* pictures, const std::vector<page::Block>& blocks,
           std::string_view closing, const Setting& setting = {});

// Breaks words into lines no wider than the limit; over-long words are cut.
// In a right-to-left paragraph the lines run from the right edge. With
// hyphenation, a word that does not fit at a line's end is split where it
// allows, when its first part fits. With shrink (justified text), the
// paragraph is set whole: of all the ways to break it, the one whose lines
// are least loose or tight, spaces stretching to 1.5 and shrinking to 0.8
// times the natural space and letters set up to kMostExpand steps wider or
// narrower (a line set tightened comes back tightened to the limit), words
// split only where no setting without is close enough, hyphenated lines
// costing more and never three in a row; memo keeps the words' splits for
// the next paragraphs. Where that cannot be (an over-long word,
// right-to-left words, an enormous paragraph), a line takes one more word
// or part when its spaces, tightened to 80 % on average, make room. With
// ragged (a book set ragged right), a word is split only where its line
// would otherwise end short of 85 % of the limit.
std::vector<std::vector<pword>> flow(const Face& f, const std::vector<pword>& words, int limit,
                                     bool rtl = false, const Hyphenator* hyphenation = nullptr,
                                     bool shrink = false, SplitMemo* memo = nullptr,
                                     bool ragged = false);
// Widens (or, for a line set tightened, narrows) the spaces of a
// left-to-right line so that its last word ends at the limit, in whole
// pixels: every space by the same amount, the first ones by a pixel more.
// Widening, the places a line may end between characters of scripts
// written without spaces (Chinese, Japanese, Thai) take their share as
// spaces do; such a line ending further short than a sixth of the limit
// is left ragged. Lines with neither, or turned by right-to-left text,
// stay as they are.
void justify(std::vector<pword>& line, int limit);
// Cuts one over-long word into pieces that fit (at least one character each).
std::vector<std::string> hardBreak(const Face& f, std::string_view word, int limit);
// Breaks a plain text into lines; with a positive line limit, the last line
// allowed ends in an ellipsis when the text goes on.
std::vector<std::string> wrap(const Face& f, std::string_view s, int limit, int maxLines);

}  // namespace ui
