// Reading offline: SAVE keeps the page at once, the bookmarks are refreshed
// in the background, a slow site gives way to the copy, and the rows say
// how far each page was read.
#include <chrono>
#include <thread>

#include "app/pace.h"
#include "helpers.h"
#include "page/text.h"

namespace apptest {
namespace {

using namespace std::chrono_literals;

class Offline : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    web.routes().Get("/pic.jpg", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(JpegBytes(400, 300), "image/jpeg");
    });
    web.routes().Get("/short", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(Article("Short", 2), "text/html");
    });
    web.routes().Get("/pictured", [](const httplib::Request&, httplib::Response& res) {
      std::string html = Article("Pictured");
      html.insert(html.find("</article>"), "<img src='/pic.jpg' alt='The pier'>");
      res.set_content(html, "text/html");
    });
  }

  [[nodiscard]] bool pictureCached() const { return a->Store().pictures.Has(web.url("/pic.jpg")); }
  // Ages a page's copy as if written seven hours ago.
  void age(const std::string& address) {
    std::filesystem::last_write_time(a->Store().copies.Path(address),
                                     std::filesystem::file_time_type::clock::now() - 7h);
  }
  // Waits for a condition a background task brings about, without waiting
  // for every task (one is held by the slow page).
  bool until(const std::function<bool()>& done) {
    for (int i = 0; i < 2000; ++i) {
      {
        const auto lock = a->Lock();
        if (done()) return true;
      }
      std::this_thread::sleep_for(5ms);
    }
    return false;
  }
};

// SAVE on a page keeps it for reading offline there and then: its copy
// (written again when the store had lost it) and its pictures.
TEST_F(Offline, SaveKeepsThePageAtOnce) {
  start();
  visit(web.url("/pictured"));
  const std::string address = web.url("/pictured");
  ASSERT_TRUE(a->Store().copies.Has(address));
  ASSERT_TRUE(pictureCached());
  a->Store().copies.Drop(address);
  std::filesystem::remove(a->Store().pictures.Path(web.url("/pic.jpg")));
  tap(a->reading().Layout().Save);
  EXPECT_EQ(a->Store().marks.Find(address), int(a->Store().marks.All().size()) - 1);
  EXPECT_TRUE(a->Store().copies.Has(address));
  EXPECT_TRUE(pictureCached());

  // Offline, the bookmark opens from its copy with its picture.
  tap(a->reading().Layout().Home);
  a.reset();
  web.stop();
  start();
  visit(address);
  EXPECT_EQ(a->reading().View().Page()->Title, "Pictured");
  EXPECT_TRUE(a->reading().Note().starts_with("Saved copy from ")) << a->reading().Note();
  bool picture = false;
  for (const auto& page : a->reading().View().Doc()->pages) {
    for (const ui::pline& l : page) picture = picture || !l.pic.empty();
  }
  EXPECT_TRUE(picture);
}

// At start (and from REFRESH) the bookmarks without a fresh copy are
// fetched in the background and kept; a site's error keeps what there was,
// a fresh copy is left alone, and without a network nothing is lost.
TEST_F(Offline, BookmarksAreKeptFresh) {
  write("bookmarks.txt", "One | " + web.url("/p/1") + "\nPictured | " + web.url("/pictured") +
                             "\nGone | " + web.url("/missing") + "\nClips | reader:clippings\n");
  app::Config cfg;
  cfg.RefreshAfter = 0ms;
  start(cfg);
  a->Wait();
  EXPECT_TRUE(a->Store().copies.Has(web.url("/p/1")));
  EXPECT_TRUE(a->Store().copies.Has(web.url("/pictured")));
  EXPECT_FALSE(a->Store().copies.Has(web.url("/missing")));
  EXPECT_TRUE(pictureCached());
  EXPECT_EQ(a->home().Refresh().Status(),
            "2 of 3 bookmarks refreshed; the other sites did not send their pages.");
  // Never opened: new, with the minutes its saved copy takes to read at
  // the first pace, and not a recent page.
  const auto copy = a->Store().copies.Saved(web.url("/p/1"));
  ASSERT_TRUE(copy);
  int words = 0;
  for (const page::Block& b : copy->page.Article) words += page::CountWords(b.Text);
  ASSERT_GT(words, 0);
  EXPECT_EQ(a->home().progress(web.url("/p/1")),
            "New  \u00b7  " + std::to_string(app::MinutesFor(words, app::kDefaultPace)) + " min");
  EXPECT_TRUE(a->Store().recent.All().empty());
  const auto now = std::filesystem::file_time_type::clock::now();
  EXPECT_EQ(app::BookmarkRefresh::Due(a->Store(), now),
            std::vector<std::string>{web.url("/missing")});

  // A copy older than a few hours is due again, and replaced.
  age(web.url("/p/1"));
  EXPECT_EQ(app::BookmarkRefresh::Due(a->Store(), now).size(), 2u);
  tap(a->home().Layout().Refresh);
  EXPECT_GT(*a->Store().copies.Written(web.url("/p/1")), now - 1h);

  // Without the network: stopped at the first answers, copies kept.
  age(web.url("/p/1"));
  web.stop();
  tap(a->home().Layout().Refresh);
  EXPECT_EQ(a->home().Refresh().Status(),
            "No network: the bookmarks were not refreshed. REFRESH tries again.");
  EXPECT_TRUE(a->Store().copies.Has(web.url("/p/1")));
  // The next tap on the home screen leaves the message.
  tap(a->home().Layout().Edit);
  EXPECT_EQ(a->home().Refresh().Status(), "");
}

// A copy that could not be written is not a bookmark refreshed: the status
// line counts the copies written, and says how many could not be saved and
// why.
TEST_F(Offline, CopiesNotWrittenAreNotCountedRefreshed) {
  const std::string one = web.url("/p/1"), story = web.url("/a"), gone = web.url("/missing");
  write("bookmarks.txt", "One | " + one + "\nStory | " + story + "\nGone | " + gone + "\n");
  app::Config cfg;
  cfg.RefreshAfter = 0ms;
  {
    // Files up to 16 kB: the short page's copy is written, the story's not.
    FullDisk full(16 << 10);
    start(cfg);
    a->Wait();
  }
  EXPECT_TRUE(a->Store().copies.Has(one));
  EXPECT_FALSE(a->Store().copies.Has(story));
  EXPECT_EQ(a->home().Refresh().Status(),
            "1 of 3 bookmarks refreshed. 1 could not be saved: the disk is full. 1 site did not "
            "send its page.");

  // Nothing written: none refreshed.
  {
    FullDisk full(8);
    tap(a->home().Layout().Refresh);
  }
  EXPECT_FALSE(a->Store().copies.Has(story));
  EXPECT_EQ(a->home().Refresh().Status(),
            "1 bookmark could not be saved: the disk is full. 1 site did not send its page.");

  // Room again: the story's copy is written.
  tap(a->home().Layout().Refresh);
  EXPECT_TRUE(a->Store().copies.Has(story));
  EXPECT_EQ(a->home().Refresh().Status(),
            "1 of 2 bookmarks refreshed; the other sites did not send their pages.");

  // Written, but over its share of the budget: not kept, and said so.
  age(story);
  a->Store().copies.budget = 4 * 8192;
  tap(a->home().Layout().Refresh);
  EXPECT_EQ(a->home().Refresh().Status(),
            "1 bookmark could not be saved: the page is too large to keep. 1 site did not send "
            "its page.");
}

// A site that accepts the connection and does not answer: the copy comes
// on screen after CopyAfter, and the page that comes later waits for
// RELOAD; the screen never changes by itself.
TEST_F(Offline, ASlowSiteGivesWayToTheCopy) {
  app::Config cfg;
  cfg.CopyAfter = 50ms;
  start(cfg);
  const std::string address = web.url("/slow");
  ASSERT_TRUE(keepCopy(address));
  {
    const auto lock = a->Lock();
    a->reading().visit(stop.get_token(), address);
  }
  ASSERT_TRUE(until([&] { return a->reading().FromCopy(); }));
  {
    const auto lock = a->Lock();
    EXPECT_EQ(a->reading().View().Page()->Title, "Kept");
    EXPECT_FALSE(a->reading().Waiting());
    EXPECT_TRUE(a->reading().Note().ends_with(" \u2014 the site has not answered yet."))
        << a->reading().Note();
  }
  openSlow();
  a->Wait();
  EXPECT_EQ(a->reading().View().Page()->Title, "Kept");
  EXPECT_EQ(a->reading().Note(), "The site has answered: RELOAD shows the page as it is now.");
  tap(a->reading().Layout().Reload);
  EXPECT_EQ(a->reading().View().Page()->Title, "Slow");
  EXPECT_FALSE(a->reading().FromCopy());
}

// Each row says how far its page was read; a page whose last screen page
// was on view is read, and stays read; EDIT's REMOVE READ takes the read
// bookmarks away in one step, their copies with them unless recent.
TEST_F(Offline, ProgressAndRemovingWhatWasRead) {
  const std::string one = web.url("/p/1"), two = web.url("/p/2"), b = web.url("/short");
  write("bookmarks.txt",
        "A | " + web.url("/a") + "\nB | " + b + "\nOne | " + one + "\nTwo | " + two + "\n");
  // Two: read on another day, no longer a recent page.
  write("places.txt", two + "\t0\t0\tarticle\t100\tread\n");
  start();
  visit(two);  // its copy
  {
    const auto lock = a->Lock();
    (void)a->Store().recent.Clear();
  }
  visit(web.url("/a"));
  a->Swipe(-100);
  a->Swipe(-100);
  const int pages = a->reading().View().Doc()->Pages();
  ASSERT_GT(pages, 3);
  // The minutes the rest takes at the first pace, beside how far it was read.
  const int minutes = app::MinutesFor(app::WordsFrom(*a->reading().View().Doc())[2], 230);
  visit(b);  // one screen page: read as soon as it is shown
  ASSERT_EQ(a->reading().View().Doc()->Pages(), 1);
  tap(a->reading().Layout().Home);
  EXPECT_EQ(a->home().progress(web.url("/a")),
            std::to_string(200 / (pages - 1)) + "%  \u00b7  " + std::to_string(minutes) + " min");
  EXPECT_EQ(a->home().progress(b), "Read");
  EXPECT_EQ(a->home().progress(one), "New");
  EXPECT_EQ(a->home().progress(two), "Read");

  tap(a->home().Layout().Edit);
  ASSERT_NE(a->home().Layout().RemoveRead, ui::Rect{});
  tap(a->home().Layout().RemoveRead);
  EXPECT_EQ(a->Store().marks.All().size(), 4u);  // asked, not yet done
  tap(a->home().Layout().RemoveRead);
  std::vector<std::string> left;
  for (const app::mark& m : a->Store().marks.All()) left.push_back(m.URL);
  EXPECT_EQ(left, (std::vector<std::string>{web.url("/a"), one}));
  EXPECT_FALSE(a->Store().copies.Has(two));
  EXPECT_TRUE(a->Store().copies.Has(b));  // a recent page
  EXPECT_EQ(a->home().Status(), "2 read pages removed.");
  EXPECT_FALSE(a->home().Editing());

  // To the end of A and back: read, and still read.
  visit(web.url("/a"));
  for (int i = 0; i < pages; ++i) a->Swipe(-100);
  a->Swipe(+100);
  tap(a->reading().Layout().Home);
  EXPECT_EQ(a->home().progress(web.url("/a")), "Read");
  EXPECT_NE(read("places.txt").find("\tread\tleft="), std::string::npos);
}

// Progress is how much has been read: none on the first screen page, all
// on the last, the share of the turns between.
TEST_F(Offline, ProgressRunsFromNoneOnTheFirstPageToAllOnTheLast) {
  start();
  visit(web.url("/a"));
  const int pages = a->reading().View().Doc()->Pages();
  ASSERT_GT(pages, 3);
  tap(a->reading().Layout().Home);
  struct Case {
    int turns;
    int percent;
  };
  for (const Case& c : {Case{0, 0}, Case{1, 100 / (pages - 1)}, Case{pages - 1, 100}}) {
    SCOPED_TRACE(c.turns);
    tap(homeRow(web.url("/a")));  // where it was left
    ASSERT_EQ(a->reading().View().Page()->URL, web.url("/a"));
    while (a->reading().View().At() < c.turns) a->Swipe(-100);
    while (a->reading().View().At() > c.turns) a->Swipe(+100);
    tap(a->reading().Layout().Home);
    const std::optional<app::KeptPlace> kept = a->Store().places.Get(web.url("/a"));
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->percent, c.percent);
  }
  EXPECT_EQ(a->home().progress(web.url("/a")), "Read");
}

// The home screen starts with what was being read: the newest page left
// before its end that is still listed, with its place; not while editing,
// and not a page read to its end.
TEST_F(Offline, ContinueReadingFirst) {
  start();
  EXPECT_TRUE(a->home().Rows().empty() || a->home().Rows()[0].URL != web.url("/a"));
  visit(web.url("/a"));
  a->Swipe(-100);
  const int pages = a->reading().View().Doc()->Pages();
  visit(web.url("/short"));  // read to its end at once: never to continue
  tap(a->reading().Layout().Home);
  ASSERT_FALSE(a->home().Rows().empty());
  EXPECT_EQ(a->home().Rows()[0], (app::mark{"Story A", web.url("/a")}));
  // It opens where it was left.
  tap(a->home().Layout().Rows[0]);
  EXPECT_EQ(a->reading().View().Page()->URL, web.url("/a"));
  EXPECT_EQ(a->reading().View().At(), 1);
  tap(a->reading().Layout().Home);
  EXPECT_EQ(a->home().progress(web.url("/a")).substr(0, 5),
            std::to_string(100 / (pages - 1)) + "%  ");
  tap(a->home().Layout().Edit);
  for (const app::mark& m : a->home().Rows()) EXPECT_NE(m.URL, web.url("/a"));
  tap(a->home().Layout().Edit);
  // Cleared from the recent pages (and no bookmark): nothing to continue.
  tap(a->home().Layout().Clear);
  tap(a->home().Layout().Clear);
  for (const app::mark& m : a->home().Rows()) EXPECT_NE(m.URL, web.url("/a"));
}

}  // namespace
}  // namespace apptest
