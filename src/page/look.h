// How a page's text is set, as the reader chooses it: the style, the room
// between lines and the margins. The settings store keeps the choice; the
// layout follows it.
#pragma once

namespace page {

enum class Style {
  Plain,  // ragged right, lines filled word by word
  Book,   // justified and hyphenated, without widows or orphans, pictures
          // centred, a missing picture's alternative text shown
};

// The room between the lines of paragraphs, and the margins beside the
// text: three steps each.
enum class Spacing { Tight, Normal, Loose };
enum class Margins { Narrow, Normal, Wide };

}  // namespace page
