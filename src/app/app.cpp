// The App's core: construction, start, settings, rotation and the drawing
// of the three screens.
#include "app/app.h"

#include <malloc.h>
#include <unicode/ucasemap.h>

#include <algorithm>
#include <cstring>

#include "app/defaults.h"
#include "app/files.h"
#include "app/sizes.h"
#include "net/client.h"
#include "page/text.h"
#include "ui/draw.h"

namespace app {
namespace {

// Upper case as Unicode has it ("ß" becomes "SS"); the text unchanged when
// ICU cannot map it.
std::string upper(std::string_view s) {
  UErrorCode err = U_ZERO_ERROR;
  UCaseMap* map = ucasemap_open("", 0, &err);
  if (U_FAILURE(err)) return std::string(s);
  std::string out(s.size() + 16, '\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    err = U_ZERO_ERROR;
    int32_t n = ucasemap_utf8ToUpper(map, out.data(), int32_t(out.size()), s.data(),
                                     int32_t(s.size()), &err);
    if (err == U_BUFFER_OVERFLOW_ERROR) {
      out.assign(size_t(n), '\0');
      continue;
    }
    out.resize(U_SUCCESS(err) ? size_t(n) : 0);
    break;
  }
  ucasemap_close(map);
  return out.empty() && !s.empty() ? std::string(s) : out;
}

}  // namespace

namespace {

// The value of the last line "key=value" of a settings file whose value
// passes the check: lines trimmed, cut at their first "=", the key exact.
template <typename T, typename Check>
std::optional<T> lastSetting(std::string_view text, std::string_view key, Check check) {
  std::optional<T> found;
  for (std::string_view line : page::Lines(text)) {
    line = page::Trim(line);
    size_t eq = line.find('=');
    if (eq == std::string_view::npos || line.substr(0, eq) != key) continue;
    if (std::optional<T> v = check(line.substr(eq + 1))) found = v;
  }
  return found;
}

}  // namespace

int parseSettings(std::string_view text) {
  return lastSetting<int>(text, "size",
                          [](std::string_view v) -> std::optional<int> {
                            if (int i = SizeNamed(v); i >= 0) return i;
                            return std::nullopt;
                          })
      .value_or(-1);
}

std::optional<ui::Style> parseStyle(std::string_view text) {
  return lastSetting<ui::Style>(text, "style", [](std::string_view v) -> std::optional<ui::Style> {
    if (v == "book") return ui::Style::Book;
    if (v == "plain") return ui::Style::Plain;
    return std::nullopt;
  });
}

void TuneAllocator() {
  mallopt(M_ARENA_MAX, 2);
}

std::unique_ptr<App> App::New(Config cfg, Display& d) {
  std::unique_ptr<App> a(new App());
  if (!cfg.Client) {
    net::Options o;
    o.Timeout = kClientTimeout;
    o.Cookies = false;
    cfg.Client = std::make_shared<const net::Client>(o);
  }
  if (cfg.Search.empty() || cfg.Search.find("%s") == std::string::npos) {
    cfg.Search = kDefaultSearch;
  }
  if (cfg.UA.empty()) cfg.UA = page::kDefaultUserAgent;
  a->cfg = std::move(cfg);
  a->d = &d;
  a->r = std::make_shared<ui::Renderer>(ui::NewRenderer());
  App* self = a.get();
  a->r->Load = [self](const std::string& address) { return self->picture(address); };
  a->r->Measure = [self](const std::string& address) { return self->measure(address); };
  a->size = kDefaultSize;
  return a;
}

App::~App() {
  wg.Wait();
}

void App::Start(std::stop_token) {
  std::lock_guard lock(mu);
  operation op(*this);
  // A file that cannot be read is never written back, and the user is told
  // once, here.
  std::vector<std::string> unread;
  int why = 0;
  auto check = [&](Read& state, std::string_view name, const Loaded& l) {
    state = l.state;
    if (state == Read::Missing) state = Read::Whole;  // written when there is something
    if (state != Read::Unreadable) return;
    unread.emplace_back(name);
    if (why == 0) why = l.error;
  };
  const Loaded bookmarks = loadData(file("bookmarks.txt"), kMaxMarksFile);
  check(marksRead, "bookmarks.txt", bookmarks);
  marks = parseMarks(bookmarks.text);
  if (bookmarks.state == Read::Missing) {
    for (const DefaultMark& m : kDefaultMarks)
      marks.push_back({std::string(m.Title), std::string(m.URL)});
    (void)saveMarks();  // written again at the first change if this fails
  }
  // Only the newest are ever written back: a longer file is read no further.
  const Loaded history = loadData(file("history.txt"), kMaxMarksFile);
  check(recentRead, "history.txt", history);
  recent = parseMarks(history.text);
  if (recent.size() > size_t(kMaxRecent)) recent.resize(size_t(kMaxRecent));
  const Loaded kept = loadData(file("places.txt"), kMaxPlacesFile);
  check(placesRead, "places.txt", kept);
  if (kept.state != Read::Cut) {
    places = parsePlaces(kept.text);
  } else if (auto tail = readTail(file("places.txt"), kMaxPlacesFile)) {
    // Not a file this program wrote: the newest places are used, and the
    // file is never written back.
    std::string_view text = tail->text;
    const size_t next = text.find('\n');  // read from within a line: the next whole one on
    places =
        parsePlaces(next == std::string_view::npos ? std::string_view() : text.substr(next + 1));
  }
  const Loaded settings = loadData(file("settings.txt"));
  check(settingsRead, "settings.txt", settings);
  if (int i = parseSettings(settings.text); i >= 0) size = i;
  style = parseStyle(settings.text).value_or(ui::Style::Plain);
  if (!unread.empty()) {
    std::string names;
    for (size_t i = 0; i < unread.size(); ++i) {
      names += (i == 0 ? "" : i + 1 == unread.size() ? " and " : ", ") + unread[i];
    }
    status = names + " could not be read (" + std::strerror(why) + "); " +
             (unread.size() == 1 ? "it is" : "they are") + " left as " +
             (unread.size() == 1 ? "it is." : "they are.");
  }
  r->SetScale(kTextSizes[size].Scale);
  prunePictures();
  ask(Refresh::Frame);
}

void App::prunePictures() {
  // The saved copies keep theirs.
  trimPictures(file("img"), copiedPictures(), picturesBudget, now() - kPictureLifetime);
}

std::string App::file(std::string_view name) const {
  std::string path = cfg.DataDir;
  if (!path.empty() && !path.ends_with('/')) path += '/';
  path += name;
  return path;
}

std::string App::nextSize() {
  size = (size + 1) % int(kTextSizes.size());
  r->SetScale(kTextSizes[size].Scale);
  doc.reset();
  return saveSettings();
}

std::string App::saveSettings() {
  if (settingsRead != Read::Whole) return "settings.txt could not be read, so it is not changed.";
  // Whole, through a temporary file: written in place, a full disk would
  // leave it empty. The style is a line of its own, which a reader of the
  // size alone passes over; the plain style writes only the size.
  std::string text = "size=" + std::string(kTextSizes[size].Name) + "\n";
  if (style == ui::Style::Book) text += "style=book\n";
  if (!writeWhole(file("settings.txt"), text)) {
    return "Could not save the settings (is the disk full?).";
  }
  return "";
}

std::string App::nextStyle() {
  style = style == ui::Style::Book ? ui::Style::Plain : ui::Style::Book;
  doc.reset();
  return saveSettings();
}

void App::ask(Refresh kind) {
  asked = std::max(asked, kind);
  turnAsked = turnAsked || kind == Refresh::Turn;
}

// Refresh policy of the App, in one place. An operation ends with one
// frame at most, whatever its commands asked on the way. Every sixth
// full-screen change (a page shown, a page turned, the view switched, back
// to home) asks the panel for a deep refresh after its frame, which clears
// the ghosting that fast partial updates leave behind. Rotation and leaving
// the keyboard through cancel, a suggestion or a submit ask for one at once;
// a text-size step is a screen change like any other. The fast waveform
// runs while the keyboard is open and while a passage is being marked; it
// is switched before the frame that needs it.
//
// A frame that replaces the screen on view (another screen, or a screen
// change asked) goes to the panel as one update. A deep refresh asked
// while the page to come is still loading waits for that page's frame: it
// would be spent on a screen that is about to go.
void App::present() {
  if (fastAsked) d->Fast(*std::exchange(fastAsked, std::nullopt));
  const Refresh kind = std::exchange(asked, Refresh::None);
  const bool turned = std::exchange(turnAsked, false);
  if (kind == Refresh::None) return;
  bool deep = kind == Refresh::Deep;
  if (deep && scr == screenPage && loading) {
    deepPending = true;
    deep = false;
  }
  changing = turned || scr != shown;
  paint();
  shown = scr;
  changing = false;
  if (turned && ++turns % kDeepRefreshEvery == 0) deep = true;
  if (turned && std::exchange(deepPending, false)) deep = true;
  if (deep) d->DeepRefresh();
}

void App::hand(const ui::Image& frame) {
  if (changing) {
    d->PresentChange(frame);
  } else {
    d->Present(frame);
  }
}

void App::draw() {
  operation op(*this);
  ask(Refresh::Frame);
}

void App::clearSelection() {
  if (selection.Clear()) fastWaveform(false);
}

void App::SetRotation(int mode) {
  std::lock_guard lock(mu);
  if (!cfg.Rotate || mode == rotation) return;
  {
    operation op(*this);
    const std::optional<ui::Place> place = doc ? std::optional(readingPlace()) : std::nullopt;
    rotation = mode;
    cfg.Rotate(mode);
    homePage = 0;
    clearSelection();
    // The old layout goes before the new one is made.
    doc.reset();
    if (scr == screenPage && cur) {
      if (place) {
        relayout(*place);
      } else {
        rebuild();
        docPage = 0;
      }
    }
    ask(Refresh::Deep);
  }
  // The memory the old layout held goes back to the system after the frame
  // is out: trimming a large heap takes longer than the turn itself.
  (void)wg.Go([] { malloc_trim(0); });
}

void App::paint() {
  switch (scr) {
    case screenHome:
      drawHome();
      break;
    case screenPage:
      drawPage();
      break;
    case screenKeys:
      drawKeys();
      break;
    default:
      break;
  }
}

void App::drawHome() {
  homeRows.clear();
  ui::HomeArgs a;
  if (int clips = clipCount(); clips > 0 && !editing) {
    a.Rows.push_back(
        {.Title = "Clippings",
         .Hint = clips == 1 ? "1 saved passage" : std::to_string(clips) + " saved passages",
         .Tag = "CLIPS"});
    homeRows.push_back({.Title = "Clippings", .URL = std::string(kClippingsAddress)});
  }
  for (const mark& m : marks) {
    a.Rows.push_back({.Title = m.Title, .Hint = ui::HostOf(m.URL), .Mark = true});
    homeRows.push_back(m);
  }
  if (!editing) {
    for (const mark& m : recent) {
      if (isMarked(m.URL) >= 0) continue;
      a.Rows.push_back({.Title = m.Title, .Hint = ui::HostOf(m.URL)});
      homeRows.push_back(m);
    }
  }
  a.Page = homePage;
  a.SizeName = kTextSizes[size].Name;
  a.StyleName = style == ui::Style::Book ? "BOOK" : "PLAIN";
  a.Editing = editing;
  a.Status = status;
  a.HasRecent = !recent.empty();
  a.Clearing = clearing;
  a.Offline = [this](int i) { return hasCopy(homeRows[size_t(i)].URL); };
  ui::Screen<ui::HomeLayout> s = r->Home(a);
  homeLay = std::move(s.Layout);
  homePage = std::clamp(homePage, 0, std::max(1, homeLay.Pages) - 1);
  hand(s.Frame);
  r->Recycle(std::move(s.Frame));
}

void App::drawPage() {
  if (!doc) rebuild();
  docPage = std::clamp(docPage, 0, std::max(1, doc->Pages()) - 1);
  ui::PageArgs a;
  a.Loading = loading;
  a.BackOK = history.BackOK();
  a.FwdOK = history.FwdOK();
  a.Index = docPage;
  if (cur) {
    a.HostLabel = ui::HostOf(cur->URL);
    if (cur->URL.starts_with(page::kViaPrefix)) a.HostLabel += "  (full browser)";
    a.Saved = isMarked(cur->URL) >= 0;
    if (!cur->Article.empty()) a.ModeLabel = full ? "ARTICLE" : "FULL PAGE";
  }
  a.Note = note;
  a.SizeName = kTextSizes[size].Name;
  a.Rescue = rescuable();
  a.Selection = selection.sel;
  if (selection.selDone) {
    for (auto& [action, label] : selectActions()) a.Actions.push_back(std::move(label));
  }
  ui::Screen<ui::PageLayout> s = r->Page(*doc, a);
  pgLay = std::move(s.Layout);
  hand(s.Frame);
  r->Recycle(std::move(s.Frame));
}

void App::drawKeys() {
  ui::KeysArgs a;
  a.Title = "GO TO";
  a.SubmitLabel = "GO";
  a.Text = keys.keysText;
  a.Shift = keys.keysShift;
  a.PasteOffered = !clip.empty();
  if (keys.keysMode == keysField && keys.keysForm) {
    a.Title = upper(ui::clean(keys.keysForm->Label));
    a.Hint = "Sends what you type to " + ui::HostOf(keys.keysForm->Action);
  } else {
    a.Hint = "Type a web address (" + std::string(kSampleDomain) + ") or words to search for.";
    for (const mark& m : keys.picks) {
      a.PickTitles.push_back(m.Title);
      a.PickHints.push_back(ui::HostOf(m.URL));
    }
  }
  ui::Screen<ui::KeysLayout> s = r->Keys(a);
  keys.keysLay = std::move(s.Layout);
  hand(s.Frame);
  r->Recycle(std::move(s.Frame));
}

}  // namespace app
