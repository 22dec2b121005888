#include "page/fold.h"

#include <unicode/uchar.h>
#include <unicode/unorm2.h>

#include <array>

#include "page/text.h"

namespace page {

namespace {

// Calls put(c) for each character that c folds to (none for a mark).
template <typename Put>
void foldChar(char32_t c, Put&& put) {
  // ICU's canonical decompositions (built into the library, no data file):
  // "é" is "e" and a combining accent, which is dropped. Without them,
  // only the case is folded.
  UErrorCode err = U_ZERO_ERROR;
  const UNormalizer2* nfd = unorm2_getNFDInstance(&err);
  UChar parts[16];
  int32_t n = -1;
  if (U_SUCCESS(err) && nfd != nullptr) {
    n = unorm2_getDecomposition(nfd, UChar32(c), parts, 16, &err);
    if (U_FAILURE(err)) n = -1;
  }
  if (n < 0) {
    put(char32_t(u_foldCase(UChar32(c), U_FOLD_CASE_DEFAULT)));
    return;
  }
  for (int32_t k = 0; k < n;) {
    UChar32 part;
    U16_NEXT(parts, k, n, part);
    if (u_charType(part) != U_NON_SPACING_MARK)
      put(char32_t(u_foldCase(part, U_FOLD_CASE_DEFAULT)));
  }
}

// The folds of the Latin letters most text is made of (up to Latin
// Extended-A), made once by ICU as above: a dictionary's index folds
// thousands of headwords, a page's finding every letter of it.
constexpr char32_t kTabled = 0x180;
struct Tabled {
  char32_t out[3] = {};
  uint8_t n = 0;
  bool space = false;
};
const std::array<Tabled, kTabled>& tabled() {
  static const std::array<Tabled, kTabled> table = [] {
    std::array<Tabled, kTabled> t{};
    for (char32_t c = 0; c < kTabled; ++c) {
      t[c].space = u_isUWhiteSpace(UChar32(c));
      foldChar(c, [&](char32_t f) {
        if (t[c].n < 3) t[c].out[t[c].n++] = f;
      });
    }
    return t;
  }();
  return table;
}

// Calls put(c, from, to, joins) for each character of the folded text, with
// the bytes [from, to) of s it came from; joins says that the white space
// there only lengthens the space put before it.
template <typename Put>
void foldEach(std::string_view s, Put&& put) {
  const std::array<Tabled, kTabled>& table = tabled();
  char32_t last = 0;
  for (size_t i = 0; i < s.size();) {
    const size_t start = i;
    const char32_t c = uint8_t(s[i]) < 0x80 ? char32_t(s[i++]) : NextRune(s, i);
    if (c < kTabled ? table[c].space : u_isUWhiteSpace(UChar32(c))) {
      put(U' ', start, i, last == U' ');  // a run of white space is one space
      last = U' ';
      continue;
    }
    if (c < kTabled) {
      for (uint8_t k = 0; k < table[c].n; ++k) {
        last = table[c].out[k];
        put(last, start, i, false);
      }
      continue;
    }
    foldChar(c, [&](char32_t f) {
      last = f;
      put(f, start, i, false);
    });
  }
}

}  // namespace

Folded Fold(std::string_view s) {
  Folded out;
  out.text.reserve(s.size());
  out.from.reserve(s.size());
  out.to.reserve(s.size());
  foldEach(s, [&](char32_t c, size_t from, size_t to, bool joins) {
    if (joins) {
      out.to.back() = int(to);
      return;
    }
    out.text.push_back(c);
    out.from.push_back(int(from));
    out.to.push_back(int(to));
  });
  return out;
}

std::string FoldKey(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  foldEach(s, [&](char32_t c, size_t, size_t, bool joins) {
    if (!joins) AppendRune(out, c);
  });
  return out;
}

}  // namespace page
