/*
 * Turns tab-separated text into a list of entries and back, and keeps one such list in step with
 * its file. Load fills the list and notes how the read ended; Replace relies on both, building the
 * next list aside and taking it over only after the write. Load has to come first: a fresh object
 * counts as read whole with no entries, so Replace would write a file without the other services'
 * rows.
 */
#include "app/stores/inbox.h"

#include <algorithm>
#include <cctype>

#include "page/text.h"
#include "sys/whole.h"

namespace app {
namespace {

constexpr std::string_view kHeader =
    "# The read-later services' unread entries: service, id, title, address, progress, apart "
    "by tabs.\n";

// A tab or a line break would split a record.
std::string field(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c == '\t' || c == '\n' || c == '\r') c = ' ';
  }
  return out;
}

}  // namespace

std::string serviceTag(std::string_view service) {
  std::string out(service);
  // The cast matters: toupper is undefined for a negative char, which bytes above 127 can be.
  for (char& c : out) c = char(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

std::vector<Listed> parseInbox(std::string_view text) {
  std::vector<Listed> out;
  for (std::string_view line : page::Lines(text)) {
    if (line.empty() || line.starts_with('#')) continue;
    std::string_view f[4];
    // Counts the fields closed by a tab; a line with fewer than three such tabs is skipped, while
    // an empty title is let through.
    size_t n = 0;
    for (; n < 3; ++n) {
      const size_t tab = line.find('\t');
      if (tab == std::string_view::npos) break;
      f[n] = line.substr(0, tab);
      line.remove_prefix(tab + 1);
    }
    if (n != 3) continue;
    const size_t tab = line.find('\t');
    f[3] = page::Trim(line.substr(0, tab));
    if (f[0].empty() || f[1].empty() ||
        !(f[3].starts_with("http://") || f[3].starts_with("https://"))) {
      continue;
    }
    Listed e{std::string(f[0]), std::string(f[1]), std::string(f[2]), std::string(f[3])};
    // Out-of-range numbers are pulled in, 150 to 100, and text that gives no number counts as 0.
    if (tab != std::string_view::npos) {
      e.Progress = std::clamp(page::ParseInt(page::Trim(line.substr(tab + 1))).value_or(0), 0, 100);
    }
    out.push_back(std::move(e));
  }
  return out;
}

std::string formatInbox(const std::vector<Listed>& entries) {
  std::string out(kHeader);
  for (const Listed& e : entries) {
    out += field(e.Service) + '\t' + field(e.Id) + '\t' + field(e.Title) + '\t' + field(e.URL) +
           '\t' + std::to_string(e.Progress) + '\n';
  }
  return out;
}

Loaded InboxList::Load() {
  Loaded l = loadData(path_, kMaxInboxFile);
  // A missing file counts as whole so that the first Replace may create it; the caller still sees
  // Missing in the result.
  state_ = l.state == Read::Missing ? Read::Whole : l.state;
  entries_ = parseInbox(l.text);
  l.text = {};
  return l;
}

const Listed* InboxList::Find(std::string_view address) const {
  const auto it = std::ranges::find(entries_, address, &Listed::URL);
  return it == entries_.end() ? nullptr : &*it;
}

Stored InboxList::Replace(std::string_view service, std::vector<Listed> entries) {
  if (state_ != Read::Whole) {
    return std::unexpected(
        StoreFault{kInboxFile,
                   state_ == Read::Cut ? StoreFault::What::TooLarge : StoreFault::What::Unread, 0});
  }
  if (entries.size() > kMaxListed) entries.resize(kMaxListed);
  std::vector<Listed> next;
  for (const Listed& e : entries_) {
    if (e.Service != service) next.push_back(e);
  }
  for (Listed& e : entries) {
    e.Service = std::string(service);
    // One row an address: the first service to list it keeps it.
    if (std::ranges::find(next, e.URL, &Listed::URL) == next.end()) next.push_back(std::move(e));
  }
  // Order counts here: with rows of A then B, refreshing A puts its rows last, so the file is
  // rewritten even when no entry changed.
  if (next == entries_) return {};
  if (auto w = sys::WriteWhole(path_, formatInbox(next), 0600); !w) {
    errno = w.error().value();
    return unwritten(kInboxFile);
  }
  entries_ = std::move(next);
  return {};
}

}  // namespace app
