// The bookmarks and the recent pages: lists of pages, each in a file of
// its own ("bookmarks.txt", "history.txt"), a line "Title | address" each.
#pragma once

#include <cstddef>
#include <functional>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "app/files.h"
#include "app/stores/fault.h"

namespace app {

// One entry of the bookmarks or the recent pages.
struct mark {
  std::string Title;
  std::string URL;
  bool operator==(const mark&) const = default;
};

inline constexpr int kMaxRecent = 40;
inline constexpr std::string_view kBookmarksFile = "bookmarks.txt";
inline constexpr std::string_view kRecentFile = "history.txt";
// A bookmarks file is read whole up to this size, far beyond any real use;
// a larger one is shown as far as it was read and never written back.
inline constexpr size_t kMaxMarksFile = 64 << 20;
inline constexpr std::string_view kBookmarksHeader =
    "# Bookmarks: Title | address, one per line.\n";
// The address of the Clippings page, which a bookmark may name.
inline constexpr std::string_view kClippingsAddress = "reader:clippings";
// Its title, and its row's on the home screen: the highlights of every
// page and the clippings.
inline constexpr std::string_view kClippingsTitle = "Highlights and clippings";

// The mark file format, both ways.
std::vector<mark> parseMarks(std::string_view text);
std::string formatMarks(std::string_view header, const std::vector<mark>& marks);
// The marks of a file (the first `most` of them). With state, how the
// read ended: a file larger than kMaxMarksFile is Cut.
std::vector<mark> readMarks(const std::string& path, Read* state = nullptr,
                            size_t most = std::numeric_limits<size_t>::max());
// Written whole under a temporary name beside the file, then moved over it;
// a failed write leaves the old file as it was, and no temporary file.
bool writeMarks(const std::string& path, std::string_view header, const std::vector<mark>& marks);

// The bookmarks, as "bookmarks.txt" holds them. Only a file read whole (or
// missing) is ever written back: one read in part, or not at all, would
// lose the rest.
class Bookmarks {
 public:
  explicit Bookmarks(std::string path = {}) : path_(std::move(path)) {}

  // Reads the file; a missing one starts with the default bookmarks, written
  // at once (and again at the first change when that fails).
  Loaded Load();
  [[nodiscard]] Read State() const { return state_; }
  [[nodiscard]] const std::vector<mark>& All() const { return marks_; }
  // The index of the bookmark of an address, or -1.
  [[nodiscard]] int Find(std::string_view address) const;
  // Adds a bookmark, or removes the one of its address, and writes the
  // file; when it could not be written the list is as it was.
  [[nodiscard]] Stored Toggle(const mark& m);
  [[nodiscard]] Stored Remove(std::string_view address);
  // Removes every bookmark `which` picks, in one write: the removed ones;
  // when the write failed, none is.
  [[nodiscard]] std::expected<std::vector<mark>, StoreFault> RemoveIf(
      const std::function<bool(const mark&)>& which);

 private:
  [[nodiscard]] Stored save(std::vector<mark> before);

  std::string path_;
  std::vector<mark> marks_;
  Read state_ = Read::Whole;
};

// The recent pages, newest first, at most kMaxRecent: "history.txt". A
// longer file is read no further; a file that could not be read is left as
// it is.
class RecentPages {
 public:
  explicit RecentPages(std::string path = {}) : path_(std::move(path)) {}

  Loaded Load();
  [[nodiscard]] Read State() const { return state_; }
  [[nodiscard]] const std::vector<mark>& All() const { return recent_; }
  [[nodiscard]] bool Has(std::string_view address) const;
  // A page read, now the newest (on the list on screen even when the file
  // could not be written).
  [[nodiscard]] Stored Remember(const mark& page);
  // Empties the list and the file: the pages that were on it. When the file
  // could not be emptied the list stays as it was, as the bookmarks do.
  [[nodiscard]] std::expected<std::vector<mark>, StoreFault> Clear();

 private:
  std::string path_;
  std::vector<mark> recent_;
  Read state_ = Read::Whole;
};

}  // namespace app
