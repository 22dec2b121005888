// Hostile nesting: every walk, measurement and the freeing of the tree must
// cope with depths far beyond what the stack could hold as recursion.
#include <gtest/gtest.h>

#include <string>

#include "builder.h"
#include "page/html.h"
#include "page/reduce.h"

namespace page {
namespace {

std::string repeat(const std::string& s, int n) {
  std::string out;
  out.reserve(s.size() * static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

TEST(Deep, NestedElements) {
  constexpr int kDepth = 200000;
  const std::string text(300, 'w');
  // A menu-like box and a boilerplate-like box, so that the menu and
  // boilerplate tests measure the deep subtree, then the deep chain itself
  // holding a scoring paragraph, a list and a link. The paragraph's last word
  // runs on into the link's first: plain text joins nodes without spaces.
  std::string html = "<title>Deep</title><div class=menu><article><div class=share>" +
                     repeat("<div>", 2000) + repeat("<span>", kDepth) + "<p>" + text + " " + text +
                     " " + text + "</p><ul><li><a href=/x>deep link</a></li></ul>";
  Html doc = Html::Parse(std::move(html));
  const Node* body = FindFirst(doc.Document(), GUMBO_TAG_BODY);
  ASSERT_NE(body, nullptr);
  EXPECT_EQ(nodeLen(body), static_cast<int>(3 * text.size() + 2 + 9));
  EXPECT_EQ(linkLen(body), 9);
  EXPECT_FALSE(isMenu(Children(body)[0], false));

  Page p = Reduce(doc.Document(), "https://example.com/");
  ASSERT_EQ(p.Full.size(), 2u);
  EXPECT_EQ(p.Full[1].Text, "• deep link");
  EXPECT_EQ(p.Links.size(), 1u);
  ASSERT_FALSE(p.Article.empty());
  EXPECT_EQ(p.Article[0].Text, "Deep");
}

TEST(Deep, NestedStructuredData) {
  constexpr int kDepth = 100000;
  std::string json = repeat("[", kDepth) + R"({"headline":"H","articleBody":")" +
                     std::string(800, 'b') + R"("})" + repeat("]", kDepth);
  Html doc = Html::Parse("<script type=application/ld+json>" + json + "</script>");
  Page p = Reduce(doc.Document(), "https://example.com/");
  ASSERT_EQ(p.Article.size(), 2u);
  EXPECT_EQ(p.Article[0].Text, "H");
}

}  // namespace
}  // namespace page
