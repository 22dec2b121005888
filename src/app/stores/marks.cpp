// Bookmarks and recent pages: the mark file format, its reading and
// writing, and the rule by which a loaded page enters the recent pages.
#include "app/stores/marks.h"

#include <algorithm>
#include <utility>

#include "app/defaults.h"
#include "page/text.h"
#include "page/url.h"

namespace app {

std::vector<mark> parseMarks(std::string_view text) {
  std::vector<mark> out;
  for (std::string_view line : page::Lines(text)) {
    line = page::Trim(line);
    if (line.empty() || line.starts_with('#')) continue;
    mark m;
    if (size_t bar = line.rfind('|'); bar != std::string_view::npos) {
      m.Title = page::Trim(line.substr(0, bar));
      m.URL = page::Trim(line.substr(bar + 1));
    } else {
      m.URL = line;
    }
    // A bare domain is a web address; the Clippings page has an address of its own.
    if (m.URL.find("://") == std::string::npos && m.URL != kClippingsAddress) {
      m.URL = "https://" + m.URL;
    }
    if (m.Title.empty()) m.Title = page::HostOf(m.URL);
    out.push_back(std::move(m));
  }
  return out;
}

std::string formatMarks(std::string_view header, const std::vector<mark>& marks) {
  std::string out(header);
  for (const mark& m : marks) {
    std::string title = m.Title;
    std::replace(title.begin(), title.end(), '\n', ' ');
    // Written as they are, a title beginning with "#" would read back as a
    // comment and a "|" in the address as the separator: the entry would be
    // lost or changed. A zero-width space (which is not white space, and
    // which the layout does not show) keeps the title, and the bar goes
    // percent-encoded, the same address to a server.
    if (page::Trim(title).starts_with('#')) title.insert(0, "\u200B");
    std::string address;
    for (char c : m.URL) address += c == '|' ? std::string("%7C") : std::string(1, c);
    out += title;
    out += " | ";
    out += address;
    out += '\n';
  }
  return out;
}

std::vector<mark> readMarks(const std::string& path, Read* state, size_t most) {
  Loaded l = loadData(path, kMaxMarksFile);
  if (state != nullptr) *state = l.state;
  std::vector<mark> marks = parseMarks(l.text);
  if (marks.size() > most) marks.resize(most);
  return marks;
}

bool writeMarks(const std::string& path, std::string_view header, const std::vector<mark>& marks) {
  return writeWhole(path, formatMarks(header, marks));
}

Loaded Bookmarks::Load() {
  Loaded l = loadData(path_, kMaxMarksFile);
  state_ = l.state == Read::Missing ? Read::Whole : l.state;
  marks_ = parseMarks(l.text);
  if (l.state == Read::Missing) {
    for (const DefaultMark& m : kDefaultMarks) {
      marks_.push_back({std::string(m.Title), std::string(m.URL)});
    }
    (void)writeMarks(path_, kBookmarksHeader, marks_);
  }
  l.text = {};  // what the caller needs is how the read ended
  return l;
}

int Bookmarks::Find(std::string_view address) const {
  for (size_t i = 0; i < marks_.size(); ++i) {
    if (marks_[i].URL == address) return int(i);
  }
  return -1;
}

Stored Bookmarks::Toggle(const mark& m) {
  std::vector<mark> before = marks_;
  if (const int i = Find(m.URL); i >= 0) {
    marks_.erase(marks_.begin() + i);
  } else {
    marks_.push_back(m);
  }
  return save(std::move(before));
}

Stored Bookmarks::Remove(std::string_view address) {
  const int i = Find(address);
  if (i < 0) return {};
  std::vector<mark> before = marks_;
  marks_.erase(marks_.begin() + i);
  return save(std::move(before));
}

std::expected<std::vector<mark>, StoreFault> Bookmarks::RemoveIf(
    const std::function<bool(const mark&)>& which) {
  std::vector<mark> removed;
  std::vector<mark> before = marks_;
  std::erase_if(marks_, [&](const mark& m) {
    if (!which(m)) return false;
    removed.push_back(m);
    return true;
  });
  if (removed.empty()) return removed;
  if (Stored s = save(std::move(before)); !s) return std::unexpected(s.error());
  return removed;
}

Stored Bookmarks::save(std::vector<mark> before) {
  Stored out;
  if (state_ == Read::Cut) {
    out = std::unexpected(StoreFault{kBookmarksFile, StoreFault::What::TooLarge});
  } else if (state_ != Read::Whole) {
    out = std::unexpected(StoreFault{kBookmarksFile, StoreFault::What::Unread});
  } else if (!writeMarks(path_, kBookmarksHeader, marks_)) {
    out = unwritten(kBookmarksFile);
  }
  if (!out) marks_ = std::move(before);  // the screen shows what the file holds
  return out;
}

Loaded RecentPages::Load() {
  Loaded l = loadData(path_, kMaxMarksFile);
  state_ = l.state == Read::Missing ? Read::Whole : l.state;
  recent_ = parseMarks(l.text);
  if (recent_.size() > size_t(kMaxRecent)) recent_.resize(size_t(kMaxRecent));
  l.text = {};  // what the caller needs is how the read ended
  return l;
}

bool RecentPages::Has(std::string_view address) const {
  return std::any_of(recent_.begin(), recent_.end(),
                     [&](const mark& m) { return m.URL == address; });
}

Stored RecentPages::Remember(const mark& page) {
  std::vector<mark> next{page};
  for (const mark& m : recent_) {
    if (int(next.size()) >= kMaxRecent) break;
    if (m.URL != page.URL) next.push_back(m);
  }
  recent_ = std::move(next);
  // Only the newest are written back, so a file read in part is written.
  if (state_ == Read::Unreadable) return {};  // told at the start; left as it is
  if (!writeMarks(path_, "", recent_)) return unwritten(kRecentFile);
  return {};
}

std::expected<std::vector<mark>, StoreFault> RecentPages::Clear() {
  if (state_ != Read::Unreadable && !writeMarks(path_, "", {})) {
    return unwritten(kRecentFile, StoreFault::What::Uncleared);
  }
  return std::exchange(recent_, {});
}

}  // namespace app
