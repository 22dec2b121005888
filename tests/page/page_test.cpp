/*
 * Checks that a page counts the words of its article, or of the full view when it has none, and
 * how HTTP errors are worded.
 */
#include "page/page.h"

#include <gtest/gtest.h>

namespace page {
namespace {

Block para(std::string text) {
  Block b;
  b.Text = std::move(text);
  return b;
}

TEST(Page, WordsCountArticleElseFull) {
  Page p;
  EXPECT_EQ(p.Words(), 0);
  // The no-break space parts words too, so this makes 2 + 2.
  p.Full = {para("one two"), para("three\u00A0four")};
  EXPECT_EQ(p.Words(), 4);
  p.Article = {para("only   this")};
  EXPECT_EQ(p.Words(), 2);
}

TEST(Page, ErrorMessages) {
  EXPECT_EQ(Error{404}.Message(), "HTTP 404");
  EXPECT_EQ(ServiceError{502}.Message(), "reading service: HTTP 502");
}

}  // namespace
}  // namespace page
