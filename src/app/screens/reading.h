// The reading screen: the page on view in the article or the full view, a
// screen page of it at a time; its toolbar (back, forward, home, address,
// bookmark, view, reload, text size, full browser), links and forms, page
// turns, the passage marked with the pen and its actions. It loads the
// pages it shows, keeps the back/forward history and the pages of this
// run, and leaves a reading place in the places store for each page read.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/history.h"
#include "app/load.h"
#include "app/screen.h"
#include "app/stores/copies.h"
#include "app/stores/places.h"
#include "page/page.h"
#include "ui/doc.h"
#include "ui/reading.h"

namespace app {

inline constexpr size_t kMaxSearched = 200;  // bytes of a selected passage searched for

// The actions of the bar a marked passage shows, in the bar's order.
enum class SelectAction { Copy, Search, Clip, Cancel };

// The passage marked on the reading screen: its first and last word, and
// whether the pen was lifted (its actions are shown). Both change together.
struct Selection {
  std::optional<std::pair<ui::Pos, ui::Pos>> sel;  // start and end word, in marking order
  bool selDone = false;

  explicit operator bool() const { return sel.has_value(); }
  // Being marked: the pen is still down.
  [[nodiscard]] bool Marking() const { return sel && !selDone; }
  // The pen went down on a word.
  void Begin(ui::Pos at) {
    sel = std::pair{at, at};
    selDone = false;
  }
  // The pen moved to a word; false when that changes nothing.
  bool Extend(ui::Pos at) {
    if (!Marking() || sel->second == at) return false;
    sel->second = at;
    return true;
  }
  // The pen was lifted on a word; false when nothing was being marked.
  bool Finish(ui::Pos at) {
    if (!Marking()) return false;
    sel->second = at;
    selDone = true;
    return true;
  }
  // No selection; true when one was still being marked (the fast waveform
  // it runs on must end with it).
  bool Clear() {
    const bool marking = Marking();
    sel.reset();
    selDone = false;
    return marking;
  }
};

// Loads the hyphenation patterns a page set as a book asks for (its article
// and its full view), for a background task to call before the page is
// laid out under the lock.
void LoadPatterns(const page::Page& p);

class ReadingScreen final : public Screen {
 public:
  ReadingScreen(Host& host, Loader loader) : loader(std::move(loader)), host_(host) {}

  [[nodiscard]] std::string_view Name() const override { return "reading"; }
  ui::Image Draw() override;
  void Tap(std::stop_token ctx, int x, int y) override;
  void Swipe(int dx) override;
  void Select(SelectPhase phase, int x, int y) override;
  void Rotated() override;
  // The place read is held for the next layout, made when next drawn.
  void Restyled() override {
    if (doc) held = readingPlace();
    doc.reset();
  }
  [[nodiscard]] bool Waiting() const override { return loading; }

  // ---- Navigation ----
  // Leaves the page on view and opens an address.
  void visit(std::stop_token ctx, const std::string& address, Opening how = {});
  void load(std::stop_token ctx, std::string address, Opening how, bool force);
  // The page on view from now on; sent when a site sent it with a 2xx
  // status (its place is kept when the user leaves it).
  void show(std::stop_token ctx, std::shared_ptr<const page::Page> p, Opening how = {},
            bool sent = true);
  // Shows the copy of a page that could not be reached, with a note saying
  // why.
  void showCopy(std::stop_token ctx, Copy copy, const Opening& how,
                std::string_view why = "the page could not be reached");
  // The result of a background load, with the lock held.
  void loaded(std::stop_token ctx, const std::string& address, Load got, const Opening& how);
  void move(std::stop_token ctx, int delta);
  void turn(int delta);
  // The user leaves the page on view: where they were goes into the history
  // entry and the kept places.
  void leave();
  // Stops waiting for a page: its load is no longer wanted.
  void abandon() {
    ++gen;
    loading = false;
  }

  // ---- Layout ----
  void rebuild();
  // The document on view, laid out again first when a change of size,
  // style or rotation let it go (at the place held).
  const ui::Doc& laidOut();
  // The reading place: the word held, else the first word on view.
  [[nodiscard]] ui::Place readingPlace() const;
  // Lays the page out again and shows the screen page holding at, which
  // is held from now on.
  void relayout(ui::Place at);
  // The place of a word of one view's blocks in the other's: the block of
  // the same kind and text; none when that view does not have it.
  [[nodiscard]] static std::optional<ui::Place> samePlace(ui::Place at,
                                                          const std::vector<page::Block>& from,
                                                          const std::vector<page::Block>& to);
  [[nodiscard]] const std::vector<page::Block>& blocks() const;
  // Whether the page on view offers the full browser.
  [[nodiscard]] bool rescuable() const;
  // Downloads the missing pictures of the view on screen in the background;
  // with reading, those of the reading view (the article) too.
  void pictures(std::stop_token ctx, bool reading = false);
  // SAVE: the page on view is kept for reading offline at once, its copy
  // and its reading view's pictures.
  void keepOffline(std::stop_token ctx);

  // ---- Moving within the page ----
  // Goes to a screen page of the page on view (a heading of the contents,
  // a share of the page, a match found), keeping the place left so that
  // BACK returns to it.
  void jumpTo(int page);
  // BACK after a jump: the place before it again; false when there was no
  // jump.
  bool jumpBack();

  // ---- Finding words in the page ----
  // Finds words in the view on screen and shows the first match from the
  // screen page on view on.
  void find(const std::string& words);
  // The next (+1) or previous (-1) match, round the page's end.
  void findStep(int delta);
  // Leaves finding: the matches are no longer marked.
  void endFind();
  // "3 of 17", or what says there is none.
  [[nodiscard]] std::string findCount() const;

  // ---- Selection and clippings ----
  void act(std::stop_token ctx, SelectAction action);
  // The selection bar's actions and their labels, in its order.
  [[nodiscard]] std::vector<std::pair<SelectAction, std::string>> selectActions() const;
  // Appends a clipping of the page on view whose passage starts at from.
  bool saveClip(const std::string& text, ui::Place from = {});
  [[nodiscard]] std::shared_ptr<const page::Page> clipsPage();
  // Ends the selection; one still being drawn also ends the fast waveform.
  void clearSelection();

  // ---- State, public for tests, which read it once the App is quiet ----
  Loader loader;
  std::shared_ptr<const page::Page> cur;
  bool sent = false;        // cur is a page a site sent (not an error page nor the Clippings page)
  bool fromCopy = false;    // cur is a saved copy: its note's line is kept free of text
  bool reachedEnd = false;  // the last screen page of cur has been on view
  // The load whose site was slow and whose copy is on screen meanwhile; 0:
  // none.
  uint64_t copyFirst = 0;
  bool liveReady = false;  // cur is a copy, and the page as it is now waits for RELOAD
  bool full = false;
  std::shared_ptr<const ui::Doc> doc;
  int docPage = 0;
  // The word being read, held across new layouts (a text size, a rotation,
  // pictures arriving, the other view) until the user turns a page or
  // opens another: each new layout shows the screen page holding it, where
  // taking the first word of the page just shown would drift back a little
  // with every step.
  std::optional<ui::Place> held;
  bool loading = false;
  uint64_t gen = 0;  // the load wanted; an older one's result is dropped
  std::string note;
  ui::PageLayout pgLay;  // of the frame last drawn
  Selection selection;
  History history;
  PageCache pageCache;
  std::vector<std::optional<KeptPlace>> clipPlaces;  // where each link of the Clippings page opens
  std::vector<ui::Place> jumps;  // the places left by jumps within the page on view, newest last
  bool controls = false;         // full screen: the toolbar and pager are shown over the text
  bool unmarking = false;        // SAVED asks to be tapped again before the bookmark goes
  std::string findWords;         // the words being found; empty: not finding
  std::string lastWords;         // the words found last, which FIND offers again
  std::vector<ui::Match> found;  // their matches in the view on screen
  int focus = -1;                // the match in focus

 private:
  void tapPage(std::stop_token ctx, int x, int y);
  void tapText(std::stop_token ctx, int x, int y);
  // Whether the page is read in full screen with its controls hidden.
  [[nodiscard]] bool bare() const;
  // The alternative text of a block's picture.
  [[nodiscard]] std::string alt(int block) const;
  // A page sent as meant: a recent page, its copy written in the background.
  void keep(const std::string& address, const std::shared_ptr<const page::Page>& p);
  // Writes the copy of a page loaded from address in the background.
  void writeCopy(const std::string& address, const std::shared_ptr<const page::Page>& p);
  // Keeps what a store could not write, for the note of the next page.
  void unsaved(std::string failed);
  // Drops SAVED's question, and its note; true when it was asked.
  bool dropUnmarking();

  Host& host_;
  std::string unsaved_;  // what the next page's note tells
};

}  // namespace app
