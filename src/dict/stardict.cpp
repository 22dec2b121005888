// StarDict's files: the ".ifo" (key=value lines), the ".idx" (each word
// with a NUL, then its entry's offset and size, big-endian), the optional
// ".syn" (a form with a NUL, then the number of the ".idx" word it stands
// for) and the data. Both tables are sorted as StarDict sorts: ASCII letters
// without case, then byte for byte. Their entries have no fixed size, so
// the first lookup walks the table once to note where every 32nd entry
// starts; a search halves over those and reads at most 32 entries from
// there.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "dict/source.h"
#include "page/fold.h"
#include "page/text.h"

namespace dict {

namespace {

constexpr size_t kStride = 32;
// StarDict's words are shorter than 256 bytes.
constexpr size_t kLongestHeadword = 256;
// The ".ifo" is a few lines; more than this is not one.
constexpr size_t kLargestIfo = 64 * 1024;

int asciiLower(unsigned char c) {
  return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c;
}

// g_ascii_strcasecmp: ASCII letters without case, other bytes as they are.
int caseCompare(std::string_view a, std::string_view b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const int x = asciiLower(uint8_t(a[i])), y = asciiLower(uint8_t(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

uint64_t bigEndian(std::string_view s, size_t at, size_t bytes) {
  uint64_t n = 0;
  for (size_t i = 0; i < bytes; ++i) n = n << 8 | uint8_t(s[at + i]);
  return n;
}

// One sorted table, ".idx" or ".syn": each entry a word, a NUL and a tail
// of fixed size.
class Table {
 public:
  // Walks the table once; fails on an entry cut off or a word too long.
  static std::expected<Table, std::string> Read(Mapped map, size_t tail, std::string_view name) {
    Table t;
    t.map_ = std::move(map);
    t.tail_ = tail;
    const std::string_view b = t.map_.bytes();
    for (size_t at = 0; at < b.size(); ++t.count_) {
      if (t.count_ % kStride == 0) t.starts_.push_back(at);
      const void* nul =
          std::memchr(b.data() + at, 0, std::min(kLongestHeadword + 1, b.size() - at));
      if (nul == nullptr) return std::unexpected(std::string(name) + ": a word without its end");
      const size_t end = size_t(static_cast<const char*>(nul) - b.data());
      t.accented_.Add(b.substr(at, end - at), t.count_);
      at = end + 1 + tail;
      if (at > b.size()) return std::unexpected(std::string(name) + ": an entry cut off");
    }
    t.accented_.Sort();
    return t;
  }

  struct Item {
    std::string_view word, tail;
    size_t next = 0;
  };
  // The entry that starts at `at` (a place the walk found).
  [[nodiscard]] Item at(size_t at) const {
    const std::string_view b = map_.bytes();
    const size_t nul = b.find('\0', at);
    return {b.substr(at, nul - at), b.substr(nul + 1, tail_), nul + 1 + tail_};
  }
  [[nodiscard]] size_t count() const { return count_; }
  // The numbers of the entries whose word has letters beyond ASCII and
  // folds to key.
  [[nodiscard]] std::vector<uint64_t> accented(std::string_view key) const {
    return accented_.Find(key);
  }

  // Entry number n.
  [[nodiscard]] std::optional<Item> nth(size_t n) const {
    if (n >= count_) return std::nullopt;
    Item it = at(starts_[n / kStride]);
    for (size_t k = 0; k < n % kStride; ++k) it = at(it.next);
    return it;
  }

  // The entries whose word equals word but for the case of ASCII letters,
  // with their numbers.
  [[nodiscard]] std::vector<std::pair<size_t, Item>> equal(std::string_view word) const {
    std::vector<std::pair<size_t, Item>> out;
    if (starts_.empty()) return out;
    // The last stride whose first word sorts before word: the equal ones
    // start in it or after.
    size_t lo = 0, hi = starts_.size();
    while (hi - lo > 1) {
      const size_t mid = lo + (hi - lo) / 2;
      if (caseCompare(at(starts_[mid]).word, word) < 0) {
        lo = mid;
      } else {
        hi = mid;
      }
    }
    // In a sorted table the equal ones come within two strides; a damaged
    // one is read no further.
    const std::string_view b = map_.bytes();
    size_t n = lo * kStride;
    for (size_t p = starts_[lo];
         p < b.size() && n < (lo + 2) * kStride + kMostEntries && out.size() < kMostEntries; ++n) {
      Item it = at(p);
      const int c = caseCompare(it.word, word);
      if (c > 0) break;
      if (c == 0) out.push_back({n, it});
      p = it.next;
    }
    return out;
  }

 private:
  Mapped map_;
  size_t tail_ = 0, count_ = 0;
  std::vector<size_t> starts_;  // where entries 0, kStride, 2 kStride... start
  Accented accented_;
};

struct Ifo {
  std::string bookname, sametypesequence, lang;
  uint64_t idxfilesize = 0;
  int offsetBits = 32;
};

std::optional<Ifo> readIfo(const std::filesystem::path& path) {
  sys::Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) return std::nullopt;
  std::string text(kLargestIfo, '\0');
  ssize_t n;
  do {
    n = ::read(fd.get(), text.data(), text.size());
  } while (n < 0 && errno == EINTR);
  if (n <= 0) return std::nullopt;
  text.resize(size_t(n));
  const std::vector<std::string_view> lines = page::Lines(text);
  if (lines.empty() || page::Trim(lines[0]) != "StarDict's dict ifo file") return std::nullopt;
  Ifo out;
  for (std::string_view l : lines) {
    const size_t eq = l.find('=');
    if (eq == std::string_view::npos) continue;
    const std::string_view key = page::Trim(l.substr(0, eq)), value = page::Trim(l.substr(eq + 1));
    if (key == "bookname") out.bookname = page::Collapse(value);
    if (key == "sametypesequence") out.sametypesequence = value;
    if (key == "lang") out.lang = PrimaryLanguage(value.substr(0, value.find('-')));
    if (key == "idxoffsetbits" && value == "64") out.offsetBits = 64;
    if (key == "idxfilesize")
      out.idxfilesize = uint64_t(std::strtoull(std::string(value).c_str(), nullptr, 10));
  }
  return out;
}

// The text of one field of an entry by its type: plain text as it is,
// markup as text.
void addField(char type, std::string_view data, std::string& text, std::string& pos) {
  std::string part;
  switch (type) {
    case 'm':  // plain text in UTF-8
    case 'l':  // plain text in the locale's character set: taken as UTF-8
    case 'y':  // Chinese YinBiao or Japanese kana
      part = std::string(data);
      break;
    case 't':  // a pronunciation
      part = '/';
      part.append(page::Trim(data));
      part += '/';
      break;
    case 'g':  // Pango markup
    case 'h':  // HTML
    case 'x':  // XDXF
    case 'k':  // KingSoft's XML
    case 'w':  // MediaWiki's markup, closest to plain text with tags
      part = MarkupText(data, type == 'x' && pos.empty() ? &pos : nullptr);
      break;
    default:  // sounds, pictures, other resources: nothing to show as text
      return;
  }
  if (!text.empty() && !part.empty()) text += '\n';
  text += part;
}

class StarDict final : public Source {
 public:
  StarDict(std::filesystem::path ifo, Ifo info, std::string lang)
      : ifo_(std::move(ifo)), info_(std::move(info)) {
    name_ = ifo_.stem().string();
    lang_ = info_.lang.empty() ? std::move(lang) : info_.lang;
  }

  std::string title() const override { return info_.bookname.empty() ? name_ : info_.bookname; }

  std::expected<std::vector<Entry>, std::string> Find(std::string_view word,
                                                      bool synonyms) const override {
    std::lock_guard lock(mu_);
    if (auto ok = opened(); !ok) return std::unexpected(ok.error());
    std::vector<size_t> numbers;  // of the .idx's entries
    for (const std::string& probe : Probes(word)) {
      if (probe.size() > kLongestHeadword) continue;
      if (!synonyms) {
        for (const auto& [n, item] : idx_->equal(probe)) numbers.push_back(n);
      } else if (syn_) {
        for (const auto& [n, item] : syn_->equal(probe))
          numbers.push_back(size_t(bigEndian(item.tail, 0, 4)));
      }
    }
    const std::string key = page::FoldKey(word);
    if (!synonyms) {
      for (uint64_t n : idx_->accented(key)) numbers.push_back(size_t(n));
    } else if (syn_) {
      for (uint64_t n : syn_->accented(key)) {
        if (const auto item = syn_->nth(size_t(n)))
          numbers.push_back(size_t(bigEndian(item->tail, 0, 4)));
      }
    }
    std::vector<size_t> seen;
    std::vector<Entry> out;
    uint64_t read = 0;
    for (size_t n : numbers) {
      if (out.size() >= kMostEntries || read > kMostBytes) break;
      if (std::find(seen.begin(), seen.end(), n) != seen.end()) continue;
      seen.push_back(n);
      const auto item = idx_->nth(n);
      if (!item) return std::unexpected(ifo_.stem().string() + ".syn: a form of no word");
      const size_t bytes = size_t(info_.offsetBits / 8);
      auto body = data_.Read(bigEndian(item->tail, 0, bytes), bigEndian(item->tail, bytes, 4));
      if (!body) return std::unexpected(dataName_ + ": " + body.error());
      read += body->size();
      Entry e;
      e.dictionary = title();
      e.headword = std::string(item->word);
      std::string text, pos;
      fields(*body, text, pos);
      e.senses = PlainSenses(text, e.headword, false);
      if (!e.senses.empty() && e.senses[0].pos.empty()) e.senses[0].pos = pos;
      out.push_back(std::move(e));
    }
    return out;
  }

 private:
  // The fields of an entry: with a sametypesequence, their types are
  // given once and the last field runs to the end; without one, each field
  // starts with its type. Lower-case types end at a NUL, upper-case ones
  // start with their size.
  void fields(std::string_view body, std::string& text, std::string& pos) const {
    const std::string& types = info_.sametypesequence;
    for (size_t k = 0; !body.empty(); ++k) {
      char type;
      if (!types.empty()) {
        if (k >= types.size()) break;
        type = types[k];
      } else {
        type = body[0];
        body.remove_prefix(1);
      }
      const bool last = !types.empty() && k + 1 == types.size();
      std::string_view data;
      if (type >= 'a' && type <= 'z') {
        const size_t nul = last ? std::string_view::npos : body.find('\0');
        data = body.substr(0, nul);
        body.remove_prefix(nul == std::string_view::npos ? body.size() : nul + 1);
      } else {
        if (last) {
          data = body;
          body = {};
        } else {
          if (body.size() < 4) break;
          const uint64_t size = bigEndian(body, 0, 4);
          if (size > body.size() - 4) break;
          data = body.substr(4, size_t(size));
          body.remove_prefix(4 + size_t(size));
        }
      }
      addField(type, data, text, pos);
    }
  }

  std::expected<void, std::string> load() const override {
    std::filesystem::path path = ifo_;
    path.replace_extension(".idx");
    auto map = Mapped::Open(path, kLargestIndex);
    if (!map) return std::unexpected(map.error());
    if (info_.idxfilesize != 0 && map->bytes().size() != info_.idxfilesize) {
      return std::unexpected(path.filename().string() + " is not of the size its .ifo gives");
    }
    auto idx =
        Table::Read(std::move(*map), size_t(info_.offsetBits / 8 + 4), path.filename().string());
    if (!idx) return std::unexpected(idx.error());
    idx_ = std::move(*idx);
    path.replace_extension(".syn");
    std::error_code err;
    if (std::filesystem::exists(path, err)) {
      auto synMap = Mapped::Open(path, kLargestIndex);
      if (!synMap) return std::unexpected(synMap.error());
      auto syn = Table::Read(std::move(*synMap), 4, path.filename().string());
      if (!syn) return std::unexpected(syn.error());
      syn_ = std::move(*syn);
    }
    path.replace_extension(".dict.dz");
    if (!std::filesystem::exists(path, err)) path.replace_extension("").replace_extension(".dict");
    auto data = Data::Open(path);
    if (!data) return std::unexpected(data.error());
    data_ = std::move(*data);
    dataName_ = path.filename().string();
    return {};
  }

  std::filesystem::path ifo_;
  Ifo info_;
  mutable std::string dataName_;
  mutable std::optional<Table> idx_, syn_;
  mutable Data data_;
};

}  // namespace

std::shared_ptr<Source> OpenStarDict(const std::filesystem::path& ifo, std::string lang) {
  auto info = readIfo(ifo);
  if (!info) return nullptr;
  return std::make_shared<StarDict>(ifo, std::move(*info), std::move(lang));
}

}  // namespace dict
