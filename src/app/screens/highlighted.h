// The highlights of the page on view as the reading screen shows them:
// each found in the view's blocks (at its place when its text is still
// there, else where its text and the words around it are), those not
// found in the page now, and the one tapped, whose actions are offered.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/stores/highlights.h"
#include "page/page.h"
#include "ui/doc.h"

namespace app {

// The blocks' bytes from one place to another, blocks joined by a line
// feed; empty when the places are not in the blocks or out of order.
std::string Excerpt(const std::vector<page::Block>& blocks, ui::Place from, ui::Place to);
// Up to n words of the block's text just before a place, and just after.
std::string WordsBefore(const std::vector<page::Block>& blocks, ui::Place at, int n);
std::string WordsAfter(const std::vector<page::Block>& blocks, ui::Place at, int n);

// A view's text whole, to search: its blocks joined by line feeds, and
// where each block starts in it.
struct ViewText {
  std::string text;
  std::vector<size_t> starts;
  explicit ViewText(const std::vector<page::Block>& blocks);
  [[nodiscard]] ui::Place PlaceAt(size_t offset) const;
  [[nodiscard]] size_t OffsetOf(ui::Place p) const;
};

// Occurrences of a highlight's text weighed at most: a text that stands a
// thousand times in a page costs no more than this.
inline constexpr int kMostTried = 256;

// Where a highlight stands in a view's blocks (full: the view is the full
// one): its own place when the view is the one it was made in and its
// text is there; else the occurrence of its text whose words around it
// agree most with those kept (the nearest its old place among equals);
// none when its text is not in the view. text is made when first needed.
std::optional<std::pair<ui::Place, ui::Place>> Locate(const Highlight& h,
                                                      const std::vector<page::Block>& blocks,
                                                      bool full, std::optional<ViewText>& text);

class Highlighted {
 public:
  struct Shown {
    int64_t id = 0;
    ui::Place from, to;
    bool note = false;
  };
  // Finds the page's highlights in the view's blocks, as the store stood
  // after its changes.
  void Relaid(const std::vector<const Highlight*>& page, const std::vector<page::Block>& blocks,
              bool full, uint64_t changes);
  // The store's changes it was found for.
  [[nodiscard]] uint64_t For() const { return for_; }
  // Those found, in page order.
  [[nodiscard]] const std::vector<Shown>& Found() const { return found_; }
  // The ids of those whose text is not in the view now.
  [[nodiscard]] const std::vector<int64_t>& Missing() const { return missing_; }
  // The highlight holding a word's place, if any (the latest made).
  [[nodiscard]] const Shown* At(ui::Place p) const;
  // Those that reach into blocks [first, last].
  [[nodiscard]] std::vector<Shown> Within(int first, int last) const;

  // The highlight tapped, whose actions are offered; none.
  std::optional<int64_t> chosen;

 private:
  std::vector<Shown> found_;
  std::vector<int64_t> missing_;
  uint64_t for_ = 0;
};

}  // namespace app
