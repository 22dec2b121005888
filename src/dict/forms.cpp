// Other forms of a word: WordNet's exception lists for the irregular forms
// of English ("geese goose", "went go"), and Hunspell's stemmer for the
// regular ones of each language (running, Häuser).
#include <algorithm>
#include <hunspell/hunspell.hxx>
#include <map>
#include <new>

#include "dict/source.h"
#include "page/text.h"

namespace dict {

namespace {

// WordNet's lists are under 40 kB each.
constexpr uint64_t kLargestExceptions = 16 << 20;
// Hunspell takes words up to about this long; longer ones are no words.
constexpr size_t kLongestStemmed = 100;

// WordNet's exception lists, one per part of speech.
constexpr std::string_view kExceptionFiles[] = {"noun.exc", "verb.exc", "adj.exc", "adv.exc"};

// Hunspell's dictionary for a language tag, as Debian names its files;
// the first row of a primary subtag that matches the region (or has none)
// wins.
struct Speller {
  std::string_view tag, region, file;
};
constexpr Speller kSpellers[] = {
    {"en", "gb", "en_GB"}, {"en", "uk", "en_GB"}, {"en", "au", "en_GB"}, {"en", "nz", "en_GB"},
    {"en", "ie", "en_GB"}, {"en", "za", "en_GB"}, {"en", "in", "en_GB"}, {"en", "", "en_US"},
    {"de", "", "de_DE"},   {"fr", "", "fr"},      {"es", "", "es_ES"},   {"it", "", "it_IT"},
    {"pt", "br", "pt_BR"}, {"pt", "", "pt_PT"},   {"nl", "", "nl"},      {"da", "", "da_DK"},
    {"sv", "", "sv_SE"},   {"nb", "", "nb_NO"},   {"no", "", "nb_NO"},   {"nn", "", "nn_NO"},
    {"is", "", "is_IS"},
};

std::string_view spellerFile(std::string_view lang) {
  std::string tag = page::Lower(page::Trim(lang));
  if (tag.empty()) tag = "en";
  std::replace(tag.begin(), tag.end(), '_', '-');
  const size_t dash = tag.find('-');
  const std::string_view primary = std::string_view(tag).substr(0, dash);
  std::string_view region;
  if (dash != std::string::npos) region = std::string_view(tag).substr(dash + 1, 2);
  for (const Speller& s : kSpellers) {
    if (s.tag == primary && (s.region.empty() || s.region == region)) return s.file;
  }
  return {};
}

std::optional<std::string> toLatin1(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size();) {
    const char32_t c = page::NextRune(s, i);
    if (c > 0xFF) return std::nullopt;
    out += char(c);
  }
  return out;
}

std::string fromLatin1(std::string_view s) {
  std::string out;
  for (char c : s) page::AppendRune(out, char32_t(uint8_t(c)));
  return out;
}

}  // namespace

// One language's Hunspell: its calls under a lock, as the library does not
// promise one object to several threads.
struct Forms::Stemmer {
  std::unique_ptr<Hunspell> hunspell;
  bool latin1 = false;  // the dictionary is in ISO 8859-1, not UTF-8
  std::mutex mu;
};

struct Forms::State {
  std::vector<std::filesystem::path> exceptionDirs, hunspellDirs;
  std::mutex mu;
  bool exceptionsRead = false;
  std::vector<Mapped> exceptions;
  std::map<std::string, std::shared_ptr<Stemmer>, std::less<>> stemmers;  // by file; null: none

  std::shared_ptr<Stemmer> stemmer(std::string_view file) {
    std::lock_guard lock(mu);
    if (auto it = stemmers.find(file); it != stemmers.end()) return it->second;
    std::shared_ptr<Stemmer> out;
    for (const std::filesystem::path& dir : hunspellDirs) {
      std::error_code err;
      const std::filesystem::path aff = dir / (std::string(file) + ".aff"),
                                  dic = dir / (std::string(file) + ".dic");
      if (!std::filesystem::is_regular_file(aff, err) ||
          !std::filesystem::is_regular_file(dic, err))
        continue;
      try {
        auto s = std::make_shared<Stemmer>();
        s->hunspell = std::make_unique<Hunspell>(aff.c_str(), dic.c_str());
        const std::string encoding = s->hunspell->get_dict_encoding();
        if (encoding == "ISO8859-1") {
          s->latin1 = true;
        } else if (encoding != "UTF-8") {
          continue;  // a character set the words are not converted to
        }
        out = std::move(s);
      } catch (const std::bad_alloc&) {
        continue;
      }
      break;
    }
    stemmers.emplace(std::string(file), out);
    return out;
  }
};

Forms::Forms(std::vector<std::filesystem::path> exceptionDirs,
             std::vector<std::filesystem::path> hunspellDirs)
    : state_(std::make_unique<State>()) {
  state_->exceptionDirs = std::move(exceptionDirs);
  state_->hunspellDirs = std::move(hunspellDirs);
}

Forms::~Forms() = default;

std::vector<std::string> Forms::Exceptions(std::string_view word) const {
  std::vector<std::string> out;
  if (word.empty() || word.size() > kLongestStemmed) return out;
  std::lock_guard lock(state_->mu);
  if (!state_->exceptionsRead) {
    state_->exceptionsRead = true;
    for (const std::filesystem::path& dir : state_->exceptionDirs) {
      for (std::string_view file : kExceptionFiles) {
        if (auto map = Mapped::Open(dir / file, kLargestExceptions))
          state_->exceptions.push_back(std::move(*map));
      }
      if (!state_->exceptions.empty()) break;
    }
  }
  // The lists are in lower case, spaces written as "_", sorted byte for
  // byte: "geese goose".
  std::string key = LowerKey(word);
  std::replace(key.begin(), key.end(), ' ', '_');
  for (const Mapped& m : state_->exceptions) {
    const std::string_view b = m.bytes();
    // The first line not less than key, by halving over line starts.
    size_t lo = 0, hi = b.size();
    auto lineAt = [&](size_t at) {
      const size_t nl = b.find('\n', at);
      return b.substr(at, nl == std::string_view::npos ? b.size() - at : nl - at);
    };
    while (lo < hi) {
      size_t start = lo + (hi - lo) / 2;
      while (start > lo && b[start - 1] != '\n') --start;
      const std::string_view line = lineAt(start);
      if (line.substr(0, line.find(' ')) < key) {
        lo = start + line.size() + 1;
      } else {
        hi = start;
      }
    }
    for (size_t at = lo; at < b.size();) {
      const std::string_view line = lineAt(at);
      at += line.size() + 1;
      std::vector<std::string_view> fields = page::Fields(line);
      if (fields.empty() || fields[0] != key) break;
      for (size_t k = 1; k < fields.size(); ++k) {
        std::string base(fields[k]);
        std::replace(base.begin(), base.end(), '_', ' ');
        if (std::find(out.begin(), out.end(), base) == out.end()) out.push_back(std::move(base));
      }
    }
  }
  return out;
}

std::vector<std::string> Forms::Stems(std::string_view word, std::string_view lang) const {
  std::vector<std::string> out;
  const std::string_view file = spellerFile(lang);
  if (file.empty() || word.empty() || word.size() > kLongestStemmed) return out;
  // Hunspell is given well-formed UTF-8 only.
  for (size_t i = 0; i < word.size();) {
    const size_t n = page::Utf8Length(word, i);
    if (n == 0) return out;
    i += n;
  }
  const std::shared_ptr<Stemmer> s = state_->stemmer(file);
  if (!s) return out;
  std::optional<std::string> asked =
      s->latin1 ? toLatin1(word) : std::optional<std::string>(std::string(word));
  if (!asked) return out;
  std::vector<std::string> stems;
  try {
    std::lock_guard lock(s->mu);
    stems = s->hunspell->stem(*asked);
  } catch (const std::bad_alloc&) {
    return out;
  }
  const std::string lower = LowerKey(word);
  for (std::string& stem : stems) {
    std::string form = s->latin1 ? fromLatin1(stem) : std::move(stem);
    if (LowerKey(form) == lower) continue;  // the word itself
    if (std::find(out.begin(), out.end(), form) == out.end()) out.push_back(std::move(form));
  }
  return out;
}

void Forms::Prepare(std::string_view lang) const {
  if (const std::string_view file = spellerFile(lang); !file.empty()) (void)state_->stemmer(file);
}

}  // namespace dict
