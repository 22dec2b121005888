#include "app/screens/picture.h"

#include "app/stores/stores.h"
#include "ui/viewer.h"

namespace app {

void OpenPicture(Host& host, std::string address, std::string alt) {
  Operation op(host);
  host.Open(std::make_unique<PictureScreen>(host, std::move(address), std::move(alt)));
  host.Ask(Refresh::Turn);
}

ui::Image PictureScreen::Draw() {
  // The cache's copy: the best at hand, decoded once and kept while shown.
  const std::shared_ptr<const ui::Image> picture = host_.Store().pictures.Picture(address);
  return ui::DrawPicture(host_.Renderer(), host_.Renderer().geometry, picture.get(), scaled_, alt);
}

void PictureScreen::close() {
  host_.Close(*this);
  host_.Ask(Refresh::Turn);
}

}  // namespace app
