#include "page/fold.h"

#include <unicode/uchar.h>
#include <unicode/unorm2.h>

#include "page/text.h"

namespace page {

namespace {

// Calls put(c, from, to, joins) for each character of the folded text, with
// the bytes [from, to) of s it came from; joins says that the white space
// there only lengthens the space put before it.
template <typename Put>
void foldEach(std::string_view s, Put&& put) {
  char32_t last = 0;
  // ICU's canonical decompositions (built into the library, no data file):
  // "é" is "e" and a combining accent, which is dropped. Without them,
  // only the case is folded.
  UErrorCode err = U_ZERO_ERROR;
  const UNormalizer2* nfd = unorm2_getNFDInstance(&err);
  if (U_FAILURE(err)) nfd = nullptr;
  for (size_t i = 0; i < s.size();) {
    const size_t start = i;
    const char32_t c = NextRune(s, i);
    if (u_isUWhiteSpace(UChar32(c))) {
      put(U' ', start, i, last == U' ');  // a run of white space is one space
      last = U' ';
      continue;
    }
    UChar parts[16];
    int32_t n = -1;
    if (nfd != nullptr) {
      err = U_ZERO_ERROR;
      n = unorm2_getDecomposition(nfd, UChar32(c), parts, 16, &err);
      if (U_FAILURE(err)) n = -1;
    }
    if (n < 0) {
      last = char32_t(u_foldCase(UChar32(c), U_FOLD_CASE_DEFAULT));
      put(last, start, i, false);
      continue;
    }
    for (int32_t k = 0; k < n;) {
      UChar32 part;
      U16_NEXT(parts, k, n, part);
      if (u_charType(part) == U_NON_SPACING_MARK) continue;
      last = char32_t(u_foldCase(part, U_FOLD_CASE_DEFAULT));
      put(last, start, i, false);
    }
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
