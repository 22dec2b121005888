// The page fetcher and the rendering services client against loopback servers.
#include "page/fetch.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

#include "helpers.h"
#include "page/reduce.h"
#include "support/server.h"

namespace page::testing {
namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;
using Lines = std::vector<std::string>;

// One canned answer of the loopback server. The fixture keeps these in a map under the path that
// serves them, so a new case needs just one more row.
struct Reply {
  int status = 200;
  std::string type;  // empty: no Content-Type header
  std::string body;
};

// Filler prose of exactly the given length. Whole words are appended until the length is reached
// and the excess is cut, so the last word may be partial: words(993) ends in " tex", while
// words(504) is 101 whole words. Exact lengths matter because several cases sit next to a size
// limit.
std::string words(size_t bytes) {
  std::string s = "text";
  while (s.size() < bytes) s += " text";
  s.resize(bytes);
  return s;
}

// Serves the table of replies from a loopback server, counts the requests for each path and
// fetches through one shared client. Googletest builds a new fixture for each test, so counts
// start from nothing, but within one test they add up.
class Fetcher : public ::testing::Test {
 protected:
  void SetUp() override {
    // Enough text for /busy to be kept as a page in its own right. The other pages in the refresh
    // chain have a title and no text, which is what lets their refresh be followed.
    const std::string longText = "<p>" + words(500) + "</p>";
    replies_ = {
        {"/png", {404, "image/png", "\x89PNG"}},
        {"/pics/a b.png", {200, "image/png", "\x89PNG"}},
        {"/text", {200, "text/plain", "a\r\nb\r\n\r\n\r\n  c   and\r\n d  \r\n"}},
        {"/pdf", {200, "application/pdf", "%PDF"}},
        {"/rss", {200, "application/rss+xml; charset=utf-8", "<rss version='2.0'/>"}},
        {"/atom-gone", {410, "application/atom+xml", ""}},
        {"/json-feed", {200, "application/feed+json", "{\"version\": \"1.1\"}"}},
        {"/xml-atom",
         {200, "text/xml",
          "\xEF\xBB\xBF<?xml version='1.0'?>\n<!-- made -- here -->\n<!DOCTYPE feed>"
          "<?xml-stylesheet href='s.xsl'?><feed xmlns='http://www.w3.org/2005/Atom'/>"}},
        {"/xml-rdf", {200, "application/xml", "<rdf:RDF xmlns:rdf='r'><channel/></rdf:RDF>"}},
        {"/xml-page", {200, "application/xml", "<?xml version='1.0'?><html><p>A page</p></html>"}},
        {"/xml-feedish", {200, "text/xml", "<feeds><p>Not a feed</p></feeds>"}},
        {"/xml-open-comment", {200, "text/xml", "<!-- never closed <rss>"}},
        {"/pdf500", {500, "application/PDF", "%PDF"}},
        {"/r1",
         {200, "text/html", "<meta http-equiv=Refresh content=\"0; URL='/r2'\"><title>R1</title>"}},
        {"/r2",
         {200, "text/html", "<meta http-equiv=refresh content=\"0;url=/r3\"><title>R2</title>"}},
        {"/r3",
         {200, "text/html", "<meta http-equiv=refresh content=\"0;url=/r4\"><title>R3</title>"}},
        {"/r4",
         {200, "text/html", "<meta http-equiv=refresh content=\"0;url=/r5\"><title>R4</title>"}},
        {"/r5", {200, "text/html", "<title>R5</title>"}},
        {"/self",
         {200, "text/html",
          "<meta http-equiv=refresh content=\"0;url=/self\"><title>Self</title>"}},
        {"/busy",
         {200, "text/html",
          "<meta http-equiv=refresh content=\"0;url=/r5\"><title>Busy</title>" + longText}},
        {"/hidden-refresh",
         {200, "text/html",
          "<title>H</title><noscript><meta http-equiv=refresh "
          "content=\"0;url=/r5\"></noscript><body><meta http-equiv=refresh "
          "content=\"0;url=/r5\">"}},
        {"/amp-src",
         {200, "text/html", "<link rel=amphtml href=/amp><title>Src</title><p>little</p>"}},
        {"/amp", {200, "text/html", "<title>Amp</title><p>the amp page</p>"}},
        {"/amp-article",
         {200, "text/html",
          "<link rel=amphtml href=/amp><title>Art</title><div><p>" + words(800) + "</p></div>"}},
        {"/404-page", {404, "text/html", "<title>Lost</title><p>Nothing here</p>"}},
        {"/404-empty", {404, "text/html", "<title>Lost</title>"}},
        {"/1000", {200, "text/html", "<p>" + words(993) + "</p>"}},
        {"/511", {200, "text/html", "<p>" + words(504) + "</p>"}},
        {"/huge", {200, "text/html", "<p>" + std::string(7 << 20, 'x')}},
        {"/empty", {200, "text/html", ""}},
        {"/410-bare", {410, "text/html", ""}},
        {"/sjis",
         {200, "text/html; charset=Shift_JIS",
          "\x3C\x70\x3E\x93\xFA\x96\x7B\x8C\xEA\x82\xCC\x83\x79\x81\x5B\x83\x57\x3C\x2F\x70\x3E"}},
        {"/euckr",
         {200, "text/html",
          "<meta "
          "charset=euc-kr>"
          "\x3C\x70\x3E\xC7\xD1\xB1\xB9\xBE\xEE\x20\xB9\xAE\xBC\xAD\x3C\x2F\x70\x3E"}},
        {"/cp1251",
         {200, "text/html;charset=windows-1251",
          "\x3C\x70\x3E\xCF\xF0\xE8\xE2\xE5\xF2\x20\xEC\xE8\xF0\x3C\x2F\x70\x3E"}},
        {"/utf16", {200, "text/html", "\xFF\xFE<\0p\0>\0h\0\xE9\0<\0/\0p\0>\0"s}},
        {"/bom", {200, "text/html; charset=windows-1251", "\xEF\xBB\xBF<p>caf\xC3\xA9</p>"}},
        {"/ascii", {200, "text/html", "<p>" + std::string(1100, 'a') + " caf\xE9</p>"}},
        {"/late-utf8",
         {200, "text/html", "<p>" + std::string(1100, 'a') + "</p><p>Gleick\xE2\x80\x99s</p>"}},
        {"/late-meta",
         {200, "text/html",
          "<head><title>" + std::string(1100, 'a') +
              "</title><meta charset=windows-1251></head><p>\xCF\xF0\xE8</p>"}},
    };
    // The routes are set up before the server starts. A handler holds its own copy of the path and
    // looks the reply up when asked, so replies_ has to outlive the serving.
    for (const auto& [path, reply] : replies_) {
      web_.routes().Get(path, [this, path](const httplib::Request&, httplib::Response& res) {
        // Counted on arrival, so a count tells whether an address was requested at all, whatever
        // the fetcher then did with the answer.
        ++hits_[path];
        const Reply& r = replies_.at(path);
        res.status = r.status;
        res.body = r.body;
        if (!r.type.empty()) res.set_header("Content-Type", r.type);
      });
    }
    web_.start();
  }

  std::expected<Page, FetchError> fetch(const std::string& path) {
    return Fetch({}, client_, web_.url(path), std::string(kDefaultUserAgent));
  }

  // The page, or an empty one after recording the failure.
  Page page(const std::string& path) {
    auto got = fetch(path);
    if (!got) {
      // ADD_FAILURE records the problem and carries on. The ASSERT macros cannot be used here,
      // since they return without a value and this method returns a Page.
      ADD_FAILURE() << path << ": " << got.error().Message();
      return {};
    }
    return std::move(*got);
  }

  std::map<std::string, Reply> replies_;
  std::map<std::string, int> hits_;
  // Declared after the two maps, so it is destroyed before them; its handlers reach both through
  // the fixture.
  testing_support::WebServer web_;
  net::Client client_{net::Options{}};
};

// The media type picks the outcome: an image becomes a page with one picture, plain text becomes
// paragraphs, and a type that cannot be shown is an error.
TEST_F(Fetcher, MediaTypes) {
  auto png = fetch("/png");
  ASSERT_TRUE(png) << png.error().Message();
  // The picture is the address itself, and it is shown although the server answered 404.
  EXPECT_EQ(describe(png->Full), (Lines{"IMG <" + web_.url("/png") + ">"}));
  EXPECT_EQ(describe(png->Article), describe(png->Full));
  EXPECT_EQ(png->Title, "/png");
  // The request carries %20 while the route and the expected title hold a plain space: the title
  // is the decoded path.
  EXPECT_EQ(page("/pics/a%20b.png").Title, "/pics/a b.png");

  auto text = fetch("/text");
  ASSERT_TRUE(text);
  // Blank lines separate paragraphs; within one, line ends and runs of spaces shrink to a single
  // space. So "a", "b" become "a b", and "  c   and", " d  " become "c and d".
  EXPECT_EQ(describe(text->Full), (Lines{"P a b", "P c and d"}));
  EXPECT_TRUE(text->Article.empty());
  EXPECT_EQ(text->Info, "");

  auto pdf = fetch("/pdf");
  ASSERT_FALSE(pdf);
  EXPECT_EQ(pdf.error().Message(), "this is a application/pdf file, which Tolvane cannot show");
  auto pdf500 = fetch("/pdf500");
  ASSERT_FALSE(pdf500);
  // The error status outranks the media type: the same kind of file that gave the "cannot show"
  // message with status 200 is here reported as the site's failure.
  EXPECT_EQ(pdf500.error().kind, FetchError::Kind::Site);
  EXPECT_EQ(pdf500.error().Status, 500);

  // No Content-Type at all: read as HTML.
  testing_support::RawServer raw(
      "HTTP/1.1 200 OK\r\nContent-Length: 34\r\nConnection: close\r\n\r\n"
      "<title>Untyped</title><p>hello</p>");
  // The raw server sends its bytes as written, so the Content-Length of 34 must match the body: 22
  // bytes of title and 12 of paragraph. Change both together.
  auto untyped = Fetch({}, client_, raw.url("/untyped"), "UA");
  ASSERT_TRUE(untyped) << untyped.error().Message();
  EXPECT_EQ(untyped->Title, "Untyped");
}

// An address that is a feed: known by its media type, or for XML by its
// root element past the prolog; its page says what it is and names itself
// as its one feed. Other XML is read as markup.
TEST_F(Fetcher, FeedsAreKnownForWhatTheyAre) {
  struct Row {
    const char* path;
    bool feed;
  };
  // The false rows are near misses. One has html as its root, one has a root that merely begins
  // with "feed", and one has its rss tag inside a comment that never ends, so no root is found.
  for (const Row r :
       {Row{"/rss", true}, Row{"/json-feed", true}, Row{"/xml-atom", true}, Row{"/xml-rdf", true},
        Row{"/xml-page", false}, Row{"/xml-feedish", false}, Row{"/xml-open-comment", false}}) {
    auto p = fetch(r.path);
    ASSERT_TRUE(p) << r.path << ": " << p.error().Message();
    EXPECT_EQ(p->IsFeed(), r.feed) << r.path;
    if (!r.feed) continue;
    EXPECT_EQ(p->Feeds[0].URL, web_.url(r.path));
    EXPECT_EQ(p->Status, 200);
    ASSERT_EQ(p->Full.size(), 1u) << r.path;
    EXPECT_TRUE(p->Full[0].Text.starts_with("This address is a feed")) << r.path;
  }
  // A feed's media type does not rescue an error status: with 410 and an empty body the result is
  // the site's error, not a feed page.
  auto gone = fetch("/atom-gone");
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error().Status, 410);
}

// A connection that breaks in the middle of a body: the media type decides
// from the headers alone, and plain text keeps what was read.
TEST(FetchRaw, BodiesThatBreakOff) {
  struct Row {
    std::string head;  // status line and headers; 5000 bytes are promised
    std::string want;  // the page's first block, or the error's beginning
  };
  const Row rows[] = {
      {"HTTP/1.1 200 OK\r\nContent-Type: text/plain", "P line one"},
      {"HTTP/1.1 200 OK\r\nContent-Type: image/jpeg", "IMG <"},
      {"HTTP/1.1 200 OK\r\nContent-Type: application/pdf",
       "this is a application/pdf file, which Tolvane cannot show"},
      {"HTTP/1.1 503 Busy\r\nContent-Type: application/pdf", "HTTP 503"},
      {"HTTP/1.1 200 OK\r\nContent-Type: text/html", "Get \""},
  };
  net::Options o;
  // Longer than the 3 seconds allowed below, so a fetch that waits for the missing bytes until its
  // timeout fails the check on elapsed time.
  o.Timeout = 5s;
  net::Client client(o);
  for (const auto& r : rows) {
    // Ten bytes of the promised 5000 are sent. For the types outside text/ the server is told to
    // hold the connection open, so these rows pass in time only if the answer comes without the
    // rest of the body.
    testing_support::RawServer raw(r.head + "\r\nContent-Length: 5000\r\n\r\nline one\n\n",
                                   /*holdOpen=*/r.head.find("text/") == std::string::npos);
    auto start = std::chrono::steady_clock::now();
    auto p = Fetch({}, client, raw.url("/file"), "UA");
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3s) << r.head;
    // Folds the three outcomes into one string: the first block, nothing for a page without
    // blocks, or the error message. As no expected beginning is empty, a page without blocks fails
    // its row.
    std::string got = p ? (p->Full.empty() ? "" : describe(p->Full)[0]) : p.error().Message();
    EXPECT_TRUE(got.starts_with(r.want)) << r.head << " gave " << got;
  }
}

// Counts are read as the test goes on, so the order of the fetches matters: /r5 and /amp are
// checked after several pages that could have led to them.
TEST_F(Fetcher, RefreshesAndAmp) {
  auto chain = fetch("/r1");
  ASSERT_TRUE(chain);
  EXPECT_EQ(chain->Title, "R4");  // four requests, the fourth page returned
  EXPECT_EQ(chain->URL, web_.url("/r4"));
  // Asking the map for a path never requested inserts a zero, so an absent entry compares as 0.
  EXPECT_EQ(hits_["/r5"], 0);

  // A page that refreshes to itself is requested once and then returned, not reloaded until the
  // limit on hops.
  EXPECT_EQ(page("/self").Title, "Self");
  EXPECT_EQ(hits_["/self"], 1);
  // This page has 500 characters of its own text, so its refresh is ignored.
  EXPECT_EQ(page("/busy").Title, "Busy");
  // Here the refresh stands in a noscript and in the body; neither is followed, although the page
  // is otherwise empty.
  EXPECT_EQ(page("/hidden-refresh").Title, "H");
  EXPECT_EQ(hits_["/r5"], 0);

  // With little text of its own the page gives way to its AMP version. The next one links to the
  // same AMP page but has 800 characters of text, so it is kept, and the count for /amp stays at
  // 1.
  EXPECT_EQ(page("/amp-src").Title, "Amp");
  EXPECT_EQ(page("/amp-article").Title, "Art");
  EXPECT_EQ(hits_["/amp"], 1);
}

TEST_F(Fetcher, StatusesAndSizes) {
  auto lost = fetch("/404-page");
  ASSERT_TRUE(lost);
  // An error page that has text is still shown, with its status in the info line. The next case
  // has a title and no text, and becomes an error.
  EXPECT_TRUE(lost->Info.starts_with("HTTP 404, ")) << lost->Info;
  auto empty = fetch("/404-empty");
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error().Message(), "HTTP 404");

  // Sizes are rounded to the nearest 1024 bytes. The tags add 7 bytes to the filler: 993 + 7 =
  // 1000 gives 1 kB, while 504 + 7 = 511 is just under half and gives 0.
  EXPECT_EQ(page("/1000").Info, "HTTP 200, 1 kB of HTML");
  EXPECT_EQ(page("/511").Info, "HTTP 200, 0 kB of HTML");
  // The server offers a little over 7 MiB, but the page reports 6144 kB, which is 6 MiB: reading
  // stops there and what was read is still a page.
  EXPECT_EQ(page("/huge").Info, "HTTP 200, 6144 kB of HTML");
  EXPECT_FALSE(fetch("/empty"));
  // An error status with no body at all is the site's answer, not a page
  // cut short.
  auto gone = fetch("/410-bare");
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error().kind, FetchError::Kind::Site);
  EXPECT_EQ(gone.error().Status, 410);
}

TEST_F(Fetcher, CharacterSets) {
  struct Row {
    const char* path;
    const char* text;
  };
  // Each row takes its encoding from a different place: the header for sjis and cp1251, a meta tag
  // for euckr, a byte order mark for utf16. In the bom row the mark and the header disagree, and
  // the mark wins.
  const Row rows[] = {
      {"/sjis", "日本語のページ"},
      {"/euckr", "한국어 문서"},
      {"/cp1251", "Привет мир"},
      {"/utf16", "hé"},
      {"/bom", "café"},
  };
  // The whole views, made when asked for where an article was read.
  for (const auto& r : rows) {
    auto p = fetch(r.path);
    ASSERT_TRUE(p) << r.path;
    Complete(*p);
    ASSERT_FALSE(p->Full.empty()) << r.path;
    EXPECT_EQ(p->Full[0].Text, r.text) << r.path;
  }
  auto ascii = fetch("/ascii");
  ASSERT_TRUE(ascii);
  Complete(*ascii);
  // The lone byte E9 comes after more than 1100 bytes of ASCII and is not valid UTF-8 before a
  // "<", so the text is read as windows-1252.
  EXPECT_TRUE(ascii->Full[0].Text.ends_with(" café"));  // windows-1252
  // Nothing declared in the first 1024 bytes, which are ASCII.
  auto late = fetch("/late-utf8");
  ASSERT_TRUE(late);
  Complete(*late);
  ASSERT_EQ(late->Full.size(), 2u);
  // The bytes E2 80 99 form one valid UTF-8 character, so this undeclared page is read as UTF-8,
  // unlike the one before.
  EXPECT_EQ(late->Full[1].Text, "Gleick’s");
  auto meta = fetch("/late-meta");
  ASSERT_TRUE(meta);
  Complete(*meta);
  ASSERT_FALSE(meta->Full.empty());
  // The long title pushes the meta tag past the first 1024 bytes, yet its charset still decides
  // how the text is read.
  EXPECT_EQ(meta->Full.back().Text, "При");
}

// Rendered turns a service's reply into a page without any network: the reply, the address asked
// for, a prefix for the page's URL and a label for its info line.
TEST(Rendered, Replies) {
  auto html = Rendered("\n\n  <html><title>T</title><p>x</p>", "https://example.com/a",
                       "reader-via:", "via test");
  // Blank lines ahead of the first tag do not keep the reply from being taken as HTML.
  ASSERT_TRUE(html);
  EXPECT_EQ(html->Title, "T");
  EXPECT_EQ(html->URL, "reader-via:https://example.com/a");

  auto text = Rendered("Title: First\n\nbody  one\r\n\r\nTitle: Second", "http://h.example:8080/p",
                       "reader-via:", "via test");
  ASSERT_TRUE(text);
  EXPECT_EQ(text->Title, "First");
  // The first "Title:" line became the page's title and left the text; a later one is ordinary
  // text and stays.
  EXPECT_EQ(describe(text->Full), (Lines{"P body one", "P Title: Second"}));
  EXPECT_TRUE(text->Article.empty());

  // With no title in the reply the host and port stand in for it.
  EXPECT_EQ(Rendered("plain", "http://h.example:8080/p", "", "x")->Title, "h.example:8080");
  EXPECT_FALSE(Rendered("x", "not an address", "", "x"));

  struct Size {
    size_t bytes;
    const char* info;
  };
  // The sizes lie on both sides of a rounding step: 1535 bytes is just under 1.5 kB and gives 1,
  // 1536 is exactly 1.5 and gives 2.
  for (const Size& s : {Size{300, "svc, 0 kB"}, Size{1535, "svc, 1 kB"}, Size{1536, "svc, 2 kB"}}) {
    EXPECT_EQ(Rendered(std::string(s.bytes, 'a'), "https://e.example/", "", "svc")->Info, s.info);
  }
}

TEST(FetchVia, Service) {
  testing_support::WebServer svc;
  // The reply's title is the values of the two request headers joined, so "htmlhtml" below proves
  // that both were sent; a missing one would add nothing.
  svc.routes().Get("/ok", [](const httplib::Request& req, httplib::Response& res) {
    res.set_content("<title>" + req.get_header_value("X-Return-Format") +
                        req.get_header_value("X-Respond-With") + "</title><p>rendered</p>",
                    "text/html");
  });
  svc.routes().Get("/bad", [](const httplib::Request&, httplib::Response& res) {
    res.status = 502;
    res.set_content("the browser could not load the page\n", "text/plain");
  });
  svc.routes().Get("/slow", [](const httplib::Request&, httplib::Response& res) {
    std::this_thread::sleep_for(1500ms);
    res.set_content("late", "text/plain");
  });
  // An error whose body never comes: it must not be waited for.
  svc.routes().Get("/bad-endless", [](const httplib::Request&, httplib::Response& res) {
    res.status = 502;
    // Promises a megabyte, sends three bytes, stalls for three times the quick client's timeout
    // and then gives up.
    res.set_content_provider(1 << 20, "text/html", [](size_t, size_t, httplib::DataSink& sink) {
      sink.write("<p>", 3);
      std::this_thread::sleep_for(1500ms);
      return false;
    });
  });
  svc.start();
  net::Options o;
  o.Timeout = 500ms;
  net::Client quick(o);  // only for the service that takes too long
  net::Client client{net::Options{}};
  auto ok =
      FetchVia({}, client, svc.url("/ok"), "https://e.example/x", "UA", "reader-via:", "via svc");
  ASSERT_TRUE(ok) << ok.error().Message();
  EXPECT_EQ(ok->Title, "htmlhtml");
  EXPECT_EQ(ok->URL, "reader-via:https://e.example/x");
  EXPECT_TRUE(ok->Info.starts_with("via svc, "));

  auto bad = FetchVia({}, client, svc.url("/bad"), "https://e.example/x", "UA", "reader-via:", "v");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().kind, FetchError::Kind::Service);
  // The match is exact, so the service's own explanation in the body is not part of the message.
  EXPECT_EQ(bad.error().Message(), "reading service: HTTP 502");

  auto slow =
      FetchVia({}, quick, svc.url("/slow"), "https://e.example/x", "UA", "reader-via:", "v");
  ASSERT_FALSE(slow);
  EXPECT_EQ(slow.error().kind, FetchError::Kind::Timeout);

  auto endless = FetchVia({}, quick, svc.url("/bad-endless"), "https://e.example/x", "UA", "", "v");
  ASSERT_FALSE(endless);
  // The status had arrived before the body stalled, so this is the service's error with its 502,
  // not a timeout as for /slow.
  EXPECT_EQ(endless.error().kind, FetchError::Kind::Service);
  EXPECT_EQ(endless.error().Status, 502);

  // The service's token never shows in an error.
  for (const std::string& service :
       {svc.url("/slow?token=s3cr3t"), std::string("http://127.0.0.1:1/?token=s3cr3t&url=x")}) {
    // Two ways to fail with a token in the address: a service that is too slow, and one addressed
    // at port 1. The message must drop the query but keep the host, so the reader can still tell
    // which service failed.
    auto failed = FetchVia({}, quick, service, "https://e.example/x", "UA", "", "v");
    ASSERT_FALSE(failed) << service;
    EXPECT_EQ(failed.error().Message().find("s3cr3t"), std::string::npos)
        << failed.error().Message();
    EXPECT_NE(failed.error().Message().find("127.0.0.1"), std::string::npos)
        << failed.error().Message();
  }
}

// Stands shell scripts in for the browser, inside a temporary folder that is removed after each
// test.
class Chromium : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test's name keep test runs that go on side by side out of each
    // other's folders.
    dir_ = std::filesystem::temp_directory_path() /
           ("chromium-test-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::string script(const std::string& body) {
    auto p = dir_ / "browser.sh";
    // The stream is a temporary, closed at the end of this statement; a script still open for
    // writing could fail to start. Each call overwrites the same file, so just the latest script
    // exists.
    std::ofstream(p) << "#!/bin/sh\n" << body << "\n";
    std::filesystem::permissions(p, std::filesystem::perms::owner_all);
    return p.string();
  }

  std::filesystem::path dir_;
};

TEST_F(Chromium, FakeBrowsers) {
  const std::string profile = (dir_ / "profile").string();
  struct Row {
    std::string body;
    std::string want;  // the page title, or the error text
  };
  // The first row echoes arguments 1, 9 and the last, so it pins the order of the command line: a
  // switch added before the profile shifts it. The second exits with 1 after printing a page, and
  // the page is used. The third prints no page, so the exit status and the last line of its error
  // output make the message.
  const Row rows[] = {
      {"for a; do last=$a; done; echo \"<title>$1 $9 $last</title>\"",
       "--headless=new --user-data-dir=" + profile + " https://e.example/p"},
      {"printf '<title>Partial</title>'; printf '%0300d' 0; exit 1", "Partial"},
      {"echo 'first line' >&2; echo 'it broke' >&2; exit 2",
       "Chromium could not load the page: exit status 2 it broke"},
  };
  for (const auto& r : rows) {
    auto got = FetchChromium({}, script(r.body), profile, "https://e.example/p", "reader-via:");
    std::string text = got ? got->Title : got.error().Message();
    EXPECT_EQ(text, r.want) << r.body;
  }
  auto missing = FetchChromium({}, (dir_ / "none").string(), profile, "https://e.example/p", "");
  ASSERT_FALSE(missing);
  EXPECT_TRUE(
      missing.error().Message().starts_with("Chromium could not load the page: cannot start"));
}

TEST_F(Chromium, CancelledLoad) {
  std::stop_source stop;
  // Asks for the stop from another thread, as the fetch blocks this one. The thread joins when it
  // goes out of scope, before the stop source declared above it is destroyed.
  std::jthread canceller([&] {
    std::this_thread::sleep_for(300ms);
    stop.request_stop();
  });
  auto got = FetchChromium(stop.get_token(), script("sleep 30"), "p", "https://e.example/", "");
  ASSERT_FALSE(got);
  // Stopped at exit is not a slow page.
  EXPECT_EQ(got.error().kind, FetchError::Kind::Cancelled);

  // A browser past its deadline is not a slow site: its own words are shown.
  auto late = FetchChromium({}, script("sleep 30"), "p", "https://e.example/", "", 300ms);
  ASSERT_FALSE(late);
  EXPECT_EQ(late.error().kind, FetchError::Kind::Other);
  EXPECT_EQ(late.error().Message(), "Chromium took too long to load the page");
}

TEST_F(Chromium, OnlyWebAddresses) {
  for (const char* address : {"--version", "file:///etc/passwd", "javascript:alert(1)"}) {
    // The script would leave a file behind if it ran. Its absence after the loop shows that all
    // three addresses were refused before a browser was started, not by the browser.
    auto got = FetchChromium({}, script("touch " + (dir_ / "ran").string()), "p", address, "");
    EXPECT_FALSE(got) << address;
  }
  EXPECT_FALSE(std::filesystem::exists(dir_ / "ran"));
}

TEST_F(Chromium, RealBrowser) {
  ASSERT_TRUE(std::filesystem::exists("/usr/bin/chromium")) << "install-deps installs chromium";
  testing_support::WebServer site;
  site.routes().Get("/page", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(
        "<html><body><div id=x></div><script>document.getElementById('x')"
        ".textContent = 'Written by script ' + (6 * 7);</script></body></html>",
        "text/html");
  });
  site.start();
  // Root cannot use Chromium's sandbox (the fetcher passes --no-sandbox
  // itself), and this machine's network is closed.
  std::string wrapper = script(
      "exec /usr/bin/chromium --disable-background-networking --disable-component-update "
      "--disable-sync \"$@\"");
  // The wrapper uses exec, so the browser takes the shell's place as the process that was started,
  // and passes the fetcher's arguments on unchanged.
  auto got =
      FetchChromium({}, wrapper, (dir_ / "profile").string(), site.url("/page"), "reader-via:");
  ASSERT_TRUE(got) << got.error().Message();
  ASSERT_FALSE(got->Full.empty());
  // The served page holds the sum 6 * 7 and not its result, so 42 can appear only if the script
  // ran before the page was read.
  EXPECT_EQ(got->Full[0].Text, "Written by script 42");
  EXPECT_TRUE(got->Info.starts_with("via Chromium on this tablet, "));
}

}  // namespace
}  // namespace page::testing
