// A place in a page's text, as reading leaves it and a layout finds it
// again: a block of a view and a byte of its text. The closing note a
// layout adds is the block after the last.
#pragma once

namespace page {

struct Place {
  int block = 0;
  int at = 0;
  auto operator<=>(const Place&) const = default;
};

}  // namespace page
