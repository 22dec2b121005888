// Finding words in a laid-out document: where each match stands, matching
// whatever the letters' case and accents.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "page/page.h"
#include "ui/doc.h"

namespace ui {

// One match: the bytes [From.at, To.at) of block From.block (a match never
// runs over two blocks), on screen page Page.
struct Match {
  Place From, To;
  int Page = 0;
  bool operator==(const Match&) const = default;
};

// Matches are counted up to this many; a search for "e" must not hold
// millions.
inline constexpr size_t kMostMatches = 10000;

// The matches of words in the blocks a document was laid out from, in
// reading order, not overlapping. Case and accents are not told apart
// ("Cafe" finds "café" and "CAFÉ"), and a run of spaces matches any run of
// white space. Nothing for words that are only spaces.
std::vector<Match> Find(const Doc& doc, const std::vector<page::Block>& blocks,
                        std::string_view words);

}  // namespace ui
