/*
 * Checks subscription lists in both directions: a hand-written list is read, FormatOpml's output
 * goes back through ParseOpml, and unusable input must give the right kind of error.
 */
#include "feed/opml.h"

#include <gtest/gtest.h>

namespace feed {
namespace {

TEST(Opml, ReadsFoldersAndCaseSlips) {
  auto list = ParseOpml(R"(<?xml version="1.0" encoding="UTF-8"?>
<opml version="2.0"><head><title>Mine</title></head><body>
  <outline text="News" title="News">
    <outline type="rss" text="A" xmlUrl="https://a.example/feed" htmlUrl="/"/>
    <outline text="Deeper"><outline type="rss" text="B text" title="B" xmlurl="http://b.example/rss"/></outline>
  </outline>
  <outline type="rss" text="A again" xmlUrl="https://a.example/feed"/>
  <outline type="rss" text="Relative" xmlUrl="/feed"/>
  <outline type="link" text="Not a feed" url="https://c.example/"/>
  <outline text="Caf&eacute;" XMLURL="https://d.example/atom"/>
</body></opml>)");
  ASSERT_TRUE(list.has_value()) << list.error().detail;
  // Folders are flattened in document order. The repeated address keeps its first title, "A";
  // title wins over text, giving "B"; htmlUrl "/" is resolved against the feed's address. Outlines
  // with a relative xmlUrl or none are left out.
  EXPECT_EQ(*list, (std::vector<Outline>{{"A", "https://a.example/feed", "https://a.example/"},
                                         {"B", "http://b.example/rss", ""},
                                         {"Café", "https://d.example/atom", ""}}));
}

TEST(Opml, RoundTrip) {
  // Quotes, ampersands and angle brackets have to be escaped on writing, or the first entry would
  // not come back equal.
  const std::vector<Outline> feeds = {
      {"Q & A <\"quoted\">", "https://a.example/feed?x=1&y=2", "https://a.example/"},
      {"Line\nbreak", "https://b.example/rss", ""},
  };
  const std::string text = FormatOpml("Tolvane's feeds", feeds);
  EXPECT_NE(text.find("<opml version=\"2.0\">"), std::string::npos);
  auto back = ParseOpml(text);
  ASSERT_TRUE(back.has_value()) << back.error().detail;
  EXPECT_EQ(back->size(), 2u);
  EXPECT_EQ((*back)[0], feeds[0]);
  EXPECT_EQ((*back)[1].Title, "Line break");  // titles are collapsed on the way in
}

TEST(Opml, Refused) {
  EXPECT_EQ(ParseOpml("<rss/>").error().kind, Error::Kind::NotAFeed);
  EXPECT_EQ(ParseOpml("<html><body>x").error().kind, Error::Kind::NotAFeed);
  // The root is already known to be opml, so the cut-off tag counts as Malformed, not NotAFeed.
  EXPECT_EQ(ParseOpml("<?xml version=\"1.0\"?><opml><body><outline").error().kind,
            Error::Kind::Malformed);
  auto empty = ParseOpml("<opml version=\"2.0\"><body/></opml>");
  // A list without feeds is a success holding an empty vector, not an error.
  ASSERT_TRUE(empty.has_value());
  EXPECT_TRUE(empty->empty());
}

}  // namespace
}  // namespace feed
