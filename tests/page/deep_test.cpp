// Hostile nesting: every walk, measurement and the freeing of the tree must
// cope with depths far beyond what the stack could hold as recursion.
#include <gtest/gtest.h>

#include <algorithm>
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

// The deepest element of the tree, counted from the document.
int treeDepth(const Node* doc) {
  int deepest = 0;
  Visit(doc, [&](const Node* n) {
    int d = 0;
    for (const Node* up = n; up->parent != nullptr; up = up->parent) ++d;
    deepest = std::max(deepest, d);
    return Step::Enter;
  });
  return deepest;
}

TEST(Deep, NestedElements) {
  constexpr int kDepth = 200000;
  const std::string text(300, 'w');
  // A menu-like box and a boilerplate-like box around a deep chain that
  // holds a scoring paragraph, a list and a link. Past the depth cap their
  // tags are dropped and their text kept, so all of it reads as one run of
  // text; the paragraph's last word runs on into the link's first.
  std::string html = "<title>Deep</title><div class=menu><article><div class=share>" +
                     repeat("<div>", 2000) + repeat("<span>", kDepth) + "<p>" + text + " " + text +
                     " " + text + "</p><ul><li><a href=/x>deep link</a></li></ul>";
  Html doc = Html::Parse(std::move(html));
  EXPECT_LE(treeDepth(doc.Document()), static_cast<int>(kMaxTreeDepth) + 3);
  const Node* body = FindFirst(doc.Document(), GUMBO_TAG_BODY);
  ASSERT_NE(body, nullptr);
  EXPECT_EQ(nodeLen(body), static_cast<int>(3 * text.size() + 2 + 9));
  EXPECT_FALSE(isMenu(Children(body)[0], false));

  Page p = Reduce(doc.Document(), "https://example.com/");
  ASSERT_EQ(p.Full.size(), 1u);
  EXPECT_TRUE(p.Full[0].Text.ends_with("wwwdeep link")) << p.Full[0].Text.substr(880);
}

// Every kind of element nests no deeper than the cap, and a page that
// stays under it is left exactly as it was written.
TEST(Deep, DepthCap) {
  for (const char* tag : {"div", "figure", "blockquote", "ul", "pre", "table", "td", "span", "b",
                          "a", "li", "p", "select", "svg"}) {
    std::string open = std::string("<") + tag + ">", close = std::string("</") + tag + ">";
    Html doc = Html::Parse(repeat(open + "x", 20000) + repeat(close, 20000));
    EXPECT_LE(treeDepth(doc.Document()), static_cast<int>(kMaxTreeDepth) + 8) << tag;
    // The text is all there, where it is text at all (not in a select or svg).
    if (std::string_view(tag) != "select" && std::string_view(tag) != "svg") {
      EXPECT_EQ(nodeLen(doc.Document()), 20000) << tag;
    }
  }
  struct Row {
    std::string html, want;
  };
  const Row rows[] = {
      {"<div><div><div><div>x</div>y</div></div></div>", "<div><div><div>xy</div></div></div>"},
      {"<i><b><u><s>x</s></u></b></i>", "<i><b><u>x</u></b></i>"},
      // Elements that end by themselves do not pile up.
      {"<ul><li>a<li>b<li>c<li>d</ul>", "<ul><li>a<li>b<li>c<li>d</ul>"},
      {"<p>a<p>b<p>c<div>d</div><p>e", "<p>a<p>b<p>c<div>d</div><p>e"},
      {"<table><tr><td>a<td>b<tr><td>c</table>", "<table><tr><td>a<td>b<tr><td>c</table>"},
      // Markup inside scripts, comments and quoted attributes is not markup.
      {"<div><div><script>'<div><div>'</script><!-- <div> --><b title='<i>'>x</b></div></div>",
       "<div><div><script>'<div><div>'</script><!-- <div> --><b title='<i>'>x</b></div></div>"},
      {"<div><div><div><script>s</script><br><img src=a></div></div></div>",
       "<div><div><div><script>s</script><br><img src=a></div></div></div>"},
      // A script ends where the tokenizer ends it: "</script>" inside
      // "<!--<script>" does not, so these divs are its text.
      {"<div><div><script><!--<script></script><div><div></script></div></div>",
       "<div><div><script><!--<script></script><div><div></script></div></div>"},
      // A "<" that starts no tag hides nothing after it.
      {"<div><div>a <3 <div><div>x</div></div></div></div>",
       "<div><div>a <3 <div>x</div></div></div>"},
      // Inside svg a style holds markup.
      {"<div><svg><style><g><g>x</g></g></style></svg></div>",
       "<div><svg><style>x</style></svg></div>"},
  };
  for (const auto& r : rows) EXPECT_EQ(CapDepth(r.html, 3), r.want) << r.html;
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
