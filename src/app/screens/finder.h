// Finding words in the page on the reading screen: the words being found,
// their matches on the layout on view and the one in focus, and the words
// found last, which FIND offers again.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "page/page.h"
#include "ui/doc.h"
#include "ui/find.h"

namespace app {

class Finder {
 public:
  // Words are being found (the find bar shows).
  [[nodiscard]] bool Active() const { return !words_.empty(); }
  [[nodiscard]] const std::string& LastWords() const { return last_; }
  [[nodiscard]] const std::vector<ui::Match>& Matches() const { return found_; }
  // The match in focus; -1: none.
  [[nodiscard]] int Focus() const { return focus_; }

  // Finds words in a layout of blocks; the match in focus is the first on
  // the screen page `from` or after it, else the first. The screen page of
  // the match in focus; none when nothing was found.
  std::optional<int> Start(const std::string& words, const ui::Doc& doc,
                           const std::vector<page::Block>& blocks, int from);
  // The next (+1) or previous (-1) match, round the page's end: its screen
  // page; none when there is no match.
  std::optional<int> Step(int delta);
  // The page was laid out again: the matches of the words on the new
  // layout's screen pages, the focus kept within them.
  void Relaid(const ui::Doc& doc, const std::vector<page::Block>& blocks);
  // Not finding any more; the words stay offered.
  void End();
  // "3 of 17", or what says there is none.
  [[nodiscard]] std::string Count() const;
  // The matches on a screen page, and which of them is in focus (-1: none).
  [[nodiscard]] std::vector<ui::Match> On(int page, int& focus) const;

 private:
  std::string words_;  // empty: not finding
  std::string last_;
  std::vector<ui::Match> found_;
  int focus_ = -1;
};

}  // namespace app
