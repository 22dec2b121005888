/*
 * Applies the limits and the order of replacement for reading places, typed text, loaded pages and
 * decoded pictures. Lines of the places file go through parsePlace and then Places::Put, so places
 * read back obey the same rules as those put while running; formatPlaces writes them in the order
 * kept. Only PictureStore locks for itself; the other types rely on their caller to keep threads
 * apart.
 */
#include "app/state.h"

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
  // Only a repeat of the newest place counts as no change. An equal place further back is moved to
  // the end and reported as a change, since its age decides when it goes.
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
  // Nine digits at most reach 999999999, which fits an int, so the conversion cannot overflow.
  if (s.empty() || s.size() > 9) return std::nullopt;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
  // from_chars stops quietly at the first foreign character, so "12x" is caught by the end check;
  // it also accepts a minus sign, so "-5" is caught by the last test.
  if (ec != std::errc() || end != s.data() + s.size() || n < 0) return std::nullopt;
  return n;
}

bool utf8(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    const size_t n = page::Utf8Length(s, i);
    // A length of 0 marks a bad sequence; going on with it would also loop forever.
    if (n == 0) return false;
    i += n;
  }
  return true;
}

}  // namespace

std::optional<KeptPlace> parsePlace(std::string_view line) {
  std::string_view f[4];
  for (size_t i = 0; i < 3; ++i) {
    const size_t tab = line.find('\t');
    if (tab == std::string_view::npos) return std::nullopt;
    f[i] = line.substr(0, tab);
    line.remove_prefix(tab + 1);
  }
  // The rest of the line, tabs included: a fifth field makes this neither "full" nor "article",
  // and the line is refused.
  f[3] = line;
  const auto block = number(f[1]), at = number(f[2]);
  const bool full = f[3] == "full";
  if (!block || !at || (!full && f[3] != "article") || f[0].empty() || !utf8(f[0]) ||
      f[0].find_first_of(" \r\n") != std::string_view::npos) {
    return std::nullopt;
  }
  return KeptPlace{std::string(f[0]), ui::Place{*block, *at}, full};
}

std::string formatPlace(const KeptPlace& k) {
  return k.url + "\t" + std::to_string(k.at.block) + "\t" + std::to_string(k.at.at) + "\t" +
         (k.full ? "full" : "article");
}

Places parsePlaces(std::string_view text) {
  Places out;
  for (std::string_view line : page::Lines(text)) {
    // Put makes the later line of an address replace the earlier one and drops the oldest beyond
    // kMaxPlaces.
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
    out += formatPlace(k) + "\n";
  }
  return out;
}

void Keyboard::Open(int mode, int from, std::shared_ptr<const page::Form> form,
                    std::vector<mark> offered) {
  keysMode = mode;
  keysFrom = from;
  keysForm = std::move(form);
  keysText.clear();
  keysShift = false;
  picks = std::move(offered);
}

void Keyboard::Type(std::string_view key) {
  std::string typed(key);
  if (keysShift) {
    typed = ui::Shifted(key);
    // Shift is released even when the text is full and the key adds nothing.
    keysShift = false;
  }
  if (keysText.size() < kMaxTyped) keysText += typed;
}

bool Keyboard::Erase() {
  if (keysText.empty()) return false;
  // Steps back over UTF-8 continuation bytes, then drops the lead byte too: "a" followed by a
  // two-byte letter is 3 bytes, i stops at 2, and 1 byte is left.
  size_t i = keysText.size();
  while (i > 0 && (static_cast<unsigned char>(keysText[i - 1]) & 0xC0) == 0x80) --i;
  keysText.resize(i > 0 ? i - 1 : 0);
  return true;
}

void Keyboard::Paste(std::string_view clip) {
  // Without this test the subtraction below, being unsigned, could wrap round to a huge allowance.
  if (keysText.size() < kMaxTyped) {
    keysText += page::Utf8Prefix(page::Collapse(clip), kMaxTyped - keysText.size());
  }
}

void PageCache::Put(const std::string& address, const std::shared_ptr<const page::Page>& p,
                    const std::shared_ptr<const page::Page>& onView) {
  cache[address] = p;
  cache[p->URL] = p;
  order.push_back(address);
  order.push_back(p->URL);
  // Each Put adds two keys, even when both are the same address, so 24 keys can mean as few as 12
  // pages. Pages are compared by pointer with the one on view.
  while (order.size() > size_t(kCacheKeys)) {
    if (auto it = cache.find(order.front()); it != cache.end() && it->second != onView) {
      cache.erase(it);
    }
    order.erase(order.begin());
  }
}

std::shared_ptr<const ui::Image> PictureStore::Get(
    const std::string& address, const std::function<std::optional<ui::Image>()>& decode) {
  // Held while decode runs, so decode must not call back into this store: the mutex is not
  // recursive. A failed decode is not remembered, and the next call tries again.
  std::lock_guard lock(imu);
  if (auto it = imgs.find(address); it != imgs.end()) return it->second;
  std::optional<ui::Image> img = decode();
  if (!img) return nullptr;
  auto shared = std::make_shared<const ui::Image>(std::move(*img));
  // Emptying the map frees no picture a caller still holds, as each is shared. One picture above
  // the byte limit is still kept, alone, until the next is added.
  if (imgs.size() >= kDecodedPictures || imgBytes + shared->Pix.size() > kDecodedPictureBytes) {
    imgs.clear();
    imgBytes = 0;
  }
  imgs[address] = shared;
  imgBytes += shared->Pix.size();
  return shared;
}

std::optional<ui::PictureSize> PictureStore::SizeOf(const std::string& address) const {
  std::lock_guard lock(imu);
  if (auto it = imgs.find(address); it != imgs.end()) {
    return ui::PictureSize{it->second->Width, it->second->Height};
  }
  return std::nullopt;
}

std::vector<std::string> PictureStore::Addresses() const {
  std::lock_guard lock(imu);
  std::vector<std::string> out;
  for (const auto& [address, img] : imgs) out.push_back(address);
  return out;
}

}  // namespace app
