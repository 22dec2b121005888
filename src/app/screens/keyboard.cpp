/*
 * Holds the text being typed and the screen that edits it for four uses: an address, a one-field
 * form, words to find and a note. Keyboard keeps the UTF-8 text, a byte cursor that stays on
 * character boundaries and a selection flag. KeyboardScreen draws it, keeps the layout of that
 * frame and tests the next tap against it, so a tap becomes an offered page, a cursor place or a
 * key value for Press. Submitting closes the keyboard first, then hands the text to a callback or
 * visits an address made from it. The pages offered are remade only when the text they were made
 * for differs.
 */
#include "app/screens/keyboard.h"

#include <unicode/ucasemap.h>

#include <algorithm>
#include <cstdlib>

#include "app/address.h"
#include "app/defaults.h"
#include "app/stores/stores.h"
#include "page/fetch.h"
#include "page/fold.h"
#include "page/text.h"
#include "ui/draw.h"
#include "ui/find.h"

namespace app {
namespace {

// Upper case as Unicode has it ("ß" becomes "SS"); the text unchanged when
// ICU cannot map it.
std::string upper(std::string_view s) {
  UErrorCode err = U_ZERO_ERROR;
  UCaseMap* map = ucasemap_open("", 0, &err);
  if (U_FAILURE(err)) return std::string(s);
  // Sixteen spare bytes let the first pass hold most growth. If it still overflows, ICU returns
  // the full length needed and the second pass runs with exactly that size; having no room for a
  // terminator is only a warning there, so it still counts as success.
  std::string out(s.size() + 16, '\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    // Reset on each pass, since ICU calls do nothing when handed an error already set.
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

bool isCommand(const std::string& value, char command) {
  return value.size() == 1 && value[0] == command;
}

}  // namespace

void Keyboard::Open(int mode, std::shared_ptr<const page::Form> form, std::vector<mark> offered,
                    std::string_view text) {
  keysMode = mode;
  keysForm = std::move(form);
  keysText = page::Utf8Prefix(text, kMaxTyped);
  cursor = keysText.size();
  selected = !keysText.empty();
  keysShift = false;
  symbols = false;
  picks = std::move(offered);
}

void Keyboard::Type(std::string_view key) {
  std::string typed(key);
  if (keysShift) {
    typed = ui::Shifted(key);
    keysShift = false;
  }
  if (selected) Clear();
  // Tested after a selection is cleared, so replacing a full text works. A key is taken whole or
  // not at all: at 399 bytes a two-byte "é" would make 401 and is dropped, never split.
  if (keysText.size() + typed.size() > kMaxTyped) return;
  keysText.insert(cursor, typed);
  cursor += typed.size();
}

bool Keyboard::Erase() {
  if (selected) {
    Clear();
    return true;
  }
  if (cursor == 0) return false;
  // Walks back over continuation bytes (10xxxxxx), then one more to the lead byte. In "aé" with
  // the cursor at 3, i goes to 2, then 1, and two bytes are erased, leaving "a".
  size_t i = cursor;
  while (i > 0 && (static_cast<unsigned char>(keysText[i - 1]) & 0xC0) == 0x80) --i;
  if (i > 0) --i;
  keysText.erase(i, cursor - i);
  cursor = i;
  return true;
}

void Keyboard::Paste(std::string_view clip) {
  if (selected) Clear();
  // Also keeps the subtraction below from wrapping round, as both sizes are unsigned.
  if (keysText.size() >= kMaxTyped) return;
  const std::string collapsed = page::Collapse(clip);
  const std::string part(page::Utf8Prefix(collapsed, kMaxTyped - keysText.size()));
  keysText.insert(cursor, part);
  cursor += part.size();
}

bool Keyboard::Move(int delta) {
  if (selected) {
    selected = false;
    cursor = delta < 0 ? 0 : keysText.size();
    return true;
  }
  if (delta < 0 && cursor > 0) {
    // Steps at least one byte, then on over continuation bytes: in "aé" from 3 to 2 to 1.
    do --cursor;
    while (cursor > 0 && (static_cast<unsigned char>(keysText[cursor]) & 0xC0) == 0x80);
    return true;
  }
  if (delta > 0 && cursor < keysText.size()) {
    do ++cursor;
    while (cursor < keysText.size() &&
           (static_cast<unsigned char>(keysText[cursor]) & 0xC0) == 0x80);
    return true;
  }
  return false;
}

void Keyboard::Place(size_t at) {
  selected = false;
  cursor = std::min(at, keysText.size());
  // The end of the text is a valid place with no byte to test, so only a cursor inside the text is
  // moved back to its character's start.
  while (cursor > 0 && cursor < keysText.size() &&
         (static_cast<unsigned char>(keysText[cursor]) & 0xC0) == 0x80)
    --cursor;
}

void OpenKeyboard(Host& host, int mode, std::shared_ptr<const page::Form> form, std::string text) {
  Operation op(host);
  host.Open(
      std::make_unique<KeyboardScreen>(host, mode, std::move(form), FindWords{}, std::move(text)));
  host.Ask(Refresh::Frame);
}

void OpenFind(Host& host, FindWords find, std::string words) {
  Operation op(host);
  host.Open(
      std::make_unique<KeyboardScreen>(host, keysFind, nullptr, std::move(find), std::move(words)));
  host.Ask(Refresh::Frame);
}

void OpenNoteKeys(Host& host, FindWords done, std::string note) {
  Operation op(host);
  host.Open(
      std::make_unique<KeyboardScreen>(host, keysNote, nullptr, std::move(done), std::move(note)));
  host.Ask(Refresh::Frame);
}

KeyboardScreen::KeyboardScreen(Host& host, int mode, std::shared_ptr<const page::Form> form,
                               FindWords find, std::string words)
    : host_(host), find_(std::move(find)) {
  std::vector<mark> offered;
  if (mode == keysAddress) {
    const Stores& s = host.Store();
    // The order built here, bookmarks first, decides between equally good matches in narrow().
    offered = s.marks.All();
    for (const mark& m : s.recent.All()) {
      if (s.marks.Find(m.URL) < 0) offered.push_back(m);
    }
    // Pages read whose place is kept, newest first, when neither list has
    // them: named by their address.
    const std::vector<KeptPlace>& kept = s.places.All().kept;
    // Walked from the back because the newest place is kept last.
    for (auto k = kept.rbegin(); k != kept.rend(); ++k) {
      if (k->url.starts_with(page::kViaPrefix) || s.marks.Find(k->url) >= 0 || s.recent.Has(k->url))
        continue;
      offered.push_back({ui::HostOf(k->url), k->url});
    }
  }
  keys.Open(mode, std::move(form), std::move(offered), words);
}

bool KeyboardScreen::narrow() {
  // A text still selected counts as nothing typed, so a keyboard opened on a given address offers
  // all the pages until the user edits or moves the cursor.
  const std::string typed = keys.selected ? std::string() : std::string(page::Trim(keys.keysText));
  // madeFor_ starts unset, which differs even from an empty text, so the first call always makes
  // the list.
  if (madeFor_ == typed) return false;
  madeFor_ = typed;
  std::vector<mark> now;
  const std::u32string text = page::Fold(typed).text;
  if (text.empty()) {
    now = keys.picks;
  } else {
    // Entry i here belongs to keys.picks[i], so the picks must keep their order once this is
    // filled.
    if (folded_.empty()) {
      for (const mark& m : keys.picks)
        folded_.emplace_back(page::Fold(m.Title).text, page::Fold(ui::HostOf(m.URL)).text);
    }
    // 0: the title or the address starts with it; 1: a word of the title
    // does; 2: either holds it anywhere.
    auto rank = [&](const std::pair<std::u32string, std::u32string>& f) -> int {
      const auto& [title, host] = f;
      if (title.starts_with(text) || host.starts_with(text)) return 0;
      // A match at 0 has returned already, so t - 1 is in range. For "new": "new york" ranks 0,
      // "the new yorker" is found at 4 after a space and ranks 1, "renewal" ranks 2.
      const size_t t = title.find(text);
      if (t != std::u32string::npos && title[t - 1] == U' ') return 1;
      if (t != std::u32string::npos || host.find(text) != std::u32string::npos) return 2;
      return -1;
    };
    std::vector<std::pair<int, size_t>> ranked;
    for (size_t i = 0; i < keys.picks.size() && i < folded_.size(); ++i) {
      if (const int r = rank(folded_[i]); r >= 0) ranked.push_back({r, i});
    }
    // Stable and by rank alone, so pages of equal rank stay in the order offered.
    std::ranges::stable_sort(ranked, {}, &std::pair<int, size_t>::first);
    for (const auto& [r, i] : ranked) now.push_back(keys.picks[i]);
  }
  const bool changed = now != shown;
  shown = std::move(now);
  return changed;
}

void KeyboardScreen::close() {
  host_.Close(*this);
}

void KeyboardScreen::Tap(std::stop_token ctx, int x, int y) {
  const ui::KeysLayout& l = keysLay;
  // Bounded by both lists, as the layout may hold fewer rows than there are pages offered.
  for (size_t i = 0; i < l.Picks.size() && i < shown.size(); ++i) {
    if (!l.Picks[i].In(x, y)) continue;
    const std::string address = shown[i].URL;
    close();
    host_.Visit(ctx, address, Opening{.resume = true});
    host_.Ask(Refresh::Deep);
    return;
  }
  // A tap in the text puts the cursor at the nearest place between two
  // characters.
  if (l.Field.In(x, y) && !l.Carets.empty()) {
    // Each caret pairs an x on the screen with a byte offset in the text; only x is compared.
    const auto nearest = std::ranges::min_element(
        l.Carets, {}, [&](const std::pair<int, int>& c) { return std::abs(c.first - x); });
    keys.Place(size_t(nearest->second));
    host_.Ask(Refresh::Frame);
    return;
  }
  auto key =
      std::find_if(l.Keys.begin(), l.Keys.end(), [&](const ui::Key& k) { return k.Rect.In(x, y); });
  if (key == l.Keys.end()) return;
  Press(ctx, key->Value);
}

void KeyboardScreen::Press(std::stop_token ctx, const std::string& value) {
  if (isCommand(value, ui::KeySymbols)) {
    keys.symbols = !keys.symbols;
    host_.Ask(Refresh::Frame);
  } else if (isCommand(value, ui::KeyLeft) || isCommand(value, ui::KeyRight)) {
    // A cursor that cannot move asks for no redraw. Ending a selection counts as a move, and
    // narrow() below then takes the text as typed.
    if (!keys.Move(isCommand(value, ui::KeyLeft) ? -1 : +1)) return;
    host_.Ask(Refresh::Frame);
  } else if (isCommand(value, ui::KeyShift)) {
    keys.Shift();
    host_.Ask(Refresh::Frame);
  } else if (isCommand(value, ui::KeyDelete)) {
    if (!keys.Erase()) return;
    host_.Ask(Refresh::Frame);
  } else if (isCommand(value, ui::KeySubmit)) {
    submit(ctx);
  } else if (isCommand(value, ui::KeyCancel)) {
    close();
    host_.Ask(Refresh::Deep);
  } else if (isCommand(value, ui::KeyClear)) {
    keys.Clear();
    host_.Ask(Refresh::Frame);
  } else if (isCommand(value, ui::KeyPaste)) {
    keys.Paste(host_.Clipboard());
    host_.Ask(Refresh::Frame);
  } else {
    keys.Type(value);
    host_.Ask(Refresh::Frame);
  }
  // The pages offered narrow as the text changes: when they do, many rows
  // change, sent as one update rather than a band each.
  if (keys.keysMode == keysAddress && narrow()) host_.Ask(Refresh::Change);
}

void KeyboardScreen::submit(std::stop_token ctx) {
  const std::string text(page::Trim(keys.keysText));
  // A note emptied is a note removed.
  if (text.empty() && keys.keysMode != keysNote) return;
  // Closed before anything is handed over, so what the callback or the visit shows does not come
  // up under the keyboard.
  close();
  if (keys.keysMode == keysFind || keys.keysMode == keysNote) {
    if (find_) find_(text);
    host_.Ask(Refresh::Deep);
    return;
  }
  std::string address;
  Opening how;
  if (keys.keysMode == keysField && keys.keysForm) {
    auto sent = formAddress(*keys.keysForm, text);
    // No address could be made from the form: the keyboard has closed already, so only the screen
    // below is drawn again.
    if (!sent) {
      host_.Ask(Refresh::Deep);
      return;
    }
    address = std::move(*sent);
  } else {
    address = ToURL(text, host_.Cfg().Search);
    how.resume = true;  // a typed address opens where it was left, as a bookmark does
  }
  host_.Visit(ctx, address, std::move(how));
  host_.Ask(Refresh::Deep);
}

ui::Image KeyboardScreen::Draw() {
  ui::KeysArgs a;
  a.Title = "GO TO";
  a.SubmitLabel = std::string("GO");
  a.Text = keys.keysText;
  a.Cursor = int(keys.cursor);
  a.Selected = keys.selected;
  a.Symbols = keys.symbols;
  a.Shift = keys.keysShift;
  a.PasteOffered = !host_.Clipboard().empty();
  if (keys.keysMode == keysField && keys.keysForm) {
    a.Title = upper(ui::clean(keys.keysForm->Label));
    a.Hint = "Sends what you type to " + ui::HostOf(keys.keysForm->Action);
  } else if (keys.keysMode == keysFind) {
    a.Title = "FIND IN THIS PAGE";
    a.SubmitLabel = "FIND";
    a.Hint = "Words to find on this page, whatever their case and accents.";
  } else if (keys.keysMode == keysNote) {
    a.Title = "NOTE";
    a.SubmitLabel = "SAVE";
    a.Hint = "A note on the highlight. CLEAR and SAVE removes it.";
  } else {
    // Making the list here gives the first frame its pages, before any key is pressed; later calls
    // return at once while the text is the same.
    a.Hint = "Type a web address (" + std::string(kSampleDomain) + ") or words to search for.";
    (void)narrow();
    for (const mark& m : shown) {
      a.PickTitles.push_back(m.Title);
      a.PickHints.push_back(ui::HostOf(m.URL));
    }
  }
  ui::Screen<ui::KeysLayout> s = ui::DrawKeys(host_.Renderer(), host_.Renderer().geometry, a);
  // Kept for Tap, which must test against the frame the user sees.
  keysLay = std::move(s.Layout);
  return std::move(s.Frame);
}

}  // namespace app
