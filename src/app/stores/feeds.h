// The feeds subscribed to: "feeds.txt" in the data directory, a line
// each, "Title | feed address | entries kept". The subscriptions go out to
// other readers and come in from them as OPML.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "app/files.h"
#include "app/stores/fault.h"
#include "feed/opml.h"

namespace app {

// The address of the home screen's row of the feeds.
inline constexpr std::string_view kFeedsAddress = "reader:feeds";
// How many of a feed's newest entries are kept when feeds.txt says nothing,
// and the most it may ask for.
inline constexpr int kDefaultKept = 20;
inline constexpr int kMaxKept = 1000;
inline constexpr std::string_view kFeedsFile = "feeds.txt";
// The file is read whole up to this size, far beyond any real list; a
// larger one is used as far as it was read and never written back.
inline constexpr size_t kMaxFeedsFile = 4 << 20;
inline constexpr std::string_view kFeedsHeader =
    "# Feeds: Title | feed address | entries kept (20 when left out), one per line.\n";

struct Subscription {
  std::string Title;
  std::string URL;
  int Kept = kDefaultKept;
  bool operator==(const Subscription&) const = default;
};

// The file format, both ways. A line without the count keeps the default;
// a count out of range is brought within 1..kMaxKept; a bare domain is a
// web address; a later line of an address already read is passed over.
std::vector<Subscription> parseFeeds(std::string_view text);
std::string formatFeeds(const std::vector<Subscription>& feeds);

// The subscriptions with their file. Only a file read whole (or missing) is
// ever written back: one read in part, or not at all, would lose the rest.
class Subscriptions {
 public:
  explicit Subscriptions(std::string path = {}) : path_(std::move(path)) {}

  Loaded Load();
  [[nodiscard]] Read State() const { return state_; }
  [[nodiscard]] const std::vector<Subscription>& All() const { return feeds_; }
  // The index of the subscription to an address, or -1.
  [[nodiscard]] int Find(std::string_view address) const;

  // Each of these changes the list and writes the file; when it could not
  // be written, the list is as it was. Subscribing again to a feed changes
  // nothing.
  [[nodiscard]] Stored Add(Subscription s);
  [[nodiscard]] Stored Remove(std::string_view address);
  [[nodiscard]] Stored SetKept(std::string_view address, int kept);

  // The feeds of a list not yet subscribed to, added in one write.
  struct Imported {
    int added = 0;
    std::string failed;  // what the user is told, or empty
  };
  [[nodiscard]] Imported Import(const std::vector<feed::Outline>& outlines);
  // The same from an OPML file; a missing file adds nothing and says
  // nothing.
  [[nodiscard]] Imported ImportFile(const std::string& path);
  // The subscriptions as outlines, and written as an OPML file (whole,
  // through a temporary file); whether it was written.
  [[nodiscard]] std::vector<feed::Outline> Outlines() const;
  [[nodiscard]] bool ExportFile(const std::string& path) const;

 private:
  [[nodiscard]] Stored save(std::vector<Subscription> before);

  std::string path_;
  std::vector<Subscription> feeds_;
  Read state_ = Read::Whole;
};

}  // namespace app
