// The picture screen: one picture of the page, fitted to the whole panel
// (and turned with it). A tap or a swipe closes it, and the screen below
// shows again as it was.
#pragma once

#include <memory>
#include <stop_token>
#include <string>
#include <string_view>

#include "app/screen.h"
#include "ui/image.h"

namespace app {

class PictureScreen final : public Screen {
 public:
  // address: the picture's; alt: its alternative text, shown when the
  // picture is not at hand.
  PictureScreen(Host& host, std::string address, std::string alt)
      : address(std::move(address)), alt(std::move(alt)), host_(host) {}

  [[nodiscard]] std::string_view Name() const override { return "picture"; }
  ui::Image Draw() override;
  void Tap(std::stop_token, int, int) override { close(); }
  void Swipe(int) override { close(); }
  void Rotated() override { scaled_.reset(); }
  [[nodiscard]] bool Pictured() const override { return true; }

  // Public for tests, which read them once the App is quiet.
  const std::string address;
  const std::string alt;

 private:
  void close();

  Host& host_;
  std::shared_ptr<const ui::Image> scaled_;  // the picture as last drawn
};

// Opens a picture over the screen on view.
void OpenPicture(Host& host, std::string address, std::string alt);

}  // namespace app
