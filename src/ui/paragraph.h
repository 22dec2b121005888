// Paragraphs broken into lines: a block's words, the breaking of words
// into lines (line by line, or a paragraph set whole as a book is), the
// justification of a line, and plain text wrapped for the screens.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "page/page.h"
#include "ui/draw.h"
#include "ui/hyphen.h"
#include "ui/line.h"

namespace ui {

// A block's words with their link numbers; characters no font draws are
// counted in lost when given.
std::vector<pword> Words(const page::Block& b, int* lost = nullptr);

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
