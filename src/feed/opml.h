// Subscription lists in OPML 2.0, as feed readers exchange them.
#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "feed/feed.h"

namespace feed {

// Outlines read from one list, at most.
inline constexpr size_t kMaxOutlines = 5000;

// One subscription of a list: the feed's address and what it is called.
struct Outline {
  std::string Title;
  std::string URL;   // the feed (xmlUrl), absolute
  std::string Site;  // the site (htmlUrl), absolute, or empty
  bool operator==(const Outline&) const = default;
};

// The feeds of an OPML document, in document order, each address once:
// every outline with an xmlUrl, however deep in folders. Errors as
// Parse's: NotAFeed for a document that is not OPML.
[[nodiscard]] std::expected<std::vector<Outline>, Error> ParseOpml(std::string_view bytes);

// An OPML 2.0 document of the outlines, titled title.
[[nodiscard]] std::string FormatOpml(std::string_view title, const std::vector<Outline>& outlines);

}  // namespace feed
