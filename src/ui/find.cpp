/*
 * Searches the blocks in order for the words and gives each match its start, its end and its
 * screen page. Words and text go through the same Fold, so they are compared in folded form. A
 * match lies within one block, and the search stops at kMostMatches.
 */
#include "ui/find.h"

#include <algorithm>
#include <functional>
#include <iterator>
#include <utility>

#include "page/fold.h"

namespace ui {

std::vector<Match> Find(const Doc& doc, const std::vector<page::Block>& blocks,
                        std::string_view words) {
  std::u32string query = page::Fold(words).text;
  while (!query.empty() && query.front() == U' ') query.erase(0, 1);
  while (!query.empty() && query.back() == U' ') query.pop_back();
  std::vector<Match> out;
  // Words of nothing but spaces end here too, after the trim.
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
    // The last start not after the place; one before every start counts as page 0.
    return it == starts.begin() ? 0 : std::prev(it)->second;
  };
  const std::boyer_moore_horspool_searcher search(query.begin(), query.end());
  for (size_t b = 0; b < blocks.size() && out.size() < kMostMatches; ++b) {
    if (blocks[b].Text.empty()) continue;
    const page::Folded text = page::Fold(blocks[b].Text);
    for (auto it = text.text.begin(); out.size() < kMostMatches;) {
      const auto [first, last] = search(it, text.text.end());
      if (first == text.text.end()) break;
      const size_t i = size_t(first - text.text.begin()), j = size_t(last - text.text.begin());
      // The end comes from the last matched character, j - 1, as j is one past the match.
      const Place from{int(b), text.from[i]}, to{int(b), text.to[j - 1]};
      out.push_back(Match{from, to, pageOf(from)});
      // Going on from the end keeps matches apart: "aa" in "aaaa" is found twice, not three times.
      it = last;
    }
  }
  return out;
}

}  // namespace ui
