// Saved copies of pages: a page as the reader had it (the page model), kept
// in the data directory to be shown when the network is not there. This
// file holds the copy's file format; one file per address.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/stores/marks.h"
#include "page/page.h"

namespace app {

// The version of the copy file format written; a file of another version
// is not read.
inline constexpr int kCopyFormat = 1;
// The saved copies together take at most this many bytes.
inline constexpr uint64_t kCopiesBudget = 64 << 20;
// One copy is written up to a quarter of the budget: a larger file is not a
// copy this program wrote, and is not read.
inline constexpr uint64_t kMaxCopyFile = kCopiesBudget / 4;
// The blocks a copy's view is read up to: what the block builder makes a
// view of. Blocks past them (in a copy written before pages stopped there,
// or a forged one) are passed over as they are parsed.
inline constexpr size_t kMaxCopyBlocks = page::kMaxAllBlocks;
// The addresses a copy may name, more than the largest page fetched can
// (8 MiB, a few bytes a link): a copy naming more is not one we wrote, and
// a forged one of millions of empty addresses would take hundreds of
// megabytes.
inline constexpr size_t kMaxCopyLinks = 2 << 20;

// What kept a saved copy from being read or written, and the errno that
// said why. The user's words for it come from one place: told and reason.
struct CopyFault {
  enum class What {
    Missing,    // no copy is kept
    Unopened,   // its file could not be opened (kept as it is)
    Unread,     // its file could not be read to its end (kept as it is)
    Damaged,    // read and found damaged, cut short, foreign, too large or
                // of another format version (removed)
    Unwritten,  // a new copy could not be written (the old one stays)
    TooLarge,   // a new copy is over a quarter of the budget (the old one stays)
  };
  What what = What::Missing;
  int error = 0;  // the errno of Unopened, Unread and Unwritten
};

// Why, in the user's words: "the disk is full" for ENOSPC, EFBIG and
// EDQUOT, else the system's own words in lower case ("permission denied");
// "the page is too large to keep" for a copy over its share.
[[nodiscard]] std::string reason(const CopyFault& f);
// What the page of an address out of reach adds when there is no copy.
inline constexpr std::string_view kNotSaved = "This page has not been saved for reading offline.";
// What the page of an address out of reach says of its copy after a read
// that gave none: that there is none (kNotSaved), that it could not be
// opened or read (and is kept), or that it was damaged and has been removed.
[[nodiscard]] std::string told(const CopyFault& f);

struct Copy {
  page::Page page;
  int64_t saved = 0;  // when it was written, seconds since 1970 (UTC)
};

// A copy's `saved` for a moment.
[[nodiscard]] inline int64_t copyTime(std::chrono::system_clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count();
}

// A copy as its file's text: one JSON object,
// {"tolvane-copy": 1, "saved": n, "url": s, "title": s, "lang": s, "info": s,
//  "links": [s...], "feeds": [[url, title, type]...], "article": [block...],
//  "full": [block...]}
// ("feeds" only when the page names any; copies written before have none;
// "anchors", [{"id": s, "article": [block, offset, blocks] | null, "full":
// ..., "marks": n}...], in every copy written since), written by
// page::WritePageJson as pagedump --json is. writeCopy hands it to out in
// pieces of a few tens of kilobytes, stopping when out says false (and
// then returning false); formatCopy gives it whole.
bool writeCopy(const Copy& c, const std::function<bool(std::string_view)>& out);
std::string formatCopy(const Copy& c);
// The copy in a file's text; none when it is damaged, cut short, foreign,
// of another format version or nested deeper than the format. Read as it is
// parsed: no tree of the file is made, and no view holds more than
// kMaxCopyBlocks blocks. readCopyFile reads a file the same way, as a
// stream, and says why it has no copy: Missing, Unopened or Unread (the
// file's errno), or Damaged (also a file over kMaxCopyFile).
std::optional<Copy> parseCopy(std::string_view text);
std::expected<Copy, CopyFault> readCopyFile(const std::string& path);

// The store of copies as a background task sees it: its folder, the picture
// cache, the budget, and the addresses whose copies are kept longest.
struct CopyStore {
  std::string dir;       // copies/: <name>.json, and <name>.pics listing its pictures
  std::string pictures;  // img/, the picture cache
  uint64_t budget = 0;
  std::vector<std::string> bookmarked = {}, recent = {};
  // The entries of the feeds subscribed to, whose copies share a quarter of
  // the budget among themselves.
  std::vector<std::string> feeds = {};

  // Brings the store within its budget, counting each copy's file, its list
  // and the cache files of the pictures it lists (a picture shown by several
  // copies once). The feeds' entries' copies (those not bookmarked) are
  // first brought within a quarter of the budget, the oldest going first.
  // Then copies of pages neither bookmarked, recent nor a feed's entry go
  // first, then recent ones, then the feeds' entries', bookmarked ones last;
  // the oldest first within each. So the feeds' copies never take the
  // room of a bookmark's. A picture no remaining copy lists stays in the
  // cache under the cache's rule. Temporary files of writes that never
  // ended go too.
  void Trim() const;
};

// The saved copies: "copies/<SHA-1 of the address>.json", each with the list
// of the picture cache files it shows (".pics").
class Copies {
 public:
  Copies() = default;
  Copies(std::string dir, std::string pictures)
      : dir_(std::move(dir)), pictures_(std::move(pictures)) {}

  uint64_t budget = kCopiesBudget;

  // The copy file of an address.
  [[nodiscard]] std::string Path(std::string_view address) const;
  // Whether a copy is kept for an address.
  [[nodiscard]] bool Has(const std::string& address) const;
  // When the copy of an address was last written; none without one.
  [[nodiscard]] std::optional<std::filesystem::file_time_type> Written(
      const std::string& address) const;
  // Removes the copy of an address.
  void Drop(const std::string& address) const;
  // Removes the temporary files of writes that never ended (the program
  // killed while writing): called at start, when no write of this program
  // runs.
  void ClearUnfinished() const;
  // The copy kept for an address, read from its file (a task reads it
  // without the App's lock), or why there is none. Only a copy read and
  // found Damaged is removed; one that could not be opened or read (a
  // permission, an I/O error, too many open files) is kept for another try.
  [[nodiscard]] std::expected<Copy, CopyFault> Saved(const std::string& address) const;
  // The picture cache files the copies show (their "*.pics").
  [[nodiscard]] std::set<std::string> Pictures() const;
  // The store as a background task trims it, the bookmarks and recent pages
  // kept longest.
  [[nodiscard]] CopyStore Trimmer(const std::vector<mark>& bookmarked,
                                  const std::vector<mark>& recent) const;
  // Writes the copy of a page loaded from address, under that address and
  // the page's own, and then trims the store: whether a copy was written
  // (a page without words replaces no copy), or Unwritten with the errno of
  // the write that failed or TooLarge; the old copy stays, and the log says
  // why.
  [[nodiscard]] std::expected<bool, CopyFault> Keep(
      const std::string& address, const std::shared_ptr<const page::Page>& p, int64_t saved,
      const CopyStore& trim, const std::function<void(const std::string&)>& log) const;
  // Keep as a task, to run in the background.
  [[nodiscard]] std::function<void()> Keeper(const std::string& address,
                                             std::shared_ptr<const page::Page> p, int64_t saved,
                                             CopyStore trim,
                                             std::function<void(const std::string&)> log) const;

 private:
  std::string dir_, pictures_;
};

}  // namespace app
