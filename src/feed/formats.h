// The feed module's own: each format's reader, and what they share.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "feed/model.h"

namespace feed::detail {

// The bytes of a document as UTF-8, in the encoding Parse describes, with
// the control characters that XML forbids (and feeds carry) dropped.
std::string DecodeText(std::string_view bytes, std::string_view contentType);

// The readers, over text already decoded to UTF-8.
std::expected<Feed, Error> FromXml(std::string_view utf8, std::string_view address);
std::expected<Feed, Error> FromJson(std::string_view utf8, std::string_view address);

// Plain text from what may be HTML ("AT&amp;T <b>news</b>" is "AT&T news"):
// tags dropped, references decoded, white space collapsed. Text without
// markup or references is only collapsed.
std::string PlainText(std::string_view maybeHtml);
// Plain text as HTML: escaped, a paragraph at each blank line.
std::string TextToHtml(std::string_view text);
// A reference resolved against a base address: an absolute http(s)
// address, or empty.
std::string Resolve(std::string_view base, std::string_view ref);
// Gives every entry an ID, and the feed at most kMaxEntries entries.
void Finish(Feed& f);

}  // namespace feed::detail
