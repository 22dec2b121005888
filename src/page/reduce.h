// Article reduction: one parsed document becomes one Page.
#pragma once

#include <memory>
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
// Where the article holds most of the page's prose, it is read first and
// the whole-page view is left to be made when it is asked for (Complete):
// the page keeps the parsed markup for it. With whole, both views are made
// at once (a page to be written out whole), as Complete would make them.
Page FromHtml(std::string bytes, std::string_view contentType, std::string_view address,
              bool whole = false);

// Makes the whole-page view of a page FromHtml left without it (its Full,
// the rest of its Links, its Anchors' landings in it); a page made whole
// stays as it is. The article, and the numbers of its links, stay.
void Complete(Page& p);
// The page with its whole-page view: p itself when it has it, else a
// completed copy.
std::shared_ptr<const Page> Completed(std::shared_ptr<const Page> p);

}  // namespace page
