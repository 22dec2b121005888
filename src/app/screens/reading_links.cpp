// The reading screen's links into the page on view: a jump to the element
// a fragment names, as CONTENTS jumps to a heading (on BACK's list), and a
// note shown in a box over the page near its mark.
#include <algorithm>

#include "app/screens/reading.h"
#include "app/sizes.h"
#include "app/stores/stores.h"
#include "page/anchors.h"

namespace app {

namespace {

page::View viewOf(bool full) {
  return full ? page::View::Full : page::View::Article;
}

// Whether an address is the page's own with a fragment (that may name
// nothing the page has).
bool ownFragment(const page::Page& p, std::string_view address) {
  const size_t hash = address.find('#');
  if (hash == std::string_view::npos) return false;
  std::string_view self = p.URL;
  if (self.starts_with(page::kViaPrefix)) self.remove_prefix(page::kViaPrefix.size());
  return hash == 0 || address.substr(0, hash) == self.substr(0, self.find('#'));
}

}  // namespace

bool ReadingScreen::within(const std::string& address, int y) {
  std::shared_ptr<const page::Page> cur = view_.Page();
  if (!cur || !view_.Doc() || !ownFragment(*cur, address)) return false;
  const page::Anchor* a = page::AnchorOf(*cur, address);
  if (a == nullptr && cur->fullSource) {
    // An element only the whole view shows is known once that view is made.
    view_.MakeWhole();
    cur = view_.Page();
    a = page::AnchorOf(*cur, address);
  }
  if (a == nullptr) {
    // Nothing of the page has that id (a script's target, a page that
    // changed): the page stays, and says so.
    note_ = "The place this link points to is not on this page.";
    host_.Ask(Refresh::Frame);
    return true;
  }
  const page::View v = viewOf(view_.Full());
  if (std::optional<page::Page> note = page::NoteOf(*cur, *a, v)) {
    const page::Landing at = page::PlaceIn(*a, v);
    openNote(std::make_shared<const page::Page>(std::move(*note)), {at.Block, at.Offset}, y);
    return true;
  }
  const page::Landing here = page::PlaceIn(*a, v);
  if (here.Shown()) {
    jumpToPlace({here.Block, here.Offset});
    return true;
  }
  // Only the other view shows it: that view, at the element. The jumps
  // were places of this view's blocks and go with it.
  const page::Landing there = page::PlaceIn(*a, viewOf(!view_.Full()));
  if (!there.Shown() || cur->Article.empty()) return true;
  noteBox_.Close();
  view_.SetFull(!view_.Full());
  jumps_.Clear();
  relayout({there.Block, there.Offset});
  note_.clear();
  host_.Ask(Refresh::Turn);
  return true;
}

void ReadingScreen::jumpToPlace(ui::Place at) {
  Operation op(host_);
  if (!view_.Doc()) return;
  clearSelection();
  noteBox_.Close();
  controls_ = false;
  note_.clear();
  const ui::Place left = view_.Place();
  if (view_.Doc()->PageOf(at) == view_.At()) {
    host_.Ask(Refresh::Frame);
    return;
  }
  jumps_.Left(left);
  view_.Hold(at);
  host_.Ask(Refresh::Turn);
}

void ReadingScreen::openNote(std::shared_ptr<const page::Page> note, ui::Place at, int y) {
  ui::Renderer& r = host_.Renderer();
  const Settings& s = host_.Store().settings;
  ui::Doc doc = r.NewDoc(note->Full, "",
                         ui::BoxSetting(ui::Setting{.style = s.Style(),
                                                    .lang = note->Lang,
                                                    .spacing = s.LineSpacing(),
                                                    .justify = s.Justify(),
                                                    .scale = kTextSizes[s.Size()].Scale,
                                                    .geometry = r.geometry}));
  // The mark's line: the line of the screen page under the tap.
  int top = y - 20, bottom = y + 20;
  const ui::Doc& page = *view_.Doc();
  if (view_.At() >= 0 && view_.At() < page.Pages()) {
    for (const ui::pline& l : page.pages[size_t(view_.At())]) {
      if (y >= l.y && y < l.y + l.h) top = l.y, bottom = l.y + l.h;
    }
  }
  noteBox_.Show(std::move(note), std::move(doc), at, top, bottom);
  host_.Ask(Refresh::Frame);
}

bool ReadingScreen::tapNote(std::stop_token ctx, int x, int y) {
  if (!noteBox_) return false;
  const NoteBox::Hit hit = noteBox_.At(x, y);
  if (hit.follow) {
    jumpToPlace(noteBox_.At());
  } else if (hit.link > 0) {
    // A link of the note: into the page (another note takes this one's
    // box), or out of it.
    const std::string address = noteBox_.Note().Links[size_t(hit.link - 1)];
    const int top = y;
    noteBox_.Close();
    if (!within(address, top)) visit(ctx, address);
  } else if (hit.outside) {
    noteBox_.Close();
    host_.Ask(Refresh::Frame);
  }
  return true;
}

}  // namespace app
