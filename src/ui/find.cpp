#include "ui/find.h"

#include <unicode/uchar.h>
#include <unicode/unorm2.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <utility>

#include "page/text.h"

namespace ui {

Folded Fold(std::string_view s) {
  // ICU's canonical decompositions (built into the library, no data file):
  // "é" is "e" and a combining accent, which is dropped. Without them,
  // only the case is folded.
  UErrorCode err = U_ZERO_ERROR;
  const UNormalizer2* nfd = unorm2_getNFDInstance(&err);
  if (U_FAILURE(err)) nfd = nullptr;
  Folded out;
  out.text.reserve(s.size());
  out.from.reserve(s.size());
  out.to.reserve(s.size());
  auto put = [&](char32_t c, size_t from, size_t to) {
    out.text.push_back(c);
    out.from.push_back(int(from));
    out.to.push_back(int(to));
  };
  for (size_t i = 0; i < s.size();) {
    const size_t start = i;
    const char32_t c = page::NextRune(s, i);
    if (u_isUWhiteSpace(UChar32(c))) {
      if (!out.text.empty() && out.text.back() == U' ') {
        out.to.back() = int(i);  // the run is one space
      } else {
        put(U' ', start, i);
      }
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
      put(char32_t(u_foldCase(UChar32(c), U_FOLD_CASE_DEFAULT)), start, i);
      continue;
    }
    for (int32_t k = 0; k < n;) {
      UChar32 part;
      U16_NEXT(parts, k, n, part);
      if (u_charType(part) == U_NON_SPACING_MARK) continue;
      put(char32_t(u_foldCase(part, U_FOLD_CASE_DEFAULT)), start, i);
    }
  }
  return out;
}

std::vector<Match> Find(const Doc& doc, const std::vector<page::Block>& blocks,
                        std::string_view words) {
  std::u32string query = Fold(words).text;
  while (!query.empty() && query.front() == U' ') query.erase(0, 1);
  while (!query.empty() && query.back() == U' ') query.pop_back();
  std::vector<Match> out;
  if (query.empty()) return out;
  // The place each screen page starts at, for the page of a match (as
  // Doc::PageOf has it) by a search rather than a walk over every page.
  std::vector<std::pair<Place, int>> starts;
  for (int p = 0; p < doc.Pages(); ++p) {
    if (!doc.pages[size_t(p)].empty()) starts.push_back({doc.Anchor(p), p});
  }
  auto pageOf = [&](Place at) {
    const auto it =
        std::upper_bound(starts.begin(), starts.end(), at,
                         [](Place a, const std::pair<Place, int>& s) { return a < s.first; });
    return it == starts.begin() ? 0 : std::prev(it)->second;
  };
  const std::boyer_moore_horspool_searcher search(query.begin(), query.end());
  for (size_t b = 0; b < blocks.size() && out.size() < kMostMatches; ++b) {
    if (blocks[b].Text.empty()) continue;
    const Folded text = Fold(blocks[b].Text);
    for (auto it = text.text.begin(); out.size() < kMostMatches;) {
      const auto [first, last] = search(it, text.text.end());
      if (first == text.text.end()) break;
      const size_t i = size_t(first - text.text.begin()), j = size_t(last - text.text.begin());
      const Place from{int(b), text.from[i]}, to{int(b), text.to[j - 1]};
      out.push_back(Match{from, to, pageOf(from)});
      it = last;
    }
  }
  return out;
}

}  // namespace ui
