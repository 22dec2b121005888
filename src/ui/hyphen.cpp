#include "ui/hyphen.h"

#include <hyphen.h>
#include <unicode/uchar.h>
#include <unicode/uscript.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <system_error>

#include "page/text.h"
#include "sys/self.h"

// libhyphen keeps a few strings of some dictionaries (German, French) that
// hnj_hyphen_free never frees. Each dictionary is loaded once per program,
// so this costs a few hundred bytes at most; the leak checker of sanitized
// builds is told so rather than failing every test that sets a page.
#if defined(__SANITIZE_ADDRESS__)
#define TOLVANE_LEAK_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TOLVANE_LEAK_CHECKED 1
#endif
#endif
#ifdef TOLVANE_LEAK_CHECKED
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libhyphen.so\n";
}
#endif

namespace ui {

namespace {

// Runs of letters longer than this are not words of any language the
// patterns know; they are left whole.
constexpr size_t kLongestRun = 64;

struct Language {
  std::string_view tag;     // primary subtag
  std::string_view region;  // a region that picks another file; empty for any
  std::string_view file;
};

// The languages whose patterns ship with the program, by their primary
// subtag; the first row of a tag that matches the region (or has none) wins.
constexpr Language kLanguages[] = {
    {"en", "gb", "hyph_en_GB.dic"}, {"en", "uk", "hyph_en_GB.dic"}, {"en", "au", "hyph_en_GB.dic"},
    {"en", "nz", "hyph_en_GB.dic"}, {"en", "ie", "hyph_en_GB.dic"}, {"en", "za", "hyph_en_GB.dic"},
    {"en", "in", "hyph_en_GB.dic"}, {"en", "", "hyph_en_US.dic"},   {"de", "", "hyph_de_DE.dic"},
    {"fr", "", "hyph_fr.dic"},      {"es", "", "hyph_es_ES.dic"},   {"it", "", "hyph_it_IT.dic"},
    {"pt", "br", "hyph_pt_BR.dic"}, {"pt", "", "hyph_pt_PT.dic"},   {"nl", "", "hyph_nl_NL.dic"},
    {"da", "", "hyph_da_DK.dic"},   {"sv", "", "hyph_sv_SE.dic"},   {"nb", "", "hyph_nb_NO.dic"},
    {"no", "", "hyph_nb_NO.dic"},   {"nn", "", "hyph_nb_NO.dic"},   {"is", "", "hyph_is_IS.dic"},
};

// Where a line may end after a character already in the word: hyphens and
// dashes (not the non-breaking hyphen).
bool breaksAfter(char32_t c) {
  return c == U'-' || c == 0x2010 || c == 0x2013 || c == 0x2014;
}

bool latinLetter(char32_t c) {
  if (!u_isalpha(UChar32(c))) return false;
  UErrorCode err = U_ZERO_ERROR;
  return uscript_getScript(UChar32(c), &err) == USCRIPT_LATIN && U_SUCCESS(err);
}

// Parts of an address or a file name: such a word is never split.
bool addressLike(std::string_view word) {
  if (word.find("://") != std::string_view::npos || word.find('@') != std::string_view::npos ||
      word.find('/') != std::string_view::npos || word.find('\\') != std::string_view::npos ||
      word.find('_') != std::string_view::npos) {
    return true;
  }
  // A dot between two letters or digits: "example.com", "index.html".
  for (size_t i = 1; i + 1 < word.size(); ++i) {
    if (word[i] != '.') continue;
    const auto alnum = [](char c) {
      return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    };
    if (alnum(word[i - 1]) && alnum(word[i + 1])) return true;
  }
  return false;
}

}  // namespace

// One loaded dictionary. libhyphen's calls are made under the lock: the
// library makes no promise about one dictionary in several threads.
struct Hyphenator::Dict {
  struct Free {
    void operator()(HyphenDict* d) const { hnj_hyphen_free(d); }
  };
  std::unique_ptr<HyphenDict, Free> dict;
  bool utf8 = true;
  std::mutex mu;
};

Hyphenator::Hyphenator(std::unique_ptr<Dict> dict) : dict_(std::move(dict)) {}
Hyphenator::~Hyphenator() = default;

std::string_view HyphenFile(std::string_view lang) {
  std::string tag = page::Lower(page::Trim(lang));
  if (tag.empty()) tag = "en";  // a page that does not say is read as English
  std::replace(tag.begin(), tag.end(), '_', '-');
  const size_t dash = tag.find('-');
  const std::string_view primary = std::string_view(tag).substr(0, dash);
  std::string_view region;
  if (dash != std::string::npos) {
    region = std::string_view(tag).substr(dash + 1);
    region = region.substr(0, region.find('-'));
  }
  for (const Language& l : kLanguages) {
    if (l.tag == primary && (l.region.empty() || l.region == region)) return l.file;
  }
  return {};
}

std::vector<std::string_view> HyphenFiles() {
  std::vector<std::string_view> out;
  for (const Language& l : kLanguages) {
    if (std::find(out.begin(), out.end(), l.file) == out.end()) out.push_back(l.file);
  }
  return out;
}

namespace {

// The dictionaries looked for so far, by file name; a missing one is kept
// as none.
struct Dictionaries {
  std::mutex mu;
  std::map<std::string, std::shared_ptr<const Hyphenator>, std::less<>> byFile;
};

Dictionaries& loaded() {
  static Dictionaries d;
  return d;
}

}  // namespace

bool Hyphenator::Loaded(std::string_view lang) {
  const std::string_view file = HyphenFile(lang);
  if (file.empty()) return true;
  std::lock_guard lock(loaded().mu);
  return loaded().byFile.contains(file);
}

std::shared_ptr<const Hyphenator> Hyphenator::For(std::string_view lang) {
  const std::string_view file = HyphenFile(lang);
  if (file.empty()) return nullptr;
  // Held while a dictionary loads: a layout asking for it meanwhile waits
  // for that load rather than making its own.
  std::lock_guard lock(loaded().mu);
  auto& byFile = loaded().byFile;
  if (auto it = byFile.find(file); it != byFile.end()) return it->second;
  std::shared_ptr<const Hyphenator> out;
  for (const std::filesystem::path& dir :
       {sys::ProgramDir() / "hyphen", std::filesystem::path(kDebianHyphen)}) {
    std::error_code err;
    const std::filesystem::path path = dir / file;
    if (dir.empty() || !std::filesystem::is_regular_file(path, err)) continue;
    auto d = std::make_unique<Dict>();
    d->dict.reset(hnj_hyphen_load(path.c_str()));
    if (!d->dict) continue;
    d->utf8 = d->dict->utf8 != 0;
    out.reset(new Hyphenator(std::move(d)));
    break;
  }
  byFile.emplace(std::string(file), out);
  return out;
}

std::vector<Split> TokenSplits(std::string_view word) {
  std::vector<Split> out;
  if (word.size() < kTokenMin) return out;
  auto joins = [](char c) {
    return c == '/' || c == '.' || c == '@' || c == '_' || c == '-' || c == '?' || c == '&' ||
           c == '=';
  };
  for (size_t i = 2; i + 2 <= word.size(); ++i) {
    if (joins(word[i - 1]) && !joins(word[i])) out.push_back({i, false});
  }
  return out;
}

std::vector<Split> Hyphenator::Splits(std::string_view word) const {
  std::vector<Split> out;
  if (addressLike(word)) return out;
  // The word's characters and where each starts.
  std::u32string chars;
  std::vector<size_t> starts;
  for (size_t i = 0; i < word.size();) {
    starts.push_back(i);
    const char32_t c = page::NextRune(word, i);
    if (u_isdigit(UChar32(c))) return {};
    chars.push_back(c);
  }
  starts.push_back(word.size());
  if (std::count_if(chars.begin(), chars.end(), [](char32_t c) { return u_isalpha(UChar32(c)); }) <
      kHyphenMinLetters) {
    return {};
  }
  size_t run = 0;  // where the current run of letters began
  for (size_t k = 0; k <= chars.size(); ++k) {
    if (k < chars.size() && latinLetter(chars[k])) continue;
    if (k - run >= size_t(kHyphenMinLetters) && k - run <= kLongestRun) {
      letters(std::u32string_view(chars).substr(run, k - run),
              word.substr(starts[run], starts[k] - starts[run]), starts[run], out);
    }
    // After a hyphen or dash between letters.
    if (k < chars.size() && breaksAfter(chars[k]) && k > 0 && u_isalpha(UChar32(chars[k - 1])) &&
        k + 1 < chars.size() && u_isalpha(UChar32(chars[k + 1]))) {
      out.push_back({starts[k + 1], false});
    }
    run = k + 1;
  }
  return out;
}

void Hyphenator::letters(std::u32string_view run, std::string_view bytes, size_t base,
                         std::vector<Split>& out) const {
  // The dictionaries hold lower-case patterns, in UTF-8 or in ISO 8859-1.
  std::string lower;
  for (char32_t c : run) {
    const char32_t l = char32_t(u_tolower(UChar32(c)));
    if (dict_->utf8) {
      page::AppendRune(lower, l);
    } else if (l <= 0xFF) {
      lower += char(l);
    } else {
      return;  // a letter the dictionary's character set does not have
    }
  }
  std::vector<char> hyphens(lower.size() + 5, '0');
  char** rep = nullptr;
  int* pos = nullptr;
  int* cut = nullptr;
  {
    std::lock_guard lock(dict_->mu);
    if (hnj_hyphen_hyphenate3(dict_->dict.get(), lower.data(), int(lower.size()), hyphens.data(),
                              nullptr, &rep, &pos, &cut, 2, 3, 2, 2) != 0) {
      return;
    }
  }
  // With a UTF-8 dictionary the marks are per character, as with ISO 8859-1.
  std::vector<size_t> starts;
  for (size_t i = 0; i < bytes.size();) {
    starts.push_back(i);
    (void)page::NextRune(bytes, i);
  }
  for (size_t k = 0; k + 1 < run.size() && k + 1 < starts.size(); ++k) {
    // A split that changes the letters (old German "ck" to "k-k") is not
    // taken: the word's text stays as written.
    const bool changes = rep != nullptr && rep[k] != nullptr;
    if ((hyphens[k] - '0') % 2 == 1 && !changes) out.push_back({base + starts[k + 1], true});
  }
  if (rep != nullptr) {
    for (size_t k = 0; k < lower.size(); ++k) std::free(rep[k]);
    std::free(rep);
  }
  std::free(pos);
  std::free(cut);
}

}  // namespace ui
