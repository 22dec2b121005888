// The definition box: a word's entries in the dictionaries, drawn over the
// reading screen near the word, one box page at a time when they are long.
#pragma once

#include <string>
#include <vector>

#include "ui/geometry.h"
#include "ui/image.h"
#include "ui/kit.h"

namespace ui {

// Lines of an entry set at most: a damaged or enormous entry stays a few
// box pages long (the text beyond is left out, which the box says).
inline constexpr int kMostBoxLines = 400;

struct DefineSense {
  std::string Pos;  // "noun", "verb"; empty when the dictionary does not say
  std::string Text;
};

struct DefineEntry {
  std::string Dictionary;  // the dictionary's name
  std::string Headword;
  std::vector<DefineSense> Senses;
};

struct DefineArgs {
  std::string Word;                  // as selected
  bool Looking = false;              // the lookup is under way
  std::vector<DefineEntry> Entries;  // none once looked up: not found
  std::vector<std::string> Failed;   // the dictionaries that could not be read
  Rect Near;                         // the word on the screen: the box stands below or above it
  int Top = 0, Bottom = 0;           // the band the box stays in (the text's)
  int Page = 0;                      // the box page wanted
};

// Where the box and its controls were drawn; a control not drawn is zero.
struct DefineLayout {
  Rect Box, Prev, Next, Search;
  int Pages = 1, Shown = 0;  // box pages, and the one shown
};

// Draws the box over what img shows.
DefineLayout DrawDefinition(const Kit& k, const Geometry& g, Image& img, const DefineArgs& a);

}  // namespace ui
