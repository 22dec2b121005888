// The reading screen: toolbar, one screen page of the document, and the
// pager, the find bar or the selection's actions.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ui/doc.h"
#include "ui/find.h"
#include "ui/geometry.h"
#include "ui/kit.h"
#include "ui/renderer.h"

namespace ui {

// Tap rectangles of the last reading screen drawn; a control not drawn is zero.
struct PageLayout {
  Rect Back, Fwd, Home, Addr, Save, Mode, Reload, Size, Rescue, Subscribe, Prev, Next;
  Rect Contents, Find;
  // The band over the progress bar: a tap there goes to that share of the
  // page.
  Rect Bar;
  // The find bar's controls, drawn in the pager's place.
  Rect FindPrev, FindNext, FindDone;
  std::vector<Rect> Actions;
};

// A highlight on the screen page: from a place of the view to another
// (just after its last byte), with a mark at its end when it has a note.
struct Marked {
  Place From, To;
  bool Note = false;
};

// What the reading screen shows besides the document.
struct PageArgs {
  // Full screen: the text fills the screen but a status line (the
  // document laid out so), and the toolbar and pager are drawn over the
  // text only when Controls asks.
  bool FullScreen = false;
  bool Controls = false;
  // Finding in the page: the matches on this screen page, the one in focus
  // (an index into Found, -1 for none), and the count the find bar shows
  // ("3 of 17"); with a count, the find bar takes the pager's place.
  std::vector<Match> Found;
  int Focus = -1;
  std::string FindCount;
  std::string HostLabel;
  bool Loading = false;
  bool BackOK = false, FwdOK = false;
  bool Saved = false;
  // SAVED was tapped once: it asks to be tapped again to remove the
  // bookmark, grown over the text size's button.
  bool Unmarking = false;
  std::string ModeLabel;  // "FULL PAGE", "ARTICLE" or empty for no view button
  int Index = 0;          // screen page shown
  std::optional<std::pair<Pos, Pos>> Selection;
  std::vector<Marked> Marks;         // the highlights reaching into this screen page
  std::vector<std::string> Actions;  // selection actions; empty while none
  std::string Note;
  // The time the rest of the page takes ("12 min left"), on the status line
  // beside the screen page's number; empty: none.
  std::string TimeLeft;
  std::string SizeName;
  bool Rescue = false;
  // The offer to subscribe to the page's feeds, on its last screen page
  // (its label: "SUBSCRIBE: Harbour News"); empty: none.
  std::string Subscribe;
};

// The reading screen's arguments that follow from the page on view: its
// address (one rendered by a full browser says so) and the view button
// (none without an article; ARTICLE while the full page is shown).
void ShowPage(PageArgs& a, std::string_view address, bool rendered, bool hasArticle, bool fullView);
// The find bar's, for screen page a.Index: of the matches of the words
// found (in reading order), those on that page and the one in focus among
// them (focus indexes found; -1: none), and the count the bar shows.
void ShowMatches(PageArgs& a, const std::vector<Match>& found, int focus);
// That count: "3 of 17", "No matches", a "+" after a count that reached
// kMostMatches.
std::string MatchCount(const std::vector<Match>& found, int focus);

// Draws one text line with its top at y: its words, links in link blue
// and underlined, the words from..to on the selection's band (none when
// from > to).
void DrawWords(Image& img, const pline& l, int y, int from, int to);

// Draws screen page a.Index of the document, laid out for the geometry,
// with the bars around it; the document's pictures come from the renderer.
Screen<PageLayout> DrawPage(const Renderer& r, const Geometry& g, const Doc& doc,
                            const PageArgs& a);

}  // namespace ui
