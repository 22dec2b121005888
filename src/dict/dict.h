// Looking words up in the dictionaries installed: dictd files (an ".index"
// with its ".dict" or dictzip ".dict.dz") and StarDict files (".ifo",
// ".idx", ".dict" or ".dict.dz", ".syn"). Opening them costs a listing of
// their folders and a read of each StarDict ".ifo"; every index is read in
// place, searched when a word is looked up.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace dict {

// What a dictionary that fails says, whatever the fault (a damaged index,
// a bad dictzip chunk table, an entry past the end of the data).
inline constexpr std::string_view kCouldNotRead = "could not read this dictionary";

// Words longer than this many bytes are not looked up (no headword is that
// long, and a folded key must stay small).
inline constexpr size_t kLongestWord = 256;
// Entries longer than this many bytes are taken for damage.
inline constexpr size_t kLongestEntry = 1 << 20;

// One sense of an entry: its part of speech when the entry tells it
// ("noun", "verb"; empty otherwise) and its text, paragraphs separated by
// line feeds.
struct Sense {
  std::string pos;
  std::string text;
  bool operator==(const Sense&) const = default;
};

// An entry of one dictionary.
struct Entry {
  std::string dictionary;  // the dictionary's name, as it names itself
  std::string headword;    // "goose" for a lookup of "geese"
  std::vector<Sense> senses;
};

// A dictionary that could not be read: its name and what was wrong, for a
// log line; the user is shown kCouldNotRead.
struct Failure {
  std::string dictionary;
  std::string detail;
};

struct Found {
  std::vector<Entry> entries;  // empty: not found
  std::vector<Failure> failures;
};

class Source;
class Forms;

// Where dictionaries and the forms of words are looked for.
struct Places {
  std::vector<std::filesystem::path> dictionaries;  // dictd and StarDict files, two levels down too
  std::vector<std::filesystem::path> exceptions;  // WordNet's noun.exc, verb.exc, adj.exc, adv.exc
  std::vector<std::filesystem::path> hunspell;    // Hunspell's LANG_REGION.aff and .dic

  // The reader's: "dict" beside the program and in the state folder (where
  // WordNet's exception lists go too), Hunspell's files in "hunspell" beside
  // the program; on a desktop Debian's folders as well (/usr/share/dictd,
  // /usr/share/stardict, /usr/share/wordnet, /usr/share/hunspell).
  static Places For(const std::filesystem::path& stateDir, bool desktop);
};

class Library {
 public:
  // The dictionaries in the folders given, in order; a folder that does
  // not exist is passed over, and of several dictionaries of one name the
  // first is taken. Reads no index.
  static Library Open(const Places& places);

  // The entries for a word in every dictionary that has it: dictionaries
  // of the language lang (a tag: "en", "de-AT"; empty is English) first,
  // then those whose language is not known, then the others, each group by
  // name. Letters' case is never told apart, accents where a dictionary
  // sorts without them. A word not found as written is looked for by the
  // dictionaries' own forms (StarDict's synonyms), then, for English, by
  // WordNet's exception lists ("geese" to "goose"), then by the stems
  // Hunspell gives in the language ("Häuser" to "Haus"). Safe to call from
  // several threads.
  [[nodiscard]] Found Lookup(std::string_view word, std::string_view lang) const;

  // Loads the stemmer of a language ahead of a lookup (its load is the
  // costly part of a first lookup by a stem).
  void Prepare(std::string_view lang) const;

  // The dictionaries' names, in the order of a lookup in no language.
  [[nodiscard]] std::vector<std::string> Names() const;

  Library();
  ~Library();
  Library(Library&&) noexcept;
  Library& operator=(Library&&) noexcept;

 private:
  std::vector<std::shared_ptr<Source>> sources_;
  std::shared_ptr<Forms> forms_;
};

// The entries as the definition box shows them, as text: each headword
// with its dictionary's name, then its senses, numbered, under their part
// of speech. A word not found: "WORD: not found"; each dictionary that
// failed: "NAME: could not read this dictionary".
std::string Describe(std::string_view word, const Found& found);

}  // namespace dict
