// Reading places: kept when the user leaves a page, resumed when it is
// opened again from a bookmark, a recent page or a typed address, and kept
// across a restart in places.txt.
#include <filesystem>

#include "app/pace.h"
#include "helpers.h"

namespace apptest {
namespace {

class Places : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    web.routes().Get("/flaky", [this](const httplib::Request&, httplib::Response& res) {
      if (down) {
        res.status = 503;
        res.set_content("", "text/html");
      } else {
        res.set_content(Article("Flaky", 60), "text/html");
      }
    });
    write("bookmarks.txt", "A | " + web.url("/a") + "\nFlaky | " + web.url("/flaky") + "\n");
  }

  // Taps the home screen's row of an address (from any screen).
  void openRow(const std::string& url) {
    if (a->onView().Name() != "home") tap(a->reading().Layout().Home);
    for (size_t i = 0; i < a->home().Layout().Rows.size(); ++i) {
      const int index = a->home().Layout().Index[i];
      if (a->home().Rows()[size_t(index)].URL != url) continue;
      tap(a->home().Layout().Rows[i]);
      ASSERT_EQ(a->onView().Name(), "reading");
      return;
    }
    FAIL() << "no row for " << url;
  }
  void turns(int n) {
    for (int i = 0; i < n; ++i) a->Swipe(-100);
  }

  bool down = false;
};

TEST_F(Places, ResumedFromRowsAndTypedAddressesNotFromLinks) {
  start();
  openRow(web.url("/a"));
  ASSERT_GE(a->reading().View().Doc()->Pages(), 4);
  turns(2);
  const ui::Place left = a->reading().View().Doc()->Anchor(2);
  openRow(web.url("/a"));  // HOME, then its row again
  EXPECT_EQ(a->reading().View().At(), 2);
  EXPECT_EQ(read("places.txt"),
            web.url("/a") + "\t" + std::to_string(left.block) + "\t" + std::to_string(left.at) +
                "\tarticle\t" + std::to_string(200 / (a->reading().View().Doc()->Pages() - 1)) +
                "\tleft=" + std::to_string(app::WordsFrom(*a->reading().View().Doc())[2]) + "\n");

  // A link to the page opens it at the top.
  visit(web.url("/b"));
  visit(web.url("/a"));
  EXPECT_EQ(a->reading().View().At(), 0);
  // Typed in the address bar, it opens where it was left.
  turns(3);
  visit(web.url("/b"));
  tap(a->reading().Layout().Addr);
  for (char c : web.url("/a").substr(std::string_view("http://").size())) {
    a->keyboard()->keys.Type(std::string(1, c));
  }
  tap(key(ui::KeySubmit));
  EXPECT_EQ(a->reading().View().Page()->URL, web.url("/a"));
  EXPECT_EQ(a->reading().View().At(), 3);

  // BACK and FORWARD go where the history says.
  move(-1);
  EXPECT_EQ(a->reading().View().Page()->URL, web.url("/b"));
  move(-1);
  EXPECT_EQ(a->reading().View().Page()->URL, web.url("/a"));
  EXPECT_EQ(a->reading().View().At(), 3);
}

TEST_F(Places, KeptAcrossARestartWithTheView) {
  start();
  openRow(web.url("/a"));
  turns(2);
  openRow(web.url("/flaky"));
  tap(a->reading().Layout().Mode);  // the full view
  ASSERT_TRUE(a->reading().View().Full());
  turns(1);
  const int flakyPage = a->reading().View().At();
  {
    // The launcher ends the program: the shell leaves the page under the lock.
    const auto lock = a->Lock();
    a->reading().leave();
  }
  a->Wait();
  a.reset();

  start();
  openRow(web.url("/a"));
  EXPECT_EQ(a->reading().View().At(), 2);
  EXPECT_FALSE(a->reading().View().Full());
  openRow(web.url("/flaky"));
  EXPECT_TRUE(a->reading().View().Full());
  EXPECT_EQ(a->reading().View().At(), flakyPage);

  // An error page for the address keeps nothing: its place stays.
  a->Wait();
  a.reset();
  down = true;
  start();
  openRow(web.url("/flaky"));
  EXPECT_EQ(a->reading().View().Page()->Title, "Could not open the page");
  tap(a->reading().Layout().Home);
  down = false;
  a->Wait();
  a.reset();
  start();
  openRow(web.url("/flaky"));
  EXPECT_EQ(a->reading().View().At(), flakyPage);
}

// RELOAD after an error page opens the view the user chose for the page:
// the article when none was kept, else the kept view at its place.
TEST_F(Places, ReloadAfterAnErrorPageTakesTheChosenView) {
  start();
  down = true;
  openRow(web.url("/flaky"));
  ASSERT_EQ(a->reading().View().Page()->Title, "Could not open the page");
  down = false;
  tap(a->reading().Layout().Reload);
  ASSERT_EQ(a->reading().View().Page()->Title, "Flaky");
  EXPECT_FALSE(a->reading().View().Full());

  tap(a->reading().Layout().Mode);  // the full view, read on
  turns(2);
  const int page = a->reading().View().At();
  tap(a->reading().Layout().Home);
  down = true;
  openRow(web.url("/flaky"));
  tap(a->reading().Layout().Reload);  // still down: the error page again
  ASSERT_EQ(a->reading().View().Page()->Title, "Could not open the page");
  down = false;
  tap(a->reading().Layout().Reload);
  EXPECT_TRUE(a->reading().View().Full());
  EXPECT_EQ(a->reading().View().At(), page);
}

// CLEAR RECENT takes the reading history with it: the saved copies and
// places of the pages cleared, except a bookmark's.
TEST_F(Places, ClearingRecentPagesForgetsTheirCopiesAndPlaces) {
  start();
  openRow(web.url("/a"));  // a bookmark
  turns(2);
  tap(a->reading().Layout().Home);
  {
    const auto lock = a->Lock();
    a->reading().visit(stop.get_token(), web.url("/b"));
  }
  a->Wait();
  turns(1);
  tap(a->reading().Layout().Home);
  ASSERT_TRUE(a->Store().copies.Has(web.url("/b")));
  ASSERT_NE(read("places.txt").find(web.url("/b")), std::string::npos);
  tap(a->home().Layout().Clear);
  tap(a->home().Layout().Clear);
  EXPECT_EQ(a->home().Status(), "Recent pages cleared.");
  EXPECT_FALSE(a->Store().copies.Has(web.url("/b")));
  EXPECT_EQ(read("places.txt").find(web.url("/b")), std::string::npos);
  EXPECT_TRUE(a->Store().copies.Has(web.url("/a")));
  EXPECT_NE(read("places.txt").find(web.url("/a")), std::string::npos);

  // Offline, the cleared page is gone; the bookmark still opens.
  a->Wait();
  a.reset();
  const std::string b = web.url("/b"), bookmark = web.url("/a");
  web.stop();
  start();
  {
    const auto lock = a->Lock();
    a->reading().visit(stop.get_token(), b);
  }
  a->Wait();
  EXPECT_EQ(a->reading().View().Page()->Title, "Could not open the page");
  openRow(bookmark);
  EXPECT_EQ(a->reading().View().Page()->Title, "Story A");
  EXPECT_TRUE(a->reading().Note().starts_with("Saved copy from ")) << a->reading().Note();
}

// A damaged, foreign or oversized places file costs only its bad lines.
TEST_F(Places, ADamagedFileCostsOnlyItsBadLines) {
  start();
  openRow(web.url("/a"));
  turns(2);
  tap(a->reading().Layout().Home);
  const std::string good = read("places.txt");
  a->Wait();
  a.reset();

  write("places.txt",
        std::string(3 << 20, 'x') + "\n\xff\xfe\tgarbage\n" + good + "https://c.example/\t1\t2\n");
  start();
  ASSERT_EQ(a->Store().places.All().kept.size(), 1u);
  openRow(web.url("/a"));
  EXPECT_EQ(a->reading().View().At(), 2);
}

}  // namespace
}  // namespace apptest
