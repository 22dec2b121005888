#include "ui/headings.h"

#include <algorithm>

#include "page/text.h"

namespace ui {

std::vector<Heading> Contents(const Doc& doc, const std::vector<page::Block>& blocks) {
  // The screen page of each block's first line; -1 for a block not laid out.
  std::vector<int> first(blocks.size(), -1);
  for (int p = 0; p < doc.Pages(); ++p) {
    for (const pline& l : doc.pages[size_t(p)]) {
      // A header row repeated at the top of a page is no place of its own.
      if (l.repeated || l.block < 0 || size_t(l.block) >= blocks.size()) continue;
      if (first[size_t(l.block)] < 0) first[size_t(l.block)] = p;
    }
  }
  std::vector<Heading> out;
  for (size_t b = 0; b < blocks.size(); ++b) {
    if (blocks[b].Kind != page::KindHeading || first[b] < 0) continue;
    std::string text = page::Collapse(blocks[b].Text);
    if (text.empty()) continue;
    out.push_back(Heading{.Text = std::move(text),
                          .Level = std::clamp(blocks[b].Level, 1, 6),
                          .Page = first[b],
                          .At = Place{int(b), 0}});
  }
  return out;
}

}  // namespace ui
