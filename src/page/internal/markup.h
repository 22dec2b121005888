// The HTML tokenizer's reading of markup, as far as the scanners that run
// before the tree builder need it (the drop of unread bodies, the depth
// cap): tags with their quoted attribute values, comments and other
// declarations, the raw-text and RCDATA elements and the script data
// states. One reading, so that the scanners never disagree on where a tag,
// a comment or a script ends.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace page::markup {

inline bool isSpace(char c) {
  // A carriage return reaches the tokenizer as a line feed.
  return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}

inline bool isAlpha(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

inline char lower(char c) {
  return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

// Positions are offsets into the markup; npos means the input ended first.
class Reader {
 public:
  explicit Reader(std::string_view in) : in_(in) {}

  // At "<!" (position i): one past a comment, a CDATA section (read as one
  // only in foreign content, cdata) or anything else up to ">" (a doctype,
  // a bogus comment).
  [[nodiscard]] size_t declaration(size_t i, bool cdata) const;
  // One past the next c from `from`.
  [[nodiscard]] size_t past(char c, size_t from) const;
  // A tag from its name at `at` to one past its ">": the name (lower case)
  // runs to white space, "/" or ">", and a ">" inside a quoted attribute
  // value does not end the tag.
  [[nodiscard]] size_t tag(size_t at, std::string& name, bool& selfClosing) const;
  // Whether an end tag of name (lower case) stands at k, just after "</",
  // ended by white space, "/" or ">".
  [[nodiscard]] bool endsAt(size_t k, std::string_view name) const;
  // Where the end tag of a raw-text or RCDATA element begins, or the end.
  [[nodiscard]] size_t rawTextEnd(std::string_view name, size_t from) const;
  // Where a script's end tag begins, or the end: the script data states,
  // escaped after "<!--" and double escaped after "<!-- <script>", where
  // "</script>" only returns to escaped.
  [[nodiscard]] size_t scriptEnd(size_t from) const;

 private:
  std::string_view in_;
};

}  // namespace page::markup
