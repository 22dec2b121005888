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
#include "ui/faces.h"
#include "ui/font.h"
#include "ui/geometry.h"
#include "ui/image.h"
#include "ui/picture.h"
#include "ui/screens.h"

namespace ui {

class Renderer final : public PictureSource {
 public:
  // Turns a picture's address into a decoded picture, or none. Unset: no pictures.
  std::function<std::shared_ptr<const Image>(const std::string&)> Load;
  // A picture's size without its pixels, for the layout. Unset: Load is asked.
  std::function<std::optional<PictureSize>(const std::string&)> Measure;
  std::shared_ptr<const pageFaces> pf;      // none until SetScale
  std::shared_ptr<const pageFaces> pfBook;  // the book style's, made when first asked
  std::shared_ptr<const Font> glyphs;       // decides what clean keeps

  std::shared_ptr<const Face> mast, date, head, sum, meta, metaB, btn, note, input, key;
  // Whether the frames drawn keep only their panel pixels current
  // (Image::PanelOnly): for a display that presents those alone.
  bool PanelOnly = false;

  Renderer();

  // Builds the reading faces for a text-size factor; the same scale keeps
  // the same object.
  void SetScale(double scale);

  // Lays out blocks and a closing note into screen pages in the faces of
  // the text size set (1.0 when none was) and the style, pictures measured
  // as below.
  Doc NewDoc(const std::vector<page::Block>& blocks, std::string_view closing,
             const Setting& setting = {});
  // A block's words (ui::Words).
  [[nodiscard]] std::vector<pword> words(const page::Block& b, int* lost = nullptr) const {
    return Words(b, lost);
  }
  // The pixels a note's line takes above the pager, kept free of text where
  // a note stays on a screen page (Setting::reserve).
  [[nodiscard]] int NoteReserve() const { return meta ? int(meta->Size() + 0.5) : 0; }
  // A picture's size by Measure, else by Load.
  [[nodiscard]] std::optional<PictureSize> SizeOf(const std::string& address) const override;

  Screen<PageLayout> Page(const Doc& doc, const PageArgs& a) const;
  Screen<HomeLayout> Home(const HomeArgs& a) const;
  Screen<ContentsLayout> Contents(const ContentsArgs& a) const;
  Screen<SettingsLayout> Settings(const SettingsArgs& a) const;
  Screen<KeysLayout> Keys(const KeysArgs& a) const;
  // A picture on a screen of its own, as large as the screen allows and
  // centred; without a picture, what says so. scaled: the picture at the
  // size it is drawn, kept by the caller for the next draws (reset when it
  // is not of this screen's size).
  [[nodiscard]] Image Viewer(const Image* picture, std::shared_ptr<const Image>& scaled,
                             std::string_view alt) const;

  // A framed button (solid: filled black, white label).
  void button(Image& img, const Rect& r, std::string_view label, bool solid) const;
  // A button that can be shown disabled (mid grey).
  void small(Image& img, const Rect& r, std::string_view label, bool solid, bool enabled) const;
  // The home pager: caption and buttons; returns {prev, next}.
  std::pair<Rect, Rect> pager(Image& img, int page, int count, std::string_view nextLabel) const;

  // The head of the home, contents and layout screens on a frame painted
  // white: the screen's title, its one button at the top right (of the
  // width given), the rule under them; the button's rectangle.
  Rect masthead(Image& img, std::string_view title, std::string_view action, int actionW,
                bool solid) const;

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
