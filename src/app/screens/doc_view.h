// The document on the reading screen: the page on view in the view chosen
// (its article or the full page), its layout for the panel, the screen page
// on view and the place held across layouts.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "page/page.h"
#include "ui/doc.h"

namespace app {

class Host;

class DocView {
 public:
  explicit DocView(Host& host) : host_(host) {}

  // ---- The page on view and its view ----
  [[nodiscard]] const std::shared_ptr<const page::Page>& Page() const {
    return whole_ ? whole_ : page_;
  }
  // The full view is on view (the only one of a page without an article).
  [[nodiscard]] bool Full() const { return full_; }
  // The blocks of the view on view; none without a page.
  [[nodiscard]] const std::vector<page::Block>& Blocks() const;
  // Another page on view, in the view asked for: at its start, not laid out.
  void Set(std::shared_ptr<const page::Page> p, bool full);
  // The other view of the page, at its start, not laid out. The whole-page
  // view of a page whose article was read first is made here, the first
  // time it is asked for.
  void SetFull(bool full);
  // The page's whole-page view made, if it was left to be made, the view
  // on view staying as it is.
  void MakeWhole();

  // ---- Its layout ----
  // The layout on view; none until laid out (and after a change of size,
  // style or rotation let it go).
  [[nodiscard]] const std::shared_ptr<const ui::Doc>& Doc() const { return doc_; }
  // Lays the view out with its closing note, a line kept free for the
  // page's own note when reserve (a saved copy's date). The screen page on
  // view stays as it was, clamped later.
  const ui::Doc& Lay(const std::string& closing, bool reserve);
  // The layout goes; with hold, the reading place is held for the next.
  void Drop(bool hold);

  // ---- The screen page on view, and the place held ----
  [[nodiscard]] int At() const { return at_; }
  // Screen pages of the layout (at least one); 1 without a layout.
  [[nodiscard]] int Pages() const;
  // Whether the last screen page is on view.
  [[nodiscard]] bool OnLast() const { return doc_ && at_ == Pages() - 1; }
  // A screen page on view (a turn, a jump): no place is held from now on.
  void Show(int page);
  // The screen page holding a word on view, that word held from now on:
  // each new layout (a text size, a rotation, pictures arriving, the other
  // view) shows the screen page holding it, where taking the first word of
  // the page just shown would drift back a little with every step.
  void Hold(ui::Place at);
  // A layout made after the place was held shows its screen page; the page
  // on view is kept within the layout's.
  void Settle();
  // The reading place: the word held, else the first word on view.
  [[nodiscard]] ui::Place Place() const;

  // The place of a word of one view's blocks in the other's: the block of
  // the same kind and text; none when that view does not have it.
  [[nodiscard]] static std::optional<ui::Place> SamePlace(ui::Place at,
                                                          const std::vector<page::Block>& from,
                                                          const std::vector<page::Block>& to);

 private:
  Host& host_;
  std::shared_ptr<const page::Page> page_;
  // page_ with its whole-page view, once made; page_ is kept, as what was
  // taken of its article may still be read.
  std::shared_ptr<const page::Page> whole_;
  bool full_ = false;
  std::shared_ptr<const ui::Doc> doc_;
  int at_ = 0;
  std::optional<ui::Place> held_;
};

}  // namespace app
