// Text helpers on UTF-8: Unicode white space, word splitting and collapsing.
// Invalid UTF-8 is never white space and is kept byte for byte.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace page {

// Byte length of the white-space character that starts at s[i], or 0 when
// s[i] does not start one. White space is Unicode's White_Space property:
// U+0009..U+000D, U+0020, U+0085, U+00A0, U+1680, U+2000..U+200A, U+2028,
// U+2029, U+202F, U+205F and U+3000.
size_t SpaceAt(std::string_view s, size_t i);

inline bool StartsWithSpace(std::string_view s) {
  return !s.empty() && SpaceAt(s, 0) > 0;
}
bool EndsWithSpace(std::string_view s);
bool HasNonSpace(std::string_view s);

// Calls f(word) for each maximal run of non-white-space characters, in order.
template <typename F>
void ForEachWord(std::string_view s, F&& f) {
  size_t i = 0, start = std::string_view::npos;
  while (i < s.size()) {
    size_t n = SpaceAt(s, i);
    if (n > 0) {
      if (start != std::string_view::npos) f(s.substr(start, i - start));
      start = std::string_view::npos;
      i += n;
    } else {
      if (start == std::string_view::npos) start = i;
      ++i;
    }
  }
  if (start != std::string_view::npos) f(s.substr(start));
}

// Reads one character of UTF-8 at s[i] and moves i past it; a malformed
// byte reads as U+FFFD and is passed over alone.
char32_t NextRune(std::string_view s, size_t& i);
// Appends a character to a UTF-8 string.
void AppendRune(std::string& s, char32_t c);
// The characters of a UTF-8 string, read as NextRune reads them.
std::vector<char32_t> Runes(std::string_view s);

// Bytes of the well-formed UTF-8 character at s[i] (1 for ASCII), or 0 when
// the bytes there are not one. When they are the start of a character that
// the end of s cuts off, *cut is set (and 0 returned).
size_t Utf8Length(std::string_view s, size_t i, bool* cut = nullptr);
// Whether all of s is well-formed UTF-8.
bool ValidUtf8(std::string_view s);

// Appends s as a JSON string: quoted, with quotes, backslashes and control
// characters escaped, and each byte that is not part of well-formed UTF-8
// replaced by U+FFFD, so that the output is always valid JSON.
void AppendJsonString(std::string& out, std::string_view s);

std::vector<std::string_view> Fields(std::string_view s);
int CountWords(std::string_view s);

// The words of s joined by single spaces.
std::string Collapse(std::string_view s);

// Plain text as paragraphs: carriage returns removed, split at every empty
// line ("\n\n"), white space collapsed, empty pieces left out.
std::vector<std::string> Paragraphs(std::string_view text);

// At most n bytes of s, never ending inside a UTF-8 character.
std::string_view Utf8Prefix(std::string_view s, size_t n);

// The pieces of s between line feeds, in order (a final line feed ends the
// last line rather than starting an empty one).
std::vector<std::string_view> Lines(std::string_view s);

// s without white space at both ends.
std::string_view Trim(std::string_view s);

// ASCII lower case; other bytes unchanged.
std::string Lower(std::string_view s);

// A decimal integer with an optional sign and nothing else around it;
// nothing when s is not one or does not fit.
std::optional<int> ParseInt(std::string_view s);

}  // namespace page
