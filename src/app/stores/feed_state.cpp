/*
 * Keeps what is known of feeds and their entries between fetches, and turns it into JSON and back.
 * Load fills the list and remembers how the read ended; At, Keep and mergeFeed then work in
 * memory, and nothing reaches the disk until Save. Save refuses when the read was cut short or
 * failed, so such a file is not overwritten. mergeFeed handles one state and hands back what came
 * in and what went, for the caller to act on.
 */
#include "app/stores/feed_state.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <set>
#include <utility>

#include "page/text.h"

namespace app {
namespace {

using json = nlohmann::json;

// A member of the type asked for, else the default: a damaged or foreign
// file never throws.
std::string text(const json& o, const char* key) {
  const auto it = o.find(key);
  return it != o.end() && it->is_string() ? it->get<std::string>() : std::string();
}
int64_t number(const json& o, const char* key) {
  const auto it = o.find(key);
  return it != o.end() && it->is_number_integer() ? it->get<int64_t>() : 0;
}
bool flag(const json& o, const char* key) {
  const auto it = o.find(key);
  return it != o.end() && it->is_boolean() && it->get<bool>();
}

constexpr int64_t kDay = 24 * 3600;

}  // namespace

// Old and new entries are pooled in one list, sorted by When(), and dealt back into s.Entries up
// to the limit. The validators, Checked and Error are not touched here.
Merged mergeFeed(FeedState& s, const feed::Feed& f, int kept, int64_t now) {
  Merged out;
  if (!f.Title.empty()) s.Title = f.Title;
  if (!f.Link.empty()) s.Site = f.Link;
  // Moving the vector out leaves s.Entries empty, which the last loop relies on as it fills it
  // again.
  std::vector<FeedEntry> all = std::move(s.Entries);
  std::set<std::string> had;
  for (const FeedEntry& e : all) had.insert(e.ID);
  std::set<std::string> added;
  for (const feed::Entry& e : f.Entries) {
    auto old = std::ranges::find(all, e.ID, &FeedEntry::ID);
    if (old != all.end()) {
      // An empty field does not overwrite: when the feed stops sending a title, link or date, the
      // earlier one stays. Seen and Read are left alone.
      if (!e.Title.empty()) old->Title = e.Title;
      if (!e.Link.empty()) old->Link = e.Link;
      if (e.Date != 0) old->Date = e.Date;
      continue;
    }
    if (added.contains(e.ID)) continue;  // twice in one feed
    added.insert(e.ID);
    all.push_back({.ID = e.ID, .Title = e.Title, .Link = e.Link, .Date = e.Date, .Seen = now});
  }
  // Newest first; of one date, in the feed's order (a feed lists its newest
  // first), the entries kept before after the new ones.
  std::ranges::stable_sort(
      all, [](const FeedEntry& a, const FeedEntry& b) { return a.When() > b.When(); });
  // With now at day 20 the limit is day 6, 14 days of 86,400 seconds back. A read entry dated
  // exactly then stays and an earlier one goes.
  const int64_t old = now - kReadEntryDays * kDay;
  size_t n = 0;
  for (FeedEntry& e : all) {
    // An entry dropped for its age takes no place in the count. With kept at 2 and, newest first,
    // A unread, B read and past the limit, C unread, A and C stay. A kept below 1 counts as 1.
    const bool keep = n < size_t(std::max(kept, 1)) && !(e.Read && e.When() < old);
    if (!keep) {
      if (!e.Link.empty()) out.dropped.push_back(e.Link);
      continue;
    }
    ++n;
    // Copied before the next statement moves e away. The set had is what tells new from old here,
    // since the pool mixes both.
    if (!had.contains(e.ID)) out.added.push_back(e);
    s.Entries.push_back(std::move(e));
  }
  // A link still kept by another entry stays.
  std::erase_if(out.dropped, [&](const std::string& link) {
    // Looked up after the loop, when s.Entries is complete: an entry further down may share the
    // link of one dropped earlier.
    return std::ranges::any_of(s.Entries, [&](const FeedEntry& e) { return e.Link == link; });
  });
  return out;
}

std::vector<FeedState> parseFeedStates(std::string_view in) {
  std::vector<FeedState> out;
  // With exceptions off, bad JSON gives a discarded value, which is no object and so ends at the
  // next check.
  const json doc = json::parse(in, nullptr, false);
  if (!doc.is_object()) return out;
  const auto feeds = doc.find("feeds");
  if (feeds == doc.end() || !feeds->is_array()) return out;
  for (const json& f : *feeds) {
    if (!f.is_object()) continue;
    FeedState s{.URL = text(f, "url"),
                .Title = text(f, "title"),
                .Site = text(f, "site"),
                .ETag = text(f, "etag"),
                .Modified = text(f, "modified"),
                .Checked = number(f, "checked"),
                .Error = text(f, "error")};
    if (s.URL.empty() || std::ranges::any_of(out, [&](const auto& o) { return o.URL == s.URL; }))
      continue;
    if (const auto entries = f.find("entries"); entries != f.end() && entries->is_array()) {
      for (const json& e : *entries) {
        if (!e.is_object()) continue;
        FeedEntry entry{.ID = text(e, "id"),
                        .Title = text(e, "title"),
                        .Link = text(e, "link"),
                        .Date = number(e, "date"),
                        .Seen = number(e, "seen"),
                        .Read = flag(e, "read")};
        // mergeFeed matches entries by ID, so one without it could not be told from another.
        if (entry.ID.empty() || s.Entries.size() >= size_t(feed::kMaxEntries)) continue;
        s.Entries.push_back(std::move(entry));
      }
    }
    out.push_back(std::move(s));
  }
  return out;
}

std::string formatFeedStates(const std::vector<FeedState>& states) {
  json feeds = json::array();
  for (const FeedState& s : states) {
    json entries = json::array();
    for (const FeedEntry& e : s.Entries) {
      entries.push_back({{"id", e.ID},
                         {"title", e.Title},
                         {"link", e.Link},
                         {"date", e.Date},
                         {"seen", e.Seen},
                         {"read", e.Read}});
    }
    feeds.push_back({{"url", s.URL},
                     {"title", s.Title},
                     {"site", s.Site},
                     {"etag", s.ETag},
                     {"modified", s.Modified},
                     {"checked", s.Checked},
                     {"error", s.Error},
                     {"entries", std::move(entries)}});
  }
  // Text from feeds that is not UTF-8 is written with its bad bytes
  // replaced, never an exception.
  return json{{"tolvane-feeds", 1}, {"feeds", std::move(feeds)}}.dump(
             1, '\t', false, json::error_handler_t::replace) +
         "\n";
}

Loaded FeedStates::Load() {
  Loaded l = loadData(path_, kMaxFeedStateFile);
  // A missing file counts as whole, or the first Save could never create it. The caller still sees
  // Missing in l.
  state_ = l.state == Read::Missing ? Read::Whole : l.state;
  states_ = parseFeedStates(l.text);
  l.text = {};
  return l;
}

const FeedState* FeedStates::Get(std::string_view url) const {
  const auto it = std::ranges::find(states_, url, &FeedState::URL);
  return it == states_.end() ? nullptr : &*it;
}

// The reference lasts until states_ changes: a later call that adds another address may move the
// whole vector.
FeedState& FeedStates::At(std::string_view url) {
  auto it = std::ranges::find(states_, url, &FeedState::URL);
  if (it != states_.end()) return *it;
  states_.push_back({.URL = std::string(url)});
  return states_.back();
}

void FeedStates::Keep(const std::vector<std::string>& urls) {
  std::erase_if(states_,
                [&](const FeedState& s) { return std::ranges::find(urls, s.URL) == urls.end(); });
}

std::vector<std::string> FeedStates::Links() const {
  std::vector<std::string> out;
  for (const FeedState& s : states_) {
    for (const FeedEntry& e : s.Entries) {
      if (!e.Link.empty()) out.push_back(e.Link);
    }
  }
  return out;
}

Stored FeedStates::Save() const {
  if (state_ == Read::Cut)
    return std::unexpected(StoreFault{kFeedStateFile, StoreFault::What::TooLarge});
  if (state_ != Read::Whole)
    return std::unexpected(StoreFault{kFeedStateFile, StoreFault::What::Unread});
  // unwritten reads errno, so nothing that could change it belongs between the failed write and
  // this return.
  if (!writeWhole(path_, formatFeedStates(states_))) return unwritten(kFeedStateFile);
  return {};
}

}  // namespace app
