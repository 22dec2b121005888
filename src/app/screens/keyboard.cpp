#include "app/screens/keyboard.h"

#include <unicode/ucasemap.h>

#include <algorithm>

#include "app/address.h"
#include "app/defaults.h"
#include "app/stores/stores.h"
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

bool isCommand(const std::string& value, char command) {
  return value.size() == 1 && value[0] == command;
}

}  // namespace

void Keyboard::Open(int mode, std::shared_ptr<const page::Form> form, std::vector<mark> offered) {
  keysMode = mode;
  keysForm = std::move(form);
  keysText.clear();
  keysShift = false;
  picks = std::move(offered);
}

void Keyboard::Type(std::string_view key) {
  std::string typed(key);
  if (keysShift) {
    typed = ui::Shifted(key);
    keysShift = false;
  }
  if (keysText.size() < kMaxTyped) keysText += typed;
}

bool Keyboard::Erase() {
  if (keysText.empty()) return false;
  size_t i = keysText.size();
  while (i > 0 && (static_cast<unsigned char>(keysText[i - 1]) & 0xC0) == 0x80) --i;
  keysText.resize(i > 0 ? i - 1 : 0);
  return true;
}

void Keyboard::Paste(std::string_view clip) {
  if (keysText.size() < kMaxTyped) {
    keysText += page::Utf8Prefix(page::Collapse(clip), kMaxTyped - keysText.size());
  }
}

void OpenKeyboard(Host& host, int mode, std::shared_ptr<const page::Form> form) {
  Operation op(host);
  host.Open(std::make_unique<KeyboardScreen>(host, mode, std::move(form)));
  host.FastWaveform(true);
  host.Ask(Refresh::Frame);
}

void OpenFind(Host& host, FindWords find, std::string words) {
  Operation op(host);
  host.Open(
      std::make_unique<KeyboardScreen>(host, keysFind, nullptr, std::move(find), std::move(words)));
  host.FastWaveform(true);
  host.Ask(Refresh::Frame);
}

KeyboardScreen::KeyboardScreen(Host& host, int mode, std::shared_ptr<const page::Form> form,
                               FindWords find, std::string words)
    : host_(host), find_(std::move(find)) {
  std::vector<mark> offered;
  if (mode == keysAddress) {
    const Stores& s = host.Store();
    offered = s.marks.All();
    for (const mark& m : s.recent.All()) {
      if (s.marks.Find(m.URL) < 0) offered.push_back(m);
    }
  }
  keys.Open(mode, std::move(form), std::move(offered));
  keys.Paste(words);
}

void KeyboardScreen::close() {
  host_.FastWaveform(false);
  host_.Close(*this);
}

void KeyboardScreen::Tap(std::stop_token ctx, int x, int y) {
  const ui::KeysLayout& l = keysLay;
  for (size_t i = 0; i < l.Picks.size() && i < keys.picks.size(); ++i) {
    if (!l.Picks[i].In(x, y)) continue;
    const std::string address = keys.picks[i].URL;
    close();
    host_.Visit(ctx, address, Opening{.resume = true});
    host_.Ask(Refresh::Deep);
    return;
  }
  auto key =
      std::find_if(l.Keys.begin(), l.Keys.end(), [&](const ui::Key& k) { return k.Rect.In(x, y); });
  if (key == l.Keys.end()) return;
  const std::string value = key->Value;
  if (isCommand(value, ui::KeyShift)) {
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
}

void KeyboardScreen::submit(std::stop_token ctx) {
  const std::string text(page::Trim(keys.keysText));
  if (text.empty()) return;
  close();
  if (keys.keysMode == keysFind) {
    if (find_) find_(text);
    host_.Ask(Refresh::Deep);
    return;
  }
  std::string address;
  Opening how;
  if (keys.keysMode == keysField && keys.keysForm) {
    auto sent = formAddress(*keys.keysForm, text);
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
  a.SubmitLabel = "GO";
  a.Text = keys.keysText;
  a.Shift = keys.keysShift;
  a.PasteOffered = !host_.Clipboard().empty();
  if (keys.keysMode == keysField && keys.keysForm) {
    a.Title = upper(ui::clean(keys.keysForm->Label));
    a.Hint = "Sends what you type to " + ui::HostOf(keys.keysForm->Action);
  } else if (keys.keysMode == keysFind) {
    a.Title = "FIND IN THIS PAGE";
    a.SubmitLabel = "FIND";
    a.Hint = "Words to find on this page, whatever their case and accents.";
  } else {
    a.Hint = "Type a web address (" + std::string(kSampleDomain) + ") or words to search for.";
    for (const mark& m : keys.picks) {
      a.PickTitles.push_back(m.Title);
      a.PickHints.push_back(ui::HostOf(m.URL));
    }
  }
  ui::Screen<ui::KeysLayout> s = host_.Renderer().Keys(a);
  keysLay = std::move(s.Layout);
  return std::move(s.Frame);
}

}  // namespace app
