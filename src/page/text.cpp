/*
 * Reads UTF-8 by hand, one character at a time, and builds word, line, number and JSON helpers on
 * that. SpaceAt decides what counts as white space, and trimming, word splitting, collapsing and
 * paragraphs rest on its answer. Utf8Length checks a sequence without decoding it, while NextRune
 * decodes and puts U+FFFD in place of what it rejects; both accept the same sequences, so a change
 * to one belongs in the other. The functions share no state. Those that return string views point
 * into the caller's text, which must outlive them.
 */
#include "page/text.h"

#include <charconv>

namespace page {

size_t SpaceAt(std::string_view s, size_t i) {
  // Bytes past the end read as 0, which matches no case below, so a white-space character cut off
  // by the end of s counts as none.
  auto b = [&](size_t k) -> unsigned char { return i + k < s.size() ? s[i + k] : 0; };
  unsigned char c = b(0);
  if (c < 0x80) return (c == ' ' || (c >= '\t' && c <= '\r')) ? 1 : 0;
  switch (c) {
    case 0xC2:  // U+0085, U+00A0
      return (b(1) == 0x85 || b(1) == 0xA0) ? 2 : 0;
    case 0xE1:  // U+1680
      return (b(1) == 0x9A && b(2) == 0x80) ? 3 : 0;
    case 0xE2:
      if (b(1) == 0x80) {
        unsigned char t = b(2);  // U+2000..U+200A, U+2028, U+2029, U+202F
        return ((t >= 0x80 && t <= 0x8A) || t == 0xA8 || t == 0xA9 || t == 0xAF) ? 3 : 0;
      }
      return (b(1) == 0x81 && b(2) == 0x9F) ? 3 : 0;  // U+205F
    case 0xE3:                                        // U+3000
      return (b(1) == 0x80 && b(2) == 0x80) ? 3 : 0;
    default:
      return 0;
  }
}

namespace {

// Byte length of the white-space character that ends s, or 0.
size_t SpaceBefore(std::string_view s) {
  // The longest white-space character is three bytes long.
  for (size_t n = 1; n <= 3 && n <= s.size(); ++n) {
    // The length must equal n, so that the character found reaches exactly to the end: in " x" the
    // space two bytes back has length 1 and doesn't count.
    if (SpaceAt(s, s.size() - n) == n) return n;
  }
  return 0;
}

}  // namespace

bool EndsWithSpace(std::string_view s) {
  return SpaceBefore(s) > 0;
}

bool HasNonSpace(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    size_t n = SpaceAt(s, i);
    if (n == 0) return true;
    i += n;
  }
  return false;
}

bool ValidUtf8(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    const size_t n = Utf8Length(s, i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

// The caller must pass i < s.size(), as the first byte is read unchecked. Only the second byte has
// a range that depends on the first; later ones take 0x80 to 0xBF.
size_t Utf8Length(std::string_view s, size_t i, bool* cut) {
  if (cut != nullptr) *cut = false;
  auto b = static_cast<unsigned char>(s[i]);
  if (b < 0x80) return 1;
  size_t n;
  unsigned char lo = 0x80, hi = 0xBF;  // the range of the second byte
  if (b >= 0xC2 && b <= 0xDF) {
    n = 2;
  } else if (b >= 0xE0 && b <= 0xEF) {
    n = 3;
    if (b == 0xE0) lo = 0xA0;  // no overlong forms
    if (b == 0xED) hi = 0x9F;  // no surrogates
  } else if (b >= 0xF0 && b <= 0xF4) {
    n = 4;
    if (b == 0xF0) lo = 0x90;
    if (b == 0xF4) hi = 0x8F;  // nothing above U+10FFFF
  } else {
    return 0;
  }
  for (size_t k = 1; k < n; ++k) {
    // Reached only when the bytes so far fit, so a final E2 82 sets *cut, while E2 followed by 'A'
    // returns 0 with *cut false.
    if (i + k >= s.size()) {
      if (cut != nullptr) *cut = true;
      return 0;
    }
    auto c = static_cast<unsigned char>(s[i + k]);
    if (c < (k == 1 ? lo : 0x80) || c > (k == 1 ? hi : 0xBF)) return 0;
  }
  return n;
}

void AppendJsonString(std::string& out, std::string_view s) {
  out += '"';
  for (size_t i = 0; i < s.size();) {
    // A run that needs nothing done goes in whole.
    size_t run = i;
    for (size_t n = 0; run < s.size(); run += n) {
      const auto c = static_cast<unsigned char>(s[run]);
      n = c >= 0x80 ? Utf8Length(s, run) : c >= 0x20 && c != '"' && c != '\\' ? 1 : 0;
      if (n == 0) break;
    }
    out.append(s.substr(i, run - i));
    if (run == s.size()) break;
    i = run;
    // The byte that stopped the run is taken alone, so a cut-off E2 82 becomes two U+FFFD.
    const auto c = static_cast<unsigned char>(s[i++]);
    if (c >= 0x80) {
      out += "\uFFFD";
    } else if (c == '"') {
      out += "\\\"";
    } else if (c == '\\') {
      out += "\\\\";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else {
      static constexpr char kHex[] = "0123456789ABCDEF";
      out += "\\u00";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  out += '"';
}

std::vector<std::string_view> Fields(std::string_view s) {
  std::vector<std::string_view> out;
  ForEachWord(s, [&](std::string_view w) { out.push_back(w); });
  return out;
}

int CountWords(std::string_view s) {
  int n = 0;
  ForEachWord(s, [&](std::string_view) { ++n; });
  return n;
}

std::string Collapse(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  ForEachWord(s, [&](std::string_view w) {
    if (!out.empty()) out += ' ';
    out += w;
  });
  return out;
}

std::string_view Utf8Prefix(std::string_view s, size_t n) {
  // Past this test s[n] exists. The cut moves back while it would fall on a continuation byte:
  // "aé" is 61 C3 A9, so n = 2 steps back to 1 and gives "a".
  if (s.size() <= n) return s;
  while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
  return s.substr(0, n);
}

std::vector<std::string_view> Lines(std::string_view s) {
  std::vector<std::string_view> out;
  while (!s.empty()) {
    size_t nl = s.find('\n');
    out.push_back(s.substr(0, nl));
    if (nl == std::string_view::npos) break;
    s.remove_prefix(nl + 1);
  }
  return out;
}

std::vector<std::string> Paragraphs(std::string_view text) {
  std::string plain(text);
  // Done before the split, so that "\r\n\r\n" is seen as an empty line.
  std::erase(plain, '\r');
  std::vector<std::string> out;
  std::string_view s = plain;
  for (size_t pos = 0; pos <= s.size();) {
    size_t end = s.find("\n\n", pos);
    if (end == std::string_view::npos) end = s.size();
    if (std::string p = Collapse(s.substr(pos, end - pos)); !p.empty()) out.push_back(std::move(p));
    // With three line feeds in a row the third starts the next piece, where Collapse removes it.
    pos = end + 2;
  }
  return out;
}

std::string_view Trim(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    size_t n = SpaceAt(s, i);
    if (n == 0) break;
    i += n;
  }
  s.remove_prefix(i);
  while (size_t n = SpaceBefore(s)) s.remove_suffix(n);
  return s;
}

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::optional<int> ParseInt(std::string_view s) {
  // std::from_chars accepts a minus but no plus. "+-5" keeps its plus and so is refused.
  if (s.size() > 1 && s[0] == '+' && s[1] != '-') s.remove_prefix(1);
  int v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // Overflow shows in ec, and trailing text, as in "12px", in p.
  if (ec != std::errc{} || p != s.data() + s.size() || s.empty()) return std::nullopt;
  return v;
}

char32_t NextRune(std::string_view s, size_t& i) {
  auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c0 = b(i);
  if (c0 < 0x80) {
    ++i;
    return c0;
  }
  int n = 0;
  char32_t c = 0;
  char32_t min = 0;
  if (c0 >= 0xC2 && c0 <= 0xDF) {
    n = 1, c = c0 & 0x1F, min = 0x80;
  } else if (c0 >= 0xE0 && c0 <= 0xEF) {
    n = 2, c = c0 & 0x0F, min = 0x800;
  } else if (c0 >= 0xF0 && c0 <= 0xF4) {
    n = 3, c = c0 & 0x07, min = 0x10000;
  } else {
    ++i;
    return 0xFFFD;
  }
  // A character needs n bytes after its first.
  if (s.size() - i <= size_t(n)) {
    ++i;
    return 0xFFFD;
  }
  for (int k = 1; k <= n; ++k) {
    unsigned char ck = b(i + k);
    if ((ck & 0xC0) != 0x80) {
      ++i;
      return 0xFFFD;
    }
    c = (c << 6) | (ck & 0x3F);
  }
  // Catches what the bit patterns let through: E0 80 80 decodes to 0, below the minimum of 0x800,
  // and ED A0 80 to the surrogate U+D800. Only the first byte is passed over, so i still advances
  // and loops over it end.
  if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
    ++i;
    return 0xFFFD;
  }
  i += n + 1;
  return c;
}

void AppendRune(std::string& s, char32_t c) {
  if (c < 0x80) {
    s += char(c);
  } else if (c < 0x800) {
    s += char(0xC0 | (c >> 6));
    s += char(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    s += char(0xE0 | (c >> 12));
    s += char(0x80 | ((c >> 6) & 0x3F));
    s += char(0x80 | (c & 0x3F));
  } else {
    s += char(0xF0 | (c >> 18));
    s += char(0x80 | ((c >> 12) & 0x3F));
    s += char(0x80 | ((c >> 6) & 0x3F));
    s += char(0x80 | (c & 0x3F));
  }
}

std::vector<char32_t> Runes(std::string_view s) {
  std::vector<char32_t> out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) out.push_back(NextRune(s, i));
  return out;
}

}  // namespace page
