// The laid-out lines of a document: words placed on a line, lines with
// their faces and spacing, and the tap targets of a screen page.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ui/draw.h"
#include "ui/font.h"
#include "ui/geometry.h"

namespace ui {

// One word of a line. x is relative to its line's left edge plus its indent.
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
  // The last byte of s is a hyphen added where the word was split at the
  // line's end: drawn, but not part of the text.
  bool hyphen = false;
  // A justified line's letters set this many steps of kExpandStep wider
  // (narrower when negative); w is the width so set.
  int8_t expand = 0;
  // Where the word starts in its block's text, in bytes (a piece of a word
  // cut at a line's end or a change of direction: where the piece starts in
  // the cleaned word, added). Positions grow through a block, so that a
  // word is found again in any layout of the same blocks.
  int at = 0;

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
  int x = 0;           // indent from the column's left edge
  bool bar = false;    // quotation bar
  bool shade = false;  // shaded band (preformatted text)
  // A preformatted line's continuation: where its mark is drawn, from the
  // column's left edge; 0 for none.
  int cont = 0;
  int rule = 0;  // the width of a thin rule above (between the rows of a table); 0: none
  // A line of a table's grid: the grid's number in the document (from 1),
  // whether it is of the header row, and whether it is a header row's copy
  // at the top of a screen page that continues the grid (not a place to
  // read from: a screen page's place is its first line that is no copy).
  int grid = 0;
  bool head = false;
  bool repeated = false;
  std::string pic;     // picture line: the picture's address, loaded when drawn
  int iw = 0, ih = 0;  // drawn picture size
  int link = 0;        // picture line: the link around the picture
  int form = 0;        // form line: its form number, from 1
  std::string label;   // form line: the field's cleaned label
  int block = 0;       // index of the source block; the closing note has the block count
  int y = 0;           // top of the text band on the screen, set when its page closes
  int left = 0;        // the left edge of its column on the screen, set with y
};

// One tap target of a screen page.
struct hit {
  Rect rc;
  int link = 0;
  int form = 0;
};

}  // namespace ui
