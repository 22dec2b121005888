// A page as JSON: the one form saved copies keep and pagedump prints.
//   {"url": s, "title": s, "lang": s, "info": s, "links": [s...],
//    ("feeds": [[url, title, type]...], when the page names any)
//    "anchors": [{"id": s, "article": place, "full": place, "marks": n}...],
//    (place: [block, offset, blocks] or null)
//    "article": [block...], "full": [block...]}
//   block: {"kind": n, "level": n, "text": s, "links": [[start, end, link]...],
//           ("cells": [[start, end, header, span]...], "table": n, for a table row)
//           "image": s, "link": n, "alt": s,
//           "form": null | {"action": s, "field": s, "label": s, "hidden": [[name, value]...]}}
// written without spaces, each block of a view on a line of its own. It is
// written directly, not through a document tree: building one cost more
// than parsing the page.
#pragma once

#include <functional>
#include <string_view>

#include "page/page.h"

namespace page {

// Writes the page as one JSON object through out, in pieces of a few tens
// of kilobytes (never the whole text at once), stopping when out says
// false. lead comes first inside the object: members of the caller's own,
// each followed by a comma; a page whose whole-page view was left to be
// made is written completed. False when out said false.
bool WritePageJson(const Page& p, std::string_view lead,
                   const std::function<bool(std::string_view)>& out);

}  // namespace page
