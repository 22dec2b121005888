// The feeds in the App: subscribing from a page, the refresh with its
// validators, the entries kept as copies with their pictures (from the feed
// when it carries the whole article), the rows' failures, what is kept and
// for how long, the feeds' share of the copies, the feeds' screens and
// feeds.opml.
#include "app/feed_refresh.h"

#include <atomic>
#include <chrono>
#include <thread>

#include "app/screens/feeds.h"
#include "feed/xml.h"
#include "helpers.h"

namespace apptest {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// The paragraphs of story n, as its page and the feed's whole text share them.
std::string storyText(int n) {
  std::string out;
  for (int i = 0; i < 8; ++i) {
    out += "<p>Story " + std::to_string(n) + " paragraph " + std::to_string(i) +
           " tells of the harbour, the boats that come in at dusk and the people who wait for "
           "them on the stone quay while the light goes out over the water.</p>";
  }
  return out;
}

std::string escapeXml(const std::string& s) {
  std::string out;
  feed::xml::Escape(out, s, false);
  return out;
}

class Feeds : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    auto& r = web.routes();
    r.Get("/site", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(
          "<html><head><title>Harbour News</title><link rel=alternate "
          "type='application/rss+xml' title='Harbour News' href='/feed.xml'></head><body>"
          "<article><h1>Harbour News</h1><p>The news of the harbour, every day.</p>"
          "</article></body></html>",
          "text/html");
    });
    r.Get("/feed.xml", [this](const httplib::Request& req, httplib::Response& res) {
      ++feedAsked;
      if (slowFeed) std::this_thread::sleep_for(300ms);
      if (!etag.empty() && req.get_header_value("If-None-Match") == etag) {
        ++unchanged;
        res.status = 304;
        return;
      }
      if (feedStatus != 200) {
        res.status = feedStatus;
        res.set_content("", "text/html");
        return;
      }
      if (broken == "loop") {
        res.set_redirect(web.url("/feed.xml"));
        return;
      }
      if (broken == "damaged") {
        res.set_content("<?xml version='1.0'?><rss><channel><item><title>Cut</tit",
                        "application/rss+xml");
        return;
      }
      if (!etag.empty()) res.set_header("ETag", etag);
      res.set_content(feedBody(), broken == "page" ? "text/html" : "application/rss+xml");
    });
    r.Get(R"(/story/(\d+))", [this](const httplib::Request& req, httplib::Response& res) {
      ++pagesAsked;
      const int n = std::stoi(req.matches[1].str());
      res.set_content(
          "<html><head><title>Story " + std::to_string(n) +
              "</title></head><body><nav><a href='/'>Home</a></nav><article><h1>Story " +
              std::to_string(n) + "</h1>" + storyText(n) + "<img src='/pic/" + std::to_string(n) +
              ".jpg' alt='The pier'></article></body></html>",
          "text/html");
    });
    r.Get(R"(/pic/(\d+)\.jpg)", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(JpegBytes(400, 300), "image/jpeg");
    });
  }

  // The feed: entries 1..entries, newest first; the odd ones carry their
  // whole article (and a sentence of the feed's own), the even ones a
  // summary only.
  std::string feedBody() const {
    if (broken == "page") return "<html><body><p>Not a feed.</p></body></html>";
    std::string xml =
        "<?xml version='1.0'?><rss version='2.0' "
        "xmlns:content='http://purl.org/rss/1.0/modules/content/'><channel>"
        "<title>Harbour News</title><link>" +
        web.url("/site") + "</link>";
    for (int n = entries; n >= 1; --n) {
      xml += "<item><title>Story " + std::to_string(n) + "</title><link>" +
             web.url("/story/" + std::to_string(n)) + "</link><guid>story-" + std::to_string(n) +
             "</guid><pubDate>0" + std::to_string(n) + " Jan 2027 10:00:00 GMT</pubDate>";
      if (n % 2 == 1) {
        xml += "<content:encoded>" +
               escapeXml("<p>Told by the feed.</p>" + storyText(n) + "<img src='/pic/" +
                         std::to_string(n) + ".jpg' alt='The pier'>") +
               "</content:encoded>";
      } else {
        xml += "<description>A short summary.</description>";
      }
      xml += "</item>";
    }
    return xml + "</channel></rss>";
  }

  // Subscribes to the site's feed and refreshes it, waiting for the end.
  void subscribe() {
    const auto lock = a->Lock();
    (void)app::Subscribe(a->Store(), {"Harbour News", feedURL()});
  }
  void refresh() {
    {
      const auto lock = a->Lock();
      a->home().RefreshBookmarks(stop.get_token());
    }
    a->Wait();
  }
  [[nodiscard]] std::string feedURL() const { return web.url("/feed.xml"); }
  [[nodiscard]] std::string story(int n) const { return web.url("/story/" + std::to_string(n)); }
  [[nodiscard]] const app::FeedState& state() const {
    static const app::FeedState none;
    const app::FeedState* f = a->Store().feedStates.Get(feedURL());
    return f ? *f : none;
  }

  std::atomic<int> feedAsked = 0, unchanged = 0, pagesAsked = 0;
  int entries = 3;
  int feedStatus = 200;
  std::string broken;  // "page", "damaged" or "loop": what the feed's address answers instead
  std::string etag = "\"v1\"";
  bool slowFeed = false;
};

// A refresh keeps every entry as a copy with its pictures: one whose feed
// carries the whole article as the feed has it, one with a summary as its
// page is. The next refresh costs one short answer, and the state comes
// back after a restart.
TEST_F(Feeds, EntriesAreKeptAsCopiesAndAnUnchangedFeedCostsOneAnswer) {
  start();
  subscribe();
  refresh();
  ASSERT_EQ(state().Entries.size(), 3u);
  EXPECT_EQ(state().Entries[0].Title, "Story 3");  // newest first
  EXPECT_EQ(state().ETag, etag);
  EXPECT_EQ(state().Error, "");
  for (int n = 1; n <= 3; ++n) {
    auto copy = a->Store().copies.Saved(story(n));
    ASSERT_TRUE(copy) << n;
    std::string text;
    for (const page::Block& b : copy->page.Full) text += b.Text + " ";
    EXPECT_EQ(text.find("Told by the feed.") != std::string::npos, n % 2 == 1) << n;
    EXPECT_TRUE(a->Store().pictures.Has(web.url("/pic/" + std::to_string(n) + ".jpg"))) << n;
  }
  EXPECT_EQ(a->home().Feeds().Status(), "3 new entries kept for reading offline.");

  const int asked = feedAsked, pages = pagesAsked;
  refresh();
  EXPECT_EQ(feedAsked, asked + 1);
  EXPECT_EQ(unchanged, 1);
  EXPECT_EQ(pagesAsked, pages);  // nothing new: no page fetched
  EXPECT_EQ(state().Entries.size(), 3u);

  const app::FeedState before = state();
  a->Wait();
  a.reset();
  start();
  EXPECT_EQ(state(), before);
}

// A feed that fails keeps its entries and says why on its row.
TEST_F(Feeds, AFailingFeedKeepsItsEntriesAndSaysWhy) {
  start();
  subscribe();
  refresh();
  ASSERT_EQ(state().Entries.size(), 3u);
  etag.clear();
  struct Case {
    int status;
    const char* broken;
    const char* said;
  };
  for (const Case c : {Case{410, "", "gone"}, Case{404, "", "gone"}, Case{500, "", "not answered"},
                       Case{200, "page", "not a feed"}, Case{200, "damaged", "damaged feed"},
                       Case{200, "loop", "not answered"}}) {
    feedStatus = c.status;
    broken = c.broken;
    refresh();
    EXPECT_EQ(state().Error, c.said) << c.status << c.broken;
    EXPECT_EQ(state().Entries.size(), 3u) << c.status << c.broken;
    EXPECT_TRUE(a->Store().copies.Has(story(1))) << c.status << c.broken;
  }
  feedStatus = 200;
  broken.clear();
  refresh();
  EXPECT_EQ(state().Error, "");
}

TEST_F(Feeds, AFeedThatIsNotAnsweredSaysSo) {
  start();
  {
    const auto lock = a->Lock();
    (void)app::Subscribe(a->Store(), {"Nowhere", "http://127.0.0.1:1/feed.xml"});
  }
  refresh();
  const app::FeedState* f = a->Store().feedStates.Get("http://127.0.0.1:1/feed.xml");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->Error, "not answered");
}

// A refresh cut short by the program's end says nothing of the feeds it
// was fetching: no failure on their rows.
TEST_F(Feeds, ARefreshStoppedLeavesNoFailure) {
  start();
  {
    const auto lock = a->Lock();
    (void)app::Subscribe(a->Store(), {"Slow", web.url("/slow")});
    a->home().RefreshBookmarks(stop.get_token());
  }
  std::this_thread::sleep_for(100ms);
  stop.request_stop();
  a->Wait();
  const app::FeedState* f = a->Store().feedStates.Get(web.url("/slow"));
  EXPECT_TRUE(f == nullptr || f->Error.empty()) << f->Error;
  EXPECT_FALSE(a->home().Feeds().Running());
}

// Of the entries, the newest of the count feeds.txt sets are kept; the copy
// of an entry no longer kept goes.
TEST_F(Feeds, TheNewestAreKept) {
  start();
  {
    const auto lock = a->Lock();
    (void)app::Subscribe(a->Store(), {"Harbour News", feedURL()});
    ASSERT_TRUE(a->Store().feeds.SetKept(feedURL(), 2));
  }
  refresh();
  ASSERT_EQ(state().Entries.size(), 2u);
  EXPECT_FALSE(a->Store().copies.Has(story(1)));
  entries = 4;
  etag = "\"v2\"";
  refresh();
  ASSERT_EQ(state().Entries.size(), 2u);
  EXPECT_EQ(state().Entries[0].Title, "Story 4");
  EXPECT_TRUE(a->Store().copies.Has(story(4)));
  EXPECT_FALSE(a->Store().copies.Has(story(2)));
}

// When the feeds' share of the copies cannot hold every new entry, the
// newest stay.
TEST_F(Feeds, WhatTheShareCannotHoldIsTheOldest) {
  entries = 8;
  start();
  a->Store().copies.budget = 120000;
  subscribe();
  refresh();
  ASSERT_EQ(state().Entries.size(), 8u);
  int kept = 0;
  for (int n = 1; n <= 8; ++n) kept += a->Store().copies.Has(story(n)) ? 1 : 0;
  EXPECT_GT(kept, 0);
  EXPECT_LT(kept, 8);
  EXPECT_TRUE(a->Store().copies.Has(story(8)));
  EXPECT_FALSE(a->Store().copies.Has(story(1)));
}

// SUBSCRIBE on a page that names a feed; the home screen's FEEDS row with
// its new count opens the feeds, a feed its entries, an entry its page
// (offline: its copy); MARK ALL READ; UNSUBSCRIBE while editing.
TEST_F(Feeds, FromSubscribingToReadingAnEntry) {
  start();
  visit(web.url("/site"));
  ASSERT_NE(a->reading().Layout().Subscribe.X1, 0);
  tap(a->reading().Layout().Subscribe);
  EXPECT_EQ(a->Store().feeds.Find(feedURL()), 0);
  EXPECT_TRUE(a->reading().Note().starts_with("Subscribed to Harbour News."))
      << a->reading().Note();
  a->Wait();
  EXPECT_EQ(a->reading().Layout().Subscribe.X1, 0);  // offered no more
  tap(a->reading().Layout().Home);                   // home fetches the new feed
  a->Wait();
  ASSERT_EQ(state().Entries.size(), 3u);
  EXPECT_TRUE(a->Store().copies.Has(story(3)));
  {
    const auto lock = a->Lock();
    a->draw();
  }
  const ui::Rect feedsRow = homeRow(std::string(app::kFeedsAddress));
  ASSERT_NE(feedsRow.X1, 0);
  EXPECT_EQ(app::FeedsHint(a->Store()), "3 new entries");
  tap(feedsRow);
  auto* feeds = onView<app::FeedsScreen>();
  ASSERT_NE(feeds, nullptr);
  ASSERT_EQ(feeds->lay.Rows.size(), 1u);
  tap(feeds->lay.Rows[0]);
  auto* entries = onView<app::EntriesScreen>();
  ASSERT_NE(entries, nullptr);
  ASSERT_EQ(entries->lay.Rows.size(), 3u);

  web.stop();  // offline from here
  tap(entries->lay.Rows[1]);
  ASSERT_EQ(a->onView().Name(), "reading");
  ASSERT_NE(a->reading().View().Page(), nullptr);
  EXPECT_EQ(a->reading().View().Page()->URL, story(2));
  EXPECT_TRUE(a->reading().FromCopy());
  tap(a->reading().Layout().Home);
  EXPECT_NE(app::entryProgress(a->Store(), state().Entries[1]), "New");

  tap(feedsRow);
  feeds = onView<app::FeedsScreen>();
  ASSERT_NE(feeds, nullptr);
  tap(feeds->lay.Rows[0]);
  entries = onView<app::EntriesScreen>();
  ASSERT_NE(entries, nullptr);
  tap(entries->lay.Controls.at(0));  // MARK ALL READ
  EXPECT_EQ(app::newEntries(a->Store(), state()), 0);
  EXPECT_EQ(app::FeedsHint(a->Store()), "1 feed");
  tap(entries->lay.Close);
  feeds = onView<app::FeedsScreen>();
  ASSERT_NE(feeds, nullptr);
  {
    const auto lock = a->Lock();
    ASSERT_TRUE(a->Store().marks.Toggle({"Story 1", story(1)}));
  }
  tap(feeds->lay.Controls.at(1));  // EDIT
  ASSERT_TRUE(feeds->editing);
  tap(feeds->lay.Rows[0]);
  EXPECT_EQ(a->Store().feeds.All().size(), 0u);
  EXPECT_EQ(a->Store().feedStates.Get(feedURL()), nullptr);
  EXPECT_FALSE(a->Store().copies.Has(story(3)));
  EXPECT_TRUE(a->Store().copies.Has(story(1)));  // a bookmark keeps its copy
}

// A feed's address typed in the address bar subscribes to it, whether its
// site calls it a feed or XML; its page says what it is and is kept
// neither as a recent page nor as a copy.
TEST_F(Feeds, AFeedsAddressTypedSubscribes) {
  web.routes().Get("/atom", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(
        "\xEF\xBB\xBF<?xml version='1.0'?>\n<!-- generated -->\n"
        "<feed xmlns='http://www.w3.org/2005/Atom'><title>Atom News</title></feed>",
        "text/xml");
  });
  web.routes().Get("/plain.xml", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("<?xml version='1.0'?><note><p>Not a feed.</p></note>", "application/xml");
  });
  start();
  for (const std::string path : {"/feed.xml", "/atom"}) {
    tap(a->home().Layout().Addr);
    type(web.url(path).substr(7));
    tap(key(ui::KeySubmit));
    EXPECT_GE(a->Store().feeds.Find(web.url(path)), 0) << path;
    EXPECT_TRUE(a->reading().Note().starts_with("Subscribed to 127.0.0.1:")) << a->reading().Note();
    EXPECT_FALSE(a->Store().recent.Has(web.url(path))) << path;
    tap(a->reading().Layout().Home);
  }
  visit(web.url("/plain.xml"));  // XML, and no feed
  EXPECT_EQ(a->Store().feeds.All().size(), 2u);
  a->Wait();
  EXPECT_FALSE(a->Store().copies.Has(web.url("/feed.xml")));
  EXPECT_FALSE(a->Store().copies.Has(web.url("/atom")));
}

// The feeds screen closed while the REFRESH it started runs: the run goes
// on and ends, telling the screens still there.
TEST_F(Feeds, TheFeedsScreenClosedWhileItsRefreshRuns) {
  start();
  subscribe();
  {
    const auto lock = a->Lock();
    a->draw();
  }
  slowFeed = true;
  tap(homeRow(std::string(app::kFeedsAddress)));
  auto* feeds = onView<app::FeedsScreen>();
  ASSERT_NE(feeds, nullptr);
  const ui::Rect refresh = feeds->lay.Controls.at(0), close = feeds->lay.Close;
  a->Tap(stop.get_token(), int(refresh.X0 + 10), int(refresh.Y0 + 10));  // not waited for
  a->Tap(stop.get_token(), int(close.X0 + 10), int(close.Y0 + 10));
  EXPECT_EQ(a->onView().Name(), "home");
  a->Wait();
  EXPECT_EQ(state().Entries.size(), 3u);
  EXPECT_FALSE(a->home().Feeds().Running());
}

// A page that names several feeds offers a choice of them.
TEST_F(Feeds, SeveralFeedsAreAChoice) {
  web.routes().Get("/two", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(
        "<html><head><title>Two</title>"
        "<link rel=alternate type='application/rss+xml' title='Posts' href='/posts.xml'>"
        "<link rel=alternate type='application/atom+xml' title='Comments' href='/comments.xml'>"
        "</head><body><article><h1>Two</h1><p>Posts and comments.</p></article></body></html>",
        "text/html");
  });
  start();
  visit(web.url("/two"));
  tap(a->reading().Layout().Subscribe);
  auto* choice = onView<app::FeedChoiceScreen>();
  ASSERT_NE(choice, nullptr);
  ASSERT_EQ(choice->lay.Rows.size(), 2u);
  tap(choice->lay.Rows[1]);
  EXPECT_EQ(a->onView().Name(), "reading");
  ASSERT_EQ(a->Store().feeds.All().size(), 1u);
  EXPECT_EQ(a->Store().feeds.All()[0].URL, web.url("/comments.xml"));
  EXPECT_EQ(a->Store().feeds.All()[0].Title, "Comments");
}

// feeds.opml dropped in the state folder is imported at start; the
// subscriptions are written back to it as they change.
TEST_F(Feeds, OpmlComesInAtStartAndGoesOutOnChange) {
  write("feeds.opml",
        "<?xml version='1.0'?><opml version='2.0'><body>"
        "<outline text='Elsewhere' xmlUrl='https://elsewhere.example/feed'/>"
        "<outline text='Folder'><outline text='Deep' xmlUrl='https://deep.example/atom'/>"
        "</outline></body></opml>");
  start();
  EXPECT_EQ(a->home().Status(), "2 feeds imported from feeds.opml.");
  ASSERT_EQ(a->Store().feeds.All().size(), 2u);
  {
    const auto lock = a->Lock();
    EXPECT_EQ(app::Unsubscribe(a->Store(), "https://deep.example/atom"), "");
  }
  const std::string opml = read("feeds.opml");
  EXPECT_NE(opml.find("https://elsewhere.example/feed"), std::string::npos);
  EXPECT_EQ(opml.find("https://deep.example/atom"), std::string::npos);
  a->Wait();
  a.reset();
  start();  // nothing imported again
  EXPECT_EQ(a->Store().feeds.All().size(), 1u);

  write("feeds.opml", "<opml><body><outline");
  a->Wait();
  a.reset();
  start();
  EXPECT_EQ(a->home().Status(), "feeds.opml is damaged.");
  EXPECT_EQ(read("feeds.opml"), "<opml><body><outline");  // left as it is
}

// At start the user hears of both: a file that could not be read, and the
// feeds a list brought.
TEST_F(Feeds, AnImportIsToldBesideAFileNotRead) {
  write("feeds.opml",
        "<opml version='2.0'><body><outline xmlUrl='https://one.example/feed'/></body></opml>");
  fs::create_directories(dir / "places.txt");
  start();
  EXPECT_EQ(a->home().Status(),
            "places.txt could not be read (Is a directory); it is left as it is. 1 feed "
            "imported from feeds.opml.");
}

// The feeds' copies share a quarter of the budget among themselves: the
// oldest go first, and a bookmark's copy never goes for them.
TEST(FeedCopies, AQuarterOfTheBudgetNeverABookmarks) {
  const fs::path dir = fs::temp_directory_path() / ("feed-copies-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  app::Copies copies((dir / "copies").string(), (dir / "img").string());
  copies.budget = 40000;
  app::CopyStore none{.dir = (dir / "copies").string(),
                      .pictures = (dir / "img").string(),
                      .budget = copies.budget};
  auto keep = [&](const std::string& address, int64_t saved) {
    auto p = std::make_shared<page::Page>();
    p->URL = address;
    p->Title = address;
    p->Full = {page::TextBlock(page::KindPara, 0, std::string(2500, 'x') + " words here")};
    ASSERT_TRUE(copies.Keep(address, p, saved, none, nullptr));
  };
  std::vector<std::string> marked, entries;
  for (int i = 0; i < 6; ++i) {
    marked.push_back("https://marked.example/" + std::to_string(i));
    keep(marked.back(), i);
  }
  for (int i = 0; i < 8; ++i) {
    entries.push_back("https://feed.example/" + std::to_string(i));
    keep(entries.back(), 10 + i);
    // Each write older than the next.
    fs::last_write_time(copies.Path(entries.back()),
                        fs::file_time_type::clock::now() - std::chrono::minutes(60 - i));
  }
  app::CopyStore trim = none;
  for (const std::string& m : marked) trim.bookmarked.push_back(m);
  trim.feeds = entries;
  trim.Trim();
  uint64_t feedBytes = 0;
  int feedsLeft = 0;
  for (const std::string& e : entries) {
    if (!copies.Has(e)) continue;
    ++feedsLeft;
    feedBytes += fs::file_size(copies.Path(e));
  }
  for (const std::string& m : marked) EXPECT_TRUE(copies.Has(m)) << m;
  EXPECT_GT(feedsLeft, 0);
  EXPECT_LT(feedsLeft, 8);
  EXPECT_LE(feedBytes, copies.budget / 4);
  EXPECT_TRUE(copies.Has(entries.back()));    // the newest stays
  EXPECT_FALSE(copies.Has(entries.front()));  // the oldest went
  fs::remove_all(dir);
}

// What a feed fetched does to a feed's state.
TEST(FeedState, MergeKeepsTheNewestAndDropsOldReadEntries) {
  constexpr int64_t kNow = 1798000000, kDay = 86400;
  auto entry = [](const std::string& id, int64_t date) {
    feed::Entry e;
    e.ID = id, e.Title = id, e.Link = "https://e.example/" + id, e.Date = date;
    return e;
  };
  app::FeedState s{.URL = "https://e.example/feed"};
  feed::Feed f;
  f.Title = "E", f.Link = "https://e.example/";
  f.Entries = {entry("c", kNow - 1 * kDay), entry("b", kNow - 2 * kDay),
               entry("c", kNow - 1 * kDay), entry("old", kNow - 30 * kDay)};
  app::Merged m = app::mergeFeed(s, f, 20, kNow);
  ASSERT_EQ(s.Entries.size(), 3u);  // "c" once
  EXPECT_EQ(m.added.size(), 3u);
  EXPECT_EQ(s.Title, "E");

  // Marked read: the old one goes, the recent one read stays.
  for (app::FeedEntry& e : s.Entries) e.Read = true;
  f.Entries = {entry("d", 0), entry("b", kNow - 2 * kDay)};
  m = app::mergeFeed(s, f, 20, kNow + 10);
  ASSERT_EQ(m.added.size(), 1u);
  EXPECT_EQ(m.added[0].ID, "d");
  EXPECT_EQ(m.dropped, std::vector<std::string>{"https://e.example/old"});
  std::vector<std::string> ids;
  for (const app::FeedEntry& e : s.Entries) ids.push_back(e.ID);
  EXPECT_EQ(ids, (std::vector<std::string>{"d", "c", "b"}));  // undated: dated when seen
  EXPECT_EQ(s.Entries[0].Seen, kNow + 10);

  // The newest `kept`.
  m = app::mergeFeed(s, f, 1, kNow + 20);
  ASSERT_EQ(s.Entries.size(), 1u);
  EXPECT_EQ(s.Entries[0].ID, "d");
  EXPECT_EQ(m.dropped.size(), 2u);
}

TEST(FeedState, TheFileBothWaysAndDamaged) {
  std::vector<app::FeedState> states{{.URL = "https://a.example/feed",
                                      .Title = "A \"quoted\"",
                                      .ETag = "W/\"1\"",
                                      .Modified = "Sun, 03 Jan 2027 10:00:00 GMT",
                                      .Checked = 5,
                                      .Error = "gone",
                                      .Entries = {{.ID = "1",
                                                   .Title = "One",
                                                   .Link = "https://a.example/1",
                                                   .Date = 7,
                                                   .Seen = 8,
                                                   .Read = true}}}};
  EXPECT_EQ(app::parseFeedStates(app::formatFeedStates(states)), states);
  for (const char* damaged : {"", "[]", "{\"feeds\": 3}", "{\"feeds\": [{\"url\": 5}]}",
                              "{\"feeds\": [{\"url\": \"x\", \"entries\": [{\"id\": []}]}]}",
                              "{\"feeds\": [{\"url\": \"x\""}) {
    const auto got = app::parseFeedStates(damaged);
    EXPECT_TRUE(got.empty() || got[0].Entries.empty()) << damaged;
  }
}

// What the rows say of a feed or an entry: its site and its date.
TEST(FeedRows, SiteAndDate) {
  EXPECT_EQ(app::siteOf("https://www.example.com:8080/a/b?c=1"), "example.com:8080");
  EXPECT_EQ(app::siteOf("http://news.example/feed.xml"), "news.example");
  EXPECT_EQ(app::entryDate(1798000000), "23 Dec 2026");
  EXPECT_EQ(app::entryDate(0), "");
}

}  // namespace
}  // namespace apptest
