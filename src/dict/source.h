// The dictionary module's own parts: one installed dictionary behind a
// small interface, the files it is read from, and the shapes of entries.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dict/dict.h"
#include "sys/fd.h"

namespace dict {

// Indexes larger than this are refused: no real one comes near, and a
// damaged size must not send a scan over gigabytes.
inline constexpr uint64_t kLargestIndex = 256ull << 20;
// Entries of one word taken from one dictionary at most, and the bytes of
// them read (a damaged index may point every line at one large entry).
inline constexpr size_t kMostEntries = 16;
inline constexpr uint64_t kMostBytes = 4 << 20;
// A line of a dictd index (a headword, two numbers) longer than this is
// damage.
inline constexpr size_t kLongestLine = 4096;

// A file read in place: a read-only mapping of all of it.
class Mapped {
 public:
  // The file at path, or what failed; an empty file is refused, as is one
  // larger than most bytes.
  static std::expected<Mapped, std::string> Open(const std::filesystem::path& path, uint64_t most);
  [[nodiscard]] std::string_view bytes() const {
    return {reinterpret_cast<const char*>(map_.bytes().data()), map_.bytes().size()};
  }

 private:
  sys::Mapping map_;
};

// The data file of a dictionary, plain or dictzip: a gzip file whose
// "RA" extra field lists the compressed sizes of its chunks, each of which
// inflates alone, so that any part is read by inflating only the chunks
// that hold it.
class Data {
 public:
  static std::expected<Data, std::string> Open(const std::filesystem::path& path);
  // The bytes [offset, offset + size) of the uncompressed data.
  [[nodiscard]] std::expected<std::string, std::string> Read(uint64_t offset, uint64_t size) const;

  Data();
  ~Data();
  Data(Data&&) noexcept;
  Data& operator=(Data&&) noexcept;

 private:
  struct Zip;
  sys::Fd fd_;
  uint64_t size_ = 0;  // of the file as it lies
  std::unique_ptr<Zip> zip_;
};

// One installed dictionary.
class Source {
 public:
  virtual ~Source() = default;
  // The name it is stacked by (its files' name) and the language it
  // defines words of ("en"; empty when not known).
  [[nodiscard]] const std::string& name() const { return name_; }
  [[nodiscard]] const std::string& lang() const { return lang_; }
  // The name it gives itself, for the reader: read at the first lookup.
  [[nodiscard]] virtual std::string title() const = 0;
  // The entries whose headword is word, whatever the case of its letters
  // (and without its accents when the dictionary has it so), or the entries
  // a synonym or form of that spelling leads to when synonyms is set.
  [[nodiscard]] virtual std::expected<std::vector<Entry>, std::string> Find(
      std::string_view word, bool synonyms) const = 0;

 protected:
  // Reads what a lookup needs (maps the index, opens the data) the first
  // time it is called, with mu_ held; a failure is kept and given again.
  [[nodiscard]] std::expected<void, std::string> opened() const {
    if (!tried_) {
      tried_ = true;
      if (auto ok = load(); !ok) failure_ = ok.error().empty() ? "unreadable" : ok.error();
    }
    if (!failure_.empty()) return std::unexpected(failure_);
    return {};
  }
  [[nodiscard]] virtual std::expected<void, std::string> load() const = 0;

  std::string name_, lang_;
  mutable std::mutex mu_;  // held by each lookup: the readers keep state

 private:
  mutable bool tried_ = false;
  mutable std::string failure_;
};

std::shared_ptr<Source> OpenDictd(const std::filesystem::path& index, std::string name,
                                  std::string lang);
// nullptr when the ".ifo" is not one.
std::shared_ptr<Source> OpenStarDict(const std::filesystem::path& ifo, std::string lang);

// A word in lower case, every letter (ICU's simple case mapping).
std::string LowerKey(std::string_view word);
// The spellings of a word an index is searched for: as written, in lower
// case, capitalised, and without its accents; each once.
std::vector<std::string> Probes(std::string_view word);

// Whether s has a byte beyond ASCII (read eight at a time: indexes are
// scanned for them).
bool HasNonAscii(std::string_view s);

// Headwords with letters beyond ASCII kept at most per index (the largest
// dictionaries have a few hundred thousand headwords in all).
inline constexpr size_t kMostAccented = 1 << 19;

// The headwords with letters beyond ASCII by their folded keys: how
// "cafe" reaches "café", which an index sorts far from it (after "cafes").
class Accented {
 public:
  // Adds a headword and where its entry is, if it has such letters.
  void Add(std::string_view headword, uint64_t where);
  void Sort();
  // Where the entries whose headword folds to key (a FoldKey) are.
  [[nodiscard]] std::vector<uint64_t> Find(std::string_view key) const;

 private:
  std::vector<std::pair<std::string, uint64_t>> rows_;
};

// The senses of an entry's plain text: WordNet's "n 1: ..." numbered senses
// with their parts of speech, else the text's paragraphs as one sense. The
// lines of a wrapped text (dictd's) are paragraphs only when blank lines
// part them, each line of another one (StarDict's) is one. The headword's
// own line, first, is left out.
std::vector<Sense> PlainSenses(std::string_view body, std::string_view headword, bool wrapped);
// Text from markup (HTML, Pango, XDXF): tags dropped, line breaks and
// paragraphs kept, character references decoded. XDXF's part of speech
// (<pos>) goes to pos.
std::string MarkupText(std::string_view markup, std::string* pos = nullptr);

// The language of a dictionary from its name: an ISO 639 code where the
// name has one ("freedict-deu-eng", "en-de"), English for the dictd
// dictionaries known to be English ("wn", "gcide"); empty when not told.
std::string LanguageOfName(std::string_view name);
// The primary subtag of a language tag, lower case ("de" of "de-AT").
std::string PrimaryLanguage(std::string_view tag);

// Other forms of words: WordNet's exception lists ("geese goose") and
// Hunspell's stems, by language; each loaded once, when first asked for.
class Forms {
 public:
  Forms(std::vector<std::filesystem::path> exceptionDirs,
        std::vector<std::filesystem::path> hunspellDirs);
  ~Forms();
  // The base forms the exception lists give a word of English (folded).
  [[nodiscard]] std::vector<std::string> Exceptions(std::string_view key) const;
  // The stems Hunspell gives a word in a language, other than the word.
  [[nodiscard]] std::vector<std::string> Stems(std::string_view word, std::string_view lang) const;
  // Loads the stemmer of a language now (a lookup then costs no load).
  void Prepare(std::string_view lang) const;

 private:
  struct Stemmer;
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace dict
