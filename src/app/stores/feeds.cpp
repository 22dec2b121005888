/*
 * Holds the list of subscriptions and keeps it in step with its text file. Load parses the file
 * and notes how the read ended. A change then copies the list, alters feeds_ and calls save, which
 * writes the file or puts the copy back. Lists from other readers come in as outlines by the same
 * path, in one write; the kept counts do not travel with an export.
 */
#include "app/stores/feeds.h"

#include <algorithm>
#include <utility>

#include "page/text.h"

namespace app {
namespace {

std::string webAddress(std::string_view s) {
  std::string url(page::Trim(s));
  if (!url.empty() && url.find("://") == std::string::npos) url = "https://" + url;
  return url;
}

}  // namespace

std::vector<Subscription> parseFeeds(std::string_view text) {
  std::vector<Subscription> out;
  for (std::string_view line : page::Lines(text)) {
    line = page::Trim(line);
    if (line.empty() || line.starts_with('#')) continue;
    Subscription s;
    // From the right: the count (when the last field is a number), then
    // the address; the title is what is left, "|" and all.
    size_t bar = line.rfind('|');
    if (bar != std::string_view::npos) {
      // "A | B | address | 50" gives Kept 50, then "A | B | address" is split at its last bar, so
      // the title is "A | B". When the last field is no number, bar still marks the split and Kept
      // stays at its default.
      if (auto kept = page::ParseInt(page::Trim(line.substr(bar + 1)))) {
        s.Kept = std::clamp(*kept, 1, kMaxKept);
        line = page::Trim(line.substr(0, bar));
        bar = line.rfind('|');
      }
    }
    if (bar != std::string_view::npos) {
      s.Title = page::Trim(line.substr(0, bar));
      s.URL = webAddress(line.substr(bar + 1));
    } else {
      s.URL = webAddress(line);
    }
    if (s.URL.empty()) continue;
    if (std::ranges::any_of(out, [&](const Subscription& o) { return o.URL == s.URL; })) continue;
    out.push_back(std::move(s));
  }
  return out;
}

std::string formatFeeds(const std::vector<Subscription>& feeds) {
  std::string out(kFeedsHeader);
  for (const Subscription& s : feeds) {
    // As in the bookmarks: a title that would read back as a comment gets a
    // zero-width space before it, and a bar in the address goes
    // percent-encoded. A title ending in a number is safe: the address
    // always stands between it and the count.
    std::string title = page::Collapse(s.Title);
    if (title.starts_with('#')) title.insert(0, "\u200B");
    std::string address;
    for (char c : s.URL) address += c == '|' ? std::string("%7C") : std::string(1, c);
    // The count is written even when it is the default, so the last field reads back as the count.
    // An empty title leaves the line starting with a bar, which parses to an empty title again.
    out += title + " | " + address + " | " + std::to_string(s.Kept) + "\n";
  }
  return out;
}

Loaded Subscriptions::Load() {
  Loaded l = loadData(path_, kMaxFeedsFile);
  state_ = l.state == Read::Missing ? Read::Whole : l.state;
  feeds_ = parseFeeds(l.text);
  l.text = {};  // what the caller needs is how the read ended
  return l;
}

int Subscriptions::Find(std::string_view address) const {
  for (size_t i = 0; i < feeds_.size(); ++i) {
    if (feeds_[i].URL == address) return int(i);
  }
  return -1;
}

Stored Subscriptions::Add(Subscription s) {
  if (s.URL.empty() || Find(s.URL) >= 0) return {};
  s.Kept = std::clamp(s.Kept, 1, kMaxKept);
  std::vector<Subscription> before = feeds_;
  feeds_.push_back(std::move(s));
  return save(std::move(before));
}

Stored Subscriptions::Remove(std::string_view address) {
  const int i = Find(address);
  if (i < 0) return {};
  std::vector<Subscription> before = feeds_;
  feeds_.erase(feeds_.begin() + i);
  return save(std::move(before));
}

Stored Subscriptions::SetKept(std::string_view address, int kept) {
  const int i = Find(address);
  // Clamped before the comparison: asking for 5000 when 1000 is set changes nothing and writes
  // nothing.
  kept = std::clamp(kept, 1, kMaxKept);
  if (i < 0 || feeds_[size_t(i)].Kept == kept) return {};
  std::vector<Subscription> before = feeds_;
  feeds_[size_t(i)].Kept = kept;
  return save(std::move(before));
}

Subscriptions::Imported Subscriptions::Import(const std::vector<feed::Outline>& outlines) {
  Imported out;
  std::vector<Subscription> before = feeds_;
  for (const feed::Outline& o : outlines) {
    // Find also sees the feeds pushed earlier in this loop, so an address listed twice is added
    // once.
    if (o.URL.empty() || Find(o.URL) >= 0) continue;
    feeds_.push_back({o.Title, o.URL, kDefaultKept});
    ++out.added;
  }
  if (out.added == 0) return out;
  // One write covers the whole import. When it fails, save has already put the old list back, so
  // the count returns to 0 too.
  if (Stored saved = save(std::move(before)); !saved) {
    out.failed = told(saved.error());
    out.added = 0;
  }
  return out;
}

Subscriptions::Imported Subscriptions::ImportFile(const std::string& path) {
  Loaded l = loadData(path, feed::kMaxFeedBytes);
  if (l.state == Read::Missing) return {};
  // For a path without a slash rfind gives npos, and npos + 1 wraps to 0: the whole path is the
  // name.
  const std::string name = path.substr(path.rfind('/') + 1);
  if (l.state == Read::Unreadable) return {0, name + " could not be read."};
  if (l.state == Read::Cut) return {0, name + " is too large."};
  auto outlines = feed::ParseOpml(l.text);
  if (!outlines) {
    switch (outlines.error().kind) {
      case feed::Error::Kind::NotAFeed:
        return {0, name + " is not a list of feeds."};
      case feed::Error::Kind::Malformed:
        return {0, name + " is damaged."};
      case feed::Error::Kind::TooBig:
        return {0, name + " is too large."};
    }
  }
  return Import(*outlines);
}

std::vector<feed::Outline> Subscriptions::Outlines() const {
  std::vector<feed::Outline> out;
  for (const Subscription& s : feeds_) out.push_back({s.Title, s.URL, ""});
  return out;
}

bool Subscriptions::ExportFile(const std::string& path) const {
  return writeWhole(path, feed::FormatOpml("Tolvane feeds", Outlines()));
}

// Expects feeds_ to be changed already and before to hold the list as it was. The state is checked
// ahead of the write, so a file read in part or not at all is not touched.
Stored Subscriptions::save(std::vector<Subscription> before) {
  Stored out;
  if (state_ == Read::Cut) {
    out = std::unexpected(StoreFault{kFeedsFile, StoreFault::What::TooLarge});
  } else if (state_ != Read::Whole) {
    out = std::unexpected(StoreFault{kFeedsFile, StoreFault::What::Unread});
  } else if (!writeWhole(path_, formatFeeds(feeds_))) {
    out = unwritten(kFeedsFile);
  }
  if (!out) feeds_ = std::move(before);  // the screen shows what the file holds
  return out;
}

}  // namespace app
