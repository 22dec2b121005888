/*
 * Places each store's file or folder under one data directory, reads four of them back, and folds
 * their read failures into a single sentence for the user.
 */
#include "app/stores/stores.h"

#include <cstring>
#include <vector>

namespace app {

// dir is declared before the stores, so it is already set when File() builds their paths here.
Stores::Stores(const Config& cfg)
    : dir(cfg.DataDir),
      marks(File("bookmarks.txt")),
      recent(File("history.txt")),
      places(File("places.txt")),
      clips(File("clippings.txt")),
      settings(File("settings.txt")),
      copies(File("copies"), File("img")),
      pictures(File("img"), cfg.Client, cfg.UA) {}

std::string Stores::File(std::string_view name) const {
  std::string path = dir;
  if (!path.empty() && !path.ends_with('/')) path += '/';
  path += name;
  return path;
}

std::string Stores::Load() {
  std::vector<std::string> unread;
  int why = 0;
  auto check = [&](std::string_view name, const Loaded& l) {
    if (l.state != Read::Unreadable) return;
    unread.emplace_back(name);
    // Only the first failure's error number is kept; it explains the whole list.
    if (why == 0) why = l.error;
  };
  check("bookmarks.txt", marks.Load());
  check("history.txt", recent.Load());
  check("places.txt", places.Load());
  check("settings.txt", settings.Load());
  if (unread.empty()) return "";
  std::string names;
  for (size_t i = 0; i < unread.size(); ++i) {
    // Three names join as "a, b and c", two as "a and b".
    names += (i == 0 ? "" : i + 1 == unread.size() ? " and " : ", ") + unread[i];
  }
  return names + " could not be read (" + std::strerror(why) + "); " +
         (unread.size() == 1 ? "it is" : "they are") + " left as " +
         (unread.size() == 1 ? "it is." : "they are.");
}

void Stores::Unmarked(const std::string& address) const {
  if (!recent.Has(address)) copies.Drop(address);
}

}  // namespace app
