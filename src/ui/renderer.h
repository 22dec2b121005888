// The App's drawing object: the screens' kit (their faces and frame
// memory), the reading faces of the text sizes asked, and the pictures of
// pages: where they come from and each drawn at its size. The screens are
// drawn by the drawers beside it, each given the kit. One per program,
// owned by the App; every call runs under the App's lock. (The faces
// keep caches of their glyphs and shapes without a lock of their own, and
// the fonts under them are shared: two layouts at once need faces of
// their own.)
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "page/page.h"
#include "ui/doc.h"
#include "ui/faces.h"
#include "ui/geometry.h"
#include "ui/image.h"
#include "ui/kit.h"
#include "ui/line.h"
#include "ui/paragraph.h"
#include "ui/picture.h"

namespace ui {

class Renderer final : public Kit, public PictureSource {
 public:
  // Turns a picture's address into a decoded picture, or none. Unset: no pictures.
  std::function<std::shared_ptr<const Image>(const std::string&)> Load;
  // A picture's size without its pixels, for the layout. Unset: Load is asked.
  std::function<std::optional<PictureSize>(const std::string&)> Measure;
  // The geometry of the frames drawn now, as the panel lies: the one the
  // App's screens hand to their layouts and drawers (the App sets it when
  // the tablet turns).
  Geometry geometry;
  // The reading faces of a text size in a style, made when first asked:
  // the same scale and style keep the same object while no other scale is
  // asked for that style.
  [[nodiscard]] std::shared_ptr<const pageFaces> Faces(double scale, Style style) const;

  // Lays out blocks and a closing note into screen pages in the reading
  // faces of the setting's text size and style, pictures measured as below.
  Doc NewDoc(const std::vector<page::Block>& blocks, std::string_view closing,
             const Setting& setting = {}) const;
  // A block's words (ui::Words).
  [[nodiscard]] std::vector<pword> words(const page::Block& b, int* lost = nullptr) const {
    return Words(b, lost);
  }
  // The pixels a note's line takes above the pager, kept free of text where
  // a note stays on a screen page (Setting::reserve).
  [[nodiscard]] int NoteReserve() const { return meta ? int(meta->Size() + 0.5) : 0; }
  // A picture's size by Measure, else by Load.
  [[nodiscard]] std::optional<PictureSize> SizeOf(const std::string& address) const override;

  // A picture line's picture at its drawn size, or none. A picture drawn at
  // another size than its own is scaled once and kept for the next draws.
  std::shared_ptr<const Image> drawn(const pline& l) const;

 private:
  struct Scaled {
    std::string pic;
    int w = 0, h = 0;
    std::shared_ptr<const Image> img;
  };
  mutable std::vector<Scaled> scaled_;  // the last few, newest last
  // The faces of the last text size asked, one set a style.
  mutable std::mutex facesMu_;
  mutable std::shared_ptr<const pageFaces> plain_, book_;
};

}  // namespace ui
