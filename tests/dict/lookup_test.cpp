// Looking words up in small dictionaries of both formats written here:
// headwords as written and folded, the dictionaries' own forms, WordNet's
// exception lists, Hunspell's stems, the order of the stack, and the text
// an entry is shown as.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "dict/dict.h"
#include "dict/source.h"
#include "writers.h"

namespace dict {
// gtest finds this through the namespace of its argument, so it has to stand in dict and not in
// the unnamed namespace below. Without it a mismatch in senses would be printed as raw bytes.
void PrintTo(const Sense& s, std::ostream* os) {
  *os << "{" << s.pos << ": " << s.text << "}";
}
}  // namespace dict

namespace {

using dicttest::Word;

// Holds the cases a parser of WordNet's layout has to handle: a sense wrapped over two lines, a
// second sense that does not repeat its part of speech, a change from noun to verb, and
// cross-references in braces.
const std::string kWordNetGoose =
    "goose\n"
    "    n 1: web-footed long-necked typically gregarious migratory\n"
    "         aquatic birds [syn: {fathead}, {goof}]\n"
    "    2: flesh of a goose (domestic or wild)\n"
    "    v 1: pinch in the buttocks; \"he goosed the girl\"\n";

// Looks in the same folder that places() gives the library, so a test is skipped just where the
// stemmer would lack its files.
bool hasHunspell(const std::string& name) {
  return std::filesystem::exists("/usr/share/hunspell/" + name + ".aff");
}

// Two dictd dictionaries (one plain, one dictzip with chunks shorter than
// an entry) and two StarDict ones (one with synonyms and markup), English
// and German, with WordNet's exception list for nouns beside them.
class Lookup : public ::testing::Test {
 protected:
  // Writes all files first and opens the library last. The folder is named after the running test,
  // and current_test_info() is null outside one, so the fixture can only be built by gtest.
  Lookup() : scratch_(::testing::UnitTest::GetInstance()->current_test_info()->name()) {
    const auto& dir = scratch_.dir();
    dicttest::writeDictd(dir, "wn",
                         {{"goose", kWordNetGoose},
                          {"cat", "cat\n    n 1: feline mammal usually having thick soft fur\n"},
                          {"run", "run\n    v 1: move fast by using one's feet\n"},
                          {"café", "café\n  A small restaurant selling light meals.\n"},
                          {"rock 'n' roll", "rock 'n' roll\n  A kind of music.\n"}},
                         0, "WordNet (r) 3.0 (2006)");
    // Comes to 1075 bytes, so with chunks of 64 the entry covers at least 17 of them and has to be
    // put together from all.
    std::string longBody = "long\n";
    for (int i = 0; i < 40; ++i) longBody += "  Line " + std::to_string(i) + " of a long entry.\n";
    dicttest::writeDictd(
        dir, "gcide", {{"long", longBody}, {"cat", "Cat\n\n  A domestic animal.\n\n  A whip.\n"}},
        64, "The Collaborative International Dictionary of English");
    dicttest::StarDictWords de;
    de.bookname = "Deutsch-Englisch";
    // The file name "german" holds no language pair, so the language is stated in the .ifo. The
    // subfolder makes every test that needs this dictionary depend on the search going below the
    // top folder.
    de.extraIfo = "lang=de-en\n";
    de.words = {{"Haus", "house; building"}, {"Maus", "mouse"}, {"gehen", "to go; to walk"}};
    de.synonyms = {{"ging", "gehen"}, {"gegangen", "gehen"}};
    std::filesystem::create_directories(dir / "sub");
    dicttest::writeStarDict(dir / "sub", "german", de);
    dicttest::StarDictWords html;
    html.bookname = "Marked Up";
    // Declares every entry to be HTML, which is why the bodies carry no type byte of their own.
    // The tags and the &amp; in them are there for the markup to be turned into text.
    html.sametypesequence = "h";
    html.words = {{"mouse",
                   "<b>mouse</b><br>a small rodent &amp; a pointer<br/>"
                   "<p>also: a timid person</p>"},
                  {"Cat", "<i>a cat</i>"},
                  {"Rhône", "a river"}};
    html.synonyms = {{"mice", "mouse"}};
    dicttest::writeStarDict(dir, "freedict-eng-fra", html, 16);
    // Each line has the inflected form first and its base form after it. "geese" is a form in no
    // dictionary here and can be reached only through this list, while "mice" is a synonym in the
    // StarDict above as well.
    dicttest::writeFile(dir / "noun.exc", "geese goose\nmice mouse\nteeth tooth\n");
    library_ = dict::Library::Open(places());
  }

  // Also used by the tests that open a second library or open this one again, so that they see the
  // same folders.
  [[nodiscard]] dict::Places places() const {
    dict::Places p;
    p.dictionaries = {scratch_.dir()};
    p.exceptions = {scratch_.dir()};
    p.hunspell = {"/usr/share/hunspell"};
    return p;
  }

  // Each entry as "dictionary: headword".
  std::vector<std::string> found(const std::string& word, const std::string& lang = "en") {
    // Reports any failure of a dictionary as a test failure, so each lookup made through here also
    // checks that all the files were read. The order of the entries is kept, and the tests compare
    // it.
    std::vector<std::string> out;
    const dict::Found f = library_.Lookup(word, lang);
    for (const dict::Failure& x : f.failures) ADD_FAILURE() << x.dictionary << ": " << x.detail;
    for (const dict::Entry& e : f.entries) out.push_back(e.dictionary + ": " + e.headword);
    return out;
  }

  // Declared before library_, so it is destroyed after it: the folder outlives the library that
  // was opened on it.
  dicttest::Scratch scratch_;
  dict::Library library_;
};

using Hits = std::vector<std::string>;

// Runs without Hunspell's files: no expectation here needs a stem. Words that can't match, such as
// the empty one, 4,000 letters or bytes that are not UTF-8, must give no entries and no failure
// either.
TEST_F(Lookup, WordsAndFormsInBothFormats) {
  const std::string wn = "WordNet (r) 3.0 (2006)", gcide =
                                                       "The Collaborative International "
                                                       "Dictionary of English";
  struct Case {
    std::string word, lang;
    Hits want;
  };
  // The language does not hide a dictionary: "Rhone" asked for as French is found in one named for
  // English to French. In the quoted case the escape \x9C ends because g is no hex digit; a word
  // starting with a to f would be swallowed by it.
  const Case cases[] = {
      {"goose", "en", {wn + ": goose"}},
      {"GOOSE", "en", {wn + ": goose"}},                           // case folded
      {"\xE2\x80\x9Cgoose,\xE2\x80\x9D", "en", {wn + ": goose"}},  // quotes and comma around it
      {"cafe", "en", {wn + ": café"}},  // sorted far from it, found by its folded key
      {"CAFÉ", "en", {wn + ": café"}},
      {"Rhone", "fr", {"Marked Up: Rhône"}},
      {"rock 'n' roll", "en", {wn + ": rock 'n' roll"}},
      {"cat", "en", {"Marked Up: Cat", gcide + ": cat", wn + ": cat"}},  // stacked by name
      {"long", "en", {gcide + ": long"}},    // an entry over several dictzip chunks
      {"geese", "en", {wn + ": goose"}},     // WordNet's exception list
      {"geese", "de", {}},                   // an English list, for English only
      {"mice", "en", {"Marked Up: mouse"}},  // the dictionary's own forms first
      {"haus", "de", {"Deutsch-Englisch: Haus"}},
      {"ging", "de", {"Deutsch-Englisch: gehen"}},  // StarDict's synonyms
      {"GEGANGEN", "de", {"Deutsch-Englisch: gehen"}},
      {"zebra", "en", {}},
      {"", "en", {}},
      {std::string(4000, 'a'), "en", {}},
      {"\xFF\xFE", "en", {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(found(c.word, c.lang), c.want) << c.word << " in " << c.lang;
}

TEST_F(Lookup, StemsByHunspell) {
  // Skipping returns from the test, so nothing below runs with only one of the two languages
  // installed.
  if (!hasHunspell("en_US") || !hasHunspell("de_DE"))
    GTEST_SKIP() << "hunspell-en-us, hunspell-de-de";
  // "cats" is in none of the dictionaries. Its stem is looked up in all of them, and the result is
  // stacked just as for "cat" itself.
  EXPECT_EQ(found("cats", "en"),
            (Hits{"Marked Up: Cat", "The Collaborative International Dictionary of English: cat",
                  "WordNet (r) 3.0 (2006): cat"}));
  EXPECT_EQ(found("runs", "en-US"), Hits{"WordNet (r) 3.0 (2006): run"});
  EXPECT_EQ(found("Häuser", "de"), Hits{"Deutsch-Englisch: Haus"});
  // The check above asks for de_DE and no Austrian files, so a region without its own dictionary
  // has to be served by another of the same language.
  EXPECT_EQ(found("Hauses", "de-AT"), Hits{"Deutsch-Englisch: Haus"});
  // No stemmer for the language: nothing but the word itself.
  EXPECT_EQ(found("cats", "tlh"), Hits{});
}

// Lookups from several threads at once (the reader looks up in the
// background) give what one thread gets; the first of them open the
// dictionaries and load the stemmer meanwhile.
TEST_F(Lookup, FromSeveralThreads) {
  // "cats" and "Häuser" need Hunspell, yet the test does not skip without it: both sides then find
  // nothing and still agree.
  const std::vector<std::pair<std::string, std::string>> words = {
      {"goose", "en"}, {"long", "en"},   {"mice", "en"}, {"geese", "en"}, {"cats", "en"},
      {"ging", "de"},  {"Häuser", "de"}, {"cafe", "en"}, {"zebra", "en"}};
  // A library of its own, so that the threads meet dictionaries not yet opened and share nothing
  // with library_, which gives the results to compare with.
  const dict::Library fresh = dict::Library::Open(places());
  fresh.Prepare("de");
  // Sized before the threads start. Each thread appends to its own element and the outer vector
  // never grows, so no lock is needed.
  std::vector<std::vector<std::string>> got(4);
  std::vector<std::thread> threads;
  for (size_t t = 0; t < got.size(); ++t) {
    // The index is captured by value because the loop goes on changing it. The rest is captured by
    // reference and stays alive until the join.
    threads.emplace_back([&, t] {
      for (int round = 0; round < 5; ++round) {
        for (const auto& [w, lang] : words) {
          const dict::Found f = fresh.Lookup(w, lang);
          got[t].push_back(f.entries.empty() ? "" : f.entries[0].headword);
        }
      }
    });
  }
  // Has to come before got is read below, and before the vectors the threads refer to go out of
  // scope.
  for (std::thread& t : threads) t.join();
  std::vector<std::string> once;
  // Repeats the five rounds so that the lists have equal length: 9 words times 5 rounds is 45
  // headwords, with an empty string where nothing was found.
  for (int round = 0; round < 5; ++round) {
    for (const auto& [w, lang] : words) {
      const dict::Found f = library_.Lookup(w, lang);
      once.push_back(f.entries.empty() ? "" : f.entries[0].headword);
    }
  }
  for (const auto& g : got) EXPECT_EQ(g, once);
}

// Three dictionaries hold the same word, and their order depends on the language asked for: first
// those of that language, then those of unknown language, then those of another. The English one
// is named "aaa-english" so that sorting by name alone would put it first for German too.
TEST_F(Lookup, TheTextsLanguageFirst) {
  dicttest::StarDictWords en;
  en.bookname = "English Words";
  en.extraIfo = "lang=en\n";
  en.words = {{"Rat", "a rodent"}};
  dicttest::writeStarDict(scratch_.dir(), "aaa-english", en);
  dicttest::StarDictWords de = en;
  // With no language in the .ifo, it has to be taken from the file name "freedict-deu-eng".
  de.extraIfo.clear();
  de.bookname = "Deutsche Wörter";
  de.words = {{"Rat", "advice, council"}};
  dicttest::writeStarDict(scratch_.dir(), "freedict-deu-eng", de);
  dicttest::StarDictWords other = en;
  // Neither the .ifo nor the name "misc" tells a language, so this one stands in the middle both
  // times.
  other.extraIfo.clear();
  other.bookname = "Unknown";
  other.words = {{"Rat", "?"}};
  dicttest::writeStarDict(scratch_.dir(), "misc", other);
  // The fixture opened its library before these files existed, so it is opened again.
  library_ = dict::Library::Open(places());
  EXPECT_EQ(found("Rat", "de"),
            (Hits{"Deutsche Wörter: Rat", "Unknown: Rat", "English Words: Rat"}));
  // The region is ignored in the ranking: en-GB puts the dictionary marked "en" first.
  EXPECT_EQ(found("Rat", "en-GB"),
            (Hits{"English Words: Rat", "Unknown: Rat", "Deutsche Wörter: Rat"}));
}

// The first language of a pair counts, being that of the headwords, and a three-letter code
// becomes the two-letter one: "deu-eng" gives "de". A name with hyphens but no known codes gives
// the empty string, which stands for unknown.
TEST(Languages, OfDictionariesByName) {
  EXPECT_EQ(dict::LanguageOfName("wn"), "en");
  EXPECT_EQ(dict::LanguageOfName("freedict-deu-eng"), "de");
  EXPECT_EQ(dict::LanguageOfName("fr-en"), "fr");
  EXPECT_EQ(dict::LanguageOfName("what-is-it"), "");
}

TEST_F(Lookup, SensesAsTheBoxShowsThem) {
  const dict::Found goose = library_.Lookup("goose", "en");
  ASSERT_EQ(goose.entries.size(), 1u);
  // The second sense takes over "noun" from the one before, the wrapped line is joined with a
  // single space, and the braces around cross-references are dropped.
  EXPECT_EQ(goose.entries[0].senses,
            (std::vector<dict::Sense>{
                {"noun",
                 "web-footed long-necked typically gregarious migratory aquatic birds [syn: "
                 "fathead, goof]"},
                {"noun", "flesh of a goose (domestic or wild)"},
                {"verb", "pinch in the buttocks; \"he goosed the girl\""}}));
  // Numbers start again at 1 under each part of speech, whatever the source numbered.
  EXPECT_EQ(dict::Describe("goose", goose),
            "goose — WordNet (r) 3.0 (2006)\n"
            "noun\n"
            "  1. web-footed long-necked typically gregarious migratory aquatic birds [syn: "
            "fathead, goof]\n"
            "  2. flesh of a goose (domestic or wild)\n"
            "verb\n"
            "  1. pinch in the buttocks; \"he goosed the girl\"\n");
  // Paragraphs of unnumbered text; markup as text.
  const dict::Found cat = library_.Lookup("cat", "en");
  ASSERT_EQ(cat.entries.size(), 3u);
  // Entry 1 is the one with chunks of 64, by the order the word test expects. Its first line "Cat"
  // is dropped as the headword although the case differs, and the blank line between paragraphs
  // becomes one line break.
  EXPECT_EQ(cat.entries[1].senses, (std::vector<dict::Sense>{{"", "A domestic animal.\nA whip."}}));
  const dict::Found mouse = library_.Lookup("mouse", "en");
  ASSERT_EQ(mouse.entries.size(), 1u);
  // The bold "mouse" repeats the headword and goes too. <br/> followed by <p> makes one line
  // break, not two.
  EXPECT_EQ(mouse.entries[0].senses,
            (std::vector<dict::Sense>{{"", "a small rodent & a pointer\nalso: a timid person"}}));
  // Describe trims the word as the lookup does, so the comma is not shown.
  EXPECT_EQ(dict::Describe("zebra,", library_.Lookup("zebra,", "en")), "zebra: not found\n");
}

// The headword in <k> and all of <script> vanish, the part of speech goes to the second argument
// instead of the text, and &#x21; becomes an exclamation mark.
TEST(Markup, TextAndPartOfSpeech) {
  std::string pos;
  EXPECT_EQ(dict::MarkupText("<k>dog</k><pos>n.</pos> a domestic <b>animal</b>&#x21;<br>"
                             "<ex>the dog barked</ex><script>x()</script>",
                             &pos),
            "a domestic animal!\nthe dog barked");
  EXPECT_EQ(pos, "n.");
  // References that name no character stay as written: 1114112 is 0x110000, one past the last code
  // point. A "<" that is never closed drops the rest of the text, and a null second argument is
  // allowed.
  EXPECT_EQ(dict::MarkupText("a &bogus; &#0; &#1114112; < b", nullptr),
            "a &bogus; &#0; &#1114112;");
}

}  // namespace

namespace {

// Dictionaries are found in the folders in order, two levels down too;
// the first of a name is taken, and nothing is read until a lookup.
TEST(Discovery, FoldersInOrder) {
  // Folder a comes before b, so its "wn" is taken and the one in b is never asked. The folder
  // "none" does not exist and is passed over without a failure.
  const dicttest::Scratch scratch("discovery");
  const auto a = scratch.dir() / "a", b = scratch.dir() / "b";
  std::filesystem::create_directories(a / "stardict" / "dic");
  std::filesystem::create_directories(b);
  dicttest::writeDictd(a, "wn", {{"owl", "owl\n  First.\n"}}, 0, "First");
  dicttest::writeDictd(b, "wn", {{"owl", "owl\n  Second.\n"}}, 0, "Second");
  dicttest::StarDictWords deep;
  deep.bookname = "Deep";
  deep.words = {{"owl", "a bird"}};
  dicttest::writeStarDict(a / "stardict" / "dic", "deep", deep);
  // Has no tabs and no data file, so it can't be read. It is still listed by Names(), since
  // opening the library goes by file names, and turns into a failure only at the lookup.
  dicttest::writeFile(b / "broken.index", std::string(8192, 'x'));
  dict::Places places;
  places.dictionaries = {a, scratch.dir() / "none", b};
  const dict::Library library = dict::Library::Open(places);
  // Sorted by name and not by folder: "broken" comes first although it lies in the last folder.
  EXPECT_EQ(library.Names(), (std::vector<std::string>{"broken", "deep", "wn"}));
  const dict::Found f = library.Lookup("owl", "en");
  ASSERT_EQ(f.entries.size(), 2u);
  EXPECT_EQ(f.entries[0].dictionary, "First");  // English, as wn is
  EXPECT_EQ(f.entries[1].dictionary, "Deep");   // of no language known
  ASSERT_EQ(f.failures.size(), 1u);
  // No title could be read, so the failure carries the file's name, where the entries above carry
  // titles.
  EXPECT_EQ(f.failures[0].dictionary, "broken");
}

}  // namespace
