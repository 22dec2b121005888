/*
 * Words store faults for the user. A single fault is worded by its kind: where a write or a
 * clearing failed the file gets its everyday name from kLists, and where reading was the trouble
 * it keeps its file name. Several files that could not be read at start are joined into one
 * sentence instead.
 */
#include "app/stores/fault.h"

#include <cstring>

namespace app {
namespace {

// The lists as the user knows them, by their files.
struct Named {
  std::string_view file, list;
};
constexpr Named kLists[] = {
    {"bookmarks.txt", "the bookmarks"},    {"history.txt", "the recent pages"},
    {"places.txt", "the reading places"},  {"settings.txt", "the settings"},
    {"clippings.txt", "the clipping"},     {"feeds-state.json", "the feeds"},
    {"highlights.json", "the highlights"}, {"feeds.txt", "the feeds"},
};

// An unlisted file comes back under its own name, so a store without a row in kLists still gets a
// complete sentence.
std::string listOf(std::string_view file) {
  for (const Named& n : kLists) {
    if (n.file == file) return std::string(n.list);
  }
  return std::string(file);
}

}  // namespace

std::string told(const StoreFault& f) {
  const std::string file(f.file);
  switch (f.what) {
    case StoreFault::What::Unread:
      return file + " could not be read, so it is not changed.";
    case StoreFault::What::TooLarge:
      return file + " is too large to change here.";
    case StoreFault::What::Unwritten:
      // A clipping is appended: a write cut short is undone, and the file
      // holds what it held.
      if (f.file == "clippings.txt") return "Could not save the clipping.";
      return "Could not save " + listOf(f.file) + " (is the disk full?).";
    case StoreFault::What::Uncleared:
      return "Could not clear " + listOf(f.file) + " (is the disk full?).";
  }
  return "";
}

std::string told(const std::vector<StoreFault>& unread) {
  if (unread.empty()) return "";
  std::string names;
  for (size_t i = 0; i < unread.size(); ++i) {
    // Commas between names, "and" before the last: three files read "a, b and c", two read "a and
    // b".
    names += std::string(i == 0                   ? ""
                         : i + 1 == unread.size() ? " and "
                                                  : ", ") +
             std::string(unread[i].file);
  }
  const bool one = unread.size() == 1;
  return names + " could not be read (" + std::strerror(unread.front().error) + "); " +
         (one ? "it is left as it is." : "they are left as they are.");
}

}  // namespace app
