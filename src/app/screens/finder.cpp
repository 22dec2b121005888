/*
 * Keeps the matches of the words being found and steps a focus through them. Start and Relaid
 * search a layout afresh, since a match's screen page holds for that layout only. The focus is -1
 * exactly when there are no matches.
 */
#include "app/screens/finder.h"

#include <algorithm>

namespace app {

std::optional<int> Finder::Start(const std::string& words, const ui::Doc& doc,
                                 const std::vector<page::Block>& blocks, int from) {
  words_ = words;
  last_ = words;
  found_ = ui::Find(doc, blocks, words_);
  // The first match from the screen page on view on, else the first.
  focus_ = found_.empty() ? -1 : 0;
  for (size_t i = 0; i < found_.size(); ++i) {
    if (found_[i].Page >= from) {
      focus_ = int(i);
      break;
    }
  }
  if (focus_ < 0) return std::nullopt;
  return found_[size_t(focus_)].Page;
}

std::optional<int> Finder::Step(int delta) {
  if (found_.empty()) return std::nullopt;
  const int n = int(found_.size());
  // The remainder of a negative number is negative in C++, hence the added n: from match 0 of 3, a
  // step of -1 gives 2.
  focus_ = ((focus_ + delta) % n + n) % n;
  return found_[size_t(focus_)].Page;
}

void Finder::Relaid(const ui::Doc& doc, const std::vector<page::Block>& blocks) {
  if (words_.empty()) return;
  found_ = ui::Find(doc, blocks, words_);
  // Keeps the focus by number: the eighth match of ten becomes the fifth if only five are left.
  focus_ = found_.empty() ? -1 : std::clamp(focus_, 0, int(found_.size()) - 1);
}

void Finder::End() {
  words_.clear();
  found_.clear();
  focus_ = -1;
}

std::string Finder::Count() const {
  if (found_.empty()) return "No matches";
  std::string of = std::to_string(found_.size());
  if (found_.size() >= ui::kMostMatches) of += "+";
  return std::to_string(focus_ + 1) + " of " + of;
}

std::vector<ui::Match> Finder::On(int page, int& focus) const {
  std::vector<ui::Match> on;
  focus = -1;
  for (size_t i = 0; i < found_.size(); ++i) {
    if (found_[i].Page != page) continue;
    // Taken before the push, so it is the index in the returned list.
    if (int(i) == focus_) focus = int(on.size());
    on.push_back(found_[i]);
  }
  return on;
}

}  // namespace app
