// The keyboard screen: an address to go to (with the bookmarks and recent
// pages offered under the field), or the text of a page's one-field form.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "app/screen.h"
#include "app/stores/marks.h"
#include "page/page.h"
#include "ui/screens.h"

namespace app {

// Keyboard modes.
inline constexpr int keysAddress = 0;
inline constexpr int keysField = 1;
inline constexpr int keysFind = 2;  // words to find in the page on view

// Bytes of typed text at most.
inline constexpr size_t kMaxTyped = 400;

// What is typed, and for what.
struct Keyboard {
  int keysMode = keysAddress;
  std::string keysText;                        // at most kMaxTyped bytes, whole characters
  bool keysShift = false;                      // the next letter is upper case
  std::shared_ptr<const page::Form> keysForm;  // the field's form (keysField)
  std::vector<mark> picks;                     // pages offered under the field (keysAddress)

  // Opened afresh: nothing typed, shift off.
  void Open(int mode, std::shared_ptr<const page::Form> form, std::vector<mark> offered);
  // Types a key's text: shifted (ui::Shifted) with shift, which it then
  // releases; nothing past kMaxTyped.
  void Type(std::string_view key);
  // Erases the last character; false when nothing was typed.
  bool Erase();
  // Adds a passage on one line, as much of it as still fits.
  void Paste(std::string_view clip);
  void Shift() { keysShift = !keysShift; }
  void Clear() { keysText.clear(); }
};

// What the find mode does with the words typed.
using FindWords = std::function<void(std::string words)>;

class KeyboardScreen final : public Screen {
 public:
  KeyboardScreen(Host& host, int mode, std::shared_ptr<const page::Form> form, FindWords find = {},
                 std::string words = {});

  [[nodiscard]] std::string_view Name() const override { return "keyboard"; }
  ui::Image Draw() override;
  void Tap(std::stop_token ctx, int x, int y) override;

  // Public for tests, which read them once the App is quiet.
  Keyboard keys;
  ui::KeysLayout keysLay;  // of the frame last drawn

 private:
  // Closes the keyboard: the screen below shows again.
  void close();
  void submit(std::stop_token ctx);

  Host& host_;
  FindWords find_;  // keysFind
};

// Opens the keyboard over the screen on view, with the fast waveform.
void OpenKeyboard(Host& host, int mode, std::shared_ptr<const page::Form> form = nullptr);
// Opens the keyboard for words to find, the words found last typed already;
// FIND hands what is typed to find once the keyboard has closed.
void OpenFind(Host& host, FindWords find, std::string words);

}  // namespace app
