#include "page/reduce.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "helpers.h"
#include "page/json.h"

namespace page::testing {
namespace {

using Lines = std::vector<std::string>;

// Words starting with marker, exactly bytes long.
std::string filler(const std::string& marker, size_t bytes) {
  // A trailing space would be trimmed from the paragraph and make it a byte short, so it is turned
  // into a letter. filler("DIV", 9) grows 3, 8, 13, is cut to "DIV text " and becomes "DIV textx".
  // The length must be at least 1, because back() needs a character.
  std::string s = marker;
  while (s.size() < bytes) s += " text";
  s.resize(bytes);
  if (s.back() == ' ') s.back() = 'x';
  return s;
}

// The default address lies two directories deep, so that relative links show what they were
// resolved against: "../img/lead.jpg" becomes /a/img/lead.jpg.
Page reduce(const std::string& html, const std::string& url = "https://example.com/a/b/c.html") {
  Html doc = Html::Parse(html);
  return Reduce(doc.Document(), url);
}

TEST(Reduce, BaseElementAndTitle) {
  Page p = reduce("<head><base href=/><title> \n </title></head><body><a href=x>l</a></body>");
  EXPECT_EQ(p.URL, "https://example.com/a/b/c.html");
  EXPECT_EQ(p.Title, "example.com");
  // Resolved against the base element, not the page's address, which would have given /a/b/x. The
  // page's own URL stays as it was.
  EXPECT_EQ(p.Links, (Lines{"https://example.com/x"}));
  EXPECT_EQ(p.Info, "");

  EXPECT_EQ(reduce("<title> The\n  Title\u00A0</title>").Title, "The Title");
  // The fallback title is the host without its port. In the next case it is the host of the base
  // element.
  EXPECT_EQ(reduce("<p>x</p>", "https://Host.example:8080/").Title, "Host.example");
  EXPECT_EQ(reduce("<base href=\"https://cdn.example/\"><p>x</p>").Title, "cdn.example");
}

TEST(Reduce, HiddenContentRetry) {
  // 150 visible bytes are too few, so the hidden text is shown as well, in its place in the
  // document.
  Page p = reduce("<p>" + filler("visible", 150) + "</p><div hidden>" + filler("hidden", 500) +
                  "</div>");
  EXPECT_EQ(describe(p.Full), (Lines{"P " + filler("visible", 150), "P " + filler("hidden", 500)}));
}

TEST(Reduce, MenusMovedToTheEnd) {
  std::string nav = "<nav><a href=/home>Home</a></nav>";
  Page p = reduce("<header><a href=/>Site</a></header>" + nav + "<p>" + filler("body", 300) +
                  "</p><article><header>Byline</header></article>");
  // With 300 bytes of other text, the site header and the nav move behind a heading of their own.
  // The header inside the article element is no menu and stays. Links are numbered in the order of
  // the finished page, so Site is 1 and Home is 2.
  EXPECT_EQ(describe(p.Full), (Lines{"P " + filler("body", 300), "P Byline", "H2 Site menus",
                                     "P Site [0,4)#1", "P Home [0,4)#2"}));

  // Too little text without the menus: they stay where they are.
  p = reduce(nav + "<p>" + filler("body", 150) + "</p>");
  EXPECT_EQ(describe(p.Full), (Lines{"P Home [0,4)#1", "P " + filler("body", 150)}));
}

// An article element and a div, each three wrappers deep so that no common
// ancestor collects points from both.
std::string contest(size_t articleBytes, size_t divBytes) {
  auto wrap = [](const std::string& s) { return "<div><div><div>" + s + "</div></div></div>"; };
  return wrap("<article><p>" + filler("ARTICLE", articleBytes) + "</p></article>") +
         wrap("<div><p>" + filler("DIV", divBytes) + "</p></div>");
}

TEST(Reduce, PickArticle) {
  // The article element wins over a div of up to twice its points, and the
  // div over it beyond; with a third of the page's prose, neither is the
  // page's one article, and the page reads whole, in order.
  for (size_t div : {1500, 1700}) {
    Page p = reduce("<title>T</title>" + contest(800, div));
    ASSERT_EQ(p.Article.size(), 2u) << div;
    EXPECT_TRUE(p.Article[0].Text.starts_with("ARTICLE")) << div;
    EXPECT_TRUE(p.Article[1].Text.starts_with("DIV")) << div;
  }
  // An article holding the page's prose is the reading view alone.
  Page p = reduce("<title>T</title>" + contest(2000, 300));
  ASSERT_EQ(p.Article.size(), 2u);
  EXPECT_EQ(describe(p.Article[0]), "H1 T");
  EXPECT_TRUE(p.Article[1].Text.starts_with("ARTICLE"));
}

TEST(Reduce, ArticleThresholds) {
  // Paragraphs under 60 bytes score nothing (on a page too short to read
  // whole instead).
  std::string shortParas;
  for (int i = 0; i < 20; ++i) shortParas += "<p>" + filler("short", 59) + "</p>";
  EXPECT_TRUE(reduce("<div>" + shortParas + "</div>").Article.empty());
  // An article walk of 650 bytes is not enough.
  EXPECT_TRUE(reduce("<div><p>" + filler("a", 650) + "</p></div>").Article.empty());
  EXPECT_FALSE(reduce("<div><p>" + filler("a", 700) + "</p></div>").Article.empty());
}

TEST(Reduce, ArticleHeadingAndPicture) {
  const std::string og = "<meta property=og:image content=\"../img/lead.jpg\">";
  const std::string text = "<p>" + filler("text", 800) + "</p>";
  struct Row {
    std::string html;
    Lines lead;  // the first blocks of the article
  };
  // The page title is put on top unless the article has a heading near its start, and an h2 is
  // enough for that. The og:image goes below the heading, but is left out when the article has a
  // picture of its own.
  const Row rows[] = {
      {"<title>T</title><div>" + text + "</div>", {"H1 T", "P " + filler("text", 800)}},
      {"<title>T</title><div><h2>Sub</h2>" + text + "</div>",
       {"H2 Sub", "P " + filler("text", 800)}},
      {"<title>T</title><div><p>Kicker</p><h1>Big</h1>" + text + "</div>", {"P Kicker", "H1 Big"}},
      {"<title>T</title>" + og + "<div><h1>Head</h1>" + text + "</div>",
       {"H1 Head", "IMG <https://example.com/a/img/lead.jpg>", "P " + filler("text", 800)}},
      {"<title>T</title>" + og + "<div>" + text + "</div>",
       {"H1 T", "IMG <https://example.com/a/img/lead.jpg>", "P " + filler("text", 800)}},
      {"<title>T</title>" + og + "<div><img src=/own.jpg>" + text + "</div>",
       {"H1 T", "IMG <https://example.com/own.jpg>"}},
  };
  for (const auto& r : rows) {
    Lines got = describe(reduce(r.html).Article);
    // Must stop the test here, because the range below would run past the end of a shorter list.
    ASSERT_GE(got.size(), r.lead.size()) << r.html;
    EXPECT_EQ(Lines(got.begin(), got.begin() + static_cast<long>(r.lead.size())), r.lead) << r.html;
  }
}

TEST(Reduce, LinksSharedBetweenViews) {
  Page p = reduce("<nav><a href=/story>Story</a></nav><div><p>" + filler("x", 800) +
                  " <a href=/story>again</a></p></div>");
  // Both views refer to one list by number, counted from 1, and the repeated address is entered
  // once.
  ASSERT_EQ(p.Links, (Lines{"https://example.com/story"}));
  ASSERT_FALSE(p.Article.empty());
  EXPECT_EQ(p.Article.back().Links.back().Link, 1);
}

TEST(Reduce, StructuredDataFallback) {
  std::string body;
  // The doubled backslash puts an escape into the JSON, which turns into a line break when that is
  // parsed. The entities in the last line are decoded after that.
  for (int i = 0; i < 20; ++i) body += filler("Line", 100) + "\\n";
  body += "Fish &amp; chips &#8212; &quot;quoted&quot;";
  // The same article as a single object, in an array and inside @graph. The last one has a short
  // body ahead of it, which must be passed over together with its headline.
  const std::string scripts[] = {
      R"({"@type":"NewsArticle","headline":"Big News","articleBody":")" + body + R"("})",
      R"([{"@type":"WebPage"},{"headline":"Big News","articleBody":")" + body + R"("}])",
      R"({"@graph":[{"articleBody":"short","headline":"No"},{"headline":"Big News","articleBody":")" +
          body + R"("}]})",
  };
  for (const auto& script : scripts) {
    Page p = reduce("<script type=\"application/LD+JSON\">" + script + "</script><p>tiny</p>");
    // One headline, 20 lines and the closing line make 22 blocks, the last at index 21.
    ASSERT_EQ(p.Article.size(), 22u) << script;
    EXPECT_EQ(describe(p.Article[0]), "H1 Big News");
    EXPECT_EQ(describe(p.Article[1]), "P " + filler("Line", 100));
    EXPECT_EQ(describe(p.Article[21]), "P Fish & chips \u2014 \"quoted\"");
  }
  // Unpaired surrogate escapes read as U+FFFD; pairs and escaped backslashes
  // before a "u" stay as they are.
  Page mended = reduce(
      R"(<script type=application/ld+json>{"headline":"A \ud83d B \udc00 \ud83d\ude00 \\ud83d",)"
      R"("articleBody":")" +
      body + R"("}</script>)");
  // A stray escape in the headline must not cost the reader the whole article.
  ASSERT_FALSE(mended.Article.empty());
  EXPECT_EQ(describe(mended.Article[0]), "H1 A \uFFFD B \uFFFD \U0001F600 \\ud83d");
  // Bad JSON and short bodies give nothing.
  EXPECT_TRUE(reduce("<script type=application/ld+json>{bad</script>").Article.empty());
  EXPECT_TRUE(reduce(R"(<script type=application/ld+json>{"articleBody":"short"}</script>)")
                  .Article.empty());
}

TEST(Reduce, DescriptionFallback) {
  Page p = reduce("<title>Empty</title><meta name=description content=\" A  page \"><body></body>");
  // With no text in the body, the title and the meta description make up the full view. They do
  // not count as an article.
  EXPECT_EQ(describe(p.Full), (Lines{"H1 Empty", "P A page"}));
  EXPECT_TRUE(p.Article.empty());
}

TEST(Reduce, AmpLinkOnlyOutsideBody) {
  // The value of rel is compared without regard to case but as a whole, so "amphtml x" does not
  // match. A link after the first paragraph is parsed into the body and ignored.
  EXPECT_EQ(reduce("<link rel=AMPHTML href=/amp><p>x</p>").amp, "https://example.com/amp");
  EXPECT_EQ(reduce("<p>x</p><link rel=amphtml href=/amp>").amp, "");
  EXPECT_EQ(reduce("<link rel=\"amphtml x\" href=/amp>").amp, "");
}

TEST(Reduce, FeedsTheHeadNames) {
  using Feeds = std::vector<FeedLink>;
  struct Case {
    const char* html;
    Feeds want;
  };
  const Case cases[] = {
      {"<head><base href=/base/><link rel=alternate type=application/rss+xml href=rss.xml "
       "title=' Posts  RSS'><link rel='Alternate home' type='Application/Atom+XML; charset=utf-8' "
       "href=https://feeds.example/atom><link rel=alternate type=application/feed+json "
       "href=/feed.json></head><p>x</p>",
       {{"https://example.com/base/rss.xml", "Posts RSS", "application/rss+xml"},
        {"https://feeds.example/atom", "", "application/atom+xml"},
        {"https://example.com/feed.json", "", "application/feed+json"}}},
      // Not feeds: another relation, another type, no address, not a web
      // address, the same feed twice, and a link in the body.
      {"<link rel=stylesheet type=application/rss+xml href=/a>"
       "<link rel=alternate type=text/html href=/b><link rel=alternate hreflang=de href=/de>"
       "<link rel=alternate type=application/rss+xml>"
       "<link rel=alternate type=application/rss+xml href='javascript:alert(1)'>"
       "<link rel=alternate type=application/rss+xml href=/c title=C>"
       "<link rel=alternate type=application/atom+xml href=https://example.com/c title=again>"
       "<body><link rel=alternate type=application/rss+xml href=/d>",
       {{"https://example.com/c", "C", "application/rss+xml"}}},
  };
  for (const Case& c : cases) EXPECT_EQ(reduce(c.html).Feeds, c.want) << c.html;

  std::string many;
  for (int i = 0; i < 1000; ++i) {
    many += "<link rel=alternate type=application/rss+xml href=/f" + std::to_string(i) + ">";
  }
  EXPECT_EQ(reduce(many).Feeds.size(), 16u);
}

TEST(Reduce, EmptyAndBrokenDocuments) {
  // Empty input, a cut-off tag, an empty body and unclosed comments give a page without blocks,
  // and the lone p leaves no empty paragraph behind.
  for (const char* html : {"", "<div", "<html><body></body></html>", "<p><!-- x", "<!-- x"}) {
    Page p = reduce(html);
    EXPECT_TRUE(p.Full.empty()) << html;
    EXPECT_TRUE(p.Article.empty()) << html;
    EXPECT_EQ(p.Words(), 0);
  }
}

TEST(Reduce, AddressThatDoesNotParse) {
  Page p = reduce("<p><a href=/x>x</a> <img src=/p.jpg></p>", "not an address");
  EXPECT_EQ(p.URL, "not an address");
  EXPECT_EQ(p.Title, "");
  // Without a usable address nothing relative can be resolved: the link keeps its text but loses
  // its target, and the picture is dropped.
  EXPECT_EQ(describe(p.Full), (Lines{"P x"}));
}

}  // namespace
}  // namespace page::testing

namespace page::testing {
namespace {

// A view's blocks as text, each link by its address rather than its number.
Lines byAddress(const Page& p, const std::vector<Block>& view) {
  Lines out;
  for (const Block& b : view) {
    std::string s = kindName(b) + " " + b.Text + (b.Image.empty() ? "" : " <" + b.Image + ">");
    auto to = [&](int n) {
      return n >= 1 && size_t(n) <= p.Links.size() ? p.Links[size_t(n - 1)] : "?";
    };
    if (b.Link != 0) s += " #" + to(b.Link);
    for (const Range& r : b.Links)
      s += " [" + std::to_string(r.Start) + "," + std::to_string(r.End) + ")" + to(r.Link);
    out.push_back(std::move(s));
  }
  return out;
}

std::string json(const Page& p) {
  std::string out;
  (void)WritePageJson(p, "", [&](std::string_view piece) {
    out += piece;
    return true;
  });
  return out;
}

// An article that holds most of the page's prose is read first: the page
// comes with its article, the article's links and anchors, and the whole
// view left to be made. Made, it is the view the whole reduction makes, its
// links numbered on from the article's (a link of both views has one
// number), the article as it was; written as JSON, the page left so and
// the page made whole are the same.
TEST(FromHtml, TheWholeViewIsMadeWhenAskedFor) {
  std::string story;
  for (int i = 0; i < 12; ++i)
    story += "<p id=p" + std::to_string(i) + ">" + filler("Paragraph " + std::to_string(i), 140) +
             " <a href=/story/" + std::to_string(i % 3) + ">more</a></p>";
  const std::string html =
      "<html><head><title>The Keepers</title></head><body>"
      "<nav><a href=/>Home</a> <a href=/story/1>Story one</a> <a href=#p3>Third</a></nav>"
      "<article><h1>The Keepers</h1>" +
      story +
      "<p><a href=#p7>See the seventh</a></p></article>"
      "<footer><a href=/about>About</a> <a href=/contact>Contact</a></footer></body></html>";
  const std::string address = "https://example.com/a/story.html";
  const Page lazy = FromHtml(html, "", address);
  ASSERT_NE(lazy.fullSource, nullptr);
  EXPECT_TRUE(lazy.Full.empty());
  const Page whole = reduce(html, address);
  EXPECT_EQ(byAddress(lazy, lazy.Article), byAddress(whole, whole.Article));
  for (const Anchor& a : lazy.Anchors) EXPECT_FALSE(a.Full.Shown()) << a.Id;

  Page made = lazy;
  Complete(made);
  EXPECT_EQ(made.fullSource, nullptr);
  EXPECT_EQ(made.Article, lazy.Article);  // the very numbers
  ASSERT_GE(made.Links.size(), lazy.Links.size());
  EXPECT_TRUE(std::equal(lazy.Links.begin(), lazy.Links.end(), made.Links.begin()));
  EXPECT_EQ(byAddress(made, made.Full), byAddress(whole, whole.Full));
  std::vector<std::string> sorted = made.Links;
  std::ranges::sort(sorted);
  EXPECT_EQ(std::ranges::adjacent_find(sorted), sorted.end());  // one number a link
  ASSERT_EQ(made.Anchors.size(), whole.Anchors.size());
  for (size_t i = 0; i < made.Anchors.size(); ++i) EXPECT_EQ(made.Anchors[i], whole.Anchors[i]);
  EXPECT_EQ(json(lazy), json(made));
  const Page atOnce = FromHtml(html, "", address, /*whole=*/true);
  EXPECT_EQ(atOnce.fullSource, nullptr);
  EXPECT_EQ(json(atOnce), json(made));
  Complete(made);  // made whole already: stays
  EXPECT_EQ(json(made), json(lazy));

  const auto shared = std::make_shared<const Page>(made);
  EXPECT_EQ(Completed(shared), shared);
  const auto left = std::make_shared<const Page>(lazy);
  const std::shared_ptr<const Page> completed = Completed(left);
  EXPECT_NE(completed, left);
  EXPECT_EQ(completed->Full, made.Full);
  EXPECT_TRUE(left->Full.empty());  // the shared page is never changed
}

// Every sample page and fuzzing seed, as FromHtml gives it and completed,
// is the page the whole reduction makes, but for the numbers of its links
// (a page that came whole, to the numbers); a page without an article
// comes whole.
TEST(FromHtml, EveryPageCompletesAsTheReductionMakesIt) {
  int deferred = 0, whole = 0;
  ForEachSamplePage([&](const std::filesystem::path& path, const std::string& html) {
    Page p = FromHtml(html, "", "https://example.com/a");
    const Page want = reduce(html, "https://example.com/a");
    if (p.fullSource == nullptr) {
      ++whole;
      EXPECT_EQ(json(p), json(want)) << path;
      return;
    }
    ++deferred;
    EXPECT_FALSE(p.Article.empty()) << path;
    Complete(p);
    EXPECT_EQ(byAddress(p, p.Article), byAddress(want, want.Article)) << path;
    EXPECT_EQ(byAddress(p, p.Full), byAddress(want, want.Full)) << path;
    EXPECT_EQ(p.Anchors, want.Anchors) << path;
    EXPECT_EQ(p.Title, want.Title) << path;
  });
  EXPECT_GT(deferred, 0);
  EXPECT_GT(whole, 0);
  EXPECT_EQ(FromHtml("<p>A short note.</p>", "", "https://example.com/").fullSource, nullptr);
}

}  // namespace
}  // namespace page::testing
