// Clippings: passages the user saved, appended to "clippings.txt" as
// records "## when | title", the source line and the passage.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/files.h"
#include "app/stores/fault.h"
#include "app/stores/places.h"
#include "page/place.h"

namespace app {

// The Clippings page shows the newest clippings in this many bytes of the
// file's end; the rest stay in the file.
inline constexpr size_t kClipsPageBytes = 512 << 10;

// One saved passage.
struct clipping {
  std::string when;   // "2026-12-15 14:03", local time
  std::string title;  // the page's title
  std::string src;    // the page's address; empty for a passage of the Clippings page
  std::string text;
  // Where the passage starts in the page (its first word and view); none
  // for clippings saved before places were kept.
  std::optional<page::Place> at = {};
  bool full = false;
  bool operator==(const clipping&) const = default;
};

// The clippings file format, both ways. Records are "## when | title",
// the source line (the address, or the passage's place as a places line)
// and the passage; damaged records are skipped.
std::vector<clipping> parseClippings(std::string_view text);
std::string formatClipping(const clipping& c);

// The clippings file. A clipping is appended, so that none is ever lost to
// a write that failed part way; one removed is removed by writing the file
// whole.
class ClipStore {
 public:
  explicit ClipStore(std::string path = {}) : path_(std::move(path)) {}

  // Whether the file can be read: one there that cannot (permissions, a
  // folder) is told at start as the other files are.
  Loaded Load() const;
  // Appends a clipping (a write cut short is undone).
  [[nodiscard]] Stored Append(const clipping& c);
  // Removes a clipping's record, the file written whole without it; a
  // record not there as this program writes it (edited by hand) stays,
  // and so does a file larger than kMaxDataFile (TooLarge).
  [[nodiscard]] Stored Remove(const clipping& c);
  // The newest clippings, oldest first: those in the file's last
  // kClipsPageBytes, or every one with all.
  [[nodiscard]] std::vector<clipping> Newest(bool all = false) const;
  // The clippings in the file: counted once, a piece of the file at a time,
  // then kept up to date by Append.
  [[nodiscard]] int Count();
  // The count as last known; -1 before it was counted (tests).
  [[nodiscard]] int Counted() const { return count_; }

 private:
  std::string path_;
  int count_ = -1;
};

}  // namespace app
