/*
 * Feeds documents held in memory to Parse and checks either the feed it returns or the kind of
 * error. Well-formed and sloppy RSS, RDF, Atom and JSON feeds go through one table, where describe
 * flattens the entries to lines that can be compared at once. Further tests cover the base address
 * of content, the choice of charset, and input that must be refused. The last ones generate large
 * or deeply nested input to hold the parser to its limits.
 */
#include "feed/feed.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "helpers.h"

namespace feed {
namespace {

using Lines = std::vector<std::string>;

// The address each feed is said to come from. Relative links resolve against it unless xml:base
// says otherwise: "posts/1" lands under /blog/, and "/" is the root of the site.
constexpr const char* kAddress = "https://example.com/blog/feed.xml";

using testing::iso;

// "id | title | link | date | author | summary | content", one line per entry.
Lines describe(const Feed& f) {
  // Empty fields keep their bars, so a value that lands in the wrong field shows as a difference.
  // An entry without a date has "-" in its place.
  Lines out;
  for (const Entry& e : f.Entries) {
    out.push_back(e.ID + " | " + e.Title + " | " + e.Link + " | " + iso(e.Date) + " | " + e.Author +
                  " | " + e.Summary + " | " + e.Content);
  }
  return out;
}

// One document and what Parse must make of it. The input comes first, then the expected format,
// title, link and entries.
struct Shape {
  const char* name;
  std::string bytes;
  // Empty where the bytes alone must tell the format.
  std::string contentType;
  Format format;
  // Expected after cleaning: runs of white space shrink to one space, so "Example  Blog" becomes
  // "Example Blog", and markup in an Atom title of type html is removed. The link is absolute, or
  // empty if the feed has none.
  std::string title, link;
  // In the form describe writes. The first field shows how an entry gets its ID: its own guid or
  // id if it has one, else its link, else a digest. The digests are written out in full, so a
  // change in how they are computed fails here; that matters wherever an ID has to stay the same
  // from one reading to the next.
  Lines entries;
};

// Feeds as sites publish them: each format, and the ways feeds deviate
// from their standards.
const Shape kShapes[] = {
    {"rss2",
     R"(<?xml version="1.0" encoding="UTF-8"?>
<rss version="2.0" xmlns:content="http://purl.org/rss/1.0/modules/content/"
     xmlns:dc="http://purl.org/dc/elements/1.1/">
<channel>
  <title>Example  Blog</title><link>https://example.com/</link>
  <item>
    <title>First &amp; best</title>
    <link>https://example.com/first</link>
    <guid isPermaLink="false">tag:example.com,2006:1</guid>
    <pubDate>Mon, 02 Jan 2006 15:04:05 GMT</pubDate>
    <author>jo@example.com (Jo Smith)</author>
    <description>&lt;p&gt;The &lt;b&gt;summary&lt;/b&gt;&lt;/p&gt;</description>
    <content:encoded><![CDATA[<p>The whole <i>text</i></p>]]></content:encoded>
  </item>
  <item>
    <title>Second</title><link>https://example.com/second</link>
    <dc:creator>Ann</dc:creator><dc:date>2006-01-03T10:00:00+01:00</dc:date>
  </item>
</channel></rss>)",
     "application/rss+xml",
     Format::Rss,
     "Example Blog",
     "https://example.com/",
     {"tag:example.com,2006:1 | First & best | https://example.com/first | 2006-01-02T15:04:05Z | "
      "Jo Smith | <p>The <b>summary</b></p> | <p>The whole <i>text</i></p>",
      "https://example.com/second | Second | https://example.com/second | 2006-01-03T09:00:00Z | "
      "Ann |  | "}},
    {"rss2 relative links, xml:base and guids as links",
     R"(<rss version="2.0"><channel xml:base="https://example.com/blog/">
  <title>B</title><link>/</link>
  <item><title>Rel</title><link>posts/1.html</link></item>
  <item xml:base="https://cdn.example.org/x/"><title>Based</title><link>2.html</link></item>
  <item><title>Guid</title><guid>https://example.com/p/3</guid></item>
  <item><title>Not a link</title><guid isPermaLink="false">https://example.com/p/4</guid></item>
  <item><title>Mail</title><link>mailto:jo@example.com</link></item>
  <item xml:base="https:/nohost/"><title>No site</title><link>/x</link></item>
</channel></rss>)",
     "",
     Format::Rss,
     "B",
     "https://example.com/",
     {"https://example.com/blog/posts/1.html | Rel | https://example.com/blog/posts/1.html | - |  "
      "|  | ",
      "https://cdn.example.org/x/2.html | Based | https://cdn.example.org/x/2.html | - |  |  | ",
      "https://example.com/p/3 | Guid | https://example.com/p/3 | - |  |  | ",
      "https://example.com/p/4 | Not a link |  | - |  |  | ",
      "digest:9caccc0b7e6907cc | Mail |  | - |  |  | ",
      "digest:84bdd339db3543a5 | No site |  | - |  |  | "}},
    {"rss without dates, links or titles",
     R"(<rss><channel><title>T</title>
  <item><description>Only words.</description></item>
  <item><title>Only a title</title></item>
</channel></rss>)",
     "",
     Format::Rss,
     "T",
     "",
     {"digest:ff1fba7c616a9f84 |  |  | - |  | Only words. | ",
      "digest:5ecbb9f67f6de358 | Only a title |  | - |  |  | "}},
    {"rss 0.91 with a DTD and its entities",
     R"(<?xml version="1.0"?>
<!DOCTYPE rss PUBLIC "-//Netscape Communications//DTD RSS 0.91//EN"
  "http://my.netscape.com/publish/formats/rss-0.91.dtd">
<rss version="0.91"><channel><title>Caf&eacute;&nbsp;news</title>
<item><title>One</title><link>http://example.com/1</link></item></channel></rss>)",
     "",
     Format::Rss,
     "Café news",
     "",
     {"http://example.com/1 | One | http://example.com/1 | - |  |  | "}},
    {"rss with the sloppiness of hand-made feeds",
     // Blank lines before the declaration, an undeclared prefix, a stray
     // "&", HTML's entities without a DTD, a control character, raw HTML in
     // a description and an error page after the end.
     "\n\n  <?xml version=\"1.0\"?><rss><channel><title>AT&T &mdash; news\x0B</title>"
     "<item><title>Caf&eacute; &amp; bar&nbsp;</title><link>http://example.com/a?x=1&y=2</link>"
     "<description><p>Raw <b>HTML</b><br/>here</p></description>"
     "<content:encoded>&lt;p&gt;Whole&lt;/p&gt;</content:encoded></item>"
     "</channel></rss>\n<b>Warning</b>: mysql_connect() failed<br>",
     "text/xml",
     Format::Rss,
     "AT&T — news",
     "",
     {"http://example.com/a?x=1&y=2 | Café & bar | http://example.com/a?x=1&y=2 | - |  | "
      "<p>Raw <b>HTML</b><br>here</p> | <p>Whole</p>"}},
    {"rss 1.0",
     R"(<?xml version="1.0"?>
<rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#" xmlns="http://purl.org/rss/1.0/"
  xmlns:dc="http://purl.org/dc/elements/1.1/">
 <channel rdf:about="https://example.org/rss"><title>RDF site</title><link>https://example.org/</link>
  <items><rdf:Seq><rdf:li rdf:resource="https://example.org/1"/></rdf:Seq></items></channel>
 <item rdf:about="https://example.org/1"><title>One</title><link>https://example.org/1</link>
  <description>Text</description><dc:date>2006-01-02T15:04:05Z</dc:date><dc:creator>Al</dc:creator></item>
 <item rdf:about="urn:x:2"><dc:title>Two</dc:title></item>
</rdf:RDF>)",
     "",
     Format::Rdf,
     "RDF site",
     "https://example.org/",
     {"https://example.org/1 | One | https://example.org/1 | 2006-01-02T15:04:05Z | Al | Text | ",
      "urn:x:2 | Two |  | - |  |  | "}},
    {"atom",
     R"(<?xml version="1.0" encoding="utf-8"?>
<feed xmlns="http://www.w3.org/2005/Atom" xml:base="https://example.net/">
  <title type="html">News &amp;amp; &lt;i&gt;views&lt;/i&gt;</title>
  <link rel="self" href="/feed.atom"/><link href="/" type="text/html"/>
  <author><name>Feed Author</name></author>
  <entry>
    <id>urn:uuid:1</id><title>Plain &lt;text&gt;</title>
    <link rel="alternate" href="posts/1"/><link rel="enclosure" href="/a.mp3"/>
    <published>2006-01-02T15:04:05Z</published><updated>2007-01-01T00:00:00Z</updated>
    <summary>A &lt; B

and more</summary>
    <content type="html">&lt;p&gt;Escaped&lt;/p&gt;</content>
  </entry>
  <entry xml:base="https://other.example/dir/">
    <id>urn:uuid:2</id><title type="xhtml"><div xmlns="http://www.w3.org/1999/xhtml">X<b>H</b></div></title>
    <link href="two"/><updated>2006-01-03T00:00:00Z</updated>
    <author><name>Entry Author</name></author>
    <content type="xhtml"><div xmlns="http://www.w3.org/1999/xhtml"><p>Some <a href="x">XHTML</a><br/></p></div></content>
  </entry>
  <entry><id>urn:uuid:3</id><title>Elsewhere</title>
    <content type="video/mp4" src="/v.mp4"/></entry>
</feed>)",
     "application/atom+xml",
     Format::Atom,
     "News & views",
     "https://example.net/",
     {"urn:uuid:1 | Plain <text> | https://example.net/posts/1 | 2006-01-02T15:04:05Z | Feed "
      "Author | "
      "<p>A &lt; B</p><p>and more</p> | <p>Escaped</p>",
      "urn:uuid:2 | XH | https://other.example/dir/two | 2006-01-03T00:00:00Z | Entry Author |  | "
      "<p>Some <a href=\"x\">XHTML</a><br></p>",
      "urn:uuid:3 | Elsewhere |  | - | Feed Author |  | "}},
    {"atom 0.3 and atom without its namespace",
     R"(<feed version="0.3" xmlns="http://purl.org/atom/ns#"><title>Old</title>
  <link rel="alternate" type="text/html" href="http://example.com/"/>
  <entry><id>1</id><title>E</title><link rel="alternate" type="text/html" href="http://example.com/e"/>
  <issued>2004-01-02T03:04:05Z</issued>
  <content type="text/html" mode="escaped">&lt;p&gt;Hi&lt;/p&gt;</content></entry></feed>)",
     "",
     Format::Atom,
     "Old",
     "http://example.com/",
     {"1 | E | http://example.com/e | 2004-01-02T03:04:05Z |  |  | <p>Hi</p>"}},
    {"json feed 1.1",
     R"({"version": "https://jsonfeed.org/version/1.1", "title": "JSON  site",
  "home_page_url": "/", "authors": [{"name": "Feed Author"}],
  "items": [
    {"id": "1", "url": "posts/1", "title": "One", "content_html": "<p>Hi</p>",
     "summary": "Short & sweet", "date_published": "2006-01-02T15:04:05-07:00",
     "authors": [{"url": "x"}, {"name": "Jo"}]},
    {"id": 2, "external_url": "https://else.example/2", "content_text": "a < b\n\nc",
     "date_modified": "2006-01-03T00:00:00Z"},
    "junk",
    {"content_text": "no id"}
  ]})",
     "application/feed+json",
     Format::Json,
     "JSON site",
     "https://example.com/",
     {"1 | One | https://example.com/blog/posts/1 | 2006-01-02T22:04:05Z | Jo | "
      "<p>Short &amp; sweet</p> | <p>Hi</p>",
      "2 |  | https://else.example/2 | 2006-01-03T00:00:00Z | Feed Author |  | "
      "<p>a &lt; b</p><p>c</p>",
      "digest:810ba319933c23c4 |  |  | - | Feed Author |  | <p>no id</p>"}},
    {"json feed 1.0",
     R"({"version": "https://jsonfeed.org/version/1", "title": "Old JSON",
  "author": {"name": "Al"}, "items": [{"id": "a", "url": "https://example.com/a"}]})",
     "application/json",
     Format::Json,
     "Old JSON",
     "",
     {"a |  | https://example.com/a | - | Al |  | "}},
};

TEST(Parse, RealWorldShapes) {
  for (const Shape& s : kShapes) {
    SCOPED_TRACE(s.name);
    // Parse gives a feed or an error, and the error's detail is printed when a row that should be
    // read is refused.
    auto f = Parse(s.bytes, s.contentType, kAddress);
    ASSERT_TRUE(f.has_value()) << f.error().detail;
    EXPECT_EQ(f->format, s.format);
    EXPECT_EQ(f->Title, s.title);
    // In the RSS row with xml:base the channel's link is just "/", which must come out as the root
    // of the site.
    EXPECT_EQ(f->Link, s.link);
    // Compares all entries at once, so a missing, extra or reordered entry fails as well as a
    // wrong field. Among the rules held here: a guid marked as no permalink is an ID but not a
    // link, a mailto link is dropped, an Atom entry without an author takes the feed's, and the
    // published date goes before the updated one.
    EXPECT_EQ(describe(*f), s.entries);
    // None of these short feeds may be reported as having lost entries.
    EXPECT_FALSE(f->Cut);
    // Content can hold relative addresses, so each entry needs a base even when the feed names
    // none.
    for (const Entry& e : f->Entries) EXPECT_FALSE(e.Base.empty());
  }
}

// The entry's xml:base is itself relative: "/2024/" resolves against the feed's address to that
// folder at the site's root. The second entry is an empty element; it still counts as an entry and
// falls back to the feed's own address.
TEST(Parse, BaseOfContent) {
  auto f = Parse(R"(<feed xmlns="http://www.w3.org/2005/Atom"><entry xml:base="/2024/">
    <content type="html">&lt;img src="a.png"&gt;</content></entry><entry/></feed>)",
                 "", kAddress);
  ASSERT_TRUE(f.has_value());
  // Stops the test before the entries are indexed.
  ASSERT_EQ(f->Entries.size(), 2u);
  EXPECT_EQ(f->Entries[0].Base, "https://example.com/2024/");
  EXPECT_EQ(f->Entries[1].Base, kAddress);
}

// Writes each 16-bit unit low byte first. The mark U+FEFF at the start of the test's text thus
// becomes FF FE, which is what tells a reader that the text is little-endian UTF-16.
std::string utf16le(std::u16string_view s) {
  std::string out;
  for (char16_t c : s) {
    out += char(c & 0xFF);
    out += char(c >> 8);
  }
  return out;
}

TEST(Parse, Charsets) {
  struct Case {
    const char* name;
    // Raw bytes, written with hex escapes. One literal is split after \xFF because the letter "b"
    // that follows is a hex digit and would be taken into the escape.
    std::string bytes;
    std::string contentType;
    std::string title;
  };
  // The rows settle which hint wins. A byte-order mark beats the header, and the header beats the
  // declaration, but text that is valid UTF-8 is kept as such under a Latin-1 header. Where UTF-8
  // is claimed and the bytes are not, \x93 and \x94 become curly quotes, as in windows-1252; a
  // lone bad byte beside proper UTF-8 becomes U+FFFD instead. An unknown charset name does not
  // stop the feed from being read.
  const Case cases[] = {
      {"declaration",
       "<?xml version='1.0' encoding='ISO-8859-1'?><rss><channel><title>Caf\xE9</title>"
       "</channel></rss>",
       "application/rss+xml", "Café"},
      {"header", "<rss><channel><title>\xCF\xF0\xE8\xE2\xE5\xF2</title></channel></rss>",
       "text/xml; charset=windows-1251", "Привет"},
      {"header over declaration",
       "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><rss><channel><title>\xCF\xF0\xE8</title>"
       "</channel></rss>",
       "application/xml; charset=\"windows-1251\"", "При"},
      {"Latin-1 header on UTF-8",
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?><rss><channel><title>Caf\xC3\xA9</title>"
       "</channel></rss>",
       "text/xml; charset=ISO-8859-1", "Café"},
      {"byte-order mark over all",
       "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><rss><channel><title>\xC3\xA9"
       "</title></channel></rss>",
       "text/xml; charset=windows-1251", "é"},
      {"UTF-16", utf16le(u"\uFEFF<rss><channel><title>\u00E9</title></channel></rss>"), "", "é"},
      {"bytes that are not UTF-8 among UTF-8",
       "<rss><channel><title>a\xFF"
       "b \xC3\xA9</title></channel></rss>",
       "", "a\uFFFDb é"},
      {"Latin-1 said to be UTF-8",
       "<?xml version=\"1.0\" encoding=\"utf-8\"?><rss><channel><title>Caf\xE9 \x93q\x94</title>"
       "</channel></rss>",
       "application/rss+xml; charset=utf-8", "Café “q”"},
      {"a reference to no character, escaped",
       "<rss><channel><title>a&amp;#xeeeeeeee;b</title></channel></rss>", "", "a\uFFFDb"},
      {"an unknown charset", "<rss><channel><title>x</title></channel></rss>",
       "text/xml; charset=klingon", "x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto f = Parse(c.bytes, c.contentType, kAddress);
    ASSERT_TRUE(f.has_value()) << f.error().detail;
    EXPECT_EQ(f->Title, c.title);
  }
}

// A feed of n items, each of about itemBytes.
std::string bigFeed(size_t n, size_t itemBytes = 0) {
  std::string s = "<?xml version=\"1.0\"?><rss><channel><title>Big</title>";
  // The guids count from 0, so the last item's ID tells how many items were kept.
  for (size_t i = 0; i < n; ++i) {
    s += "<item><guid>" + std::to_string(i) + "</guid><description>";
    // With itemBytes 0 the description stays empty and only the number of items matters.
    s += std::string(itemBytes, 'x');
    s += "</description></item>";
  }
  return s + "</channel></rss>";
}

// Every div is closed again, so the document is well formed and depth is the only thing unusual
// about it.
std::string nested(size_t depth) {
  std::string s = "<rss><channel><item><title>deep</title><description>";
  for (size_t i = 0; i < depth; ++i) s += "<div>";
  s += "x";
  for (size_t i = 0; i < depth; ++i) s += "</div>";
  return s + "</description></item></channel></rss>";
}

TEST(Parse, Refused) {
  // Each entity holds the one before it ten times. From the two bytes of "ha", l10 would grow to 2
  // * 10^10 bytes, so it must be refused without being expanded in full.
  const std::string laughs = [] {
    std::string s = "<?xml version=\"1.0\"?><!DOCTYPE rss [<!ENTITY l0 \"ha\">";
    for (int i = 1; i <= 10; ++i) {
      s += "<!ENTITY l" + std::to_string(i) + " \"";
      for (int k = 0; k < 10; ++k) s += "&l" + std::to_string(i - 1) + ";";
      s += "\">";
    }
    return s + "]><rss><channel><title>&l10;</title></channel></rss>";
  }();
  // 2 MB of text from 1.5 kB: within the tree's own bounds, but a
  // thousandfold expansion, which expat is told to refuse.
  const std::string thousandfold = [] {
    // 1000 bytes grow tenfold at each of three levels to 1,000,000, and the title uses l3 twice.
    std::string s = "<!DOCTYPE rss [<!ENTITY l0 \"" + std::string(1000, 'x') + "\">";
    for (int i = 1; i <= 3; ++i) {
      s += "<!ENTITY l" + std::to_string(i) + " \"";
      for (int k = 0; k < 10; ++k) s += "&l" + std::to_string(i - 1) + ";";
      s += "\">";
    }
    return s + "]><rss><channel><title>&l3;&l3;</title></channel></rss>";
  }();
  // Forty entities of one character, none of them used: their number alone has to be enough for a
  // refusal.
  const std::string manyEntities = [] {
    std::string s = "<?xml version=\"1.0\"?><!DOCTYPE rss [";
    for (int i = 0; i < 40; ++i) s += "<!ENTITY e" + std::to_string(i) + " \"x\">";
    return s + "]><rss/>";
  }();
  struct Case {
    const char* name;
    std::string bytes;
    // The kind matters as much as the refusal: NotAFeed for something else altogether, Malformed
    // for a feed that is broken, TooBig for one that passes a limit.
    Error::Kind kind;
  };
  // JSON cut short counts as Malformed because its version already names it a JSON feed, while
  // complete JSON without one is NotAFeed. The feed cut at 120 bytes ends just after the "1" in
  // its second item's guid: 53 bytes of opening, 54 for the first item, 13 for the start of the
  // second. In the 9 MiB row the filler alone is 9216 * 1024 bytes.
  const Case cases[] = {
      {"an HTML page",
       "<!DOCTYPE html><html><head><link rel=alternate href=/feed><meta charset=utf-8></head>"
       "<body><p>Hello</body></html>",
       Error::Kind::NotAFeed},
      {"an HTML page as HTML writes it", "<!doctype html>\n<html lang=en><title>x</title>",
       Error::Kind::NotAFeed},
      {"XHTML", "<?xml version=\"1.0\"?><html xmlns=\"http://www.w3.org/1999/xhtml\"/>",
       Error::Kind::NotAFeed},
      {"another XML document", "<svg xmlns=\"http://www.w3.org/2000/svg\"/>",
       Error::Kind::NotAFeed},
      {"empty", "", Error::Kind::NotAFeed},
      {"white space", " \r\n\t", Error::Kind::NotAFeed},
      {"plain text", "Service unavailable", Error::Kind::NotAFeed},
      {"a picture", "\x89PNG\r\n\x1A\n\0\0\0\rIHDR", Error::Kind::NotAFeed},
      {"JSON that is not a feed", R"({"status": "ok", "data": [1, 2]})", Error::Kind::NotAFeed},
      {"a JSON array", "[1, 2]", Error::Kind::NotAFeed},
      {"a tag left open",
       "<?xml version=\"1.0\"?><rss><channel><item><title>x</item></channel></rss>",
       Error::Kind::Malformed},
      {"a feed cut short", bigFeed(3).substr(0, 120), Error::Kind::Malformed},
      {"a broken declaration", "<?xml version=\"1.0\"?><!DOCTYPE rss [<!ENTITY>]><rss/>",
       Error::Kind::Malformed},
      {"JSON cut short", R"({"version": "https://jsonfeed.org/version/1.1", "items": [{"id": )",
       Error::Kind::Malformed},
      {"billion laughs", laughs, Error::Kind::TooBig},
      {"a thousandfold expansion", thousandfold, Error::Kind::TooBig},
      {"too many entities", manyEntities, Error::Kind::TooBig},
      {"a long entity",
       "<!DOCTYPE rss [<!ENTITY e \"" + std::string(2000, 'x') + "\">]><rss>&e;</rss>",
       Error::Kind::TooBig},
      {"9 MiB", bigFeed(9 * 1024, 1024), Error::Kind::TooBig},
      {"too many nodes",
       [] {
         std::string s = "<rss>";
         // Only 1.2 MB of text at four bytes an element, so it is the number of nodes that has to
         // trip the limit and not the size of the document.
         for (int i = 0; i < 300'000; ++i) s += "<a/>";
         return s + "</rss>";
       }(),
       Error::Kind::TooBig},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // No content type is given, so the verdict rests on the bytes alone.
    auto f = Parse(c.bytes, "", kAddress);
    // Stops here if the document was accepted, since error() may only be asked of a result without
    // a value.
    ASSERT_FALSE(f.has_value());
    EXPECT_EQ(f.error().kind, c.kind) << f.error().detail;
    // Whatever the kind, there must be words to show to the user.
    EXPECT_FALSE(f.error().Message().empty());
  }
}

TEST(Parse, ExternalEntitiesNeverRead) {
  // Three ways a document can ask for an outside file: an entity used in the text, a parameter
  // entity used inside the DTD, and the DTD itself.
  for (const char* doc : {
           "<?xml version=\"1.0\"?><!DOCTYPE rss [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>"
           "<rss><channel><title>a&x;b</title></channel></rss>",
           "<?xml version=\"1.0\"?><!DOCTYPE rss [<!ENTITY % p SYSTEM \"file:///etc/passwd\"> %p;]>"
           "<rss><channel><title>ab</title></channel></rss>",
           "<?xml version=\"1.0\"?><!DOCTYPE rss SYSTEM \"file:///etc/passwd\">"
           "<rss><channel><title>ab</title></channel></rss>",
       }) {
    SCOPED_TRACE(doc);
    auto f = Parse(doc, "", kAddress);
    // Read without the entity, or refused: never with the file in it.
    if (f) {
      // In the first document the title is "a&x;b", so "ab" means that the reference was dropped
      // and nothing was put in its place.
      EXPECT_EQ(f->Title, "ab");
    }
  }
}

TEST(Parse, EntriesCapped) {
  // One item over the limit. The feed is still read, the first kMaxEntries items are kept and Cut
  // reports the loss; as the IDs count from 0, the last one kept is kMaxEntries - 1.
  auto f = Parse(bigFeed(kMaxEntries + 1), "", kAddress);
  ASSERT_TRUE(f.has_value());
  EXPECT_TRUE(f->Cut);
  ASSERT_EQ(f->Entries.size(), kMaxEntries);
  EXPECT_EQ(f->Entries.back().ID, std::to_string(kMaxEntries - 1));

  // Exactly at the limit nothing is lost, so Cut must stay false.
  auto exact = Parse(bigFeed(kMaxEntries), "", kAddress);
  ASSERT_TRUE(exact.has_value());
  EXPECT_FALSE(exact->Cut);
  EXPECT_EQ(exact->Entries.size(), kMaxEntries);

  std::string json = R"({"version": "https://jsonfeed.org/version/1.1", "items": [)";
  // The loop includes kMaxEntries itself, which makes one item too many here as well. The comma
  // goes before every item but the first, to keep the JSON valid.
  for (size_t i = 0; i <= kMaxEntries; ++i)
    json += (i ? ",{\"id\":" : "{\"id\":") + std::to_string(i) + "}";
  auto j = Parse(json + "]}", "", kAddress);
  ASSERT_TRUE(j.has_value());
  EXPECT_TRUE(j->Cut);
  EXPECT_EQ(j->Entries.size(), kMaxEntries);
}

// A parser that called itself for each level could run out of stack on 100,000 of them, so both
// formats are tried at that depth.
TEST(Parse, DeepNestingNeitherRecursesNorFails) {
  // Kept to the depth limit, the text beyond it dropped.
  auto f = Parse(nested(100'000), "", kAddress);
  ASSERT_TRUE(f.has_value()) << f.error().detail;
  ASSERT_EQ(f->Entries.size(), 1u);
  EXPECT_EQ(f->Entries[0].Title, "deep");
  // Only the beginning is compared, so the test does not depend on the exact depth limit.
  EXPECT_TRUE(f->Entries[0].Summary.starts_with("<div><div>"));

  std::string json =
      R"({"version": "https://jsonfeed.org/version/1.1", "items": [{"id": "a", "x": )";
  // The deep arrays sit in a member "x" that the feed has no use for. They must be passed over
  // without losing the item or its ID. The ending closes the item, the list and the whole
  // document.
  json += std::string(100'000, '[') + std::string(100'000, ']') + "}]}";
  auto j = Parse(json, "", kAddress);
  ASSERT_TRUE(j.has_value());
  ASSERT_EQ(j->Entries.size(), 1u);
  EXPECT_EQ(j->Entries[0].ID, "a");
}

}  // namespace
}  // namespace feed
