// Character sets of web pages: the labels of the WHATWG Encoding standard,
// the order in which a page's encoding is chosen, and decoding to UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace page {

// How many leading bytes the sniffing looks at.
inline constexpr size_t kSniffBytes = 1024;

// The standard's name of the encoding a label names ("latin1" →
// "windows-1252"), or empty for an unknown label.
std::string_view EncodingForLabel(std::string_view label);

// The encoding declared by a meta element, by the standard's prescan of the
// first bytes of a document; empty when none is found. With headOnly the scan
// ends at a body start tag or a head end tag.
std::string_view PrescanEncoding(std::string_view head, bool headOnly = false);

// The encoding of a document from its bytes and its Content-Type. From the
// first kSniffBytes: a byte-order mark, the charset parameter, a meta
// declaration, UTF-8 when those bytes are valid UTF-8 and not pure ASCII.
// When they decide nothing: a meta declaration later in the head, UTF-8 when
// the whole body is valid UTF-8 and not pure ASCII, else windows-1252.
std::string_view Sniff(std::string_view body, std::string_view contentType);

// The bytes as UTF-8; what does not decode becomes U+FFFD. A byte-order mark
// of the encoding is dropped.
std::string Decode(std::string_view bytes, std::string_view encoding);

// The media type of a Content-Type value without parameters, lower-cased;
// empty when missing or malformed.
std::string MediaType(std::string_view contentType);
// The charset parameter of a Content-Type value, unquoted; empty when none.
std::string_view CharsetParam(std::string_view contentType);

}  // namespace page
