// The layout settings screen: text size, style, line spacing, margins,
// two columns (the Paper Pro held sideways) and full screen, each kept in
// settings.txt as it is chosen; the pages on view keep their reading
// place through every change. DONE goes back.
#pragma once

#include <stop_token>
#include <string>
#include <string_view>

#include "app/screen.h"
#include "ui/settings.h"

namespace app {

class SettingsScreen final : public Screen {
 public:
  explicit SettingsScreen(Host& host) : host_(host) {}

  [[nodiscard]] std::string_view Name() const override { return "settings"; }
  ui::Image Draw() override;
  void Tap(std::stop_token ctx, int x, int y) override;

  // Public for tests, which read them once the App is quiet.
  ui::SettingsLayout lay;
  std::string failed;  // what could not be kept, said at the screen's foot

 private:
  void change(const std::function<Stored(Settings&)>& f);

  Host& host_;
};

// Opens the layout settings over the screen on view.
void OpenSettings(Host& host);

}  // namespace app
