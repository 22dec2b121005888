// Where the user left each page read: "places.txt" in the data directory,
// a line each, "address<TAB>block<TAB>byte<TAB>full|article", then how far
// through the page that is, "<TAB>percent", "<TAB>read" once the user
// has reached its last screen page, and "<TAB>left=N", the words from the
// screen page left to the end. Lines of the first four fields only (files
// written before) read as places of unknown progress.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/files.h"
#include "app/stores/fault.h"
#include "page/place.h"

namespace app {

// Reading places kept, at most; the oldest go first.
inline constexpr size_t kMaxPlaces = 300;
// The places file is read whole up to this many bytes, far more than
// kMaxPlaces lines of addresses of at most kMaxPlaceAddress bytes take; a
// larger file (not one this program wrote) is read from its end and never
// written back.
inline constexpr size_t kMaxPlacesFile = 16 << 20;
inline constexpr size_t kMaxPlaceAddress = 16 << 10;
// Words left kept at most (a page longer than any book).
inline constexpr int kMostWordsLeft = 10'000'000;

// Where the user was on a page: the word at the top of the screen on view,
// and whether the full view was on; how far through the page that is, and
// whether the user has been to its end.
struct KeptPlace {
  std::string url;
  page::Place at;
  bool full = false;
  int percent = -1;    // how much was read: 0 on the first screen page, 100 on the last; -1 unknown
  bool read = false;   // the last screen page has been on view
  int wordsLeft = -1;  // words from the screen page left to the end; -1 unknown
  bool operator==(const KeptPlace&) const = default;
};

// The reading places of the pages read, oldest first, one per address.
struct Places {
  std::vector<KeptPlace> kept;

  // The place kept for an address, or none.
  [[nodiscard]] std::optional<KeptPlace> Get(std::string_view url) const;
  // Keeps a place for its address, as the newest; beyond kMaxPlaces the
  // oldest go. A page once read stays read. An address longer than
  // kMaxPlaceAddress keeps none. Whether anything changed.
  bool Put(KeptPlace place);
  // Forgets the place of an address; whether there was one.
  bool Remove(std::string_view url) {
    return std::erase_if(kept, [&](const KeptPlace& k) { return k.url == url; }) > 0;
  }
};

// One place as a line's fields, "address<TAB>block<TAB>byte<TAB>full|article"
// (no line break), both ways; none for a damaged or foreign line. The
// clippings file writes the source of a passage the same way. The progress
// fields that may follow in the places file are read by parsePlace and
// written by formatPlaces.
std::optional<KeptPlace> parsePlace(std::string_view line);
std::string formatPlace(const KeptPlace& place);

// The places file both ways. A line that is damaged, foreign or not UTF-8
// is skipped; the last line of an address wins.
Places parsePlaces(std::string_view text);
std::string formatPlaces(const Places& places);

// The places with their file. Only a file read whole (or missing) is ever
// written back.
class PlaceStore {
 public:
  explicit PlaceStore(std::string path = {}) : path_(std::move(path)) {}

  // Reads the file; of a larger one than kMaxPlacesFile, the newest places.
  Loaded Load();
  [[nodiscard]] Read State() const { return state_; }
  [[nodiscard]] const Places& All() const { return places_; }
  [[nodiscard]] std::optional<KeptPlace> Get(std::string_view url) const {
    return places_.Get(url);
  }
  // Keeps a place and writes the file when it changed (when it could not
  // be written, the place is written again with the next one).
  [[nodiscard]] Stored Put(KeptPlace place);
  // Forgets the places of these addresses and writes the file when that
  // changed anything.
  [[nodiscard]] Stored Remove(const std::vector<std::string>& urls);

 private:
  [[nodiscard]] Stored save() const;

  std::string path_;
  Places places_;
  Read state_ = Read::Whole;
};

}  // namespace app
