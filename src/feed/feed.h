// Feeds: RSS 2.0 (and the 0.9x forms before it), RSS 1.0 (RDF), Atom 1.0
// (and 0.3) and JSON Feed 1.x, read as real feeds are written rather than
// as their standards say, into one model.
#pragma once

#include <expected>
#include <string_view>

#include "feed/model.h"

namespace feed {

// Reads a feed from its bytes as they came, with the Content-Type they came
// with (for its charset) and the address they came from (for relative
// links). The encoding is the byte-order mark's, else the Content-Type's
// charset, else the XML declaration's, else UTF-8; bytes that do not
// decode become U+FFFD.
[[nodiscard]] std::expected<Feed, Error> Parse(std::string_view bytes, std::string_view contentType,
                                               std::string_view address);

}  // namespace feed
