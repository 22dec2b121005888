// Article reduction: one parsed document becomes one Page.
#pragma once

#include <string>
#include <string_view>

#include "page/html.h"
#include "page/page.h"

namespace page {

// Reduces the document to a Page: its address, title, whole-page view,
// article view and links. Info is left empty for the caller. Never fails and
// never touches the network.
Page Reduce(const Node* document, std::string_view address);

// The one road from a document's bytes to a Page: decoded as Sniff decides
// (byte-order mark, the Content-Type's charset, a meta declaration, UTF-8,
// windows-1252), parsed and reduced. The bytes are freed once decoded.
Page FromHtml(std::string bytes, std::string_view contentType, std::string_view address);

}  // namespace page
