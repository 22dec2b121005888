// The contents screen: the headings of the view on the screen below,
// indented by level, each with its screen page. A tap on one goes there
// through the jump it was given (BACK on the reading screen returns); CLOSE
// goes back unmoved.
#pragma once

#include <functional>
#include <stop_token>
#include <string_view>
#include <vector>

#include "app/screen.h"
#include "ui/contents.h"

namespace app {

// What the contents screen reads and calls, from the screen it opens over.
struct Outline {
  // The headings of the layout on view, made each time they are drawn: a
  // rotation or a new size moves them to other screen pages.
  std::function<std::vector<ui::Heading>()> headings;
  // The screen page on view.
  std::function<int()> page;
  // Goes to a screen page, as a jump BACK returns from.
  std::function<void(int)> jump;
  // The page's highlights in page order, each with its screen page (-1:
  // not found in the page now), its note after its text; unset: none
  // offered.
  std::function<std::vector<ui::Heading>()> highlights = {};
};

class ContentsScreen final : public Screen {
 public:
  ContentsScreen(Host& host, Outline outline);

  [[nodiscard]] std::string_view Name() const override { return "contents"; }
  ui::Image Draw() override;
  void Tap(std::stop_token ctx, int x, int y) override;
  void Swipe(int dx) override;
  void Rotated() override { listPage = -1; }

  // Public for tests, which read them once the App is quiet.
  int listPage = -1;    // -1: the one holding the heading of the page on view
  bool quotes = false;  // the highlights are listed, not the headings
  ui::ContentsLayout lay;
  std::vector<ui::Heading> rows;  // of the frame last drawn

 private:
  void close();

  Host& host_;
  Outline outline_;
};

// Opens the contents over the screen on view.
void OpenContents(Host& host, Outline outline);

}  // namespace app
