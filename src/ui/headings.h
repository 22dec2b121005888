// The contents of a laid-out document: its headings, each with the screen
// page it stands on.
#pragma once

#include <string>
#include <vector>

#include "page/page.h"
#include "ui/doc.h"

namespace ui {

struct Heading {
  std::string Text;  // the heading's text, spaces collapsed
  int Level = 1;     // 1 to 6
  int Page = 0;      // the screen page its first line stands on
  Place At;          // where it starts
  bool operator==(const Heading&) const = default;
};

// The headings of the blocks a document was laid out from, in order; a
// heading without words, or one the layout left out, is not listed.
std::vector<Heading> Contents(const Doc& doc, const std::vector<page::Block>& blocks);

}  // namespace ui
