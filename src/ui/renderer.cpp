/*
 * Gives the layout its faces and picture sizes, and the drawing its scaled pictures, from small
 * caches filled inside const calls.
 */
#include "ui/renderer.h"

#include "ui/layout.h"

namespace ui {

std::shared_ptr<const pageFaces> Renderer::Faces(double scale, Style style) const {
  const bool book = style == Style::Book;
  std::lock_guard lock(facesMu_);
  // A reference to the style's own slot, so a new scale replaces that style's faces only; holders
  // of the old set keep it alive.
  std::shared_ptr<const pageFaces>& faces = book ? book_ : plain_;
  if (!faces || faces->scale != scale) faces = std::make_shared<const pageFaces>(scale, book);
  return faces;
}

Doc Renderer::NewDoc(const std::vector<page::Block>& blocks, std::string_view closing,
                     const Setting& setting) const {
  return ui::NewDoc(Faces(setting.scale, setting.style), note, this, blocks, closing, setting);
}

std::optional<PictureSize> Renderer::SizeOf(const std::string& address) const {
  if (Measure) return Measure(address);
  if (Load) {
    if (auto img = Load(address)) return PictureSize{img->Width, img->Height};
  }
  return std::nullopt;
}

std::shared_ptr<const Image> Renderer::drawn(const pline& l) const {
  if (!Load) return nullptr;
  std::shared_ptr<const Image> img = Load(l.pic);
  // Passes on a failed load's null too; a picture already at its drawn size takes no place in
  // scaled_.
  if (!img || (img->Width == l.iw && img->Height == l.ih)) return img;
  for (const Scaled& s : scaled_) {
    if (s.pic == l.pic && s.w == l.iw && s.h == l.ih) return s.img;
  }
  constexpr size_t kKept = 4;  // more than one screen page shows
  // The oldest made goes, however lately it was drawn: a fifth copy drops the first.
  if (scaled_.size() >= kKept) scaled_.erase(scaled_.begin());
  scaled_.push_back(
      {l.pic, l.iw, l.ih, std::make_shared<const Image>(ScaleCubic(*img, l.iw, l.ih))});
  return scaled_.back().img;
}

}  // namespace ui
