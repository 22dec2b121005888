// Article reduction: one parsed document becomes one Page.
#pragma once

#include <string_view>

#include "page/html.h"
#include "page/page.h"

namespace page {

// Reduces the document to a Page: its address, title, whole-page view,
// article view and links. Info is left empty for the caller. Never fails and
// never touches the network.
Page Reduce(const Node* document, std::string_view address);

}  // namespace page
