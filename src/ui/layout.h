// Laying out a page: its blocks broken into lines (ui/lines.cpp, tables.cpp,
// preformatted.cpp) and the lines distributed over screen pages
// (ui/pagination.cpp).
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "page/page.h"
#include "ui/doc.h"
#include "ui/faces.h"
#include "ui/hyphen.h"

namespace ui {

// The left (and right) margin of the reading text for a step.
int TextMargin(const Geometry& g, Margins m);

// The patterns that split the words of blocks set as a book: those of the
// language their text shows, the page's `lang` when the text agrees or is
// too short to tell; none when the text is in a language without patterns.
// The first call for a language loads its patterns, which costs more than
// a frame on the tablet: the App makes it in the background before the
// layout asks.
std::shared_ptr<const Hyphenator> HyphenationFor(std::string_view lang,
                                                 const std::vector<page::Block>& blocks);

// Lays out blocks and a closing note into screen pages: the text in the
// reading faces, the note in its own face, pictures at the sizes the
// source gives (none: no pictures).
Doc NewDoc(std::shared_ptr<const pageFaces> faces, std::shared_ptr<const Face> noteFace,
           const PictureSource* pictures, const std::vector<page::Block>& blocks,
           std::string_view closing, const Setting& setting = {});

}  // namespace ui
