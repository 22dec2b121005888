// What is known of each feed subscribed to: "feeds-state.json" in the data
// directory, written whole. Per feed: its entries (newest first, with what
// the user has marked read), the validators its site last sent (an ETag,
// a Last-Modified) and how its last fetch failed. The subscriptions
// themselves are feeds.txt's; a feed's state without a subscription goes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/files.h"
#include "app/stores/fault.h"
#include "feed/feed.h"

namespace app {

inline constexpr std::string_view kFeedStateFile = "feeds-state.json";
// Read entries dated (or first seen) before this many days go.
inline constexpr int kReadEntryDays = 14;
// Far more than kMaxKept entries of 1,000 feeds take.
inline constexpr size_t kMaxFeedStateFile = 32 << 20;

struct FeedEntry {
  std::string ID = {};     // the feed's own (feed::Entry::ID)
  std::string Title = {};  // plain text
  std::string Link = {};   // the entry's page: the address its copy is kept under; may be empty
  int64_t Date = 0;        // published, seconds since 1970 UTC; 0 unknown
  int64_t Seen = 0;        // when it was first fetched here
  bool Read = false;       // marked read (MARK ALL READ); a page read to its end is read too
  bool operator==(const FeedEntry&) const = default;
  // What it is dated by: its date, else when it was first seen.
  [[nodiscard]] int64_t When() const { return Date != 0 ? Date : Seen; }
};

struct FeedState {
  std::string URL = {};                  // the feed's address, as feeds.txt has it
  std::string Title = {};                // the feed's own title
  std::string Site = {};                 // the site's address, as the feed names it
  std::string ETag = {}, Modified = {};  // the validators of the last answer with a feed
  int64_t Checked = 0;                   // the last fetch that the site answered with the feed
  // How the last fetch failed, in the row's words ("not answered", "not a
  // feed", "gone"); empty when it did not.
  std::string Error = {};
  std::vector<FeedEntry> Entries = {};  // newest first
  bool operator==(const FeedState&) const = default;
};

// What a feed fetched did to its state.
struct Merged {
  std::vector<FeedEntry> added;      // entries not seen before, newest first
  std::vector<std::string> dropped;  // the links of entries no longer kept
};

// Takes a feed as it came into its state: entries not seen before join it
// (seen at now), those seen before take the feed's title, link and date;
// then the newest `kept` stay, and read entries older than kReadEntryDays
// go. The feed's title and site are taken.
Merged mergeFeed(FeedState& s, const feed::Feed& f, int kept, int64_t now);

// The file's text, both ways. A damaged file reads as no state.
std::vector<FeedState> parseFeedStates(std::string_view text);
std::string formatFeedStates(const std::vector<FeedState>& states);

// The feeds' states with their file, written whole; only a file read whole
// (or missing) is ever written back.
class FeedStates {
 public:
  explicit FeedStates(std::string path = {}) : path_(std::move(path)) {}

  Loaded Load();
  [[nodiscard]] const std::vector<FeedState>& All() const { return states_; }
  // The state of a feed, or none.
  [[nodiscard]] const FeedState* Get(std::string_view url) const;
  // The state of a feed, made empty when there was none (not written).
  FeedState& At(std::string_view url);
  // Drops the states of feeds not among these addresses (not written).
  void Keep(const std::vector<std::string>& urls);
  // The links of every entry kept, of all feeds.
  [[nodiscard]] std::vector<std::string> Links() const;
  // Writes the file.
  [[nodiscard]] Stored Save() const;

 private:
  std::string path_;
  std::vector<FeedState> states_;
  Read state_ = Read::Whole;
};

}  // namespace app
