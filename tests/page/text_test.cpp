/*
 * Pins down what counts as white space and what the text helpers do with it. SpaceAt measures one
 * space in bytes, and the other tests expect collapsing, trimming and word counting to honour the
 * same Unicode spaces. Bytes that are not valid UTF-8 are never taken for spaces.
 */
#include "page/text.h"

#include <gtest/gtest.h>

namespace page {
namespace {

TEST(Text, WhiteSpaceTable) {
  struct Row {
    const char* s;
    size_t len;
  };
  const Row rows[] = {
      {" ", 1},
      {"\t", 1},
      {"\n", 1},
      {"\v", 1},
      {"\f", 1},
      {"\r", 1},
      {"\xC2\x85", 2},
      {"\xC2\xA0", 2},
      {"\xE1\x9A\x80", 3},
      {"\xE2\x80\x80", 3},
      {"\xE2\x80\x8A", 3},
      {"\xE2\x80\xA8", 3},
      {"\xE2\x80\xA9", 3},
      {"\xE2\x80\xAF", 3},
      {"\xE2\x81\x9F", 3},
      {"\xE3\x80\x80", 3},
      // Not white space: letters, zero-width space, U+200B, truncated and invalid sequences.
      {"a", 0},
      {"\xE2\x80\x8B", 0},
      {"\xC2", 0},
      {"\xE2\x80", 0},
      {"\x85", 0},
      {"\xC3\xA9", 0},
  };
  // The result is the byte length of the space, so a caller can step over it; 0 means there is
  // none.
  for (const auto& r : rows) EXPECT_EQ(SpaceAt(r.s, 0), r.len) << ::testing::PrintToString(r.s);
}

TEST(Text, WordsAndCollapse) {
  EXPECT_EQ(Collapse("  a\u00A0 b\n\tc  "), "a b c");
  EXPECT_EQ(Collapse(" \u3000 "), "");
  EXPECT_EQ(CountWords("one two\u2003three"), 3);
  EXPECT_EQ(CountWords(""), 0);
  EXPECT_EQ(Trim("\u00A0 x y \u2028"), "x y");
  EXPECT_EQ(Trim("   "), "");
  EXPECT_TRUE(EndsWithSpace("x\u00A0"));
  // 0xC2 only begins a no-break space; without its second byte it is no space.
  EXPECT_FALSE(EndsWithSpace("\xC2"));
  EXPECT_EQ(Collapse("bad\xFF\xFE bytes"), "bad\xFF\xFE bytes");
}

TEST(Text, ParseInt) {
  EXPECT_EQ(ParseInt("120"), 120);
  EXPECT_EQ(ParseInt("+7"), 7);
  EXPECT_EQ(ParseInt("-5"), -5);
  // The whole string must be a number: no unit, fraction, leading space or second sign, and no
  // value beyond a 32-bit int.
  for (const char* bad : {"", "100px", "auto", "1.5", " 1", "+", "+-1", "99999999999"}) {
    EXPECT_EQ(ParseInt(bad), std::nullopt) << bad;
  }
}

}  // namespace
}  // namespace page
