// What a feed is read into, whatever its format: the feed, its entries,
// and what goes wrong reading one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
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

}  // namespace feed
