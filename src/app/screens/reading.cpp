#include "app/screens/reading.h"

#include <algorithm>

#include "app/inbox.h"
#include "app/screens/contents.h"
#include "app/screens/feeds.h"
#include "app/screens/keyboard.h"
#include "app/screens/picture.h"
#include "app/screens/settings.h"
#include "app/sizes.h"
#include "app/stores/stores.h"
#include "page/text.h"
#include "ui/draw.h"

namespace app {
namespace {

constexpr std::string_view kUnmarkNote = "This removes the bookmark and its saved copy.";
constexpr int kAlmostEmptyBlocks = 3;
constexpr int kAlmostEmptyWords = 60;

}  // namespace

ui::Image ReadingScreen::Draw() {
  const Stores& s = host_.Store();
  const ui::Doc& doc = laidOut();
  const std::shared_ptr<const page::Page>& cur = view_.Page();
  // Highlights changed elsewhere (the home screen's list) are found anew.
  if (marked_.For() != s.highlights.Changes()) remark();
  // The page is read once its last screen page has been on view.
  if (cur && !load_.Loading() && view_.OnLast()) reachedEnd_ = true;
  ui::PageArgs a;
  a.Loading = load_.Loading();
  a.BackOK = history_.BackOK() || !jumps_.Empty();
  a.FwdOK = history_.FwdOK();
  a.Index = view_.At();
  a.FullScreen = s.settings.FullScreen();
  a.Controls = controls_;
  if (finder_.Active()) {
    a.FindCount = finder_.Count();
    a.Found = finder_.On(view_.At(), a.Focus);
  }
  if (cur) {
    ui::ShowPage(a, cur->URL, cur->URL.starts_with(page::kViaPrefix), !cur->Article.empty(),
                 view_.Full());
    a.Saved = s.marks.Find(cur->URL) >= 0;
    a.Unmarking = unmarking_;
  }
  a.Note = note_;
  // A page a site sent (or its copy): not an error page nor the Clippings.
  if (cur && sent_ && !load_.Loading()) {
    a.TimeLeft = TimeLeft(wordsFrom(view_.At()), s.settings.Pace());
    // A screen page on view other than by a turn on: its clock starts now.
    if (clockDoc_ != view_.Doc() || clockPage_ != view_.At()) timeTurn(0);
  }
  a.SizeName = kTextSizes[s.settings.Size()].Name;
  a.Rescue = rescuable();
  a.Subscribe = subscribeLabel();
  a.Selection = selection_.Span();
  if (selection_.Done()) {
    for (auto& [action, label] : selectActions()) a.Actions.push_back(std::move(label));
  } else if (marked_.chosen) {
    a.Actions = highlightActions();
  }
  if (a.Index >= 0 && a.Index < doc.Pages() && !marked_.Found().empty()) {
    const std::vector<ui::pline>& lines = doc.pages[size_t(a.Index)];
    if (!lines.empty()) {
      for (const Highlighted::Shown& s : marked_.Within(lines.front().block, lines.back().block)) {
        a.Marks.push_back({s.from, s.to, s.note});
      }
    }
  }
  if (heldLink_ != 0) {
    for (auto& [action, label] : linkActions()) a.Actions.push_back(std::move(label));
  }
  ui::Screen<ui::PageLayout> drawn =
      ui::DrawPage(host_.Renderer(), host_.Renderer().geometry, doc, a);
  pgLay_ = std::move(drawn.Layout);
  pictured_ = false;
  if (a.Index >= 0 && a.Index < doc.Pages()) {
    for (const ui::pline& l : doc.pages[size_t(a.Index)]) pictured_ = pictured_ || !l.pic.empty();
  }
  const ui::Geometry& g = host_.Renderer().geometry;
  definition_.Draw(host_.Renderer(), g, drawn.Frame, g.TextTop(a.FullScreen),
                   g.TextBottom(a.FullScreen));
  noteBox_.Draw(drawn.Frame, host_.Renderer(), host_.Renderer().geometry);
  return std::move(drawn.Frame);
}

const ui::Doc& ReadingScreen::laidOut() {
  if (!view_.Doc()) rebuild();
  view_.Settle();
  return *view_.Doc();
}

void ReadingScreen::Swipe(int dx) {
  noteBox_.Close();
  if (selection_ || heldLink_ != 0 || definition_.Close()) {
    clearSelection();
    host_.Ask(Refresh::Frame);
    return;
  }
  turn(dx < 0 ? +1 : -1);
}

void ReadingScreen::Tap(std::stop_token ctx, int x, int y) {
  laidOut();  // a new size or style lets the layout go until it is drawn
  tapPage(ctx, x, y);
}

void ReadingScreen::Rotated() {
  const bool placed = view_.Doc() != nullptr;
  const ui::Place place = placed ? view_.Place() : ui::Place{};
  clearSelection();
  definition_.Close();
  // The old layout goes before the new one is made; one not on view is
  // made when it is next drawn.
  view_.Drop(false);
  if (!host_.OnTop(*this) || !view_.Page()) return;
  if (placed) {
    relayout(place);
  } else {
    rebuild();
    view_.Settle();
  }
}

int ReadingScreen::wordsFrom(int page) {
  const std::shared_ptr<const ui::Doc>& doc = view_.Doc();
  if (!doc) return 0;
  if (countedDoc_ != doc) {
    wordsFrom_ = WordsFrom(*doc);
    countedDoc_ = doc;
  }
  return page >= 0 && page < int(wordsFrom_.size()) ? wordsFrom_[size_t(page)] : 0;
}

void ReadingScreen::timeTurn(int delta) {
  const auto now = host_.Now();
  Settings& s = host_.Store().settings;
  const int at = view_.At();
  if (delta == 1 && clockDoc_ == view_.Doc() && clockPage_ == at) {
    if (const auto reading = clock_.Turned(wordsFrom(at) - wordsFrom(at + 1), now)) {
      s.LearnPace(Blend(s.Pace(), *reading));
    }
  }
  clock_.Restart(now);
  clockDoc_ = view_.Doc();
  clockPage_ = at + delta;
}

void ReadingScreen::clearSelection() {
  if (selection_.Clear()) host_.FastWaveform(false);
  if (std::exchange(heldLink_, 0) != 0) note_.clear();
}

void ReadingScreen::tapPage(std::stop_token ctx, int x, int y) {
  const ui::PageLayout& l = pgLay_;
  const std::shared_ptr<const page::Page>& cur = view_.Page();
  const ui::Geometry& g = host_.Renderer().geometry;
  if (definition_) return tapDefinition(ctx, x, y);
  if (tapNote(ctx, x, y)) return;
  // A held link's actions or a marked passage's take the pager's place:
  // a tap on one acts, any other tap drops them.
  if (heldLink_ != 0 || selection_) {
    const auto tapped =
        std::ranges::find_if(l.Actions, [&](const ui::Rect& r) { return r.In(x, y); });
    const size_t i = size_t(tapped - l.Actions.begin());
    if (const auto links = linkActions(); heldLink_ != 0 && i < links.size()) {
      actOnLink(ctx, links[i].first);
      return;
    }
    if (const auto marks = selectActions();
        heldLink_ == 0 && selection_.Done() && i < marks.size()) {
      act(ctx, marks[i].first);
      return;
    }
    clearSelection();
    host_.Ask(Refresh::Frame);
    return;
  }
  // A highlight's actions: one of them, or any other tap drops them.
  if (marked_.chosen) {
    for (size_t i = 0; i < l.Actions.size(); ++i) {
      if (l.Actions[i].In(x, y)) {
        actHighlight(i);
        return;
      }
    }
    marked_.chosen.reset();
    host_.Ask(Refresh::Frame);
    return;
  }
  // SAVED's question is answered by the next tap, or dropped.
  if (!l.Save.In(x, y) && dropUnmarking()) host_.Ask(Refresh::Frame);
  // The find bar and the full-browser offer show in full screen too.
  if (l.FindPrev.In(x, y)) {
    findStep(-1);
  } else if (l.FindNext.In(x, y)) {
    findStep(+1);
  } else if (l.FindDone.In(x, y)) {
    endFind();
  } else if (l.Rescue.In(x, y) && cur) {
    visit(ctx, std::string(page::kViaPrefix) + cur->URL);
  } else if (l.Subscribe.In(x, y) && cur) {
    SubscribeTo(host_, cur->Feeds, [this](std::string said) {
      note_ = std::move(said);
      host_.Ask(Refresh::Frame);
    });
  } else if (bare()) {
    tapText(ctx, x, y);
  } else if (l.Back.In(x, y)) {
    if (!jumpBack()) move(ctx, -1);
  } else if (l.Contents.In(x, y)) {
    contents();
  } else if (l.Find.In(x, y)) {
    OpenFind(
        host_, [this](const std::string& words) { find(words); }, finder_.LastWords());
  } else if (l.Bar.In(x, y)) {
    // That share of the page: the page whose part of the bar was tapped.
    const int64_t w = std::max<int64_t>(1, l.Bar.X1 - l.Bar.X0);
    const int64_t pages = view_.Doc()->Pages();
    jumpTo(int(std::clamp<int64_t>((x - l.Bar.X0) * pages / w, 0, pages - 1)));
  } else if (l.Fwd.In(x, y)) {
    move(ctx, +1);
  } else if (l.Home.In(x, y)) {
    leave();
    if (!unsaved_.empty()) host_.Tell(std::exchange(unsaved_, {}));
    host_.GoHome();
    host_.Ask(Refresh::Turn);
  } else if (l.Addr.In(x, y)) {
    // The page's own address, selected: typing replaces it, a tap in it
    // places the cursor to change it.
    OpenKeyboard(host_, keysAddress, nullptr,
                 cur && sent_ && !cur->URL.starts_with(page::kViaPrefix) ? cur->URL : "");
  } else if (l.Size.In(x, y)) {
    OpenSettings(host_);
  } else if (l.Reload.In(x, y)) {
    if (!cur) return;
    leave();
    Opening how;
    if (history_.hi != -1) {
      // The view the user chose for the page: an error page has only the
      // full view, so after one it is the view kept for the address (the
      // article when none is kept) and the place kept with it.
      entry e{cur->URL, view_.Place(), view_.Full() && !cur->Article.empty()};
      if (!sent_) {
        const std::optional<KeptPlace> kept = host_.Store().places.Get(cur->URL);
        e.at = kept ? kept->at : ui::Place{};
        e.full = kept && kept->full;
      }
      how.step = std::move(e);
    }
    // A page that came while its copy was on screen is shown as it came.
    load(ctx, cur->URL, std::move(how), !liveReady_);
  } else if (l.Save.In(x, y)) {
    if (!cur) return;
    Stores& s = host_.Store();
    const bool marked = s.marks.Find(cur->URL) >= 0;
    // A bookmark goes, its copy with it, only when SAVED is tapped again.
    if (marked && !unmarking_) {
      unmarking_ = true;
      note_ = kUnmarkNote;
      host_.Ask(Refresh::Frame);
      return;
    }
    dropUnmarking();
    // On failure the button shows what the file holds.
    if (const Stored toggled = s.marks.Toggle({cur->Title, cur->URL}); !toggled) {
      note_ = told(toggled.error());
    } else if (marked) {
      s.Unmarked(cur->URL);
    } else {
      keepOffline(ctx);
      host_.ReadLater().Saved(cur->URL, cur->Title);
    }
    host_.Ask(Refresh::Frame);
  } else if (l.Mode.In(x, y)) {
    // The other view opens where the word at the top of this one stands.
    const ui::Place at = view_.Place();
    const std::vector<page::Block>& was = view_.Blocks();
    view_.SetFull(!view_.Full());
    const std::optional<ui::Place> there = DocView::SamePlace(at, was, view_.Blocks());
    if (there) {
      relayout(*there);
    } else {
      rebuild();
    }
    host_.Ask(Refresh::Turn);
    pictures(ctx);
  } else if (y >= g.toolbarBottom) {
    if (y > g.pagerTop) {
      turn(x < g.screenW / 2 ? -1 : +1);
      return;
    }
    tapText(ctx, x, y);
  }
}

void ReadingScreen::follow(std::stop_token ctx, int link, int y) {
  const std::shared_ptr<const page::Page> cur = view_.Page();
  if (!cur || link < 1 || link > int(cur->Links.size())) return;
  // A link opens its page at the top; one of the Clippings page opens at
  // the passage.
  Opening how;
  if (cur->URL == kClippingsAddress && link <= int(clipPlaces_.size())) {
    if (removeListed(ctx, link)) return;
    how.at = clipPlaces_[size_t(link - 1)];
  }
  // A link into the page on view goes there without a load.
  if (within(cur->Links[size_t(link - 1)], y)) return;
  visit(ctx, cur->Links[size_t(link - 1)], std::move(how));
}

bool ReadingScreen::bare() const {
  return host_.Store().settings.FullScreen() && !controls_;
}

void ReadingScreen::tapText(std::stop_token ctx, int x, int y) {
  const ui::Doc& doc = *view_.Doc();
  const std::shared_ptr<const page::Page>& cur = view_.Page();
  const ui::Geometry& g = host_.Renderer().geometry;
  auto [link, form] = doc.Hit(view_.At(), x, y);
  // A picture that is no link opens on a screen of its own from a tap in
  // the middle of the screen (and from a long press anywhere on it); the
  // sides turn the page over it as over text, unless it is too small to
  // reach the middle.
  const int third = g.screenW / 3;
  const bool middle = x >= third && x < 2 * third;
  if (const ui::pline* pic = doc.PictureAt(view_.At(), x, y);
      pic && pic->link == 0 &&
      (middle || pic->left + pic->x + pic->iw <= third || pic->left + pic->x >= 2 * third)) {
    OpenPicture(host_, pic->pic, alt(pic->block));
    return;
  }
  if (form >= 1 && form <= int(doc.Forms.size())) {
    OpenKeyboard(host_, keysField, doc.Forms[size_t(form - 1)]);
  } else if (cur && link >= 1 && link <= int(cur->Links.size())) {
    follow(ctx, link, y);
  } else if (tapHighlight(x, y)) {
    return;
  } else if (host_.Store().settings.FullScreen() && middle && y >= g.screenH / 3 &&
             y < 2 * g.screenH / 3) {
    // Full screen: the middle of the screen shows the controls, or hides
    // them again.
    controls_ = !controls_;
    host_.Ask(Refresh::Frame);
  } else {
    turn(x < g.screenW / 3 ? -1 : +1);
  }
}

void ReadingScreen::rebuild() {
  const std::shared_ptr<const page::Page>& cur = view_.Page();
  std::string closing;
  // A page a site sent with an error status says so first (an error page
  // made here, with no Info, has said it already), and is no page that
  // JavaScript failed to build.
  const std::string answer = cur && !cur->Info.empty() ? answered(cur->Status) : "";
  auto add = [&closing](std::string_view sentence) {
    if (sentence.empty()) return;
    if (!closing.empty()) closing += " ";
    closing += sentence;
  };
  add(answer);
  noteBox_.Close();  // laid out for the layout going
  if (cur && !cur->Article.empty() && !view_.Full()) {
    add("End of article. FULL PAGE shows everything on this page, including its menus and links.");
  } else if (cur && answer.empty() && int(cur->Full.size()) < kAlmostEmptyBlocks &&
             !cur->Info.empty() && page::WordCount(cur->Full) < kAlmostEmptyWords) {
    add("Tolvane found almost no text on this page. Pages like this are usually built by "
        "JavaScript, which it does not run on its own. The site sent: " +
        cur->Info + ".");
  }
  if (rescuable()) {
    add("OPEN IN FULL BROWSER loads it with JavaScript, " + load_.Via().Engines() + ".");
  }
  const ui::Doc& doc = view_.Lay(closing, fromCopy_);
  // The note on lost letters belongs to the document it was made for.
  static constexpr std::string_view kLossy = "Some characters on this page cannot be shown.";
  if (doc.Lossy()) {
    note_ = kLossy;
  } else if (note_ == kLossy) {
    note_.clear();
  }
  clearSelection();
  // The matches of the words being found, and the highlights, in this
  // layout's view.
  finder_.Relaid(doc, view_.Blocks());
  remark();
}

void ReadingScreen::relayout(ui::Place at) {
  rebuild();
  view_.Hold(at);
}

bool ReadingScreen::dropUnmarking() {
  if (!unmarking_) return false;
  unmarking_ = false;
  if (note_ == kUnmarkNote) note_.clear();
  return true;
}

void ReadingScreen::turn(int delta) {
  Operation op(host_);
  if (!view_.Doc()) return;
  const int next = view_.At() + delta;
  if (next < 0 || next >= view_.Doc()->Pages()) return;
  timeTurn(delta);
  view_.Show(next);
  clearSelection();
  definition_.Close();
  noteBox_.Close();
  marked_.chosen.reset();
  dropUnmarking();
  note_.clear();
  controls_ = false;  // full screen: the controls go with a turn
  host_.Ask(Refresh::Turn);
}

std::string ReadingScreen::alt(int block) const {
  const std::vector<page::Block>& b = view_.Blocks();
  return block >= 0 && block < int(b.size()) ? b[size_t(block)].Alt : std::string();
}

void ReadingScreen::contents() {
  OpenContents(host_, Outline{
                          .headings = [this] { return ui::Contents(laidOut(), view_.Blocks()); },
                          .page = [this] { return view_.At(); },
                          .jump = [this](int page) { jumpTo(page); },
                          .highlights = [this] { return highlightRows(); },
                      });
}

std::string ReadingScreen::subscribeLabel() const {
  const std::shared_ptr<const page::Page>& cur = view_.Page();
  if (!cur || cur->Feeds.empty()) return "";
  const Stores& s = host_.Store();
  // Offered until one of the page's feeds is subscribed to.
  for (const page::FeedLink& f : cur->Feeds) {
    if (s.feeds.Find(f.URL) >= 0) return "";
  }
  if (cur->Feeds.size() > 1) {
    return "SUBSCRIBE: " + std::to_string(cur->Feeds.size()) + " FEEDS";
  }
  const page::FeedLink& f = cur->Feeds.front();
  return "SUBSCRIBE: " + (!f.Title.empty() ? f.Title : siteOf(f.URL));
}

bool ReadingScreen::rescuable() const {
  const std::shared_ptr<const page::Page>& cur = view_.Page();
  if (!load_.Via().HasEngines()) return false;
  return cur && cur->Article.empty() && !cur->URL.starts_with(page::kViaPrefix) &&
         cur->URL.starts_with("http") && browserMayPass(cur->Status) &&
         page::WordCount(cur->Full) < kRescueBelowWords;
}

}  // namespace app
