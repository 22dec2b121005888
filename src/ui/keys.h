// The on-screen keyboard: text box with its cursor, hint, suggestions and
// five rows of keys, of letters or of symbols.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ui/geometry.h"
#include "ui/kit.h"

namespace ui {

// Command codes of the keyboard: a key value of exactly this one byte.
inline constexpr char KeyShift = 1;
inline constexpr char KeyDelete = 2;
inline constexpr char KeySubmit = 3;
inline constexpr char KeyCancel = 4;
inline constexpr char KeyClear = 5;
inline constexpr char KeyPaste = 6;
inline constexpr char KeySymbols = 7;  // the symbols layer on or off
inline constexpr char KeyLeft = 8;     // the cursor a character back
inline constexpr char KeyRight = 9;    // and on

struct Key {
  ui::Rect Rect;
  std::string Value;  // text to type, or one command byte
};

struct KeysArgs {
  std::string Title;
  std::string Text;
  bool Shift = false;
  std::string SubmitLabel;
  std::string Hint;
  std::vector<std::string> PickTitles;
  std::vector<std::string> PickHints;  // may be shorter than the titles
  bool PasteOffered = false;
  int Cursor = -1;        // the byte of Text the cursor stands before; -1: its end
  bool Selected = false;  // the whole text is selected: what is typed replaces it
  bool Symbols = false;   // the symbols layer in place of the letters
};

struct KeysLayout {
  std::vector<Key> Keys;
  std::vector<Rect> Picks;  // index i belongs to pick i
  Rect Field;               // the text box
  // Where the cursor may stand in the text shown: x on the screen and the
  // byte of the text, left to right.
  std::vector<std::pair<int, int>> Carets;
};

// Width of a keyboard key in tenths of keyW.
int kbWidth(std::string_view value);

// What a key types and shows with SHIFT on, from one table: a letter in
// upper case; the digit row and the punctuation keys their symbols, as on
// a standard keyboard (1 to 0: ! @ # $ % ^ & * ( ), and ' " / ? : ; - =
// _ + . ,); any other value itself.
std::string Shifted(std::string_view value);

Screen<KeysLayout> DrawKeys(const Kit& k, const Geometry& g, const KeysArgs& a);

}  // namespace ui
