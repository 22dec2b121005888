/*
 * Draws a picture scaled to fit and centred on a white screen, or wrapped text in its place when
 * there is none or its size is not positive.
 */
#include "ui/viewer.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "ui/doc.h"
#include "ui/paragraph.h"
#include "ui/picture.h"

namespace ui {

Image DrawPicture(const Kit& k, const Geometry& g, const Image* picture,
                  std::shared_ptr<const Image>& scaled, std::string_view alt) {
  Image img = k.FrameMemory(g);
  fill(img, 0, 0, g.screenW, g.screenH, White);
  if (picture == nullptr || picture->Width <= 0 || picture->Height <= 0) {
    const std::string says = alt.empty() ? "The picture is not at hand." : std::string(alt);
    int y = g.screenH / 2;
    for (const std::string& line : wrap(*k.sum, clean(says), g.screenW - 2 * g.textLeft, 6)) {
      text(img, *k.sum, DarkGrey, g.textLeft, y, line);
      y += 56;
    }
    return img;
  }
  // As large as the screen allows, its shape kept.
  int64_t w = g.screenW, h = int64_t(picture->Height) * g.screenW / picture->Width;
  // A 1000 by 3000 picture on a 1000 by 1500 screen first gets h 3000, then is cut to 500 by 1500.
  if (h > g.screenH) h = g.screenH, w = int64_t(picture->Width) * g.screenH / picture->Height;
  w = std::max<int64_t>(w, 1), h = std::max<int64_t>(h, 1);
  // Only the size is compared, so a caller showing another picture must reset scaled itself.
  if (!scaled || scaled->Width != int(w) || scaled->Height != int(h)) {
    scaled = std::make_shared<const Image>(ScaleCubic(*picture, int(w), int(h)));
  }
  Blit(img, *scaled, int((g.screenW - w) / 2), int((g.screenH - h) / 2));
  return img;
}

}  // namespace ui
