#include "ui/renderer.h"

namespace ui {

void Renderer::SetScale(double scale) {
  if (pf && pf->scale == scale) return;
  pf = std::make_shared<const pageFaces>(scale);
  pfBook.reset();
}

Doc Renderer::NewDoc(const std::vector<page::Block>& blocks, std::string_view closing,
                     const Setting& setting) {
  if (!pf) SetScale(1.0);
  if (setting.style != Style::Book) return ui::NewDoc(pf, note, this, blocks, closing, setting);
  if (!pfBook) pfBook = std::make_shared<const pageFaces>(pf->scale, true);
  return ui::NewDoc(pfBook, note, this, blocks, closing, setting);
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
  if (!img || (img->Width == l.iw && img->Height == l.ih)) return img;
  for (const Scaled& s : scaled_) {
    if (s.pic == l.pic && s.w == l.iw && s.h == l.ih) return s.img;
  }
  constexpr size_t kKept = 4;  // more than one screen page shows
  if (scaled_.size() >= kKept) scaled_.erase(scaled_.begin());
  scaled_.push_back(
      {l.pic, l.iw, l.ih, std::make_shared<const Image>(ScaleCubic(*img, l.iw, l.ih))});
  return scaled_.back().img;
}

}  // namespace ui
