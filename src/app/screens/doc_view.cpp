/*
 * Holds a page's blocks, the layout made from them and the reader's place in it. Lay builds the
 * layout from the current settings, and Settle then turns a held place into a screen page of it.
 * The place has two forms: at_, a screen page number that means something only in one layout, and
 * held_, a block position that outlives the layout.
 */
#include "app/screens/doc_view.h"

#include <algorithm>

#include "app/screen.h"
#include "app/sizes.h"
#include "app/stores/stores.h"
#include "page/reduce.h"

namespace app {

const std::vector<page::Block>& DocView::Blocks() const {
  static const std::vector<page::Block> none;
  const std::shared_ptr<const page::Page>& p = Page();
  if (!p) return none;
  return full_ || p->Article.empty() ? p->Full : p->Article;
}

void DocView::Set(std::shared_ptr<const page::Page> p, bool full) {
  page_ = std::move(p);
  // Cleared before SetFull, since MakeWhole builds only when whole_ is empty and would otherwise
  // keep the previous page's.
  whole_.reset();
  SetFull(full);
}

void DocView::SetFull(bool full) {
  full_ = full || (page_ && page_->Article.empty());
  if (full_) MakeWhole();
  at_ = 0;
  held_.reset();
}

void DocView::MakeWhole() {
  if (page_ && page_->fullSource && !whole_) whole_ = page::Completed(page_);
}

const ui::Doc& DocView::Lay(const std::string& closing, bool reserve) {
  doc_.reset();  // not held while its successor is built
  ui::Renderer& r = host_.Renderer();
  const Settings& s = host_.Store().settings;
  doc_ =
      std::make_shared<const ui::Doc>(r.NewDoc(Blocks(), closing,
                                               ui::Setting{.style = s.Style(),
                                                           .lang = page_ ? page_->Lang : "",
                                                           .reserve = reserve ? r.NoteReserve() : 0,
                                                           .full = s.FullScreen(),
                                                           .spacing = s.LineSpacing(),
                                                           .margins = s.Margins(),
                                                           .columns = s.Columns(),
                                                           .justify = s.Justify(),
                                                           .scale = kTextSizes[s.Size()].Scale,
                                                           .geometry = r.geometry}));
  return *doc_;
}

void DocView::Drop(bool hold) {
  // Place prefers a place already held to the layout's anchor, so repeated relayouts keep the same
  // spot instead of slipping to the start of a screen page.
  if (hold && doc_) held_ = Place();
  doc_.reset();
}

int DocView::Pages() const {
  // At least 1, so the clamp in Settle has a valid range even with no layout or an empty one.
  return doc_ ? std::max(1, doc_->Pages()) : 1;
}

void DocView::Show(int page) {
  at_ = page;
  held_.reset();
}

void DocView::Hold(ui::Place at) {
  if (doc_) at_ = doc_->PageOf(at);
  held_ = at;
}

void DocView::Settle() {
  if (held_ && doc_) at_ = doc_->PageOf(*held_);
  at_ = std::clamp(at_, 0, Pages() - 1);
}

ui::Place DocView::Place() const {
  if (held_) return *held_;
  return doc_ ? doc_->Anchor(at_) : ui::Place{};
}

std::optional<ui::Place> DocView::SamePlace(ui::Place at, const std::vector<page::Block>& from,
                                            const std::vector<page::Block>& to) {
  if (at.block < 0 || at.block > int(from.size())) return std::nullopt;
  if (at.block == int(from.size())) return ui::Place{int(to.size()), 0};  // the closing note
  // The block of the same kind and text; the n-th such when the text repeats.
  const page::Block& b = from[size_t(at.block)];
  auto same = [&](const page::Block& o) { return o.Kind == b.Kind && o.Text == b.Text; };
  // Counts the equal blocks before this one, to find the match of the same rank in the other list.
  // For texts A, B, A and block 2, n is 1; in A, X, A the first match is passed over and block 2
  // is returned.
  const auto n = std::count_if(from.begin(), from.begin() + at.block, same);
  std::ptrdiff_t seen = 0;
  for (size_t i = 0; i < to.size(); ++i) {
    if (same(to[i]) && seen++ == n) return ui::Place{int(i), at.at};
  }
  return std::nullopt;
}

}  // namespace app
