#include "ui/renderer.h"

namespace ui {

namespace {
std::shared_ptr<const Face> face(const std::shared_ptr<Font>& font, double size) {
  return std::make_shared<const Face>(font, size);
}
}  // namespace

Renderer::Renderer() {
  const Fonts& f = Embedded();
  glyphs = f.Regular;
  mast = face(f.Bold, 88);
  date = face(f.Regular, 32);
  head = face(f.Bold, 43);
  sum = face(f.Regular, 33);
  meta = face(f.Regular, 27);
  metaB = face(f.Bold, 27);
  btn = face(f.Bold, 30);
  note = face(f.Italic, 34);
  input = face(f.Regular, 56);
  key = face(f.Regular, 54);
}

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

Rect Renderer::masthead(Image& img, std::string_view title, std::string_view action, int actionW,
                        bool solid) const {
  fill(img, 0, 0, screenW, screenH, White);
  text(img, *mast, Black, margin - 4, 160, title);
  const Rect r{screenW - margin - actionW, 84, screenW - margin, 170};
  button(img, r, action, solid);
  fill(img, margin, 200, screenW - margin, 206, Black);
  return r;
}

void Renderer::button(Image& img, const Rect& r, std::string_view label, bool solid) const {
  int x0 = int(r.X0), y0 = int(r.Y0), x1 = int(r.X1), y1 = int(r.Y1);
  if (solid) {
    fill(img, x0, y0, x1, y1, Black);
  } else {
    frame(img, x0, y0, x1, y1, 4, Black);
  }
  int w = width(*btn, label);
  text(img, *btn, solid ? White : Black, (x0 + x1 - w) / 2, (y0 + y1) / 2 + 11, label);
}

void Renderer::small(Image& img, const Rect& r, std::string_view label, bool solid,
                     bool enabled) const {
  if (enabled) return button(img, r, label, solid);
  int x0 = int(r.X0), y0 = int(r.Y0), x1 = int(r.X1), y1 = int(r.Y1);
  frame(img, x0, y0, x1, y1, 3, MidGrey);
  int w = width(*btn, label);
  text(img, *btn, MidGrey, (x0 + x1 - w) / 2, (y0 + y1) / 2 + 11, label);
}

int kbWidth(std::string_view v) {
  if (v.size() == 1 && (v[0] == KeyShift || v[0] == KeyDelete || v[0] == KeySymbols)) return 15;
  if (v.size() == 1 && v[0] == KeySubmit) return 15;
  if (v == " ") return 20;
  return 10;
}

void Renderer::Recycle(Image&& frame) const {
  spare_ = std::move(frame);
}

Image Renderer::frameMemory() const {
  Image img;
  if (spare_.Width == screenW && spare_.Height == screenH && spare_.Stride == 4 * screenW &&
      spare_.Pix.size() == size_t(spare_.Stride) * spare_.Height && spare_.Recorded() &&
      spare_.PanelTurn == panelTurn) {
    img = std::move(spare_);
    spare_ = Image();
  } else {
    spare_ = Image();  // a frame of another geometry goes before the new one is made
    img = Image::NewFrame(screenW, screenH, panelTurn);
  }
  SetPanelOnly(img, PanelOnly);
  return img;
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
