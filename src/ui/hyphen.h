// Where a word may be split at the end of a line: the hyphenation patterns
// of its language (Debian's hyphen-* dictionaries through libhyphen), and
// the hyphens and dashes already in it.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace ui {

// Words of fewer letters are never split by the patterns.
inline constexpr int kHyphenMinLetters = 6;

// A place where a word may be split.
struct Split {
  size_t at = 0;        // bytes of the word before the split
  bool hyphen = false;  // a hyphen is added at the line's end (not for a
                        // split after a hyphen or a dash already there)
  bool operator==(const Split&) const = default;
};

// The splits of words already asked for, by word: one layout asks about the
// same words again and again.
using SplitMemo = std::unordered_map<std::string, std::vector<Split>>;

class Hyphenator {
 public:
  // The patterns of a language tag ("en", "de-AT", "pt-BR", "nb"), loaded
  // once per program from the folder "hyphen" beside the program, else
  // from /usr/share/hyphen; none for a language without patterns.
  static std::shared_ptr<const Hyphenator> For(std::string_view lang);
  // Whether the patterns of a language tag have been looked for already
  // (loaded, or found missing): For then costs no load.
  static bool Loaded(std::string_view lang);

  // The splits of a word, in order. Words with digits and addresses are
  // never split; hyphens and dashes inside a word allow a split after
  // them; the patterns split runs of at least kHyphenMinLetters Latin
  // letters, as the dictionary says.
  [[nodiscard]] std::vector<Split> Splits(std::string_view word) const;

  ~Hyphenator();
  Hyphenator(const Hyphenator&) = delete;
  Hyphenator& operator=(const Hyphenator&) = delete;

 private:
  struct Dict;
  explicit Hyphenator(std::unique_ptr<Dict> dict);
  // The pattern splits of a run of letters, appended as offsets from base.
  void letters(std::u32string_view run, std::string_view bytes, size_t base,
               std::vector<Split>& out) const;
  std::unique_ptr<Dict> dict_;
};

// Tokens shorter than this many bytes never break at their punctuation.
inline constexpr size_t kTokenMin = 12;

// Where a long token (an address, an e-mail address, a path,
// "Bulgaria/Israel/Hungary") may break without a hyphen: after each run of
// "/", ".", "@", "_", "-", "?", "&" or "=" inside it, at least two bytes
// from either end. None for a token shorter than kTokenMin bytes.
std::vector<Split> TokenSplits(std::string_view word);

// Where Debian installs the patterns.
inline constexpr std::string_view kDebianHyphen = "/usr/share/hyphen";

// The dictionary file name for a language tag ("hyph_en_US.dic"), or empty
// when none is shipped for it.
std::string_view HyphenFile(std::string_view lang);
// Every dictionary file shipped, once each.
std::vector<std::string_view> HyphenFiles();

}  // namespace ui
