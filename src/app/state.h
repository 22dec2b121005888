// Parts of the App's state in owners of their own, each keeping its rules:
// the history, the page cache, the keyboard, the selection on the reading
// screen and the decoded pictures.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "page/page.h"
#include "ui/doc.h"
#include "ui/geometry.h"
#include "ui/image.h"
#include "ui/picture.h"
#include "ui/screens.h"

namespace app {

// The screen on view.
inline constexpr int screenHome = 0;
inline constexpr int screenPage = 1;
inline constexpr int screenKeys = 2;

// Keyboard modes.
inline constexpr int keysAddress = 0;
inline constexpr int keysField = 1;

// One entry of the bookmarks or the recent pages.
struct mark {
  std::string Title;
  std::string URL;
  bool operator==(const mark&) const = default;
};

// Bytes of typed text at most.
inline constexpr size_t kMaxTyped = 400;

// The keyboard screen: what is typed, for what, and where to go back to.
struct Keyboard {
  int keysMode = keysAddress;
  int keysFrom = screenHome;                   // the screen it was opened from
  std::string keysText;                        // at most kMaxTyped bytes, whole characters
  bool keysShift = false;                      // the next letter is upper case
  std::shared_ptr<const page::Form> keysForm;  // the field's form (keysField)
  std::vector<mark> picks;                     // pages offered under the field (keysAddress)
  ui::KeysLayout keysLay;                      // of the keyboard screen last drawn

  // Opened afresh: nothing typed, shift off.
  void Open(int mode, int from, std::shared_ptr<const page::Form> form, std::vector<mark> offered);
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

// One step of the back/forward history.
struct entry {
  std::string url;
  ui::Place at;       // the first word on view when the user left it
  bool full = false;  // the full view was on view
  bool operator==(const entry&) const = default;
};

// The back/forward history of this run of the program.
struct History {
  std::vector<entry> hist;  // oldest first
  int hi = -1;              // the current entry; -1 while there is none

  [[nodiscard]] bool BackOK() const { return hi > 0; }
  [[nodiscard]] bool FwdOK() const { return hi < int(hist.size()) - 1; }
  // A page opened from the current one: the entries after it go.
  void Push(const std::string& url) {
    hist.resize(size_t(hi + 1));
    hist.push_back({url, {}, false});
    hi = int(hist.size()) - 1;
  }
  // Where the user leaves the current entry: the word on view and the view.
  void Leave(ui::Place at, bool full) {
    if (hi < 0 || hi >= int(hist.size())) return;
    hist[size_t(hi)].at = at;
    hist[size_t(hi)].full = full;
  }
  [[nodiscard]] bool CanMove(int delta) const {
    const int i = hi + delta;
    return i >= 0 && i < int(hist.size());
  }
  // The entry delta steps away, now the current one; none beyond either end.
  std::optional<entry> Move(int delta) {
    if (!CanMove(delta)) return std::nullopt;
    hi += delta;
    return hist[size_t(hi)];
  }
};

// Addresses the page cache keeps pages under.
inline constexpr int kCacheKeys = 24;

// Pages loaded in this run, by the address asked for and by their own.
struct PageCache {
  std::map<std::string, std::shared_ptr<const page::Page>, std::less<>> cache;
  std::vector<std::string> order;  // addresses as they were put, oldest first

  [[nodiscard]] std::shared_ptr<const page::Page> Get(std::string_view address) const {
    auto it = cache.find(address);
    return it == cache.end() ? nullptr : it->second;
  }
  // Keeps a page under the address asked for and its own. Beyond kCacheKeys
  // addresses the oldest go, except those of the page on view: back and
  // forward to it must not fetch again.
  void Put(const std::string& address, const std::shared_ptr<const page::Page>& p,
           const std::shared_ptr<const page::Page>& onView);
};

// Reading places kept, at most; the oldest go first.
inline constexpr size_t kMaxPlaces = 300;
// The places file is read whole up to this many bytes, far more than
// kMaxPlaces lines of addresses of at most kMaxPlaceAddress bytes take; a
// larger file (not one this program wrote) is read from its end and never
// written back.
inline constexpr size_t kMaxPlacesFile = 16 << 20;
inline constexpr size_t kMaxPlaceAddress = 16 << 10;

// Where the user was on a page: the word at the top of the screen on view,
// and whether the full view was on.
struct KeptPlace {
  std::string url;
  ui::Place at;
  bool full = false;
  bool operator==(const KeptPlace&) const = default;
};

// The reading places of the pages read, oldest first, one per address:
// the file "places.txt" in the data directory, a line each,
// "address<TAB>block<TAB>byte<TAB>full|article".
struct Places {
  std::vector<KeptPlace> kept;

  // The place kept for an address, or none.
  [[nodiscard]] std::optional<KeptPlace> Get(std::string_view url) const;
  // Keeps a place for its address, as the newest; beyond kMaxPlaces the
  // oldest go. An address longer than kMaxPlaceAddress keeps none. Whether
  // anything changed.
  bool Put(KeptPlace place);
  // Forgets the place of an address; whether there was one.
  bool Remove(std::string_view url) {
    return std::erase_if(kept, [&](const KeptPlace& k) { return k.url == url; }) > 0;
  }
};

// One place as a line's fields, "address<TAB>block<TAB>byte<TAB>full|article"
// (no line break), both ways; none for a damaged or foreign line. The
// clippings file writes the source of a passage the same way.
std::optional<KeptPlace> parsePlace(std::string_view line);
std::string formatPlace(const KeptPlace& place);

// The places file both ways. A line that is damaged, foreign or not UTF-8
// is skipped; the last line of an address wins.
Places parsePlaces(std::string_view text);
std::string formatPlaces(const Places& places);

// Decoded pictures kept: at most this many,
inline constexpr size_t kDecodedPictures = 16;
// and at most this many bytes of pixels (a few screens' worth).
inline constexpr size_t kDecodedPictureBytes = 24 << 20;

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

// The decoded-picture cache. Pictures are asked for while the reading
// screen is drawn and while a page is laid out, so it has a lock of its
// own (imu). A caller may hold the App's lock when it calls in; nothing
// here takes that lock, so the order is always the App's first.
class PictureStore {
 public:
  // The picture of an address: the one kept, else what decode gives (run
  // under the lock, so that a picture is decoded once), kept within
  // kDecodedPictures pictures and kDecodedPictureBytes bytes: when the next
  // would not fit, the store starts afresh. None when decode gives none.
  std::shared_ptr<const ui::Image> Get(const std::string& address,
                                       const std::function<std::optional<ui::Image>()>& decode);
  // The size of a picture kept, without decoding anything.
  [[nodiscard]] std::optional<ui::PictureSize> SizeOf(const std::string& address) const;
  // The addresses kept (tests).
  [[nodiscard]] std::vector<std::string> Addresses() const;

 private:
  mutable std::mutex imu;
  std::map<std::string, std::shared_ptr<const ui::Image>, std::less<>> imgs;
  size_t imgBytes = 0;  // the pixels of imgs
};

}  // namespace app
