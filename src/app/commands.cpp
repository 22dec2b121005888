// Touch commands: what a tap or a swipe means on each screen, the
// keyboard's editing and the submission of an address or a page's form.
#include <algorithm>

#include "app/app.h"
#include "app/sizes.h"
#include "page/text.h"
#include "page/url.h"

namespace app {
namespace {

// The value must be that one character and nothing more; a longer value that starts with it is
// text to type.
bool isCommand(const std::string& value, char command) {
  return value.size() == 1 && value[0] == command;
}

}  // namespace

// The address a form opens for the typed text, or none when its action does not parse. A hidden
// value under the field's own name is left out and the typed one goes last: hidden q=old and
// lang=en, with field q and text "tea", give lang=en, then q=tea.
std::optional<std::string> formAddress(const page::Form& form, std::string_view text) {
  auto action = page::Url::Parse(form.Action);
  if (!action) return std::nullopt;
  std::vector<std::pair<std::string, std::string>> fields;
  for (const auto& [name, value] : form.Hidden) {
    if (name != form.Field) fields.emplace_back(name, value);
  }
  fields.emplace_back(form.Field, std::string(text));
  return action->WithQuery(page::FormEncode(std::move(fields))).Text();
}

// The lock is held until the handler returns, so the tap functions below use the App's state
// without locking again.
void App::Tap(std::stop_token ctx, int x, int y) {
  std::lock_guard lock(mu);
  operation op(*this);
  switch (scr) {
    case screenHome:
      tapHome(ctx, x, y);
      break;
    case screenPage:
      if (doc) tapPage(ctx, x, y);
      break;
    case screenKeys:
      tapKeys(ctx, x, y);
      break;
    default:
      break;
  }
}

// A swipe over a selection only drops it; the page does not turn as well. A negative dx goes
// forward.
void App::Swipe(int dx) {
  std::lock_guard lock(mu);
  operation op(*this);
  if (selection) {
    clearSelection();
    ask(Refresh::Frame);
    return;
  }
  turn(dx < 0 ? +1 : -1);
}

void App::tapPage(std::stop_token ctx, int x, int y) {
  const ui::PageLayout& l = pgLay;
  if (selection) {
    // Buttons and actions are matched by position, and only once the selection is done. A tap
    // anywhere else, the toolbar included, ends the selection and does nothing more.
    const auto actions = selectActions();
    for (size_t i = 0; selection.selDone && i < l.Actions.size() && i < actions.size(); ++i) {
      if (l.Actions[i].In(x, y)) {
        act(ctx, actions[i].first);
        return;
      }
    }
    clearSelection();
    ask(Refresh::Frame);
    return;
  }
  if (l.Back.In(x, y)) {
    move(ctx, -1);
  } else if (l.Fwd.In(x, y)) {
    move(ctx, +1);
  } else if (l.Home.In(x, y)) {
    leave();
    ++gen;  // an outstanding load is no longer wanted
    loading = false;
    scr = screenHome;
    ask(Refresh::Turn);
  } else if (l.Addr.In(x, y)) {
    openKeys(keysAddress, nullptr);
  } else if (l.Size.In(x, y)) {
    const ui::Place place = readingPlace();
    const std::string failed = nextSize();
    relayout(place);
    if (!failed.empty()) note = failed;
    ask(Refresh::Turn);
  } else if (l.Rescue.In(x, y) && cur) {
    visit(ctx, std::string(page::kViaPrefix) + cur->URL);
  } else if (l.Reload.In(x, y)) {
    if (!cur) return;
    leave();
    Opening how;
    // An empty history has no step to carry the view and place. full counts as a choice only when
    // the page has an article to choose instead.
    if (history.hi != -1) {
      // The view the user chose for the page: an error page has only the
      // full view, so after one it is the view kept for the address (the
      // article when none is kept) and the place kept with it.
      entry e{cur->URL, readingPlace(), full && !cur->Article.empty()};
      if (!sent) {
        const std::optional<KeptPlace> kept = places.Get(cur->URL);
        e.at = kept ? kept->at : ui::Place{};
        e.full = kept && kept->full;
      }
      how.step = std::move(e);
    }
    load(ctx, cur->URL, std::move(how), true);
  } else if (l.Save.In(x, y)) {
    if (!cur) return;
    // The old list is kept so that a failed save can be undone. i still tells afterwards whether
    // this tap removed a bookmark, and the copy is dropped only once that removal is saved.
    const std::vector<mark> before = marks;
    const int i = isMarked(cur->URL);
    if (i >= 0) {
      marks.erase(marks.begin() + i);
    } else {
      marks.push_back({cur->Title, cur->URL});
    }
    if (std::string failed = saveMarks(); !failed.empty()) {
      marks = before;  // the button shows what the file holds
      note = failed;
    } else if (i >= 0) {
      dropCopy(cur->URL);
    }
    ask(Refresh::Frame);
  } else if (l.Mode.In(x, y)) {
    // The other view opens where the word at the top of this one stands.
    const ui::Place at = readingPlace();
    // blocks() follows full, so the old view's blocks are taken before the flip and the new view's
    // after it; otherwise samePlace would be given one view twice.
    const std::vector<page::Block>& was = blocks();
    full = !full;
    const std::optional<ui::Place> there = samePlace(at, was, blocks());
    docPage = 0;
    held.reset();
    if (there) {
      relayout(*there);
    } else {
      rebuild();
    }
    ask(Refresh::Turn);
    pictures(ctx);
  } else if (y >= ui::toolbarBottom) {
    // The pager strip is split in halves, the page below into a left third for back and the rest
    // for forward. On a screen 600 wide, x=250 goes back in the strip (below 300) but forward on
    // the page (not below 200).
    if (y > ui::pagerTop) {
      turn(x < ui::screenW / 2 ? -1 : +1);
      return;
    }
    // Both numbers count from 1, hence the subtractions below. One outside its list counts as no
    // hit, and the tap turns the page; a form wins over a link.
    auto [link, form] = doc->Hit(docPage, x, y);
    if (form >= 1 && form <= int(doc->Forms.size())) {
      openKeys(keysField, doc->Forms[size_t(form - 1)]);
    } else if (cur && link >= 1 && link <= int(cur->Links.size())) {
      // A link opens its page at the top; one of the Clippings page opens
      // at the passage.
      Opening how;
      if (cur->URL == kClippingsAddress && link <= int(clipPlaces.size())) {
        how.at = clipPlaces[size_t(link - 1)];
      }
      visit(ctx, cur->Links[size_t(link - 1)], std::move(how));
    } else {
      turn(x < ui::screenW / 3 ? -1 : +1);
    }
  }
}

void App::tapHome(std::stop_token ctx, int x, int y) {
  const ui::HomeLayout& l = homeLay;
  status.clear();
  // A tap elsewhere withdraws the pending question and still does its own work below.
  if (clearing && !l.Clear.In(x, y)) {
    clearing = false;
    ask(Refresh::Frame);
  }
  if (l.Clear.In(x, y)) {
    if (!clearing) {
      clearing = true;
    } else {
      clearing = false;
      // The reading history goes with the list: the saved copies and
      // places of the pages cleared, except those of bookmarks.
      const std::vector<mark> cleared = std::exchange(recent, {});
      homePage = 0;
      bool placesChanged = false;
      for (const mark& m : cleared) {
        if (isMarked(m.URL) >= 0) continue;
        dropCopy(m.URL);
        // Remove stands left of the || so that it runs even when an earlier address has already
        // set the flag.
        placesChanged = places.Remove(m.URL) || placesChanged;
      }
      if (placesChanged && placesRead == Read::Whole) {
        (void)writeWhole(file("places.txt"), formatPlaces(places));
      }
      status = recentRead == Read::Unreadable || writeMarks(file("history.txt"), "", {})
                   ? "Recent pages cleared."
                   : "Could not clear the recent pages (is the disk full?).";
    }
    ask(Refresh::Frame);
  } else if (l.Exit.In(x, y)) {
    if (cfg.OnExit) cfg.OnExit();
  } else if (l.Addr.In(x, y)) {
    editing = false;
    openKeys(keysAddress, nullptr);
  } else if (l.Size.In(x, y)) {
    status = nextSize();
    ask(Refresh::Frame);
  } else if (l.Style.In(x, y)) {
    status = nextStyle();
    ask(Refresh::Frame);
  } else if (l.Edit.In(x, y)) {
    editing = !editing;
    homePage = 0;
    ask(Refresh::Frame);
  } else if (l.Prev.In(x, y)) {
    turn(-1);
  } else if (l.Next.In(x, y)) {
    turn(+1);
  } else {
    // Index[i] says which entry of homeRows screen row i shows; an index outside that list is
    // passed over. While editing, a tap removes the row's bookmark instead of opening the page.
    for (size_t i = 0; i < l.Rows.size() && i < l.Index.size(); ++i) {
      const int index = l.Index[i];
      if (!l.Rows[i].In(x, y) || index < 0 || index >= int(homeRows.size())) continue;
      const mark row = homeRows[size_t(index)];
      if (!editing) {
        visit(ctx, row.URL, Opening{.resume = true});
        return;
      }
      if (int m = isMarked(row.URL); m >= 0) {
        const std::vector<mark> before = marks;
        marks.erase(marks.begin() + m);
        if (std::string failed = saveMarks(); !failed.empty()) {
          marks = before;
          status = failed;
        } else {
          dropCopy(row.URL);
        }
      }
      ask(Refresh::Frame);
      return;
    }
  }
}

// Bookmarks are offered first, then the recent pages that are not bookmarked, so a page in both
// lists is not offered twice. A form field gets no offers.
void App::openKeys(int mode, std::shared_ptr<const page::Form> form) {
  operation op(*this);
  std::vector<mark> offered;
  if (mode == keysAddress) {
    offered = marks;
    for (const mark& m : recent) {
      if (isMarked(m.URL) < 0) offered.push_back(m);
    }
  }
  // Open is given scr while it still names the screen being left, the one closeKeys goes back to;
  // after the next line it would name the keyboard itself.
  keys.Open(mode, scr, std::move(form), std::move(offered));
  scr = screenKeys;
  fastWaveform(true);
  ask(Refresh::Frame);
}

// No redraw is asked for here; the callers ask for a Deep one once they are done.
void App::closeKeys() {
  fastWaveform(false);
  scr = keys.keysFrom;
}

void App::tapKeys(std::stop_token ctx, int x, int y) {
  const ui::KeysLayout& l = keys.keysLay;
  for (size_t i = 0; i < l.Picks.size() && i < keys.picks.size(); ++i) {
    if (!l.Picks[i].In(x, y)) continue;
    const std::string address = keys.picks[i].URL;
    closeKeys();
    visit(ctx, address, Opening{.resume = true});
    ask(Refresh::Deep);
    return;
  }
  auto key =
      std::find_if(l.Keys.begin(), l.Keys.end(), [&](const ui::Key& k) { return k.Rect.In(x, y); });
  if (key == l.Keys.end()) return;
  const std::string value = key->Value;
  if (isCommand(value, ui::KeyShift)) {
    keys.Shift();
    ask(Refresh::Frame);
  } else if (isCommand(value, ui::KeyDelete)) {
    if (!keys.Erase()) return;
    ask(Refresh::Frame);
  } else if (isCommand(value, ui::KeySubmit)) {
    submit(ctx);
  } else if (isCommand(value, ui::KeyCancel)) {
    closeKeys();
    ask(Refresh::Deep);
  } else if (isCommand(value, ui::KeyClear)) {
    keys.Clear();
    ask(Refresh::Frame);
  } else if (isCommand(value, ui::KeyPaste)) {
    keys.Paste(clip);
    ask(Refresh::Frame);
  } else {
    keys.Type(value);
    ask(Refresh::Frame);
  }
}

// Blank text returns before closeKeys, so the keyboard stays open. closeKeys leaves keysMode and
// keysForm alone, which is why they can still be read after it.
void App::submit(std::stop_token ctx) {
  const std::string text(page::Trim(keys.keysText));
  if (text.empty()) return;
  closeKeys();
  std::string address;
  Opening how;
  if (keys.keysMode == keysField && keys.keysForm) {
    auto sent = formAddress(*keys.keysForm, text);
    if (!sent) {
      ask(Refresh::Deep);
      return;
    }
    address = std::move(*sent);
  } else {
    address = ToURL(text, cfg.Search);
    how.resume = true;  // a typed address opens where it was left, as a bookmark does
  }
  visit(ctx, address, std::move(how));
  ask(Refresh::Deep);
}

}  // namespace app
