// The reading screen's highlights: HIGHLIGHT on a marked passage, the
// highlights drawn in the text, and a tapped one's actions (NOTE, COPY,
// CLIP, REMOVE).
#include <chrono>

#include "app/screens/keyboard.h"
#include "app/screens/reading.h"
#include "app/stores/stores.h"
#include "page/text.h"

namespace app {

namespace {

// A place just after the word at a place: where the text's next space is.
ui::Place wordEnd(const std::vector<page::Block>& blocks, ui::Place at) {
  // A place outside the blocks, such as one in the closing note, comes back unchanged; highlight
  // checks for that itself.
  if (at.block < 0 || size_t(at.block) >= blocks.size()) return at;
  const std::string& t = blocks[size_t(at.block)].Text;
  // In "one two three", a place at 4 ends at 7, the next space; one at 8 finds no space and ends
  // at 13, the text's length.
  size_t end = t.find(' ', size_t(std::max(at.at, 0)));
  if (end == std::string::npos) end = t.size();
  return {at.block, int(end)};
}

}  // namespace

// Matches the stored highlights to the blocks on view again. The store's change count goes along,
// so that highlightRows can tell when the marks are out of date.
void ReadingScreen::remark() {
  const std::shared_ptr<const page::Page>& cur = view_.Page();
  if (!cur) {
    marked_ = {};
    return;
  }
  const HighlightStore& store = host_.Store().highlights;
  marked_.Relaid(store.Of(cur->URL), view_.Blocks(), view_.Full(), store.Changes());
}

void ReadingScreen::highlight(ui::Pos first, ui::Pos last) {
  const std::shared_ptr<const page::Page>& cur = view_.Page();
  const std::shared_ptr<const ui::Doc>& doc = view_.Doc();
  if (!cur || !doc) return;
  // A passage may be dragged backwards; the excerpt and its context need the earlier end first.
  if (last.Before(first)) std::swap(first, last);
  const std::vector<page::Block>& blocks = view_.Blocks();
  Highlight h;
  h.from = doc->PlaceOf(view_.At(), first);
  h.to = wordEnd(blocks, doc->PlaceOf(view_.At(), last));
  // The closing note is no text of the page.
  if (size_t(h.from.block) >= blocks.size()) return;
  // A passage dragged on into the closing note is cut at the end of the last block. The check
  // above has shown that there is one.
  if (size_t(h.to.block) >= blocks.size()) {
    h.to = {int(blocks.size()) - 1, int(blocks.back().Text.size())};
  }
  h.text = Excerpt(blocks, h.from, h.to);
  if (page::Trim(h.text).empty()) {
    note_ = "There is no text to highlight there.";
    return;
  }
  h.url = cur->URL;
  h.title = cur->Title;
  h.full = view_.Full();
  h.before = WordsBefore(blocks, h.from, kContextWords);
  h.after = WordsAfter(blocks, h.to, kContextWords);
  h.made = std::chrono::duration_cast<std::chrono::seconds>(host_.Now().time_since_epoch()).count();
  // The highlight is moved into the store here, so h must not be read after this.
  if (auto added = host_.Store().highlights.Add(std::move(h)); !added) {
    note_ = told(added.error());
  } else {
    note_ = "Highlighted. Tap it for a note.";
  }
  remark();
}

// The order matters: actHighlight takes an action by its index in this list.
std::vector<std::string> ReadingScreen::highlightActions() const {
  return {"NOTE", "COPY", "CLIP", "REMOVE"};
}

bool ReadingScreen::tapHighlight(int x, int y) {
  const std::shared_ptr<const ui::Doc>& doc = view_.Doc();
  if (!doc || marked_.Found().empty()) return false;
  const std::optional<ui::Pos> at = doc->WordAt(view_.At(), x, y);
  if (!at) return false;
  // On the word itself, not merely nearest to the tap.
  const ui::pline& l = doc->pages[size_t(view_.At())][size_t(at->Line)];
  const ui::pword& w = l.words[size_t(at->Word)];
  // With a left of 40, a line x of 10 and a word x of 100, x0 is 150; a word 60 wide then takes
  // taps from 142 to 217.
  const int x0 = l.left + l.x + w.x;
  if (y < l.y || y >= l.y + l.h || x < x0 - 8 || x >= x0 + w.w + 8) return false;
  const Highlighted::Shown* h = marked_.At({l.block, w.at});
  if (h == nullptr) return false;
  marked_.chosen = h->id;
  note_.clear();
  host_.Ask(Refresh::Frame);
  return true;
}

void ReadingScreen::actHighlight(size_t action) {
  // The choice is cleared whatever follows, and its id is looked up afresh, since the highlight
  // may have been removed meanwhile.
  const std::optional<int64_t> id = std::exchange(marked_.chosen, std::nullopt);
  HighlightStore& store = host_.Store().highlights;
  const Highlight* h = id ? store.Find(*id) : nullptr;
  if (h == nullptr) {
    host_.Ask(Refresh::Frame);
    return;
  }
  switch (action) {
    case 0: {  // NOTE
      if (h->note.size() > kMaxTyped) {
        note_ = "This note is longer than the keyboard takes; edit it in highlights.json.";
        break;
      }
      // The callback runs once the typing is done, when h may no longer point at the highlight; it
      // keeps the id instead.
      const int64_t which = h->id;
      OpenNoteKeys(
          host_,
          [this, which](std::string typed) {
            note_ = told(host_.Store().highlights.SetNote(which, std::move(typed)));
            remark();
          },
          h->note);
      return;
    }
    case 1:  // COPY
      host_.Clipboard() = h->text;
      note_ = "Copied. Tap PASTE on the keyboard to use it.";
      break;
    case 2:  // CLIP
      note_ = saveClip(h->text, h->from) ? "Saved to Clippings, on the home screen."
                                         : "Could not save the clipping.";
      break;
    case 3:  // REMOVE
      // The marks are made again after the removal, or the removed highlight would still be found
      // by a tap.
      note_ = told(store.Remove(h->id));
      remark();
      break;
    default:
      break;
  }
  host_.Ask(Refresh::Frame);
}

std::vector<ui::Heading> ReadingScreen::highlightRows() {
  const ui::Doc& doc = laidOut();
  const HighlightStore& store = host_.Store().highlights;
  // Highlights can change without this screen's marks following, as when removeListed removes one.
  if (marked_.For() != store.Changes()) remark();
  std::vector<ui::Heading> rows;
  auto row = [&](int64_t id, int page, ui::Place at) {
    const Highlight* h = store.Find(id);
    if (h == nullptr) return;
    std::string text = "\u201c" + page::Collapse(page::Utf8Prefix(h->text, 400)) + "\u201d";
    if (!page::Trim(h->note).empty()) {
      text += "  \u2014 " + page::Collapse(page::Utf8Prefix(h->note, 400));
    }
    rows.push_back({std::move(text), 1, page, at});
  };
  for (const Highlighted::Shown& s : marked_.Found()) row(s.id, doc.PageOf(s.from), s.from);
  // Highlights not found in the text come last, with page -1 and an empty place.
  for (const int64_t id : marked_.Missing()) row(id, -1, {});
  return rows;
}

}  // namespace app
