// Lines distributed over screen pages: the lines kept together, the
// columns of a screen page, and the positions and tap targets of each line.
#pragma once

#include <vector>

#include "ui/doc.h"
#include "ui/line.h"

namespace ui {

// Between two columns of a screen page.
inline constexpr int kColumnGap = 96;

// Fills doc's pages and their targets with the lines, laid out for the
// setting's text band.
void Paginate(Doc& doc, const Setting& setting, std::vector<pline>& lines);

}  // namespace ui
