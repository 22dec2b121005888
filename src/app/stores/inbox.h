// The entries of the read-later services the reader keeps on its home
// screen: "inbox.txt" in the data directory, a line each, "service, id,
// title, address, progress" apart by tabs (a line without the progress, 0). Written whole, the
// owner's alone (the addresses are the user's reading); the services' lists replace what a service
// had here at each refresh.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "app/files.h"
#include "app/stores/fault.h"

namespace app {

inline constexpr std::string_view kInboxFile = "inbox.txt";
inline constexpr size_t kMaxInboxFile = 8 << 20;
// Entries kept of one service at most: more than its lists are read.
inline constexpr size_t kMaxListed = 2000;

struct Listed {
  std::string Service;  // the account's name ("Wallabag", "Readeck")
  std::string Id;       // the service's own
  std::string Title;
  std::string URL;
  int Progress = 0;  // how far the service says it was read, 0 to 100 (on any device)
  bool operator==(const Listed&) const = default;
};

// The tag of an entry's row on the home screen: its service's name in
// capitals, "READECK".
std::string serviceTag(std::string_view service);

std::vector<Listed> parseInbox(std::string_view text);
std::string formatInbox(const std::vector<Listed>& entries);

class InboxList {
 public:
  explicit InboxList(std::string path = {}) : path_(std::move(path)) {}

  Loaded Load();
  [[nodiscard]] const std::vector<Listed>& All() const { return entries_; }
  // The entry of an address, or none.
  [[nodiscard]] const Listed* Find(std::string_view address) const;
  // The entries of a service become these (in this order) and the file is
  // written; when it could not be, the list is as it was. A file that could
  // not be read whole at start is never written.
  [[nodiscard]] Stored Replace(std::string_view service, std::vector<Listed> entries);

 private:
  std::string path_;
  std::vector<Listed> entries_;
  Read state_ = Read::Whole;
};

}  // namespace app
