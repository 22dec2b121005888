// Saved copies of pages: a page as the reader had it (the page model), kept
// in the data directory to be shown when the network is not there. This
// file holds the copy's file format; one file per address.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "page/page.h"

namespace app {

// The version of the copy file format written; a file of another version
// is not read.
inline constexpr int kCopyFormat = 1;

struct Copy {
  page::Page page;
  int64_t saved = 0;  // when it was written, seconds since 1970 (UTC)
};

// A copy as its file's text: one JSON object,
// {"tolvane-copy": 1, "saved": n, "url": s, "title": s, "lang": s, "info": s,
//  "links": [s...], "article": [block...], "full": [block...]}
// with blocks as pagedump --json writes them.
std::string formatCopy(const Copy& c);
// The copy in a file's text; none when it is damaged, cut short, foreign
// or of another format version.
std::optional<Copy> parseCopy(std::string_view text);

}  // namespace app
