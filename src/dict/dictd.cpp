// dictd's files: an index of lines "headword TAB offset TAB length" (the
// numbers in base 64), sorted, and the data they point into. The index is
// searched in place by halving, a line at a time; nothing of it is parsed
// ahead.
#include <unicode/uchar.h>

#include <algorithm>

#include "dict/source.h"
#include "page/fold.h"
#include "page/text.h"

namespace dict {

namespace {

// Lines looked at on each side of where the search ends, for an index
// sorted by a collation a little different from the folding here (accented
// letters in some dictionaries).
constexpr int kNeighbours = 8;

// dictd's base 64 numbers: A-Z a-z 0-9 + /, most significant digit first.
std::optional<uint64_t> base64(std::string_view s) {
  if (s.empty() || s.size() > 10) return std::nullopt;  // 60 bits are plenty
  uint64_t n = 0;
  for (char c : s) {
    int d;
    if (c >= 'A' && c <= 'Z') {
      d = c - 'A';
    } else if (c >= 'a' && c <= 'z') {
      d = c - 'a' + 26;
    } else if (c >= '0' && c <= '9') {
      d = c - '0' + 52;
    } else if (c == '+') {
      d = 62;
    } else if (c == '/') {
      d = 63;
    } else {
      return std::nullopt;
    }
    n = n * 64 + uint64_t(d);
  }
  return n;
}

// The key a headword is sorted by, as dictfmt sorts: in lower case, and
// without what is neither a letter, a digit nor a space unless the
// dictionary sorts by every character ("00-database-allchars").
std::string indexKey(std::string_view headword, bool allchars) {
  std::string folded = LowerKey(headword);
  if (allchars) return folded;
  std::string out;
  for (size_t i = 0; i < folded.size();) {
    const char32_t c = page::NextRune(folded, i);
    if (c == U' ' || u_isalnum(UChar32(c))) page::AppendRune(out, c);
  }
  return out;
}

// A word's place in the data, before its entry is read.
struct Hit {
  std::string headword;
  uint64_t offset = 0, size = 0;
};

struct Line {
  std::string_view headword, offset, size, shown;  // shown: the fourth field, when there
  size_t end = 0;                                  // where the next line starts
};

class Dictd final : public Source {
 public:
  Dictd(std::filesystem::path index, std::string name, std::string lang)
      : index_(std::move(index)) {
    name_ = std::move(name);
    lang_ = std::move(lang);
  }

  std::string title() const override {
    std::lock_guard lock(mu_);
    return opened() ? title_ : name_;
  }

  std::expected<std::vector<Entry>, std::string> Find(std::string_view word,
                                                      bool synonyms) const override {
    if (synonyms) return std::vector<Entry>{};  // dictd has no table of forms
    std::lock_guard lock(mu_);
    if (auto ok = opened(); !ok) return std::unexpected(ok.error());
    std::vector<Hit> hits;
    std::vector<std::string> keys;
    for (const std::string& probe : Probes(word)) {
      std::string key = indexKey(probe, allchars_);
      if (std::find(keys.begin(), keys.end(), key) != keys.end()) continue;
      auto found = search(key);
      if (!found) return std::unexpected(found.error());
      hits.insert(hits.end(), found->begin(), found->end());
      keys.push_back(std::move(key));
    }
    for (uint64_t at : accented_.Find(page::FoldKey(word))) {
      auto l = line(size_t(at));
      if (!l) return std::unexpected(l.error());
      auto hit = hitOf(*l);
      if (!hit) return std::unexpected(hit.error());
      const bool again = std::any_of(hits.begin(), hits.end(), [&](const Hit& h) {
        return h.offset == hit->offset && h.size == hit->size;
      });
      if (!again) hits.push_back(std::move(*hit));
    }
    std::vector<Entry> out;
    uint64_t read = 0;
    for (const Hit& h : hits) {
      if (out.size() >= kMostEntries || read > kMostBytes) break;
      read += h.size;
      auto body = data_.Read(h.offset, h.size);
      if (!body) return std::unexpected(dataName_ + ": " + body.error());
      Entry e;
      e.dictionary = title_;
      e.headword = h.headword;
      e.senses = PlainSenses(utf8_ ? *body : latin1(*body), h.headword, true);
      out.push_back(std::move(e));
    }
    return out;
  }

 private:
  // Maps the index and opens the data file, once; reads the flags and the
  // name the dictionary gives itself.
  std::expected<void, std::string> load() const override {
    auto map = Mapped::Open(index_, kLargestIndex);
    if (!map) return std::unexpected(map.error());
    std::filesystem::path data = index_;
    data.replace_extension(".dict.dz");
    std::error_code err;
    if (!std::filesystem::exists(data, err)) data.replace_extension("").replace_extension(".dict");
    auto opened = Data::Open(data);
    if (!opened) return std::unexpected(opened.error());
    indexMap_ = std::move(*map);
    map_ = indexMap_.bytes();
    data_ = std::move(*opened);
    dataName_ = data.filename().string();
    allchars_ = true;  // the flags' own lines are sorted by every character
    auto flag = [&](std::string_view word) {
      auto h = search(word);
      return h && !h->empty();
    };
    allchars_ = flag("00-database-allchars");
    utf8_ = flag(allchars_ ? "00-database-utf8" : "00databaseutf8");
    // The lines of headwords with letters beyond ASCII.
    for (size_t at = 0; at < map_.size();) {
      const size_t n = std::min<size_t>(64, map_.size() - at);
      if (!HasNonAscii(map_.substr(at, n))) {
        at += n;
        continue;
      }
      size_t p = at;
      while ((uint8_t(map_[p]) & 0x80) == 0) ++p;
      auto start = lineStart(0, p);
      if (!start) return std::unexpected(start.error());
      auto l = line(*start);
      if (!l) return std::unexpected(l.error());
      accented_.Add(l->headword, *start);
      at = l->end;
    }
    accented_.Sort();
    title_ = name_;
    if (auto h = search(allchars_ ? "00-database-short" : "00databaseshort"); h && !h->empty()) {
      if (auto body = data_.Read(h->front().offset, std::min<uint64_t>(h->front().size, 512))) {
        // "00-database-short\n     WordNet (r) 3.0 (2006)\n": the line after
        // the header's own, when the entry repeats it.
        std::vector<std::string_view> lines = page::Lines(*body);
        std::erase_if(lines, [](std::string_view l) { return page::Trim(l).empty(); });
        if (!lines.empty() && page::Trim(lines[0]).starts_with("00")) lines.erase(lines.begin());
        if (!lines.empty()) title_ = page::Collapse(utf8_ ? lines[0] : latin1(lines[0]));
      }
    }
    return {};
  }

  // The line that starts at `at`, or what is wrong with it.
  std::expected<Line, std::string> line(size_t at) const {
    const std::string_view rest = map_.substr(at, kLongestLine);
    const size_t nl = rest.find('\n');
    if (nl == std::string_view::npos && at + rest.size() < map_.size()) {
      return std::unexpected(index_.filename().string() + ": a line too long");
    }
    Line l;
    const std::string_view text = rest.substr(0, nl);
    l.end = at + (nl == std::string_view::npos ? rest.size() : nl + 1);
    const size_t t1 = text.find('\t');
    const size_t t2 = t1 == std::string_view::npos ? t1 : text.find('\t', t1 + 1);
    if (t2 == std::string_view::npos) {
      return std::unexpected(index_.filename().string() + ": a line without its numbers");
    }
    const size_t t3 = text.find('\t', t2 + 1);
    l.headword = text.substr(0, t1);
    l.offset = text.substr(t1 + 1, t2 - t1 - 1);
    l.size = text.substr(t2 + 1, t3 == std::string_view::npos ? t3 : t3 - t2 - 1);
    if (t3 != std::string_view::npos) l.shown = text.substr(t3 + 1);
    if (!l.size.empty() && l.size.back() == '\r') l.size.remove_suffix(1);
    return l;
  }

  // Where the line holding byte at starts, no further back than from.
  std::expected<size_t, std::string> lineStart(size_t from, size_t at) const {
    size_t p = at;
    while (p > from && map_[p - 1] != '\n') {
      if (at - p >= kLongestLine)
        return std::unexpected(index_.filename().string() + ": a line too long");
      --p;
    }
    return p;
  }

  std::expected<Hit, std::string> hitOf(const Line& l) const {
    const auto offset = base64(l.offset), size = base64(l.size);
    if (!offset || !size) return std::unexpected(index_.filename().string() + ": a bad number");
    return Hit{std::string(l.shown.empty() ? l.headword : l.shown), *offset, *size};
  }

  // The lines whose headword's key is key.
  std::expected<std::vector<Hit>, std::string> search(std::string_view key) const {
    std::vector<Hit> out;
    if (key.empty()) return out;
    // The first line whose key is not less than key.
    size_t lo = 0, hi = map_.size();
    while (lo < hi) {
      auto start = lineStart(lo, lo + (hi - lo) / 2);
      if (!start) return std::unexpected(start.error());
      auto l = line(*start);
      if (!l) return std::unexpected(l.error());
      if (indexKey(l->headword, allchars_) < key) {
        lo = l->end;
      } else {
        hi = *start;
      }
    }
    // Back a few lines, then forward past the matches and a few more.
    size_t at = lo;
    for (int k = 0; k < kNeighbours && at > 0; ++k) {
      auto start = lineStart(0, at - 1);
      if (!start) return std::unexpected(start.error());
      at = *start;
    }
    for (int after = 0; at < map_.size() && out.size() < kMostEntries;) {
      auto l = line(at);
      if (!l) return std::unexpected(l.error());
      at = l->end;
      if (indexKey(l->headword, allchars_) != key) {
        if (at > lo && ++after > kNeighbours) break;
        continue;
      }
      auto hit = hitOf(*l);
      if (!hit) return std::unexpected(hit.error());
      out.push_back(std::move(*hit));
    }
    return out;
  }

  static std::string latin1(std::string_view s) {
    bool ascii = std::all_of(s.begin(), s.end(), [](char c) { return uint8_t(c) < 0x80; });
    if (ascii) return std::string(s);
    // Well-formed UTF-8 stays as it is; anything else is read as Latin-1,
    // the character set of dictionaries from before "00-database-utf8".
    bool utf8 = true;
    for (size_t i = 0; i < s.size() && utf8;) {
      const size_t n = page::Utf8Length(s, i);
      utf8 = n > 0;
      i += n;
    }
    if (utf8) return std::string(s);
    std::string out;
    for (char c : s) page::AppendRune(out, char32_t(uint8_t(c)));
    return out;
  }

  std::filesystem::path index_;
  mutable std::string title_;
  mutable Mapped indexMap_;
  mutable std::string_view map_;  // the index's bytes
  mutable Data data_;
  mutable std::string dataName_;  // for errors
  mutable bool allchars_ = true, utf8_ = true;
  mutable Accented accented_;
};

}  // namespace

std::shared_ptr<Source> OpenDictd(const std::filesystem::path& index, std::string name,
                                  std::string lang) {
  return std::make_shared<Dictd>(index, std::move(name), std::move(lang));
}

}  // namespace dict
