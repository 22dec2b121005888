// The App: the one object that owns what the user sees. The shell creates
// it, starts it and feeds it taps, swipes, selections and rotations; it draws
// every screen into a frame and hands the frame to its Display.
//
// Every operation reached from outside takes mu for its whole run, and every
// background task takes mu before it touches the App; all other methods run
// with mu held by their caller. Each operation ends with one present step,
// which draws the screen on view at most once and applies the refresh
// policy (present, in app.cpp). The history, the page cache, the keyboard,
// the selection and the decoded pictures are owners of their own with
// their rules (state.h); the App keeps mu, the screen on view and the
// dispatch of commands. The fields are public as in any plain record, for
// the commands of this module and for tests, which read them after the App
// is quiet.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/copies.h"
#include "app/display.h"
#include "app/files.h"
#include "app/state.h"
#include "app/tasks.h"
#include "page/fetch.h"
#include "page/page.h"
#include "ui/renderer.h"

namespace net {
class Client;
}

namespace app {

inline constexpr int kMaxRecent = 40;
inline constexpr int kDeepRefreshEvery = 6;
inline constexpr auto kPictureLifetime = std::chrono::hours(72);
// The picture cache takes at most this many bytes; the oldest pictures go
// first, never one a saved copy shows.
inline constexpr uint64_t kPicturesBudget = 200 << 20;
inline constexpr auto kClientTimeout = std::chrono::seconds(25);

inline constexpr std::string_view kClippingsAddress = "reader:clippings";
inline constexpr size_t kMaxSearched = 200;
inline constexpr size_t kMaxPictureBytes = 12 << 20;
inline constexpr int kMinPictureW = 140, kMinPictureH = 90;
using ui::kMaxPicturePixels;
inline constexpr int kMaxStoredH = 1400;
inline constexpr int kJpegQuality = 85;
inline constexpr int kDownloadsAtOnce = 3;
// Pictures of more pixels are decoded one at a time.
inline constexpr int64_t kLargePicturePixels = 4'000'000;
inline constexpr int kRescueBelowWords = 300;  // a full view this short offers the full browser
inline constexpr int kRenderedWords =
    60;  // a rendered page this long is a good one  // bytes of a selected passage searched for
// A bookmarks file is read whole up to this size, far beyond any real use;
// a larger one is shown as far as it was read and never written back.
inline constexpr size_t kMaxMarksFile = 64 << 20;
// A saved copy's file is read up to this size; a larger one is not a copy
// this program wrote.
inline constexpr size_t kMaxCopyFile = 64 << 20;
// The saved copies together take at most this many bytes.
inline constexpr uint64_t kCopiesBudget = 64 << 20;
// The Clippings page shows the newest clippings in this many bytes of the
// file's end; the rest stay in the file.
inline constexpr size_t kClipsPageBytes = 512 << 10;
inline constexpr std::string_view kBookmarksHeader =
    "# Bookmarks: Title | address, one per line.\n";

// What a command asks of the panel. The strongest kind asked during one
// operation is applied once, as it ends (App::present).
enum class Refresh {
  None,   // nothing to show
  Frame,  // the screen on view, drawn again
  Turn,   // a screen change: a frame that counts towards the deep refresh
          // every kDeepRefreshEvery changes
  Deep,   // a frame, then a deep refresh
};

// The phases of marking a passage with the pen: pressed on a word, moved,
// lifted.
enum class SelectPhase { Begin, Move, End };

// The actions of the bar a marked passage shows, in the bar's order.
enum class SelectAction { Copy, Search, Clip, Cancel };

// One saved passage.
struct clipping {
  std::string when;   // "2026-12-15 14:03", local time
  std::string title;  // the page's title
  std::string src;    // the page's address; empty for a passage of the Clippings page
  std::string text;
  // Where the passage starts in the page (its first word and view); none
  // for clippings saved before places were kept.
  std::optional<ui::Place> at = {};
  bool full = false;
  bool operator==(const clipping&) const = default;
};

// How a page comes on view. A step in the history (back, forward, reload)
// opens where the user left it; a page opened anew opens at the top, at the
// place kept for its address (resume: a bookmark, a recent page, a typed
// address), or at a given place (a clipping's passage).
struct Opening {
  std::optional<entry> step = {};
  bool resume = false;
  std::optional<KeptPlace> at = {};
};

struct Config {
  std::string DataDir;
  std::shared_ptr<const net::Client> Client;  // none: New makes one
  std::function<void()> OnExit;               // EXIT on the home screen
  bool Images = true;
  std::string Search;  // with "%s" where the escaped words go
  std::string UA;      // empty: the default user-agent
  std::string Chromium;
  std::string Renderer;
  std::string Rescue;
  std::function<void(int)> Rotate;  // none: rotation is ignored
  // A line for the program's log, from any thread (faults the reader is not
  // told of); none: not logged.
  std::function<void(const std::string&)> Log;
};

// Sets the allocator as the reader runs with it: at most two malloc arenas.
// Each thread that downloads and decodes a picture would otherwise get an
// arena of its own, which keeps what it freed; over a long read with
// pictures that is tens of megabytes (app_bench's BM_PictureSoak). Called
// once, before the first thread starts.
void TuneAllocator();

// The mark file format, both ways.
std::vector<mark> parseMarks(std::string_view text);
std::string formatMarks(std::string_view header, const std::vector<mark>& marks);
// The marks of a file (the first `most` of them). With state, how the
// read ended: a file larger than kMaxMarksFile is Cut.
std::vector<mark> readMarks(const std::string& path, Read* state = nullptr,
                            size_t most = std::numeric_limits<size_t>::max());
// Written whole under a temporary name beside the file, then moved over it;
// a failed write leaves the old file as it was, and no temporary file.
bool writeMarks(const std::string& path, std::string_view header, const std::vector<mark>& marks);

// The clippings file format, both ways. Records are "## when | title",
// the source line (the address, or the passage's place as a places line)
// and the passage; damaged records are skipped.
std::vector<clipping> parseClippings(std::string_view text);
std::string formatClipping(const clipping& c);

// The search address with the escaped words in place of its "%s".
std::string searchFor(std::string_view search, std::string_view words);

// Prunes the picture cache in dir, never a picture named in keep: those
// last written before expired go (when given), then the least recently
// written until the cache is within budget bytes.
void trimPictures(const std::string& dir, const std::set<std::string>& keep, uint64_t budget,
                  std::optional<std::chrono::system_clock::time_point> expired = std::nullopt);

// Keeps a downloaded picture as the cache file at path: refused from its
// header when too small or too large, decoded onto white, shrunk to at most
// maxW wide and 1400 high, written as JPEG. Whether the file was written.
bool keepPicture(std::string bytes, const std::string& path, int maxW);

// The size step named by "settings.txt", or -1 when it names none.
int parseSettings(std::string_view text);
// The reading style named by "settings.txt" ("style=book" or
// "style=plain"), or none.
std::optional<ui::Style> parseStyle(std::string_view text);

// Typed text as an address to open: an address when it looks like one, else
// a search through the search address (with its "%s").
std::string ToURL(std::string_view text, std::string_view search);

// The address a one-field form sends text to (always a GET): its hidden
// fields and the field, names sorted, in place of the action's query;
// nothing when the action does not parse.
std::optional<std::string> formAddress(const page::Form& form, std::string_view text);

class App {
 public:
  // Applies the defaults; reads and draws nothing.
  static std::unique_ptr<App> New(Config cfg, Display& d);
  ~App();  // waits for the background tasks
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  // Operations of the shell.
  void Start(std::stop_token ctx);
  void SetRotation(int rotation);
  [[nodiscard]] const std::string& Chromium() const { return cfg.Chromium; }
  [[nodiscard]] bool HasRenderer() const { return !cfg.Renderer.empty(); }
  void Tap(std::stop_token ctx, int x, int y);
  void Swipe(int dx);
  void Select(SelectPhase phase, int x, int y);

  // Waits until no background task runs (tests, benchmarks).
  void Wait() { wg.Wait(); }

  // ---- State (guarded by mu, except pics) ----
  Config cfg;
  std::shared_ptr<ui::Renderer> r;
  Display* d = nullptr;
  WaitGroup wg;
  std::mutex mu;
  int scr = screenHome;
  int turns = 0;
  std::vector<mark> marks;
  // How each file the App writes back was read at the start: only a file
  // read Whole (or missing) is ever written.
  Read marksRead = Read::Whole;  // bookmarks.txt
  std::vector<mark> recent;
  Read recentRead = Read::Whole;  // history.txt: its newest kMaxRecent
  Places places;                  // places.txt: where the user left each page read
  Read placesRead = Read::Whole;
  Read settingsRead = Read::Whole;
  uint64_t copiesBudget = kCopiesBudget;
  uint64_t picturesBudget = kPicturesBudget;
  int clipsSaved = -1;  // clippings in clippings.txt; -1 until counted
  int size = 1;
  ui::Style style = ui::Style::Plain;
  int rotation = 0;
  int homePage = 0;
  ui::HomeLayout homeLay;
  std::vector<mark> homeRows;
  bool editing = false;
  bool clearing = false;
  std::string status;
  std::string clip;
  std::vector<std::optional<KeptPlace>> clipPlaces;  // where each link of the Clippings page opens
  Selection selection;
  std::string note;
  History history;
  PageCache pageCache;
  std::shared_ptr<const page::Page> cur;
  bool sent = false;      // cur is a page a site sent (not an error page nor the Clippings page)
  bool fromCopy = false;  // cur is a saved copy: its note's line is kept free of text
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
  uint64_t gen = 0;
  ui::PageLayout pgLay;
  Keyboard keys;
  PictureStore pics;  // its own lock

  // The clock the picture cache is pruned by; tests set their own.
  std::function<std::chrono::system_clock::time_point()> now = std::chrono::system_clock::now;

  // ---- Core: the present step, settings, files ----
  // What the operation under way asked of the panel.
  Refresh asked = Refresh::None;
  bool turnAsked = false;         // a screen change was asked, whatever else was
  std::optional<bool> fastAsked;  // the fast waveform on or off, before the frame
  int depth = 0;                  // operations under way, one inside another
  int shown = -1;                 // the screen the last frame showed
  bool changing = false;          // the frame being drawn replaces the screen on view
  bool deepPending = false;       // a deep refresh waits for the next screen change

  // An operation's span: the outermost one ends with the present step. Every
  // operation reached from outside (and every command a test or benchmark
  // runs on its own, with mu held) runs inside one.
  class operation {
   public:
    explicit operation(App& a) : a_(a) { ++a_.depth; }
    ~operation() {
      if (--a_.depth == 0) a_.present();
    }
    operation(const operation&) = delete;
    operation& operator=(const operation&) = delete;

   private:
    App& a_;
  };
  // Records what a command needs; the strongest kind wins.
  void ask(Refresh kind);
  // Records that the fast waveform goes on or off with the next frame.
  void fastWaveform(bool on) { fastAsked = on; }
  // The present step: applies what the operation asked, the refresh policy
  // in one place.
  void present();
  // Asks for the screen on view again (at once when no operation is under way).
  void draw();
  // Ends the selection; one still being drawn also ends the fast waveform.
  void clearSelection();
  // The next text size or style, kept in settings.txt; empty, or what the
  // user is told when it could not be kept.
  [[nodiscard]] std::string nextSize();
  [[nodiscard]] std::string nextStyle();
  [[nodiscard]] std::string saveSettings();
  [[nodiscard]] std::string file(std::string_view name) const;
  [[nodiscard]] int clipCount();
  void prunePictures();

  // ---- Navigation ----
  [[nodiscard]] std::string detour(const std::string& address) const;
  void load(std::stop_token ctx, std::string address, Opening how, bool force);
  // The page on view from now on; sent when a site sent it (its place is
  // kept when the user leaves it).
  void show(std::stop_token ctx, std::shared_ptr<const page::Page> p, Opening how = {},
            bool sent = true);
  void rebuild();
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
  // The user leaves the page on view: where they were goes into the history
  // entry and the kept places (written when it changed).
  void leave();
  void visit(std::stop_token ctx, const std::string& address, Opening how = {});
  void move(std::stop_token ctx, int delta);
  void turn(int delta);
  [[nodiscard]] static std::string explain(const page::FetchError& err);
  [[nodiscard]] static std::shared_ptr<const page::Page> errorPage(const std::string& address,
                                                                   const page::FetchError& err);
  // What the background load runs, without the lock.
  [[nodiscard]] std::expected<page::Page, page::FetchError> fetch(std::stop_token ctx,
                                                                  const std::string& address) const;
  // Whether a failed load is one a saved copy stands in for: the site
  // could not be reached, or not safely.
  [[nodiscard]] static bool standsIn(const page::FetchError& err);
  // The result of a background load, with the lock held, and the saved
  // copy the task read when the load failed for want of the network.
  void loaded(std::stop_token ctx, uint64_t g, const std::string& address,
              std::expected<page::Page, page::FetchError> got, const Opening& how,
              std::optional<Copy> copy = std::nullopt);

  // ---- Selection and clippings ----
  void act(std::stop_token ctx, SelectAction action);
  // The selection bar's actions and their labels, in its order.
  [[nodiscard]] static std::vector<std::pair<SelectAction, std::string>> selectActions();
  // Appends a clipping of the page on view whose passage starts at from.
  bool saveClip(const std::string& text, ui::Place from = {});
  // The newest clippings, oldest first: those in the file's last
  // kClipsPageBytes, or every one with all.
  [[nodiscard]] std::vector<clipping> clippings(bool all = false) const;
  [[nodiscard]] std::shared_ptr<const page::Page> clipsPage();

  // ---- Full browser, pictures ----
  [[nodiscard]] bool rescuable() const;
  [[nodiscard]] std::string engines() const;
  // The page through the first engine that gives a good one (60 words);
  // else the last short page; else the first error.
  [[nodiscard]] std::expected<page::Page, page::FetchError> render(
      std::stop_token ctx, const std::string& address) const;
  void pictures(std::stop_token ctx);
  std::shared_ptr<const ui::Image> picture(const std::string& address);
  // A cached picture's size, from its file's header: what the layout needs.
  std::optional<ui::PictureSize> measure(const std::string& address);
  // The cache file of a picture address: img/<SHA-1 of the address>.jpg.
  [[nodiscard]] std::string imgPath(std::string_view address) const;
  // Makes sure the picture's cache file exists, at most maxW wide; whether it does.
  bool store(std::stop_token ctx, const std::string& address, const std::string& referer,
             int maxW) const;

  // ---- Saved copies ----
  // The copy file of an address: copies/<SHA-1 of the address>.json.
  [[nodiscard]] std::string copyPath(std::string_view address) const;
  // The store as a background task trims it.
  [[nodiscard]] CopyStore copyStore() const;
  // Writes the copy of a page loaded from address, under that address and
  // the page's own, in the background; a failed write keeps the old copy.
  void keepCopy(const std::string& address, const std::shared_ptr<const page::Page>& p);
  // The picture cache files the saved copies show (their "copies/*.pics").
  [[nodiscard]] std::set<std::string> copiedPictures() const;
  // Whether a copy is kept for an address.
  [[nodiscard]] bool hasCopy(const std::string& address) const;
  // Removes the copy of a page no longer bookmarked, unless it is a recent page.
  void dropCopy(const std::string& address);
  // The copy kept for an address, read from its file (a task reads it
  // without the lock); a damaged, foreign or later one is removed.
  [[nodiscard]] std::optional<Copy> savedCopy(const std::string& address) const;
  // Shows the copy of a page that could not be reached, with a note saying
  // why.
  void showCopy(std::stop_token ctx, Copy copy, const Opening& how,
                std::string_view why = "the page could not be reached");

  // ---- Bookmarks and history ----
  // Writes the bookmarks; empty, or what the user is told when it failed.
  [[nodiscard]] std::string saveMarks();
  void remember(const page::Page& p);
  [[nodiscard]] int isMarked(std::string_view address) const;

  // ---- Touch commands ----
  void tapHome(std::stop_token ctx, int x, int y);
  void tapPage(std::stop_token ctx, int x, int y);
  void tapKeys(std::stop_token ctx, int x, int y);
  void openKeys(int mode, std::shared_ptr<const page::Form> form);
  void closeKeys();
  void submit(std::stop_token ctx);

 private:
  App() = default;
  // Draws the screen on view and hands the frame to the display.
  void paint();
  // Hands a frame to the display, as a screen change when it is one.
  void hand(const ui::Image& frame);
  void drawHome();
  void drawPage();
  void drawKeys();
};

}  // namespace app
