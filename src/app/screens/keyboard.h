// The keyboard screen: an address to go to (with the bookmarks and recent
// pages offered under the field), or the text of a page's one-field form.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/screen.h"
#include "app/stores/marks.h"
#include "page/page.h"
#include "ui/keys.h"

namespace app {

// Keyboard modes.
inline constexpr int keysAddress = 0;
inline constexpr int keysField = 1;
inline constexpr int keysFind = 2;  // words to find in the page on view
inline constexpr int keysNote = 3;  // a note on a highlight (empty: none)

// Bytes of typed text at most.
inline constexpr size_t kMaxTyped = 400;

// What is typed, and for what.
struct Keyboard {
  int keysMode = keysAddress;
  std::string keysText;                        // at most kMaxTyped bytes, whole characters
  size_t cursor = 0;                           // the byte of keysText the cursor stands before
  bool selected = false;                       // the whole text selected: typing replaces it
  bool keysShift = false;                      // the next letter is upper case
  bool symbols = false;                        // the symbols layer is shown
  std::shared_ptr<const page::Form> keysForm;  // the field's form (keysField)
  std::vector<mark> picks;                     // pages offered under the field (keysAddress)

  // Opened afresh: the text given (whole characters of it, at most
  // kMaxTyped bytes), selected when there is any; shift off, letters on.
  void Open(int mode, std::shared_ptr<const page::Form> form, std::vector<mark> offered,
            std::string_view text = {});
  // Types a key's text at the cursor, in place of the text when it is
  // selected: shifted (ui::Shifted) with shift, which it then releases;
  // nothing past kMaxTyped.
  void Type(std::string_view key);
  // Erases the character before the cursor, or the selected text; false
  // when there was nothing to erase.
  bool Erase();
  // Adds a passage on one line at the cursor, as much of it as still fits.
  void Paste(std::string_view clip);
  // The cursor a character back (-1) or on (+1); a selection ends at its
  // start or its end. False when it did not move.
  bool Move(int delta);
  // Puts the cursor before a byte of the text (at a character's start).
  void Place(size_t at);
  // The text as if typed: the cursor at its end, nothing selected.
  void Set(std::string text) {
    keysText = std::move(text);
    cursor = keysText.size();
    selected = false;
  }
  void Shift() { keysShift = !keysShift; }
  void Clear() {
    keysText.clear();
    cursor = 0;
    selected = false;
  }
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
  // A key pressed by its value: a character, or a command (ui::KeyDelete...).
  void Press(std::stop_token ctx, const std::string& value);
  // Typing runs on the fast waveform while the keyboard is on view, however
  // it leaves (a key, a page arriving that raises the screen below).
  void Shown() override { host_.FastWaveform(true); }
  void Covered() override { host_.FastWaveform(false); }
  void Closed() override { host_.FastWaveform(false); }

  // Public for tests, which read them once the App is quiet.
  Keyboard keys;
  ui::KeysLayout keysLay;   // of the frame last drawn
  std::vector<mark> shown;  // the pages offered for the text as it is, in order

 private:
  // Closes the keyboard: the screen below shows again.
  void close();
  void submit(std::stop_token ctx);
  // Makes the pages offered under the field for what is typed, when the
  // text changed since they were made: those whose title or address holds
  // it, best first (its start, a word's start, anywhere; bookmarks, then
  // recent pages, then other pages read); all of them while nothing is
  // typed (or the text is still selected whole). Whether they changed.
  bool narrow();

  Host& host_;
  FindWords find_;  // keysFind, keysNote: what is typed goes there
  // Each offered page's title and address as the narrowing compares them,
  // folded once, when first typed for.
  std::vector<std::pair<std::u32string, std::u32string>> folded_;
  std::optional<std::string> madeFor_;  // the text shown was made for
};

// Opens the keyboard over the screen on view; an
// address to go to may start from one given (the page's own), selected.
void OpenKeyboard(Host& host, int mode, std::shared_ptr<const page::Form> form = nullptr,
                  std::string text = {});
// Opens the keyboard for words to find, the words found last typed already;
// FIND hands what is typed to find once the keyboard has closed.
void OpenFind(Host& host, FindWords find, std::string words);
// Opens the keyboard for a highlight's note, its note typed already; SAVE
// hands what is typed (empty: the note goes) to done once it has closed.
void OpenNoteKeys(Host& host, FindWords done, std::string note);

}  // namespace app
