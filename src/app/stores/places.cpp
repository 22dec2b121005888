#include "app/stores/places.h"

#include <algorithm>
#include <charconv>

#include "page/text.h"

namespace app {

std::optional<KeptPlace> Places::Get(std::string_view url) const {
  for (auto it = kept.rbegin(); it != kept.rend(); ++it) {
    if (it->url == url) return *it;
  }
  return std::nullopt;
}

bool Places::Put(KeptPlace place) {
  if (place.url.size() > kMaxPlaceAddress) return false;
  if (std::optional<KeptPlace> was = Get(place.url)) place.read = place.read || was->read;
  if (!kept.empty() && kept.back() == place) return false;
  std::erase_if(kept, [&](const KeptPlace& k) { return k.url == place.url; });
  kept.push_back(std::move(place));
  if (kept.size() > kMaxPlaces) kept.erase(kept.begin(), kept.end() - kMaxPlaces);
  return true;
}

namespace {

// A whole non-negative number of at most nine digits.
std::optional<int> number(std::string_view s) {
  int n = 0;
  if (s.empty() || s.size() > 9) return std::nullopt;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
  if (ec != std::errc() || end != s.data() + s.size() || n < 0) return std::nullopt;
  return n;
}

}  // namespace

std::optional<KeptPlace> parsePlace(std::string_view line) {
  // address, block, byte, view; then percent, "read" and "left=N", each
  // optional.
  std::string_view f[7];
  size_t n = 0;
  for (; n < 7; ++n) {
    const size_t tab = line.find('\t');
    f[n] = line.substr(0, tab);
    if (tab == std::string_view::npos) break;
    line.remove_prefix(tab + 1);
  }
  if (n < 3 || n > 6) return std::nullopt;  // a field short, or one too many
  const auto block = number(f[1]), at = number(f[2]);
  const bool full = f[3] == "full";
  if (!block || !at || (!full && f[3] != "article") || f[0].empty() || !page::ValidUtf8(f[0]) ||
      f[0].find_first_of(" \r\n") != std::string_view::npos) {
    return std::nullopt;
  }
  KeptPlace k{std::string(f[0]), page::Place{*block, *at}, full};
  if (n >= 4) {
    const auto percent = number(f[4]);
    if (!percent || *percent > 100) return std::nullopt;
    k.percent = *percent;
  }
  for (size_t i = 5; i <= n; ++i) {
    if (f[i] == "read" && !k.read && k.wordsLeft < 0) {
      k.read = true;
    } else if (f[i].starts_with("left=") && k.wordsLeft < 0) {
      const auto words = number(f[i].substr(5));
      if (!words || *words > kMostWordsLeft) return std::nullopt;
      k.wordsLeft = int(*words);
    } else {
      return std::nullopt;
    }
  }
  return k;
}

std::string formatPlace(const KeptPlace& k) {
  return k.url + "\t" + std::to_string(k.at.block) + "\t" + std::to_string(k.at.at) + "\t" +
         (k.full ? "full" : "article");
}

namespace {

// A place as its line in the places file, with its progress.
std::string placeLine(const KeptPlace& k) {
  std::string line = formatPlace(k);
  // The percent comes before "read": a read page whose percent is not
  // known says 100.
  if (k.percent >= 0 || k.read) {
    line += '\t';
    line += std::to_string(k.percent >= 0 ? std::min(k.percent, 100) : 100);
  }
  if (k.read) line += "\tread";
  if (k.wordsLeft >= 0 && (k.percent >= 0 || k.read)) {
    line += "\tleft=" + std::to_string(std::min(k.wordsLeft, kMostWordsLeft));
  }
  return line;
}

}  // namespace

Places parsePlaces(std::string_view text) {
  Places out;
  for (std::string_view line : page::Lines(text)) {
    if (auto k = parsePlace(line)) out.Put(std::move(*k));
  }
  return out;
}

std::string formatPlaces(const Places& places) {
  std::string out;
  for (const KeptPlace& k : places.kept) {
    // An address never holds a tab, a space or a line break; one that did
    // would not read back, so it is not written.
    if (k.url.empty() || k.url.find_first_of("\t \r\n") != std::string::npos) continue;
    out += placeLine(k) + "\n";
  }
  return out;
}

Loaded PlaceStore::Load() {
  Loaded l = loadData(path_, kMaxPlacesFile);
  state_ = l.state == Read::Missing ? Read::Whole : l.state;
  if (l.state != Read::Cut) {
    places_ = parsePlaces(l.text);
  } else if (auto tail = readTail(path_, kMaxPlacesFile)) {
    // Not a file this program wrote: the newest places are used, and the
    // file is never written back.
    std::string_view text = tail->text;
    const size_t next = text.find('\n');  // read from within a line: the next whole one on
    places_ =
        parsePlaces(next == std::string_view::npos ? std::string_view() : text.substr(next + 1));
  }
  l.text = {};  // what the caller needs is how the read ended
  return l;
}

Stored PlaceStore::Put(KeptPlace place) {
  if (!places_.Put(std::move(place))) return {};
  return save();
}

Stored PlaceStore::Remove(const std::vector<std::string>& urls) {
  bool changed = false;
  for (const std::string& url : urls) changed = places_.Remove(url) || changed;
  return changed ? save() : Stored();
}

Stored PlaceStore::save() const {
  if (state_ != Read::Whole) return {};  // told at the start; left as it is
  // Written whole: a failure keeps the old file.
  if (!writeWhole(path_, formatPlaces(places_))) return unwritten("places.txt");
  return {};
}

}  // namespace app
