// The clean reading view: what the article walk leaves out of the element
// that holds the article, and the page title without the site's name.
// Private to the page module (and its tests).
#pragma once

#include <string>
#include <string_view>
#include <unordered_set>

#include "builder.h"
#include "page/html.h"

namespace page {

// What the reading view leaves out below root, outermost elements only:
// boxes that are not the article's text by their structure (link-dense
// lists and boxes, rows of sharing buttons, comment counts, leftovers of
// forms, scraps of a few words) or by their class and id words when they
// hold little of the article's prose. Never root itself, a paragraph, a
// heading, a figure, a quotation, code or a table of data.
std::unordered_set<const Node*> notArticle(const Node* root, const TextLengths& lengths);

// The page's title without the site's name: the parts of a title split at
// " | ", " - ", " – ", " — ", " · ", " :: " or " / " that name the site (its
// og:site_name, or its host without "www." and the top-level domain) are
// dropped from either end, as long as a part stays. A title that names no
// site is returned as it is.
std::string titleWithoutSite(std::string_view title, std::string_view siteName,
                             std::string_view host);

}  // namespace page
