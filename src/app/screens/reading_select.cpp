// Marking a passage with the pen, its actions, and the Clippings page.
#include <time.h>

#include <algorithm>
#include <chrono>

#include "app/address.h"
#include "app/inbox.h"
#include "app/screens/picture.h"
#include "app/screens/reading.h"
#include "app/stores/stores.h"
#include "page/text.h"
#include "ui/draw.h"

namespace app {
namespace {

constexpr std::string_view kSeparator = "  \u00b7  ";
constexpr size_t kMaxLinkTitle = 200;  // bytes of a link's words kept as a bookmark's title

}  // namespace

void ReadingScreen::Select(SelectPhase phase, int x, int y) {
  const std::shared_ptr<const ui::Doc>& doc = view_.Doc();
  if (!doc || load_.Loading()) return;
  // Not on the bars; in full screen with them hidden, anywhere.
  if (phase == SelectPhase::Begin && !bare() &&
      (y < host_.Renderer().geometry.toolbarBottom || y > host_.Renderer().geometry.pagerTop))
    return;
  // A long press on a picture opens it, a linked one too (its tap follows
  // the link).
  if (const ui::pline* pic = doc->PictureAt(view_.At(), x, y); pic && phase == SelectPhase::Begin) {
    OpenPicture(host_, pic->pic, alt(pic->block));
    return;
  }
  std::optional<ui::Pos> at = doc->WordAt(view_.At(), x, y);
  if (!at) return;
  switch (phase) {
    case SelectPhase::Begin:
      definition_.Close();
      selection_.Begin(*at);
      note_.clear();
      // A word may be looked up next: the stemmer of the text's language
      // is loaded ahead, off the lock (a first load costs more than a frame).
      if (auto library = host_.Dictionaries()) {
        (void)host_.Go({}, [library, lang = view_.Page() ? view_.Page()->Lang : ""](const Task&) {
          library->Prepare(lang);
        });
      }
      host_.FastWaveform(true);
      host_.Ask(Refresh::Frame);
      break;
    case SelectPhase::Move:
      if (!selection_.Extend(*at)) return;
      host_.Ask(Refresh::Frame);
      break;
    case SelectPhase::End:
      // A press released without a drag ends where it began (the shell's
      // gestures). On a link, first: OPEN and READ LATER take the pager's
      // place, the address in the note's line, and the word marked goes.
      if (selection_.Marking() && selection_.Span()->first == *at) {
        const std::shared_ptr<const page::Page>& cur = view_.Page();
        const int link = doc->Hit(view_.At(), x, y).first;
        if (cur && link >= 1 && link <= int(cur->Links.size())) {
          clearSelection();
          heldLink_ = link;
          note_ = cur->Links[size_t(link - 1)];
          host_.Ask(Refresh::Frame);
          return;
        }
      }
      // Elsewhere, a word: one word alone is marked, and its bar offers
      // DEFINE first (selectActions).
      if (!selection_.Finish(*at)) return;
      host_.FastWaveform(false);
      host_.Ask(Refresh::Frame);
      break;
  }
}

std::vector<std::pair<LinkAction, std::string>> ReadingScreen::linkActions() const {
  return {{LinkAction::Open, "OPEN"},
          {LinkAction::ReadLater, "READ LATER"},
          {LinkAction::Cancel, "CANCEL"}};
}

void ReadingScreen::actOnLink(std::stop_token ctx, LinkAction action) {
  const int link = heldLink_;
  const std::shared_ptr<const page::Page> cur = view_.Page();
  clearSelection();
  host_.Ask(Refresh::Frame);
  if (!cur || link < 1 || link > int(cur->Links.size())) return;
  switch (action) {
    case LinkAction::Open:
      follow(ctx, link);
      break;
    case LinkAction::ReadLater:
      // The page read stays; the one linked joins the reading list.
      note_ = host_.ReadLater().Later(ctx, cur->Links[size_t(link - 1)], linkText(link));
      break;
    case LinkAction::Cancel:
      break;
  }
}

std::string ReadingScreen::linkText(int link) const {
  std::string out;
  for (const page::Block& b : view_.Blocks()) {
    for (const page::Range& r : b.Links) {
      if (r.Link != link || r.Start < 0 || r.End > int(b.Text.size()) || r.Start >= r.End) {
        continue;
      }
      if (!out.empty()) out += ' ';
      out += b.Text.substr(size_t(r.Start), size_t(r.End - r.Start));
    }
    if (!out.empty()) break;
  }
  const std::string words = page::Collapse(out);
  return std::string(page::Utf8Prefix(words, kMaxLinkTitle));
}

void ReadingScreen::act(std::stop_token ctx, SelectAction action) {
  const std::shared_ptr<const ui::Doc>& doc = view_.Doc();
  if (!selection_ || !doc) return;
  const auto [first, last] = *selection_.Span();
  const std::string text(page::Trim(doc->Text(view_.At(), first, last)));
  const ui::Place from = doc->PlaceOf(view_.At(), last.Before(first) ? last : first);
  clearSelection();
  switch (action) {
    case SelectAction::Define:
      define(text, last.Before(first) ? last : first);
      break;
    case SelectAction::Copy:
      host_.Clipboard() = text;
      note_ = "Copied. Tap PASTE on the keyboard to use it.";
      host_.Ask(Refresh::Frame);
      break;
    case SelectAction::Search:
      visit(ctx,
            searchFor(host_.Cfg().Search, page::Utf8Prefix(page::Collapse(text), kMaxSearched)));
      break;
    case SelectAction::Clip:
      note_ = saveClip(text, from) ? "Saved to Clippings, on the home screen."
                                   : "Could not save the clipping.";
      host_.Ask(Refresh::Frame);
      break;
    case SelectAction::Cancel:
      host_.Ask(Refresh::Frame);
      break;
  }
}

std::vector<std::pair<SelectAction, std::string>> ReadingScreen::selectActions() const {
  std::vector<std::pair<SelectAction, std::string>> out;
  // A word alone is looked up first; a passage is no dictionary's.
  if (selection_.Single()) out.emplace_back(SelectAction::Define, "DEFINE");
  out.emplace_back(SelectAction::Copy, "COPY");
  out.emplace_back(SelectAction::Search, "SEARCH");
  out.emplace_back(SelectAction::Clip,
                   host_.Renderer().geometry.narrowScreen ? "CLIP" : "SAVE CLIP");
  out.emplace_back(SelectAction::Cancel, "CANCEL");
  return out;
}

void ReadingScreen::define(const std::string& words, ui::Pos first) {
  const std::shared_ptr<const ui::Doc>& doc = view_.Doc();
  ui::Rect near;
  if (doc && view_.At() < doc->Pages()) {
    const std::vector<ui::pline>& lines = doc->pages[size_t(view_.At())];
    if (first.Line >= 0 && first.Line < int(lines.size())) {
      const ui::pline& l = lines[size_t(first.Line)];
      if (first.Word >= 0 && first.Word < int(l.words.size())) {
        const ui::pword& w = l.words[size_t(first.Word)];
        near = {l.left + l.x + w.x, l.y, l.left + l.x + w.x + w.w, l.y + l.h};
      }
    }
  }
  const std::shared_ptr<const page::Page>& cur = view_.Page();
  definition_.Open(host_.Dictionaries(), words, cur ? cur->Lang : "", near);
}

void ReadingScreen::tapDefinition(std::stop_token ctx, int x, int y) {
  const std::string word = definition_.Box() ? definition_.Box()->Word : "";
  if (definition_.Tap(x, y) == Definition::Tapped::Search) {
    visit(ctx, searchFor(host_.Cfg().Search, page::Utf8Prefix(page::Collapse(word), kMaxSearched)));
  }
}

bool ReadingScreen::saveClip(const std::string& text, ui::Place from) {
  const std::shared_ptr<const page::Page>& cur = view_.Page();
  if (!cur || text.empty()) return false;
  const time_t t = std::chrono::system_clock::to_time_t(host_.Now());
  tm local{};
  ::localtime_r(&t, &local);
  char when[32];
  std::strftime(when, sizeof when, "%Y-%m-%d %H:%M", &local);
  clipping c{when, cur->Title, cur->URL == kClippingsAddress ? "" : cur->URL, text};
  if (!c.src.empty()) {
    c.at = from;
    c.full = view_.Full();
  }
  return host_.Store().clips.Append(c).has_value();
}

std::shared_ptr<const page::Page> ReadingScreen::clipsPage() {
  ClipStore& clips = host_.Store().clips;
  page::Page p;
  p.URL = kClippingsAddress;
  p.Title = "Clippings";
  p.Full.push_back(page::TextBlock(page::KindHeading, 1, "Clippings"));
  const std::vector<clipping> all = clips.Newest();
  clipPlaces_.clear();
  const int older = std::max(0, clips.Count() - int(all.size()));
  if (all.empty() && older == 0) {
    p.Full.push_back(page::TextBlock(
        page::KindPara, 0,
        "Nothing saved yet. Select text on any page with the pen and tap SAVE CLIP."));
  }
  for (auto c = all.rbegin(); c != all.rend(); ++c) {
    p.Full.push_back(page::TextBlock(page::KindHeading, 3, c->title));
    page::Block caption = page::TextBlock(page::KindCaption, 0, c->when);
    if (!c->src.empty()) {
      p.Links.push_back(c->src);
      clipPlaces_.push_back(c->at ? std::optional(KeptPlace{c->src, *c->at, c->full})
                                  : std::nullopt);
      caption.Text += std::string(kSeparator) + ui::HostOf(c->src);
      caption.Links.push_back(
          {int(c->when.size() + kSeparator.size()), int(caption.Text.size()), int(p.Links.size())});
    }
    p.Full.push_back(std::move(caption));
    for (std::string_view line : page::Lines(c->text)) {
      line = page::Trim(line);
      if (!line.empty()) p.Full.push_back(page::TextBlock(page::KindQuote, 0, std::string(line)));
    }
  }
  if (older > 0) {
    // A page of every clipping of a large file would outgrow any page.
    p.Full.push_back(page::TextBlock(
        page::KindPara, 0,
        (older == 1 ? std::string("1 older clipping is")
                    : std::to_string(older) + " older clippings are") +
            " not shown here. They are kept in clippings.txt next to the app; open it on a "
            "computer to read them."));
  }
  p.Full.push_back(page::TextBlock(page::KindCaption, 0,
                                   "Clippings are kept in clippings.txt next to the app; edit or "
                                   "delete that file to remove them."));
  return std::make_shared<const page::Page>(std::move(p));
}

}  // namespace app
