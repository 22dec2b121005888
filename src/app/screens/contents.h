// The contents screen: the headings of the view on the reading screen,
// indented by level, each with its screen page. A tap on one goes there
// (BACK on the reading screen returns); CLOSE goes back unmoved.
#pragma once

#include <stop_token>
#include <string_view>
#include <vector>

#include "app/screen.h"
#include "ui/contents.h"

namespace app {

class ReadingScreen;

class ContentsScreen final : public Screen {
 public:
  ContentsScreen(Host& host, ReadingScreen& reading);

  [[nodiscard]] std::string_view Name() const override { return "contents"; }
  ui::Image Draw() override;
  void Tap(std::stop_token ctx, int x, int y) override;
  void Swipe(int dx) override;
  void Rotated() override { listPage = -1; }

  // Public for tests, which read them once the App is quiet.
  int listPage = -1;  // -1: the one holding the heading of the page on view
  ui::ContentsLayout lay;
  std::vector<ui::Heading> rows;  // of the frame last drawn

 private:
  void close();

  Host& host_;
  ReadingScreen& reading_;
};

// Opens the contents of the page on the reading screen over it.
void OpenContents(Host& host, ReadingScreen& reading);

}  // namespace app
