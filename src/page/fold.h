// Folding text for matching whatever the letters' case and accents.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace page {

// Text as finding and looking up compare it: each letter without its accents, case folded,
// white space runs as one space. Character i of the result came from the
// source's bytes [from[i], to[i]).
struct Folded {
  std::u32string text;
  std::vector<int> from, to;
};
Folded Fold(std::string_view s);

// The folded text alone, in UTF-8: the key words are compared by when only
// equality and order matter.
std::string FoldKey(std::string_view s);

}  // namespace page
