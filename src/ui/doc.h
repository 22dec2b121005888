// A laid-out document: a page's blocks broken into lines in the reading
// faces and grouped into screen pages with their tap targets. Built once by
// Renderer::NewDoc and never changed; the App replaces it whole.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "page/page.h"
#include "ui/draw.h"
#include "ui/geometry.h"
#include "ui/image.h"

namespace ui {

struct pageFaces;

// One word of a line. x is relative to textLeft plus the line's indent.
struct pword {
  std::string s;  // already cleaned, in logical order
  int x = 0;
  int w = 0;
  int link = 0;         // link number, 0 for none
  bool joined = false;  // follows the word before it without a space (CJK, Thai)
  bool ascii = false;   // known to be ASCII: never shaped, never turned
  // Set by the shaping engine (joined letters, marks, right-to-left order)
  // in the direction rtl gives, rather than drawn letter by letter. Only the
  // width is kept here: the glyphs are asked of the face when the word is
  // drawn (Face::ShapeKept keeps the common ones), so that a page of
  // distinct words does not hold every word's glyphs.
  bool shaped = false;
  bool rtl = false;

  // The word's glyphs when it is shaped, else none.
  [[nodiscard]] std::shared_ptr<const Shaping> Shape(const Face& f) const {
    return shaped ? f.ShapeKept(s, rtl) : nullptr;
  }
};

// One laid-out line: text, a picture or a form field.
struct pline {
  std::vector<pword> words;  // empty for picture and form lines
  const Face* f = nullptr;   // none for picture and form lines
  Color col = Black;
  int before = 0;      // space above; 0 on the first line of a screen page
  int h = 0;           // from this line's top to the next line's top
  bool keep = false;   // stays on one screen page with the line after it
  int x = 0;           // indent from textLeft
  bool bar = false;    // quotation bar
  bool shade = false;  // shaded band (preformatted text)
  std::string pic;     // picture line: the picture's address, loaded when drawn
  int iw = 0, ih = 0;  // drawn picture size
  int link = 0;        // picture line: the link around the picture
  int form = 0;        // form line: its form number, from 1
  std::string label;   // form line: the field's cleaned label
  int block = 0;       // index of the source block; the closing note has the block count
  int y = 0;           // top of the text band on the screen, set when its page closes
};

// One tap target of a screen page.
struct hit {
  Rect rc;
  int link = 0;
  int form = 0;
};

struct Doc {
  std::vector<std::shared_ptr<const page::Form>> Forms;  // form n is Forms[n - 1]
  std::vector<std::vector<pline>> pages;                 // never empty
  std::vector<std::vector<hit>> hits;                    // parallel to pages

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

  // The link and form under a tap, forgiving a finger a little beside its
  // target: {link, form}, both 0 when nothing is hit.
  [[nodiscard]] std::pair<int, int> Hit(int page, int64_t x, int64_t y) const;
  // The word nearest to a point, on lines that have words.
  [[nodiscard]] std::optional<Pos> WordAt(int page, int64_t x, int64_t y) const;
  // The words from one position to another (either order) as plain text:
  // spaces within a block, a line feed between blocks.
  [[nodiscard]] std::string Text(int page, Pos a, Pos b) const;
};

// Breaks words into lines no wider than the limit; over-long words are cut.
// In a right-to-left paragraph the lines run from the right edge.
std::vector<std::vector<pword>> flow(const Face& f, const std::vector<pword>& words, int limit,
                                     bool rtl = false);
// Cuts one over-long word into pieces that fit (at least one character each).
std::vector<std::string> hardBreak(const Face& f, std::string_view word, int limit);
// Breaks a plain text into lines; with a positive line limit, the last line
// allowed ends in an ellipsis when the text goes on.
std::vector<std::string> wrap(const Face& f, std::string_view s, int limit, int maxLines);

}  // namespace ui
