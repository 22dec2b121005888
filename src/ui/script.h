// What scripts other than Latin need before their words can be placed on a
// line: break points inside words of scripts written without spaces, the
// joined forms of Arabic letters, and the visual order of right-to-left
// text. Latin, Greek and Cyrillic words pass through every step untouched,
// so their layout is the same as it always was.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ui {

struct pword;
class Face;

// The pieces a word may be broken into at the end of a line, by ICU's line
// break rules: between Chinese and Japanese characters (never before "。",
// "、", a closing bracket or a small kana), between Thai words. A word of
// other scripts, or one ICU cannot break, is one piece. A word that would
// give more than `most` pieces keeps only every k-th break point.
std::vector<std::string> Pieces(std::string word, size_t most = SIZE_MAX);

// True when the first letter with a direction is right-to-left (Hebrew,
// Arabic and their kin); false for none.
bool RightToLeft(std::string_view text);

// A word for drawing letter by letter, where the shaping engine is not
// used (labels and titles): Arabic letters in their joined forms
// (presentation forms), Indic vowel signs that stand before their
// consonant moved there. Empty when it is drawn as written.
std::string Shaped(std::string_view word);

// True when a word has letters the shaping engine must set (NeedsShaping).
bool Shapes(std::string_view word);

// One line of text as it is drawn, for labels and titles: letters joined
// and placed, right-to-left runs in visual order, the first letter with a
// direction deciding the line's. Text without such letters comes back as
// it is.
std::string Visual(std::string_view line);

// Places a line's words in visual order by the bidirectional algorithm:
// the words keep their logical order in the vector (selection and copied
// text read as written) while x moves. A word whose letters stand at
// different levels is cut into parts where the level changes; a part that
// needs shaping or runs right to left is set by the engine in its
// direction (`shape`). In a right-to-left paragraph the line ends at the
// limit. A line without right-to-left letters in a left-to-right paragraph
// is left as it is.
void Arrange(const Face& f, std::vector<pword>& line, int limit, bool rtl);

}  // namespace ui
