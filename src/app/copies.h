// Saved copies of pages: a page as the reader had it (the page model), kept
// in the data directory to be shown when the network is not there. This
// file holds the copy's file format; one file per address.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "page/page.h"

namespace app {

// The version of the copy file format written; a file of another version
// is not read.
inline constexpr int kCopyFormat = 1;
// The blocks of both views a copy may hold, far more than any real page:
// a file with more is not read.
inline constexpr size_t kMaxCopyBlocks = 300'000;

struct Copy {
  page::Page page;
  int64_t saved = 0;  // when it was written, seconds since 1970 (UTC)
};

// A copy as its file's text: one JSON object,
// {"tolvane-copy": 1, "saved": n, "url": s, "title": s, "lang": s, "info": s,
//  "links": [s...], "article": [block...], "full": [block...]}
// with blocks as pagedump --json writes them. writeCopy hands it to out in
// pieces of a few tens of kilobytes, stopping when out says false (and
// then returning false); formatCopy gives it whole.
bool writeCopy(const Copy& c, const std::function<bool(std::string_view)>& out);
std::string formatCopy(const Copy& c);
// The copy in a file's text; none when it is damaged, cut short, foreign,
// of another format version, nested deeper than the format or holding more
// than kMaxCopyBlocks blocks. Read as it is parsed: no tree of the file is
// made. readCopyFile reads a file the same way, as a stream.
std::optional<Copy> parseCopy(std::string_view text);
std::optional<Copy> readCopyFile(const std::string& path);

// The store of copies as a background task sees it: its folder, the picture
// cache, the budget, and the addresses whose copies are kept longest.
struct CopyStore {
  std::string dir;       // copies/: <name>.json, and <name>.pics listing its pictures
  std::string pictures;  // img/, the picture cache
  uint64_t budget = 0;
  std::vector<std::string> bookmarked = {}, recent = {};

  // Brings the store within its budget, counting each copy's file, its list
  // and the cache files of the pictures it lists (a picture shown by several
  // copies once). Copies of pages neither bookmarked nor recent go first,
  // then recent ones, bookmarked ones last; the oldest first within each. A
  // picture no remaining copy lists stays in the cache under the cache's
  // rule. Temporary files of writes that never ended go too.
  void Trim() const;
};

}  // namespace app
