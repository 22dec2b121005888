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
#include "app/pace.h"
#include "app/screen.h"
#include "app/screens/definition.h"
#include "app/screens/doc_view.h"
#include "app/screens/finder.h"
#include "app/screens/highlighted.h"
#include "app/screens/jumps.h"
#include "app/screens/note_box.h"
#include "app/screens/page_load.h"
#include "app/screens/selection.h"
#include "app/stores/clips.h"
#include "app/stores/copies.h"
#include "app/stores/places.h"
#include "page/page.h"
#include "ui/doc.h"
#include "ui/headings.h"
#include "ui/reading.h"

namespace app {

inline constexpr size_t kMaxSearched = 200;  // bytes of a selected passage searched for

// The reading screen is made of parts, each with its own state: the
// document on screen (DocView), the load of a page (PageLoad), finding
// (Finder), the passage marked (Selection) and the jumps BACK returns from
// (Jumps). The screen holds them with what belongs to the page on view as
// a whole (its note, its history, the pages of this run) and answers taps
// by asking them.
class ReadingScreen final : public Screen {
 public:
  ReadingScreen(Host& host, Loader loader)
      : host_(host),
        view_(host),
        definition_(host),
        load_(host, std::move(loader)),
        tasks_(host.AllTasks()) {}

  [[nodiscard]] std::string_view Name() const override { return "reading"; }
  ui::Image Draw() override;
  void Tap(std::stop_token ctx, int x, int y) override;
  void Swipe(int dx) override;
  void Select(SelectPhase phase, int x, int y) override;
  void Rotated() override;
  // The place read is held for the next layout, made when next drawn.
  void Restyled() override {
    definition_.Close();
    view_.Drop(true);
  }
  [[nodiscard]] bool Waiting() const override { return load_.Loading(); }
  [[nodiscard]] bool Pictured() const override { return pictured_; }
  // A passage being marked ends when another screen comes over the page,
  // and so does its fast waveform, and the definition box with its lookup,
  // and a note's box; a load under way is no longer wanted once the screen
  // is closed (home).
  void Covered() override {
    clearSelection();
    definition_.Close();
    noteBox_.Close();
  }
  void Closed() override {
    clearSelection();
    definition_.Close();
    noteBox_.Close();
    load_.Stop();
  }

  // ---- Going to pages ----
  // Leaves the page on view and opens an address.
  void visit(std::stop_token ctx, const std::string& address, Opening how = {});
  // Opens an address: from this run's pages unless force, else loaded.
  void load(std::stop_token ctx, std::string address, Opening how, bool force);
  // Back (-1) or forward (+1) in the history.
  void move(std::stop_token ctx, int delta);
  // The page on view from now on; sent when a site sent it with a 2xx
  // status (its place is kept when the user leaves it).
  void show(std::stop_token ctx, std::shared_ptr<const page::Page> p, Opening how = {},
            bool sent = true);
  // Shows the copy of a page that could not be reached, with a note saying
  // why.
  void showCopy(std::stop_token ctx, Copy copy, const Opening& how,
                std::string_view why = "the page could not be reached");
  // The user leaves the page on view: where they were goes into the history
  // entry and the kept places.
  void leave();
  // A screen page on (+1) or back (-1).
  void turn(int delta);

  // ---- The parts, and what the screen keeps of the page on view ----
  [[nodiscard]] const DocView& View() const { return view_; }
  [[nodiscard]] const Finder& Finding() const { return finder_; }
  [[nodiscard]] const Selection& Selected() const { return selection_; }
  [[nodiscard]] const Jumps& Jumped() const { return jumps_; }
  // The definition box over the page, when one is open.
  [[nodiscard]] const Definition& Defined() const { return definition_; }
  [[nodiscard]] const NoteBox& NoteShown() const { return noteBox_; }
  [[nodiscard]] const Highlighted& Marked() const { return marked_; }
  [[nodiscard]] const PageLoad& Loading() const { return load_; }
  [[nodiscard]] const History& Steps() const { return history_; }
  [[nodiscard]] PageCache& Cache() { return pageCache_; }
  // The layout of the frame last drawn: where its buttons and bars are.
  [[nodiscard]] const ui::PageLayout& Layout() const { return pgLay_; }
  // The line under the toolbar ("Copied…", a saved copy's date); empty: none.
  [[nodiscard]] const std::string& Note() const { return note_; }
  // The page on view is a saved copy.
  [[nodiscard]] bool FromCopy() const { return fromCopy_; }
  // Full screen: the toolbar and pager are shown over the text.
  [[nodiscard]] bool Controls() const { return controls_; }
  // SAVED asks to be tapped again before the bookmark goes.
  [[nodiscard]] bool Unmarking() const { return unmarking_; }
  // The last screen page of the page on view has been on view.
  [[nodiscard]] bool ReachedEnd() const { return reachedEnd_; }
  // Whether the page on view offers the full browser.
  [[nodiscard]] bool rescuable() const;
  // The label of the offer to subscribe to the page's feeds; empty: none.
  [[nodiscard]] std::string subscribeLabel() const;
  // Appends a clipping of the page on view whose passage starts at from.
  bool saveClip(const std::string& text, ui::Place from = {});

 private:
  void tapPage(std::stop_token ctx, int x, int y);
  void tapText(std::stop_token ctx, int x, int y);
  // The result of a background load, with the lock held.
  void loaded(std::stop_token ctx, const std::string& address, Load got, const Opening& how,
              bool overCopy);
  // The document on view, laid out again first when a change of size,
  // style or rotation let it go (at the place held).
  const ui::Doc& laidOut();
  // Lays the view on view out, with its closing note.
  void rebuild();
  // Lays the page out again and shows the screen page holding at, which
  // is held from now on.
  void relayout(ui::Place at);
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
  // Downloads the missing pictures of the view on screen in the background;
  // with reading, those of the reading view (the article) too.
  void pictures(std::stop_token ctx, bool reading = false);
  // SAVE: the page on view is kept for reading offline at once, its copy
  // and its reading view's pictures.
  void keepOffline(std::stop_token ctx);
  // Opens the contents of the page on view over the screen.
  void contents();
  // Drops SAVED's question, and its note; true when it was asked.
  bool dropUnmarking();

  // Moving within the page: to a screen page of it (a heading of the
  // contents, a share of the page, a match found), keeping the place left
  // so that BACK returns to it; BACK after a jump, false when there was
  // none.
  void jumpTo(int page);
  bool jumpBack();
  // To a place of the view on view (an element a link names), the same way.
  void jumpToPlace(ui::Place at);

  // Links into the page on view. An address of the page with a fragment
  // goes to its element (a note opens in a box near the line at y, others
  // are jumped to; one only the other view shows opens that view there;
  // one that names nothing is said so): true when so taken, false for an
  // address to load.
  bool within(const std::string& address, int y);
  // A note of the page in its box, from its place in the text at; the
  // mark's line is the one under y.
  void openNote(std::shared_ptr<const page::Page> note, ui::Place at, int y);
  // A tap while a note's box is open: FOLLOW, a link of the note, or
  // outside it (the box closes); true when a box was open.
  bool tapNote(std::stop_token ctx, int x, int y);

  // Finding: the first match from the screen page on view on; the next or
  // the previous; the end of finding.
  void find(const std::string& words);
  void findStep(int delta);
  void endFind();

  // The passage marked: its actions, the bar's labels in its order, the
  // end of the selection (one still being drawn ends the fast waveform).
  void act(std::stop_token ctx, SelectAction action);
  // A held link's actions, and the bar's labels for them.
  void actOnLink(std::stop_token ctx, LinkAction action);
  [[nodiscard]] std::vector<std::pair<LinkAction, std::string>> linkActions() const;
  // Follows a link of the page on view (counted from 1) tapped or held on
  // the line at y (a note's box opens near it).
  void follow(std::stop_token ctx, int link, int y);
  // A link's words on the page on view; empty when none are found.
  [[nodiscard]] std::string linkText(int link) const;
  [[nodiscard]] std::vector<std::pair<SelectAction, std::string>> selectActions() const;
  void clearSelection();
  [[nodiscard]] std::shared_ptr<const page::Page> clipsPage();
  // The time left: the words of the document on view from a screen page to
  // its end; a turn on from the screen page on view (delta +1) timed for
  // the pace, any other change of screen page starting the clock anew.
  [[nodiscard]] int wordsFrom(int page);
  void timeTurn(int delta);
  // DEFINE: the box over the page for the words marked, near the first.
  void define(const std::string& words, ui::Pos first);
  // A tap while the definition box is open.
  void tapDefinition(std::stop_token ctx, int x, int y);
  // REMOVE on the Clippings page (its link number): the clipping or
  // highlight goes and the page is made again; false for any other link.
  bool removeListed(std::stop_token ctx, int link);

  // Highlights: the passage from one word to another of the screen page
  // kept as one; the page's found again in the view on view (after a
  // layout or a change); a tap on one, which offers its actions (true
  // when it was on one); the actions' labels, and one of them run.
  void highlight(ui::Pos first, ui::Pos last);
  void remark();
  bool tapHighlight(int x, int y);
  [[nodiscard]] std::vector<std::string> highlightActions() const;
  void actHighlight(size_t action);
  // The page's highlights as the contents screen lists them.
  [[nodiscard]] std::vector<ui::Heading> highlightRows();

  Host& host_;
  DocView view_;
  Finder finder_;
  Selection selection_;
  Jumps jumps_;
  NoteBox noteBox_;
  Highlighted marked_;
  History history_;
  PageCache pageCache_;
  ui::PageLayout pgLay_;  // of the frame last drawn
  std::string note_;
  bool sent_ = false;        // the page a site sent (not an error page nor the Clippings page)
  bool fromCopy_ = false;    // a saved copy: its note's line is kept free of text
  bool reachedEnd_ = false;  // the last screen page has been on view
  bool liveReady_ = false;   // a copy, and the page as it is now waits for RELOAD
  bool controls_ = false;
  bool unmarking_ = false;  // SAVED asks to be tapped again before the bookmark goes
  bool pictured_ = false;   // the screen page drawn last showed a picture
  // The pace: the clock of the screen page on view, and which page it times.
  PaceClock clock_;
  std::shared_ptr<const ui::Doc> clockDoc_;
  int clockPage_ = -1;
  std::shared_ptr<const ui::Doc> countedDoc_;  // the document wordsFrom_ counts
  std::vector<int> wordsFrom_;
  int heldLink_ = 0;  // the link held, whose actions the bar shows; 0: none
  int heldAt_ = 0;    // where it was held: the y of its line
  std::vector<std::optional<KeptPlace>> clipPlaces_;  // where each link of the Clippings page opens
  // What each REMOVE link of the Clippings page removes: a clipping, or a
  // highlight by its id.
  struct Removal {
    std::optional<clipping> clip;
    int64_t highlight = 0;
  };
  std::vector<std::optional<Removal>> clipRemovals_;
  std::string unsaved_;  // what the next page's note tells
  // Last: they stop and wait for their tasks before anything those reach
  // goes. The definition box's lookup; the load under way; the pictures'
  // downloads.
  Definition definition_;
  PageLoad load_;
  TaskGroup tasks_;
};

}  // namespace app
