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
// The pseudo-address of the list's REMOVE links: never loaded.
constexpr std::string_view kRemoveAddress = "reader:remove";
// A highlight's note on the list: its first bytes.
constexpr size_t kNoteShown = 4000;
// Highlights the page lists at most, the newest.
constexpr size_t kListedHighlights = 2000;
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
          heldAt_ = y;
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
      follow(ctx, link, heldAt_);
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
    case SelectAction::Highlight:
      highlight(first, last);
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
  out.emplace_back(SelectAction::Highlight,
                   host_.Renderer().geometry.narrowScreen ? "MARK" : "HIGHLIGHT");
  // Six buttons on the Move leave their labels no margin: a word alone
  // goes without CANCEL there (any tap off the bar cancels as well).
  if (!host_.Renderer().geometry.narrowScreen || out.size() < 5) {
    out.emplace_back(SelectAction::Cancel, "CANCEL");
  }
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
  const HighlightStore& marks = host_.Store().highlights;
  page::Page p;
  p.URL = kClippingsAddress;
  p.Title = std::string(kClippingsTitle);
  p.Full.push_back(page::TextBlock(page::KindHeading, 1, p.Title));
  const std::vector<clipping> all = clips.Newest();
  clipPlaces_.clear();
  clipRemovals_.clear();
  const int older = std::max(0, clips.Count() - int(all.size()));
  if (all.empty() && older == 0 && marks.All().empty()) {
    p.Full.push_back(page::TextBlock(page::KindPara, 0,
                                     "Nothing saved yet. Select text on any page with the pen "
                                     "and tap HIGHLIGHT or SAVE CLIP."));
  }
  // A link of the page: where it opens (a passage's place), or what it
  // removes.
  auto link = [&](page::Block& b, size_t from, std::string address, std::optional<KeptPlace> at,
                  std::optional<Removal> removes) {
    p.Links.push_back(std::move(address));
    clipPlaces_.push_back(std::move(at));
    clipRemovals_.push_back(std::move(removes));
    b.Links.push_back({int(from), int(b.Text.size()), int(p.Links.size())});
  };
  // One entry: its page's title, when and where it was made (a link to the
  // passage) and REMOVE, then its text, and a highlight's note.
  auto entry = [&](const std::string& title, const std::string& when, const std::string& src,
                   std::optional<KeptPlace> at, Removal removes, std::string_view text,
                   std::string_view note) {
    p.Full.push_back(page::TextBlock(page::KindHeading, 3, title));
    page::Block caption = page::TextBlock(page::KindCaption, 0, when);
    if (!src.empty()) {
      caption.Text += std::string(kSeparator);
      const size_t from = caption.Text.size();
      caption.Text += ui::HostOf(src);
      link(caption, from, src, std::move(at), std::nullopt);
    }
    caption.Text += std::string(kSeparator);
    const size_t from = caption.Text.size();
    caption.Text += "REMOVE";
    link(caption, from, std::string(kRemoveAddress), std::nullopt, removes);
    p.Full.push_back(std::move(caption));
    for (std::string_view line : page::Lines(text)) {
      line = page::Trim(line);
      if (!line.empty()) p.Full.push_back(page::TextBlock(page::KindQuote, 0, std::string(line)));
    }
    for (std::string_view line : page::Lines(page::Utf8Prefix(note, kNoteShown))) {
      line = page::Trim(line);
      if (!line.empty()) p.Full.push_back(page::TextBlock(page::KindPara, 0, std::string(line)));
    }
  };
  // Newest first: the clippings in the file's order from its end, the
  // highlights by when they were made, merged by their times as the same
  // local "YYYY-MM-DD HH:MM" (which sorts as it reads).
  struct Item {
    const clipping* clip = nullptr;
    const Highlight* mark = nullptr;
  };
  std::vector<const Highlight*> newest;
  for (const Highlight& h : marks.All()) newest.push_back(&h);
  std::ranges::stable_sort(newest, std::greater<>(), &Highlight::made);
  // As with the clippings, the newest only: the page stays one to lay out.
  const size_t unlisted = newest.size() > kListedHighlights ? newest.size() - kListedHighlights : 0;
  newest.resize(newest.size() - unlisted);
  std::vector<Item> items;
  auto c = all.rbegin();
  auto h = newest.begin();
  while (c != all.rend() || h != newest.end()) {
    if (h != newest.end() && (c == all.rend() || page::LocalTime((*h)->made) > c->when)) {
      items.push_back({nullptr, *h++});
    } else {
      items.push_back({&*c++, nullptr});
    }
  }
  for (const Item& i : items) {
    if (i.clip != nullptr) {
      const clipping& c = *i.clip;
      entry(c.title, c.when, c.src,
            c.at ? std::optional(KeptPlace{c.src, *c.at, c.full}) : std::nullopt,
            Removal{.clip = c}, c.text, "");
    } else {
      const Highlight& h = *i.mark;
      entry(h.title.empty() ? ui::HostOf(h.url) : h.title, page::LocalTime(h.made), h.url,
            KeptPlace{h.url, h.from, h.full}, Removal{.clip = std::nullopt, .highlight = h.id},
            h.text, h.note);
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
  if (unlisted > 0) {
    p.Full.push_back(page::TextBlock(
        page::KindPara, 0,
        std::to_string(unlisted) +
            " older highlights are not shown here; highlights.md next to the app holds them all."));
  }
  p.Full.push_back(page::TextBlock(
      page::KindCaption, 0,
      "REMOVE under one removes it. Clippings are kept in clippings.txt next to the app, "
      "highlights in highlights.json, and all of them as Markdown for notes apps in "
      "highlights.md."));
  return std::make_shared<const page::Page>(std::move(p));
}

bool ReadingScreen::removeListed(std::stop_token ctx, int link) {
  const std::shared_ptr<const page::Page>& cur = view_.Page();
  if (!cur || cur->URL != kClippingsAddress || link < 1 || size_t(link) > clipRemovals_.size() ||
      !clipRemovals_[size_t(link - 1)]) {
    return false;
  }
  const Removal r = *clipRemovals_[size_t(link - 1)];
  Stores& s = host_.Store();
  Stored done = r.clip ? s.clips.Remove(*r.clip) : s.highlights.Remove(r.highlight);
  // The page made again, at the place it was read at.
  const ui::Place at = view_.Place();
  show(ctx, clipsPage(), Opening{.step = entry{std::string(kClippingsAddress), at, true}}, false);
  if (!done) {
    note_ = done.error().what == StoreFault::What::Unwritten
                ? std::string(r.clip ? "Could not remove the clipping." : told(done.error()))
                : told(done.error());
  }
  return true;
}

}  // namespace app
