// Feeds: RSS 2.0 (and the 0.9x forms before it), RSS 1.0 (RDF), Atom 1.0
// (and 0.3) and JSON Feed 1.x, read as real feeds are written rather than
// as their standards say, into one model.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace feed {

// A feed larger than this is not read; nor are more entries than these.
inline constexpr size_t kMaxFeedBytes = 8 << 20;
inline constexpr size_t kMaxEntries = 1000;

enum class Format { Rss, Rdf, Atom, Json };

struct Entry {
  // What tells the entry from the others over time: its guid or id, else
  // its link, else a digest of its title and text. Never empty.
  std::string ID;
  std::string Title;    // plain text, white space collapsed; may be empty
  std::string Link;     // an absolute http(s) address, or empty
  int64_t Date = 0;     // published (else updated), seconds since 1970 UTC; 0 unknown
  std::string Author;   // a name, or empty
  std::string Summary;  // HTML: the feed's summary or description
  std::string Content;  // HTML: the entry's whole text when the feed carries it
  // The address that relative references in Summary and Content resolve
  // against (xml:base in effect, else the feed's address).
  std::string Base;
  bool operator==(const Entry&) const = default;
};

struct Feed {
  Format format = Format::Rss;
  std::string Title;           // plain text, white space collapsed; may be empty
  std::string Link;            // the site's address (absolute), or empty
  std::vector<Entry> Entries;  // in the feed's order, at most kMaxEntries
  bool Cut = false;            // the feed held more than kMaxEntries
};

struct Error {
  enum class Kind {
    NotAFeed,   // not a feed at all: a web page, an image, an empty answer
    Malformed,  // a feed that is not well-formed XML or JSON
    TooBig,     // over kMaxFeedBytes, or expanding beyond the limits
  };
  Kind kind = Kind::NotAFeed;
  std::string detail;  // what the parser said, for the log
  // A short sentence for the user ("not a feed"); detail is not in it.
  [[nodiscard]] std::string Message() const;
};

// Reads a feed from its bytes as they came, with the Content-Type they came
// with (for its charset) and the address they came from (for relative
// links). The encoding is the byte-order mark's, else the Content-Type's
// charset, else the XML declaration's, else UTF-8; bytes that do not
// decode become U+FFFD.
[[nodiscard]] std::expected<Feed, Error> Parse(std::string_view bytes, std::string_view contentType,
                                               std::string_view address);

}  // namespace feed
