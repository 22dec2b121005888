// A laid-out document: a page's blocks broken into lines in the reading
// faces and grouped into screen pages with their tap targets, and what it
// answers about them. Built once by NewDoc (ui/layout.h) and never changed;
// the App replaces it whole.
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

}  // namespace ui
