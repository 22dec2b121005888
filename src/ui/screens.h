// What each screen shows (its arguments) and where its controls were drawn
// (its layout): the records between the App and the Renderer.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ui/contents.h"
#include "ui/find.h"
#include "ui/geometry.h"
#include "ui/image.h"

namespace ui {

// Tap rectangles of the last reading screen drawn; a control not drawn is zero.
struct PageLayout {
  Rect Back, Fwd, Home, Addr, Save, Mode, Reload, Size, Rescue, Prev, Next;
  Rect Contents, Find;
  // The band over the progress bar: a tap there goes to that share of the
  // page.
  Rect Bar;
  // The find bar's controls, drawn in the pager's place.
  Rect FindPrev, FindNext, FindDone;
  std::vector<Rect> Actions;
};

// What the reading screen shows besides the document.
struct PageArgs {
  // Full screen: the text fills the screen but a status line (the
  // document laid out so), and the toolbar and pager are drawn over the
  // text only when Controls asks.
  bool FullScreen = false;
  bool Controls = false;
  // Finding in the page: the matches on this screen page, the one in focus
  // (an index into Found, -1 for none), and the count the find bar shows
  // ("3 of 17"); with a count, the find bar takes the pager's place.
  std::vector<Match> Found;
  int Focus = -1;
  std::string FindCount;
  std::string HostLabel;
  bool Loading = false;
  bool BackOK = false, FwdOK = false;
  bool Saved = false;
  // SAVED was tapped once: it asks to be tapped again to remove the
  // bookmark, grown over the text size's button.
  bool Unmarking = false;
  std::string ModeLabel;  // "FULL PAGE", "ARTICLE" or empty for no view button
  int Index = 0;          // screen page shown
  std::optional<std::pair<Pos, Pos>> Selection;
  std::vector<std::string> Actions;  // selection actions; empty while none
  std::string Note;
  std::string SizeName;
  bool Rescue = false;
};

// The contents screen: the headings of the view on screen, a screen page
// of rows at a time.
struct ContentsArgs {
  std::vector<Heading> Rows;
  int Page = 0;      // list page wanted
  int Current = -1;  // the row of the screen page on view; -1 for none
};

struct ContentsLayout {
  int Pages = 1;
  std::vector<Rect> Rows;
  std::vector<int> Index;  // input index of each shown row
  Rect Close, Prev, Next;
};

// The layout settings screen: each setting a row of its choices, the one
// chosen drawn solid.
struct SettingsArgs {
  std::vector<std::string> Sizes;  // the text sizes' names, in order
  int Size = 0;                    // the one chosen
  bool Book = false;
  int Spacing = 1;      // tight, normal, loose
  int Margins = 1;      // narrow, normal, wide
  int Columns = 0;      // 1 or 2 where two columns fit the screen; 0: no such row
  bool Justify = true;  // a book justified or ragged right (a row only for a book)
  bool FullScreen = false;
  std::string Status;  // what could not be kept; empty: nothing
};

struct SettingsLayout {
  std::vector<Rect> Sizes;  // parallel to SettingsArgs::Sizes
  Rect Plain, Book, FullOff, FullOn, Done;
  std::vector<Rect> Spacing, Margins;  // three steps each
  std::vector<Rect> Columns;           // one and two; empty when not offered
  std::vector<Rect> Justify;           // on and off; empty when not offered (plain)
};

// Built with designated initialisers: every field has its default here.
struct HomeRow {
  std::string Title = {};
  std::string Hint = {};
  bool Mark = false;     // a bookmark
  std::string Tag = {};  // replaces the kind tag when set
  bool Offline = false;  // the page has a saved copy: a small square before the address
  // How far the user read ("42 %", "Read") or "New" (in the accent colour),
  // before the square; empty: nothing.
  std::string Progress = {};
};

struct HomeArgs {
  std::vector<HomeRow> Rows = {};
  int Page = 0;  // list page wanted
  std::string SizeName = {};
  bool Editing = false;
  std::string Status = {};
  bool HasRecent = false;
  bool Clearing = false;
  std::string StyleName = {};  // "PLAIN" or "BOOK"; none: no style button
  // Bookmarks read to their end: while editing, REMOVE READ takes the place
  // of CLEAR RECENT when there are any.
  int ReadMarks = 0;
  bool RemovingRead = false;  // REMOVE READ asks to be tapped again
  bool Refresh = false;       // a REFRESH button beside EXIT
  bool Refreshing = false;    // drawn solid while the bookmarks are refreshed
  // Whether the row of an index has a saved copy, asked only for the rows
  // drawn (a list may hold thousands); none: each row's Offline says.
  std::function<bool(int)> Offline = {};
  // The progress of the row of an index, asked as Offline is; none: each
  // row's Progress says.
  std::function<std::string(int)> Progress = {};
};

struct HomeLayout {
  int Pages = 1;
  std::vector<Rect> Rows;
  std::vector<int> Index;  // input index of each shown row
  Rect Exit, Refresh, Addr, Size, Edit, Style, Clear, RemoveRead, Prev, Next;
};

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

template <typename L>
struct Screen {
  Image Frame;
  L Layout;
};

}  // namespace ui
