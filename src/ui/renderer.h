// The drawing object: the fixed faces of the screens, the reading faces of
// the current text size, and the screens themselves. One per program, owned
// by the App; every call runs under the App's lock.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "page/page.h"
#include "ui/doc.h"
#include "ui/draw.h"
#include "ui/font.h"
#include "ui/geometry.h"
#include "ui/image.h"
#include "ui/picture.h"

namespace ui {

// The reading faces, all multiplied by one text-size factor.
struct pageFaces {
  double scale = 1;
  Face body, h1, h2, h3, quote, mono, capt;

  explicit pageFaces(double scale);
  // A size in pixels times the scale, halves rounded up.
  [[nodiscard]] int s(double px) const { return int(px * scale + 0.5); }
};

// Tap rectangles of the last reading screen drawn; a control not drawn is zero.
struct PageLayout {
  Rect Back, Fwd, Home, Addr, Save, Mode, Reload, Size, Rescue, Prev, Next;
  std::vector<Rect> Actions;
};

// What the reading screen shows besides the document.
struct PageArgs {
  std::string HostLabel;
  bool Loading = false;
  bool BackOK = false, FwdOK = false;
  bool Saved = false;
  std::string ModeLabel;  // "FULL PAGE", "ARTICLE" or empty for no view button
  int Index = 0;          // screen page shown
  std::optional<std::pair<Pos, Pos>> Selection;
  std::vector<std::string> Actions;  // selection actions; empty while none
  std::string Note;
  std::string SizeName;
  bool Rescue = false;
};

struct HomeRow {
  std::string Title;
  std::string Hint;
  bool Mark = false;  // a bookmark
  std::string Tag;    // replaces the kind tag when set
};

struct HomeArgs {
  std::vector<HomeRow> Rows;
  int Page = 0;  // list page wanted
  std::string SizeName;
  bool Editing = false;
  std::string Status;
  bool HasRecent = false;
  bool Clearing = false;
};

struct HomeLayout {
  int Pages = 1;
  std::vector<Rect> Rows;
  std::vector<int> Index;  // input index of each shown row
  Rect Exit, Addr, Size, Edit, Clear, Prev, Next;
};

// Command codes of the keyboard: a key value of exactly this one byte.
inline constexpr char KeyShift = 1;
inline constexpr char KeyDelete = 2;
inline constexpr char KeySubmit = 3;
inline constexpr char KeyCancel = 4;
inline constexpr char KeyClear = 5;
inline constexpr char KeyPaste = 6;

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
};

struct KeysLayout {
  std::vector<Key> Keys;
  std::vector<Rect> Picks;  // index i belongs to pick i
};

// Width of a keyboard key in tenths of keyW.
int kbWidth(std::string_view value);

template <typename L>
struct Screen {
  Image Frame;
  L Layout;
};

class Renderer {
 public:
  // Turns a picture's address into a decoded picture, or none. Unset: no pictures.
  std::function<std::shared_ptr<const Image>(const std::string&)> Load;
  // A picture's size without its pixels, for the layout. Unset: Load is asked.
  std::function<std::optional<PictureSize>(const std::string&)> Measure;
  std::shared_ptr<const pageFaces> pf;  // none until SetScale
  std::shared_ptr<const Font> glyphs;   // decides what clean keeps

  std::shared_ptr<const Face> mast, date, head, sum, meta, metaB, btn, note, input, key;

  Renderer();

  // Builds the reading faces for a text-size factor; the same scale keeps
  // the same object.
  void SetScale(double scale);

  // Lays out blocks and a closing note into screen pages.
  Doc NewDoc(const std::vector<page::Block>& blocks, std::string_view closing);
  // A block's words with their link numbers; characters no font draws are
  // counted in lost when given.
  [[nodiscard]] std::vector<pword> words(const page::Block& b, int* lost = nullptr) const;

  Screen<PageLayout> Page(const Doc& doc, const PageArgs& a) const;
  Screen<HomeLayout> Home(const HomeArgs& a) const;
  Screen<KeysLayout> Keys(const KeysArgs& a) const;

  // A framed button (solid: filled black, white label).
  void button(Image& img, const Rect& r, std::string_view label, bool solid) const;
  // A button that can be shown disabled (mid grey).
  void small(Image& img, const Rect& r, std::string_view label, bool solid, bool enabled) const;
  // The home pager: caption and buttons; returns {prev, next}.
  std::pair<Rect, Rect> pager(Image& img, int page, int count, std::string_view nextLabel) const;

  // A picture line's picture at its drawn size, or none. A picture drawn at
  // another size than its own is scaled once and kept for the next draws.
  std::shared_ptr<const Image> drawn(const pline& l) const;

  // Hands back a screen's frame once it has been presented: the next screen
  // is drawn into its memory instead of a new one (14 MB on the larger
  // tablet, all of it zeroed and faulted in again otherwise).
  void Recycle(Image&& frame) const;

 private:
  // A frame of the screen's size that records what is drawn on it, its
  // pixels left as they were: the recycled one when it fits. Every screen
  // first paints it white, which clears only what was drawn.
  [[nodiscard]] Image frameMemory() const;
  mutable Image spare_;
  struct Scaled {
    std::string pic;
    int w = 0, h = 0;
    std::shared_ptr<const Image> img;
  };
  mutable std::vector<Scaled> scaled_;  // the last few, newest last
};

inline Renderer NewRenderer() {
  return Renderer();
}

}  // namespace ui
