// Which language a text is written in, among those whose hyphenation
// patterns the program has: told from the frequent short words of each
// (articles, pronouns, prepositions), which a few sentences hold in
// numbers. The page's `lang` is often wrong (a template's default) or
// missing; splitting words with another language's patterns is worse than
// not splitting them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ui {

// The primary tag of the language the text shows ("en", "de", "pt", ...);
// empty when it shows none of those (another language, or other scripts);
// none when the text is too short to tell.
std::optional<std::string> TextLanguage(std::string_view text);

// The language whose patterns set a text the page says is in `lang` (empty:
// English): the page's own tag when the text agrees or is too short to
// tell, else the language the text shows; none when it shows none of ours
// (no words are split).
std::optional<std::string> HyphenLanguage(std::string_view lang, std::string_view text);

}  // namespace ui
