// Highlights of pages as records: the passage's place in a view (its
// block and byte, start and end), its exact text and the words either side
// (so that it is found again when the page changed), its note; the file
// the reader keeps them in, and the Markdown notes apps read, both ways.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "page/place.h"

namespace page {

// Limits: a passage's text and a note are kept up to these many bytes
// (a note beyond is cut at a character, and the user is told); the file
// is read up to kMaxHighlightsFile, and one larger is never written back.
inline constexpr size_t kMaxHighlightText = 64 << 10;
inline constexpr size_t kMaxNote = 1 << 20;
inline constexpr size_t kMaxHighlights = 20000;
inline constexpr size_t kMaxHighlightsFile = 64 << 20;
// The words of context kept on either side of a passage.
inline constexpr int kContextWords = 6;

struct Highlight {
  int64_t id = 0;  // unique in the store, in the order they were made
  std::string url;
  std::string title;
  bool full = false;          // made in the full view (else the reading view)
  page::Place from;           // its first byte
  page::Place to;             // just after its last byte
  std::string text;           // the blocks' bytes from..to, blocks joined by a line feed
  std::string before, after;  // the words just before and just after it
  std::string note;
  int64_t made = 0;  // seconds since 1970 when it was made
  bool operator==(const Highlight&) const = default;
};

// The file both ways: a JSON object {"highlights": [...]}; a damaged
// entry is skipped, a damaged file reads as none (nullopt).
std::optional<std::vector<Highlight>> parseHighlights(std::string_view text);
std::string formatHighlights(const std::vector<Highlight>& all);

// The highlights as Markdown: a page each, the newest read first (its
// title, address and the date its newest highlight was made, in local
// time), its highlights in page order, each a quotation with its note
// under it.
std::string highlightsMarkdown(const std::vector<Highlight>& all);

// A time in seconds since 1970 in local time: "2027-01-04 06:25" (as the
// clippings write their times), or the date alone.
std::string LocalTime(int64_t seconds, bool withTime = true);

}  // namespace page
