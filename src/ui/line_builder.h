// The lines of a page's blocks, one block (or a table's rows) at a time:
// the private parts of a layout, shared by the files that lay out text and
// lists (lines.cpp), preformatted text (preformatted.cpp) and tables
// (tables.cpp).
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "ui/doc.h"
#include "ui/paragraph.h"

namespace ui {

// The kind of no block: what comes before the first.
inline constexpr int kNoKind = -1;
// Nested lists are indented by this step a level, to this depth at most.
inline constexpr int kIndentStep = 44;
inline constexpr int kDeepestIndent = 6;
// A table is laid out as one of at most this many columns; a cell of more
// words than this holds paragraphs (a table used for layout), set as text.
inline constexpr int kMaxCells = 64;
inline constexpr size_t kParagraphWords = 60;

// Lays blocks out into lines, one block (or a pair of table rows) at a time.
class LineBuilder {
 public:
  LineBuilder(const PictureSource* pictures, const std::vector<page::Block>& blocks, Doc& doc,
              const Setting& setting);

  std::vector<pline> run(std::string_view closing);

 private:
  // The line parameters of a text block by its kind and the kind before it.
  pline params(size_t i) const;

  // A paragraph's line height with the spacing chosen.
  [[nodiscard]] int spaced(int h) const { return h * spacing_ / 100; }

  // One line per flowed line; only the first carries the space above.
  void text(std::vector<std::vector<pword>> flowed, const pline& p);

  // A list item: indented by its depth, its marker hanging before the text,
  // so that wrapped lines align with the text after the marker. An item
  // whose text does not start with a marker (or right-to-left text) flows
  // as a paragraph at its indent.
  void item(size_t i);

  // Whether an item's first word is a list marker: a bullet or dash, or a
  // number or letters with a full stop.
  static bool marker(std::string_view w);

  // The face a run of preformatted blocks from i is set in: the code face,
  // or for a book the largest of its smaller steps in which the run's
  // widest line fits the measure (the code face when none does).
  const Face* codeFace(size_t i) const;

  // A preformatted line, never cut: one that does not fit goes on over as
  // many lines as it needs, each continuation indented as the line is and
  // marked. Breaks fall after a space when one is in the last part of the
  // piece, else between any two characters. The pieces hold every
  // character, spaces too, so that the text selected is the text written.
  void pre(size_t i);

  // A missing picture's alternative text, set as a caption.
  void alt(size_t i);

  // A picture sized to the text width, at most 45 % of the text area high
  // (in a book, the text area less its caption's first line) and twice its
  // own size; false when there is no picture to show.
  bool picture(size_t i);

  bool form(size_t i);

  bool isRow(size_t i) const { return i < blocks_.size() && blocks_[i].Kind == page::KindRow; }

  // A block's words, counting the characters no font draws.
  std::vector<pword> words(const page::Block& b) { return Words(b, &doc_.Lost); }

  // A row is one link when its first word has a link and its last word the same.
  static bool oneLink(const std::vector<pword>& w);

  // A table row: a label row takes the next row's words; two short rows share
  // a line in two columns; any other row is a text block. Returns the number
  // of blocks used.
  // A table's cell as it is laid out: its words, the column it starts in
  // and the columns it spans, whether it heads its column, and whether it
  // reads as a number.
  struct TableCell {
    std::vector<pword> words;
    int column = 0, span = 1;
    bool header = false;
    bool number = false;
  };

  static bool headerRow(const std::vector<TableCell>& row);

  // The cells of a row, when the page model gave them and they hold
  // together: in order, within the text, a column or more each.
  static bool cellsOf(const page::Block& b);

  // A cell's words, placed in the row's text (their positions are the
  // row's), with the links that fall in it.
  std::vector<pword> cellWords(const page::Block& row, const page::Cell& c);

  // The rows of one table from block i, as a grid when its columns fit the
  // width (columns as wide as their cells ask, never narrower than a
  // cell's longest word; a header row in bold, rules between rows, numbers
  // to the right), else each row as a card of "header: value" lines. 0
  // when the rows are no such table (no cells, one column, or cells that
  // hold paragraphs): they are set as rows of text.
  size_t table(size_t i);

  // A table too wide for the width: each row a small card, a line a cell,
  // "header: value" when the table has a header row.
  void cards(size_t i, std::vector<std::vector<TableCell>>& rows);

  // Whether a cell reads as a number: digits with signs, separators, a
  // percent sign or a currency sign, nothing else.
  static bool isNumber(std::string_view s);

  size_t row(size_t i);

  // The closing note in the unscaled note face, after the last block.
  void note(std::string_view closing);

  const PictureSource* pictures_;  // none: no pictures
  const pageFaces& f_;
  const std::vector<page::Block>& blocks_;
  Doc& doc_;
  const int pw_;
  const int band_;     // the height of the text's band below the toolbar: a picture's room
  const int room_;     // the height of a screen page's text: a book's picture's room
  const int spacing_;  // percent of the paragraphs' line heights
  const bool book_;
  const bool justify_;          // a book's paragraphs justified, else ragged
  const Face* code_ = nullptr;  // the face of the current run of preformatted blocks
  const std::shared_ptr<const Hyphenator> hyphenation_;  // book: the page's language's
  SplitMemo splits_;    // the splits of the words met, for the next paragraphs
  int prev_ = kNoKind;  // kind of the last block laid out
  std::vector<pline> lines_;
};

}  // namespace ui
