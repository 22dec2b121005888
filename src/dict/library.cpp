// The dictionaries installed, stacked, and a lookup through them and the
// forms of the word.
#include <unicode/uchar.h>

#include <algorithm>

#include "dict/source.h"
#include "page/fold.h"
#include "page/text.h"
#include "sys/self.h"

namespace dict {

namespace {

// Files looked at per folder at most: opening stays cheap whatever a
// folder holds.
constexpr int kMostFiles = 4096;

// A word as selected in a text, without the punctuation around it
// ("“geese,”" is "geese").
std::string_view bare(std::string_view word) {
  word = page::Trim(word);
  auto wordChar = [](char32_t c) { return u_isalnum(UChar32(c)) != 0; };
  // Scans a copy of the position, so that from stays at the start of the first letter or digit. A
  // word of punctuation alone ends with from at its size and gives an empty view.
  size_t from = 0;
  while (from < word.size()) {
    size_t next = from;
    if (wordChar(page::NextRune(word, next))) break;
    from = next;
  }
  size_t to = word.size();
  while (to > from) {
    size_t start = to - 1;
    while (start > from && (uint8_t(word[start]) & 0xC0) == 0x80) --start;
    size_t i = start;
    if (wordChar(page::NextRune(word, i))) break;
    to = start;
  }
  // Only the ends are cut: "(well-known)" keeps its hyphen. The view points into the caller's
  // text.
  return word.substr(from, to - from);
}

// Norwegian's two written standards and its macrolanguage are one for
// choosing dictionaries.
std::string languageGroup(std::string_view tag) {
  std::string p = PrimaryLanguage(tag);
  if (p == "nb" || p == "nn") return "no";
  return p;
}

// Called for one folder after another with the same out: a name already taken is skipped, so the
// earlier folder wins.
void addDictionaries(const std::filesystem::path& folder,
                     std::vector<std::shared_ptr<Source>>& out) {
  std::error_code err;
  std::vector<std::filesystem::path> files;
  int seen = 0;
  // With err given, a folder that does not exist ends the loop instead of throwing. Subfolders
  // count towards kMostFiles too.
  for (auto it = std::filesystem::recursive_directory_iterator(
           folder, std::filesystem::directory_options::skip_permission_denied, err);
       !err && it != std::filesystem::recursive_directory_iterator() && ++seen <= kMostFiles;
       it.increment(err)) {
    // The folder's own entries have depth 0, so a/b/x.ifo is still found while a/b/c is not
    // entered.
    if (it.depth() >= 2) it.disable_recursion_pending();
    const std::filesystem::path& p = it->path();
    const std::string ext = p.extension().string();
    if ((ext == ".index" || ext == ".ifo") && it->is_regular_file(err)) files.push_back(p);
  }
  // Directory order is unspecified; sorting settles which of two files with one name is taken.
  // "wn.ifo" comes before "wn.index".
  std::sort(files.begin(), files.end());
  for (const std::filesystem::path& p : files) {
    const std::string name = p.stem().string();
    if (std::any_of(out.begin(), out.end(), [&](const auto& s) { return s->name() == name; }))
      continue;
    std::shared_ptr<Source> s = p.extension() == ".index" ? OpenDictd(p, name, LanguageOfName(name))
                                                          : OpenStarDict(p, LanguageOfName(name));
    // A file that gave no source leaves its name free for a later one.
    if (s) out.push_back(std::move(s));
  }
}

}  // namespace

Places Places::For(const std::filesystem::path& stateDir, bool desktop) {
  Places out;
  const std::filesystem::path program = sys::ProgramDir();
  for (const std::filesystem::path& dir : {program, stateDir}) {
    // An empty path would make "dict" relative to the working directory.
    if (dir.empty()) continue;
    if (std::find(out.dictionaries.begin(), out.dictionaries.end(), dir / "dict") !=
        out.dictionaries.end())
      continue;
    out.dictionaries.push_back(dir / "dict");
    out.exceptions.push_back(dir / "dict");
  }
  if (!program.empty()) out.hunspell.push_back(program / "hunspell");
  // The system's folders go last, so that dictionaries beside the program or in stateDir take
  // precedence over those of the same name.
  if (desktop) {
    out.dictionaries.insert(out.dictionaries.end(), {"/usr/share/dictd", "/usr/share/stardict"});
    out.exceptions.push_back("/usr/share/wordnet");
    out.hunspell.push_back("/usr/share/hunspell");
  }
  return out;
}

Library::Library() = default;
Library::~Library() = default;
Library::Library(Library&&) noexcept = default;
Library& Library::operator=(Library&&) noexcept = default;

Library Library::Open(const Places& places) {
  Library out;
  for (const std::filesystem::path& folder : places.dictionaries)
    addDictionaries(folder, out.sources_);
  // Sorted only once all folders are in, as their order decides between equal names; Lookup relies
  // on this order.
  std::sort(out.sources_.begin(), out.sources_.end(),
            [](const auto& a, const auto& b) { return a->name() < b->name(); });
  out.forms_ = std::make_shared<Forms>(places.exceptions, places.hunspell);
  return out;
}

std::vector<std::string> Library::Names() const {
  std::vector<std::string> out;
  for (const auto& s : sources_) out.push_back(s->name());
  return out;
}

void Library::Prepare(std::string_view lang) const {
  if (forms_) forms_->Prepare(lang);
}

// Tries the word as written, then its irregular English bases, then its stems, and stops at the
// first step that finds entries.
Found Library::Lookup(std::string_view asked, std::string_view lang) const {
  Found out;
  const std::string_view word = bare(asked);
  if (word.empty() || word.size() > kLongestWord) return out;
  // The text's language first, then dictionaries of no known language,
  // then the rest; by name within each (sources_ is sorted by name).
  const std::string group = languageGroup(lang.empty() ? "en" : lang);
  std::vector<const Source*> order;
  for (int rank = 0; rank < 3; ++rank) {
    for (const auto& s : sources_) {
      const std::string l = languageGroup(s->lang());
      // For "de-AT", a "de" dictionary ranks 0, one of unknown language 1 and an "en" one 2.
      const int r = l == group ? 0 : (l.empty() ? 1 : 2);
      if (r == rank) order.push_back(s.get());
    }
  }
  auto fail = [&](const Source& s, std::string detail) {
    const std::string title = s.title();
    // Several steps may meet the same broken dictionary; it is listed once, with its first detail.
    for (const Failure& f : out.failures) {
      if (f.dictionary == title) return;
    }
    out.failures.push_back({title, std::move(detail)});
  };
  // Every dictionary's entries for any of words; true when there were any.
  auto find = [&](const std::vector<std::string>& words, bool synonyms) {
    for (const Source* s : order) {
      for (const std::string& w : words) {
        auto entries = s->Find(w, synonyms);
        if (!entries) {
          fail(*s, std::move(entries.error()));
          // Gives up on this dictionary only; the next ones are still searched.
          break;
        }
        for (Entry& e : *entries) {
          // Two spellings can lead to one entry. Senses are compared too, so entries sharing a
          // headword but not their text all stay.
          const bool again =
              std::any_of(out.entries.begin(), out.entries.end(), [&](const Entry& x) {
                return x.dictionary == e.dictionary && x.headword == e.headword &&
                       x.senses == e.senses;
              });
          if (!again) out.entries.push_back(std::move(e));
        }
      }
    }
    // Tells of this call alone only because each step runs while entries is still empty.
    return !out.entries.empty();
  };
  const std::vector<std::string> asWritten = {std::string(word)};
  // Synonyms are tried only when no dictionary, of whatever language, has the word as a headword.
  if (find(asWritten, false) || find(asWritten, true)) return out;
  if (forms_ && group == "en") {
    if (const std::vector<std::string> bases = forms_->Exceptions(word);
        !bases.empty() && find(bases, false))
      return out;
  }
  if (forms_) {
    // Takes lang, not group, since the region chooses the speller: "en-GB" and "en-US" use
    // different files.
    const std::vector<std::string> stems = forms_->Stems(word, lang);
    if (!stems.empty()) (void)(find(stems, false) || find(stems, true));
  }
  return out;
}

std::string Describe(std::string_view word, const Found& found) {
  std::string out;
  for (const Entry& e : found.entries) {
    if (!out.empty()) out += '\n';
    out += e.headword + " — " + e.dictionary + "\n";
    std::string pos;
    int n = 0;
    const bool numbered = e.senses.size() > 1;
    for (const Sense& s : e.senses) {
      // Numbers restart under each part of speech: senses n, n, v are numbered 1, 2, 1.
      if (s.pos != pos || n == 0) {
        if (!s.pos.empty()) out += s.pos + "\n";
        pos = s.pos;
        n = 0;
      }
      ++n;
      bool first = true;
      for (std::string_view line : page::Lines(s.text)) {
        // Further lines of a sense are indented without a number, as is an entry's only sense.
        out += numbered && first ? "  " + std::to_string(n) + ". " : "  ";
        out += line;
        out += '\n';
        first = false;
      }
    }
  }
  if (found.entries.empty())
    out += std::string(bare(word).empty() ? word : bare(word)) + ": not found\n";
  // Failures follow even when entries were found; the detail kept in each is not printed.
  for (const Failure& f : found.failures)
    out += f.dictionary + ": " + std::string(kCouldNotRead) + "\n";
  return out;
}

}  // namespace dict
