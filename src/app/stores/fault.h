// What kept a data file's store from reading or changing its file, as a
// value: the file, what failed and the errno that said why. The user's words
// for it come from one place (told); callers never see a failure as an
// empty list or an empty string.
#pragma once

#include <cerrno>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace app {

struct StoreFault {
  enum class What {
    Unread,     // the file could not be read at start: it is never changed
    TooLarge,   // read up to its limit only: it is never changed here
    Unwritten,  // the change could not be written: the old file stays
    Uncleared,  // the file could not be emptied: it stays as it was
  };
  std::string_view file;  // "bookmarks.txt"
  What what = What::Unwritten;
  int error = 0;  // the errno of the read or the write
  bool operator==(const StoreFault&) const = default;
};

// A change a store made and wrote, or why it could not.
using Stored = std::expected<void, StoreFault>;

// A write's failure, errno saying why.
[[nodiscard]] inline std::unexpected<StoreFault> unwritten(
    std::string_view file, StoreFault::What what = StoreFault::What::Unwritten) {
  return std::unexpected(StoreFault{file, what, errno});
}

// What the user is told of a change that could not be kept:
// "Could not save the bookmarks (is the disk full?).", "settings.txt could
// not be read, so it is not changed."
[[nodiscard]] std::string told(const StoreFault& f);
// What the user is told at start of the files that could not be read, in
// one sentence: "places.txt could not be read (Is a directory); it is left
// as it is." Empty when there are none.
[[nodiscard]] std::string told(const std::vector<StoreFault>& unread);
// Empty when stored, else told(fault).
[[nodiscard]] inline std::string told(const Stored& s) {
  return s ? std::string() : told(s.error());
}

}  // namespace app
