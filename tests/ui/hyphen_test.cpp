// Where words may be split at a line's end.
#include "ui/hyphen.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The word with "|" where the patterns split it (a hyphen is added there)
// and "/" where it may break after a hyphen or dash of its own.
std::string marked(const ui::Hyphenator& h, std::string_view word) {
  std::string out;
  size_t from = 0;
  for (const ui::Split& s : h.Splits(word)) {
    out += std::string(word.substr(from, s.at - from)) + (s.hyphen ? "|" : "/");
    from = s.at;
  }
  return out + std::string(word.substr(from));
}

TEST(Hyphenation, WhereTheDictionarySays) {
  struct Row {
    std::string_view lang, word, want;
  };
  const Row rows[] = {
      {"en", "environmental", "en|vi|ron|men|tal"},
      {"en-US", "hyphenation", "hy|phen|ation"},
      {"", "Environmental,", "En|vi|ron|men|tal,"},  // no language: English; case and commas
      {"en", "environmental-protection", "en|vi|ron|men|tal-/pro|tec|tion"},
      {"en", "London\u2014Paris", "Lon|don\u2014/Paris"},
      {"fr", "pr\u00e9c\u00e9demment", "pr\u00e9|c\u00e9|dem|ment"},  // UTF-8 patterns
      {"de-AT", "Donaudampfschiff", "Do|nau|dampf|schiff"},           // ISO 8859-1 patterns
      {"de", "gr\u00f6\u00dferen", "gr\u00f6|\u00dfe|ren"},
      // Never split: short words, digits, addresses, other scripts.
      {"en", "table", "table"},
      {"en", "e-mail", "e-mail"},
      {"en", "COVID-19", "COVID-19"},
      {"en", "1990s-era", "1990s-era"},
      {"en", "www.environmental.org", "www.environmental.org"},
      {"en", "https://example.com/environmental", "https://example.com/environmental"},
      {"en", "\u043e\u043a\u0440\u0443\u0436\u0430\u044e\u0449\u0435\u0439",
       "\u043e\u043a\u0440\u0443\u0436\u0430\u044e\u0449\u0435\u0439"},
  };
  for (const Row& r : rows) {
    auto h = ui::Hyphenator::For(r.lang);
    ASSERT_TRUE(h) << r.lang;
    EXPECT_EQ(marked(*h, r.word), r.want) << r.lang << " " << r.word;
  }
}

TEST(Hyphenation, LongTokensBreakAfterTheirPunctuation) {
  struct Row {
    std::string_view word, want;  // "/" marks where the token may break
  };
  const Row rows[] = {
      {"https://example.com/a/long?x=1&y=2", "https:///example./com//a//long?/x=/1&/y=2"},
      {"pic.twitter.com/AbCdEf", "pic./twitter./com//AbCdEf"},
      {"Bulgaria/Israel/Hungary", "Bulgaria//Israel//Hungary"},
      {"first.last@example.org", "first./last@/example./org"},
      {"snake_case_identifier", "snake_/case_/identifier"},
      {"state-of-the-art", "state-/of-/the-/art"},
      // short tokens, punctuation at the ends, and runs of punctuation
      {"e.g./i.e.", "e.g./i.e."},
      {"...ellipsis...and", ".../ellipsis.../and"},
      {"trailing.dot.words.", "trailing./dot./words."},
      {"nopunctuationatall", "nopunctuationatall"},
  };
  for (const Row& r : rows) {
    std::string out;
    size_t from = 0;
    for (const ui::Split& s : ui::TokenSplits(r.word)) {
      EXPECT_FALSE(s.hyphen) << r.word;
      out += std::string(r.word.substr(from, s.at - from)) + "/";
      from = s.at;
    }
    EXPECT_EQ(out + std::string(r.word.substr(from)), r.want) << r.word;
  }
}

TEST(Hyphenation, LanguagesAndTheirFiles) {
  struct Row {
    std::string_view lang, file;
  };
  const Row rows[] = {
      {"", "hyph_en_US.dic"},      {"en", "hyph_en_US.dic"},      {"EN-gb", "hyph_en_GB.dic"},
      {"en_AU", "hyph_en_GB.dic"}, {"pt-BR", "hyph_pt_BR.dic"},   {"pt", "hyph_pt_PT.dic"},
      {"nn", "hyph_nb_NO.dic"},    {"sv-FI", "hyph_sv_SE.dic"},   {"ja", ""},
      {"x-klingon", ""},           {"de-1996", "hyph_de_DE.dic"},
  };
  for (const Row& r : rows) EXPECT_EQ(ui::HyphenFile(r.lang), r.file) << r.lang;
  EXPECT_FALSE(ui::Hyphenator::For("ja"));
  // Every language named has its patterns on this machine.
  for (std::string_view lang :
       {"en", "en-GB", "de", "fr", "es", "it", "pt", "pt-BR", "nl", "da", "sv", "nb", "is"}) {
    EXPECT_TRUE(ui::Hyphenator::For(lang)) << lang;
  }
}

}  // namespace
