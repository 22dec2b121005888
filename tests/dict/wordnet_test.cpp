// Debian's WordNet (dict-wn) as installed, with WordNet's exception lists
// (wordnet-base) and Hunspell's English dictionary: a table of words and
// forms; and pagedump --define, which prints what the definition box shows.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "dict/dict.h"
#include "support/tool.h"
#include "ui/draw.h"
#include "ui/picture.h"
#include "writers.h"

namespace {

// Without the index and its data there is nothing to look up, so the test is skipped. The
// exception lists and Hunspell are looked for separately in the test, since only some rows depend
// on them.
bool installed() {
  return std::filesystem::exists("/usr/share/dictd/wn.index") &&
         std::filesystem::exists("/usr/share/dictd/wn.dict.dz");
}

dict::Places debian() {
  dict::Places p;
  p.dictionaries = {"/usr/share/dictd"};
  p.exceptions = {"/usr/share/wordnet"};
  p.hunspell = {"/usr/share/hunspell"};
  return p;
}

TEST(WordNet, WordsAndForms) {
  if (!installed()) GTEST_SKIP() << "dict-wn is not installed";
  const dict::Library library = dict::Library::Open(debian());
  struct Case {
    // An empty firstPos leaves the part of speech unchecked, as for "went".
    std::string word, headword, firstPos;
  };
  const Case cases[] = {
      {"goose", "goose", "noun"},
      {"Goose.", "goose", "noun"},
      {"running", "running", "adjective"},  // a headword of its own
      {"better", "better", "adverb"},
      {"New York", "new york", "noun"},
      {"geese", "goose", "noun"},  // WordNet's exception lists
      {"went", "go", ""},
      {"mice", "mouse", "noun"},
      {"walked", "walk", "noun"},  // Hunspell's stem
      {"studies", "study", "noun"},
      {"happiest", "happy", "adjective"},
  };
  const bool exceptions = std::filesystem::exists("/usr/share/wordnet/noun.exc");
  const bool hunspell = std::filesystem::exists("/usr/share/hunspell/en_US.aff");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    const dict::Found f = library.Lookup(c.word, "en");
    // Checked before a row may be passed over, so a missing exception list or Hunspell dictionary
    // must not show up as a failure either.
    EXPECT_TRUE(f.failures.empty());
    const bool byException = c.word == "geese" || c.word == "went" || c.word == "mice";
    const bool byStem = c.word == "walked" || c.word == "studies" || c.word == "happiest";
    // Only forms that need a missing source are passed over; words that are headwords themselves
    // are still checked.
    if ((byException && !exceptions) || (byStem && !hunspell)) continue;
    // Guards entries[0] below. When it fails, it ends the whole test and not just this row.
    ASSERT_FALSE(f.entries.empty());
    EXPECT_EQ(f.entries[0].dictionary, "WordNet (r) 3.0 (2006)");
    EXPECT_EQ(f.entries[0].headword, c.headword);
    ASSERT_FALSE(f.entries[0].senses.empty());
    if (!c.firstPos.empty()) {
      EXPECT_EQ(f.entries[0].senses[0].pos, c.firstPos);
    }
  }
  EXPECT_TRUE(library.Lookup("qwxzvbn", "en").entries.empty());
  EXPECT_TRUE(library.Lookup(std::string(4000, 'e'), "en").entries.empty());
}

class Pagedump : public testing_support::ToolTest {
 protected:
  Pagedump() : ToolTest(PAGEDUMP) {}
};

TEST_F(Pagedump, DefinePrintsTheEntry) {
  // The body of "goose" is 53 bytes at offset 0, so with chunks of 32 bytes it runs from the first
  // chunk into the second, and a reader has to join the two.
  dicttest::writeDictd(dir_, "wn",
                       {{"goose", "goose\n    n 1: a bird\n    2: a fool\n    v 1: to prod\n"}}, 32,
                       "WordNet (r) 3.0 (2006)");
  // An exception line gives the form and then its base word, so both words of the loop must print
  // the same entry under "goose".
  dicttest::writeFile(dir_ / "noun.exc", "geese goose\n");
  for (const char* word : {"goose", "geese"}) {
    const auto r = run(std::string("--define ") + word + " --dict " + dir_.string());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(
        r.out,
        "goose — WordNet (r) 3.0 (2006)\nnoun\n  1. a bird\n  2. a fool\nverb\n  1. to prod\n");
  }
  // One word not found makes the status 1, yet the other is still printed in full, with a blank
  // line between the two results.
  const auto missing = run("--define goose --define gans --lang de --dict " + dir_.string());
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.out,
            "goose — WordNet (r) 3.0 (2006)\nnoun\n  1. a bird\n  2. a fool\nverb\n  1. to prod\n"
            "\ngans: not found\n");
  // Replaces the whole index. "A" is offset 0, and "////" is four base-64 digits of 63, a length
  // of 16777215 bytes, far past the end of the data. The short name's entry is gone too, and the
  // message says "wn".
  dicttest::writeFile(dir_ / "wn.index", "goose\tA\t////\n");
  const auto broken = run("--define goose --dict " + dir_.string());
  EXPECT_EQ(broken.status, 1);
  EXPECT_EQ(broken.out, "goose: not found\nwn: could not read this dictionary\n");
}

// With --png and a page, the box is drawn over the screen page where the
// word stands: its frame's left edge, which the page alone does not have.
TEST_F(Pagedump, DefineDrawsTheBoxOverThePage) {
  dicttest::writeDictd(dir_, "wn", {{"goose", "goose\n    n 1: a bird\n"}}, 0, "WordNet");
  dicttest::writeFile(dir_ / "page.html",
                      "<html><body><article><h1>Birds</h1><p>A goose stood on the stone quay "
                      "and looked at the sea for a long while.</p></article></body></html>");
  const auto r = run("--define goose --dict " + dir_.string() + " --png " +
                     (dir_ / "boxes").string() + " " + (dir_ / "page.html").string());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "goose — WordNet\nnoun\n  a bird\n");
  // The same page without --define, written to another folder, is the control for the pixel counts
  // below.
  const auto plain =
      run("--png " + (dir_ / "pages").string() + " " + (dir_ / "page.html").string());
  ASSERT_EQ(plain.status, 0) << plain.err;
  auto blackRows = [](const std::filesystem::path& png) {
    std::ifstream in(png, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto img = ui::Decode({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()});
    EXPECT_TRUE(img.has_value()) << png;
    int rows = 0;
    // Adds 1 for each black pixel in column 50, leaving out 200 rows at the top and bottom. A
    // picture that failed to decode counts 0 rows and is not dereferenced.
    for (int y = 200; img && y < img->Height - 200; ++y) rows += ui::At(*img, 50, y) == ui::Black;
    return rows;
  };
  EXPECT_GT(blackRows(dir_ / "boxes" / "define-1.png"), 50);
  EXPECT_EQ(blackRows(dir_ / "pages" / "page-001.png"), 0);
}

}  // namespace
