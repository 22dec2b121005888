// The reading list end to end inside the App: the read-later services'
// stand-ins and the renderer's own queue of sent pages on loopback, REFRESH
// bringing their entries down as saved copies, progress and archiving going
// back, what could not be sent kept across a restart, and the faults a
// service may answer with told on the home screen.
#include "app/inbox.h"

#include <gtest/gtest.h>

#include <thread>

#include "cmd/renderer/service.h"
#include "helpers.h"
#include "inbox/queue.h"
#include "inbox/readeck.h"
#include "support/readlater.h"

namespace apptest {
namespace {

using testing_support::ApiFault;
using testing_support::ReadeckStandIn;
using testing_support::WallabagStandIn;

// An article of the service's own, long enough not to be thin, with a
// picture of the web site's.
std::string serviceArticle(const testing_support::WebServer& s, const std::string& name) {
  std::string html = "<h2>" + name + "</h2>";
  for (int i = 0; i < 6; ++i) {
    html += "<p>The service kept paragraph " + std::to_string(i) + " of " + name +
            ", words enough for the reading view to take it for prose and not for a caption.</p>";
  }
  return html + "<p><img src=\"" + s.url("/pictures/" + name + ".jpg") + "\" alt=\"x\"></p>";
}

std::string text(const page::Page& p) {
  std::string out;
  for (const page::Block& b : p.Article.empty() ? p.Full : p.Article) out += b.Text + " ";
  return out;
}

class ReadingList : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    wallabag.start();
    readeck.start();
    write("bookmarks.txt", "# none\n");
    web.routes().Get(R"(/pictures/\w+\.jpg)", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(JpegBytes(400, 300), "image/jpeg");
    });
  }
  void TearDown() override {
    AppTest::TearDown();
    wallabag.stop();
    readeck.stop();
  }
  std::string services(bool addSaved = false) {
    return "[wallabag]\nurl = " + wallabag.url("/") + "\nclient_id = " + wallabag.clientId +
           "\nclient_secret = " + wallabag.clientSecret + "\nusername = " + wallabag.username +
           "\npassword = " + wallabag.password + "\n\n[readeck]\nurl = " + readeck.url("/") +
           "\ntoken = " + readeck.token + (addSaved ? "\nadd_saved = yes" : "") + "\n";
  }
  void refresh() {
    {
      const auto lock = a->Lock();
      a->home().RefreshBookmarks(stop.get_token());
    }
    a->Wait();
  }
  std::string status() {
    a->draw();
    return a->home().Layout().Pages >= 0 ? lastStatus() : "";
  }
  std::string lastStatus() {
    const auto lock = a->Lock();
    return a->home().Status().empty() ? a->ReadLater().Status() : a->home().Status();
  }
  // The tag of an address's row on the home screen last drawn.
  std::string tagOf(const std::string& address) {
    a->draw();
    const auto lock = a->Lock();
    const app::Listed* e = a->Store().inbox.Find(address);
    return e ? app::serviceTag(e->Service) : "";
  }
  // The words of an address's saved copy; "(no copy)" without one.
  std::string copyText(const std::string& address) {
    auto copy = a->Store().copies.Saved(address);
    return copy ? text(copy->page) : "(no copy)";
  }
  // Opens an address, reads it to the screen page `pages` from its end
  // (0: its last), and goes home.
  void readTo(const std::string& address, int fromEnd) {
    visit(address);
    {
      const auto lock = a->Lock();
      const int last = int(a->reading().View().Pages()) - 1;
      for (int i = 0; i < last - fromEnd; ++i) a->reading().turn(+1);
    }
    tap(a->reading().Layout().Home);
    a->Wait();
  }

  WallabagStandIn wallabag;
  ReadeckStandIn readeck;
  std::atomic<bool> cut = true;  // /cut loses its connection part way
};

// REFRESH: each service's unread entries become rows tagged with its name,
// New, each with a saved copy made from the service's article and its
// picture; the status line counts them. A second REFRESH fetches nothing
// again, and an entry archived elsewhere leaves with its copy.
TEST_F(ReadingList, EntriesComeDownAsSavedCopies) {
  const auto w = wallabag.addEntry(web.url("/p/1"), "Tides", serviceArticle(web, "Tides"));
  const auto r = readeck.addBookmark(web.url("/p/2"), "Boats", serviceArticle(web, "Boats"));
  const auto elsewhere =
      readeck.addBookmark(web.url("/p/9"), "Half read", serviceArticle(web, "Half"));
  net::Client http;
  ASSERT_TRUE(
      inbox::Readeck({readeck.url("/"), readeck.token}, http).Progress(elsewhere.id, 40, {}));
  write("services.txt", services());
  start();
  refresh();
  EXPECT_EQ(a->Store().inbox.All().size(), 3u);
  EXPECT_EQ(tagOf(web.url("/p/1")), "WALLABAG");
  EXPECT_EQ(tagOf(web.url("/p/2")), "READECK");
  a->draw();
  EXPECT_NE(homeRow(web.url("/p/1")), ui::Rect{});
  EXPECT_NE(homeRow(web.url("/p/2")), ui::Rect{});
  EXPECT_TRUE(a->home().progress(web.url("/p/1")).starts_with("New"))
      << a->home().progress(web.url("/p/1"));
  EXPECT_EQ(a->home().progress(web.url("/p/9")), "40%");  // read on another device
  for (const std::string& u : {web.url("/p/1"), web.url("/p/2")}) {
    auto copy = a->Store().copies.Saved(u);
    ASSERT_TRUE(copy) << u;
    EXPECT_NE(text(copy->page).find("The service kept paragraph 3"), std::string::npos)
        << text(copy->page) << copy->page.Info;
  }
  EXPECT_TRUE(a->Store().pictures.Has(web.url("/pictures/Tides.jpg")));
  EXPECT_TRUE(a->Store().pictures.Has(web.url("/pictures/Boats.jpg")));
  const std::string said = lastStatus();
  EXPECT_NE(said.find("Wallabag: 1 unread entry, 1 new."), std::string::npos) << said;
  EXPECT_NE(said.find("Readeck: 2 unread entries, 2 new."), std::string::npos) << said;
  // The file keeps the rows, the owner's alone.
  EXPECT_EQ(
      std::filesystem::status(dir / "inbox.txt").permissions() & std::filesystem::perms::group_read,
      std::filesystem::perms::none);

  const size_t asked = readeck.requests().size();
  refresh();
  for (size_t i = asked; i < readeck.requests().size(); ++i) {
    EXPECT_EQ(readeck.requests()[i].find("/article"), std::string::npos) << readeck.requests()[i];
  }
  // Archived on another device: gone from the list, its copy with it.
  readeck.archive(r.id);
  refresh();
  EXPECT_EQ(a->Store().inbox.Find(web.url("/p/2")), nullptr);
  EXPECT_FALSE(a->Store().copies.Has(web.url("/p/2")));
  EXPECT_TRUE(a->Store().copies.Has(web.url("/p/1")));
  (void)w;
}

// The rows' file both ways: a line without the progress (0), a progress
// out of range brought within 0..100, lines that are no entry passed over,
// tabs and line breaks in a title written as spaces.
TEST(InboxFile, BothWays) {
  const std::vector<app::Listed> parsed = app::parseInbox(
      "# comment\n"
      "Readeck\tBk1\tOne\thttps://example.com/1\t40\n"
      "Wallabag\t7\tTwo\thttps://example.com/2\n"
      "Readeck\tBk3\tThree\thttps://example.com/3\t250\n"
      "Readeck\tBk4\tNo address\tjavascript:x\n"
      "\tBk5\tNo service\thttps://example.com/5\n"
      "too few fields\n");
  const std::vector<app::Listed> want = {
      {"Readeck", "Bk1", "One", "https://example.com/1", 40},
      {"Wallabag", "7", "Two", "https://example.com/2", 0},
      {"Readeck", "Bk3", "Three", "https://example.com/3", 100},
  };
  EXPECT_EQ(parsed, want);
  EXPECT_EQ(app::parseInbox(app::formatInbox(want)), want);
  const auto tabbed =
      app::parseInbox(app::formatInbox({{"Readeck", "Bk9", "A\tB\nC", "https://e.com/", 5}}));
  ASSERT_EQ(tabbed.size(), 1u);
  EXPECT_EQ(tabbed[0].Title, "A B C");
}

// A thin article or none: the page itself, from its site, when that holds
// more; the service's words when the site sends nothing better.
TEST_F(ReadingList, ThinArticlesFromTheirSite) {
  readeck.addBookmark(web.url("/a"), "Thin", "<p>Only a line.</p>");
  readeck.addBookmark(web.url("/b"), "None", "");
  readeck.addBookmark(web.url("/missing"), "Thin and gone", "<p>The service's one line.</p>");
  write("services.txt", services());
  start();
  refresh();
  EXPECT_NE(copyText(web.url("/a")).find("harbour"), std::string::npos);  // the site's story
  EXPECT_NE(copyText(web.url("/b")).find("harbour"), std::string::npos);
  EXPECT_NE(copyText(web.url("/missing")).find("one line"), std::string::npos);
  EXPECT_EQ(a->Store().copies.Saved(web.url("/missing"))->page.Title, "Thin and gone");
}

// The connection lost part way through a page: a thin article keeps the
// service's words, an entry without one keeps its row without a copy, which
// the next REFRESH fetches again.
TEST_F(ReadingList, ConnectionLostMidDownload) {
  web.routes().Get("/cut", [this](const httplib::Request&, httplib::Response& res) {
    if (!cut) return res.set_content(Article("Whole at last"), "text/html");
    res.set_content_provider(200000, "text/html", [](size_t offset, size_t, httplib::DataSink& s) {
      if (offset > 0) return false;  // the connection goes
      const std::string start = "<html><body><article><p>" + std::string(4000, 'x');
      return s.write(start.data(), start.size());
    });
  });
  readeck.addBookmark(web.url("/cut?thin"), "Thin", "<p>The service's one line.</p>");
  readeck.addBookmark(web.url("/cut?none"), "None", "");
  write("services.txt", services());
  start();
  refresh();
  EXPECT_NE(copyText(web.url("/cut?thin")).find("one line"), std::string::npos);
  EXPECT_FALSE(a->Store().copies.Has(web.url("/cut?none")));
  EXPECT_NE(a->Store().inbox.Find(web.url("/cut?none")), nullptr);
  EXPECT_NE(lastStatus().find("1 page of the reading list could not be saved for reading offline."),
            std::string::npos)
      << lastStatus();
  cut = false;
  refresh();
  EXPECT_TRUE(a->Store().copies.Has(web.url("/cut?none")));
}

// How far an entry was read goes back: Readeck's read_progress as the page
// is left, and at its end archived on both services.
TEST_F(ReadingList, ProgressAndArchiveGoBack) {
  web.routes().Get("/long", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(Article("Long", 60), "text/html");
  });
  const auto w = wallabag.addEntry(web.url("/long"), "Long", serviceArticle(web, "Long"));
  const auto r = readeck.addBookmark(web.url("/a"), "Story", serviceArticle(web, "Story"));
  write("services.txt", services());
  start();
  refresh();
  readTo(web.url("/long"), 1);  // not to its end: Wallabag keeps no progress
  EXPECT_FALSE(wallabag.item(w.id)->archived);
  readTo(web.url("/long"), 0);
  EXPECT_TRUE(wallabag.item(w.id)->archived);

  readTo(web.url("/a"), 1);  // a screen page before its end
  const auto partly = readeck.item(r.id);
  EXPECT_GT(partly->progress, 0);
  EXPECT_LT(partly->progress, 100);
  EXPECT_FALSE(partly->archived);
  readTo(web.url("/a"), 0);
  EXPECT_EQ(readeck.item(r.id)->progress, 100);
  EXPECT_TRUE(readeck.item(r.id)->archived);
  const auto patches = readeck.requests();
  EXPECT_TRUE(std::ranges::any_of(patches, [](const std::string& l) {
    return l.starts_with("PATCH") && l.find("\"read_progress\":100") != std::string::npos;
  }));
}

// A service that does not answer: what was read is queued in its file and
// sent when it answers again, after a restart too; nothing is sent twice.
TEST_F(ReadingList, OfflineActionsKeptAcrossRestarts) {
  const auto r = readeck.addBookmark(web.url("/p/4"), "Story", serviceArticle(web, "Story"));
  write("services.txt", services());
  start();
  refresh();
  readeck.failNext(ApiFault::ServerError, 1000);
  readTo(web.url("/p/4"), 0);
  EXPECT_FALSE(readeck.item(r.id)->archived);
  EXPECT_NE(read(inbox::kQueueFile).find("progress"), std::string::npos);
  a->draw();
  EXPECT_NE(lastStatus().find("1 change waits to be sent: Readeck failed (500); it will be asked "
                              "again."),
            std::string::npos)
      << lastStatus();
  a->Wait();
  a.reset();

  readeck.failNext(ApiFault::None, 0);
  start();
  refresh();
  EXPECT_TRUE(readeck.item(r.id)->archived);
  EXPECT_EQ(readeck.item(r.id)->progress, 100);
  EXPECT_EQ(read(inbox::kQueueFile).find("progress"), std::string::npos);
  // Gone from the unread list now that it was archived.
  EXPECT_EQ(a->Store().inbox.Find(web.url("/p/4")), nullptr);
}

// Another device changed the same entries: one archived there is archived
// again without a fault; one deleted there turns the change down, which is
// told and dropped rather than kept for ever.
TEST_F(ReadingList, EntriesChangedElsewhere) {
  const auto kept = readeck.addBookmark(web.url("/p/1"), "One", serviceArticle(web, "One"));
  const auto gone = readeck.addBookmark(web.url("/p/2"), "Two", serviceArticle(web, "Two"));
  write("services.txt", services());
  start();
  refresh();
  readeck.archive(kept.id);
  readeck.remove(gone.id);
  readTo(web.url("/p/1"), 0);
  readTo(web.url("/p/2"), 0);
  EXPECT_TRUE(readeck.item(kept.id)->archived);
  EXPECT_EQ(read(inbox::kQueueFile).find("progress"), std::string::npos);
  a->draw();
  EXPECT_NE(lastStatus().find("1 change was turned down by the service."), std::string::npos)
      << lastStatus();
}

// Bad answers: a sentence on the status line, and the rows, copies and
// queue of an earlier refresh kept.
TEST_F(ReadingList, BadAnswersAreToldAndLoseNothing) {
  readeck.addBookmark(web.url("/p/5"), "Story", serviceArticle(web, "Story"));
  write("services.txt",
        "[readeck]\nurl = " + readeck.url("/") + "\ntoken = " + readeck.token + "\n");
  start();
  refresh();
  ASSERT_TRUE(a->Store().copies.Has(web.url("/p/5")));
  struct Row {
    ApiFault fault;
    std::string said;
  };
  const Row rows[] = {
      {ApiFault::Unauthorized, "Readeck: the service refused the account (see services.txt)."},
      {ApiFault::ServerError, "Readeck failed (500); it will be asked again."},
      {ApiFault::Html, "Readeck answered with a web page: check its address in services.txt."},
      {ApiFault::Huge, "Readeck sent an answer too large to read."},
  };
  for (const Row& row : rows) {
    readeck.failNext(row.fault, 1);
    refresh();
    EXPECT_NE(lastStatus().find(row.said), std::string::npos) << lastStatus();
    EXPECT_NE(a->Store().inbox.Find(web.url("/p/5")), nullptr);
    EXPECT_TRUE(a->Store().copies.Has(web.url("/p/5")));
  }
  // The service gone altogether.
  readeck.stop();
  refresh();
  EXPECT_NE(lastStatus().find("Readeck could not be reached"), std::string::npos) << lastStatus();
  EXPECT_TRUE(a->Store().copies.Has(web.url("/p/5")));
}

// An expired token is renewed without a word; a refused password is told.
TEST_F(ReadingList, ExpiredTokensAreRenewed) {
  wallabag.addEntry(web.url("/p/6"), "One", serviceArticle(web, "One"));
  write("services.txt", services());
  start();
  refresh();
  wallabag.addEntry(web.url("/p/7"), "Two", serviceArticle(web, "Two"));
  wallabag.expireTokens();
  refresh();
  EXPECT_TRUE(a->Store().copies.Has(web.url("/p/7")));
  EXPECT_EQ(lastStatus().find("refused"), std::string::npos) << lastStatus();
  wallabag.expireTokens(true);
  wallabag.password = "changed";
  refresh();
  EXPECT_NE(lastStatus().find("Wallabag: the service refused the account"), std::string::npos)
      << lastStatus();
  EXPECT_TRUE(a->Store().copies.Has(web.url("/p/7")));
}

// SAVE adds the page to the services whose account says add_saved.
TEST_F(ReadingList, SaveAddsToTheService) {
  write("services.txt", services(true));
  start();
  visit(web.url("/p/8"));
  tap(a->reading().Layout().Save);
  a->Wait();
  const auto items = readeck.items();
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].url, web.url("/p/8"));
  EXPECT_TRUE(wallabag.items().empty());  // its account does not ask for it
}

// Where a press lands on the first word of the first link on view, and on
// a word of no link.
struct Points {
  int linkX = 0, linkY = 0, wordX = 0, wordY = 0;
};
Points points(app::App& a, app::ReadingScreen& r) {
  Points p;
  bool link = false, word = false;
  for (const auto& l : r.View().Doc()->pages[size_t(r.View().At())]) {
    for (const auto& w : l.words) {
      const int x = a.Renderer().geometry.textLeft + l.x + w.x + w.w / 2, y = l.y + l.h / 3;
      if (w.link > 0 && !link) p.linkX = x, p.linkY = y, link = true;
      if (w.link == 0 && !word && w.s.size() > 3) p.wordX = x, p.wordY = y, word = true;
    }
  }
  return p;
}

// A link held and released in place offers OPEN and READ LATER instead of
// a word marked: READ LATER keeps the page read on view and adds the linked
// one to the bookmarks as New with its copy; OPEN follows it. A word of no
// link held in place is still marked alone for DEFINE.
TEST_F(ReadingList, ReadLaterOnALink) {
  write("services.txt", services(true));
  start();
  visit(web.url("/a"));
  const Points at = points(*a, a->reading());
  ASSERT_GT(at.linkX, 0);
  auto hold = [&](int x, int y) {
    // As the shell sends a press held and released in place.
    a->Select(app::SelectPhase::Begin, x, y);
    a->Select(app::SelectPhase::End, x, y);
    a->Wait();
  };
  hold(at.linkX, at.linkY);
  EXPECT_FALSE(a->reading().Selected());
  EXPECT_EQ(a->reading().Note(), web.url("/b"));
  ASSERT_EQ(a->reading().Layout().Actions.size(), 3u);
  tap(a->reading().Layout().Actions[1]);  // READ LATER
  EXPECT_EQ(a->reading().View().Page()->URL, web.url("/a"));
  EXPECT_NE(a->reading().Note().find("Added to your bookmarks"), std::string::npos);
  ASSERT_EQ(a->Store().marks.Find(web.url("/b")), 0);
  EXPECT_EQ(a->Store().marks.All()[0].Title, "A linked opening sentence of this story");
  EXPECT_TRUE(a->home().progress(web.url("/b")).starts_with("New"))
      << a->home().progress(web.url("/b"));
  EXPECT_TRUE(a->Store().copies.Has(web.url("/b")));
  // The account asks for pages saved here to be added to it.
  ASSERT_EQ(readeck.items().size(), 1u);
  EXPECT_EQ(readeck.items()[0].url, web.url("/b"));

  // A tap elsewhere drops the offer; OPEN follows the link.
  hold(at.linkX, at.linkY);
  tap(a->reading().Layout().Actions[2]);  // CANCEL
  EXPECT_TRUE(a->reading().Layout().Actions.empty());
  EXPECT_EQ(a->reading().View().Page()->URL, web.url("/a"));
  hold(at.linkX, at.linkY);
  tap(a->reading().Layout().Actions[0]);  // OPEN
  EXPECT_EQ(a->reading().View().Page()->URL, web.url("/b"));

  // A word of no link: marked alone, DEFINE first among its actions.
  const Points there = points(*a, a->reading());
  hold(there.wordX, there.wordY);
  EXPECT_TRUE(a->reading().Selected().Done());
  // DEFINE, COPY, SEARCH, SAVE CLIP, HIGHLIGHT, CANCEL.
  EXPECT_EQ(a->reading().Layout().Actions.size(), 6u);
}

// The renderer's queue of pages sent from a computer: each joins the
// bookmarks as New with its copy, and the renderer drops what was taken.
class SentPages : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    write("bookmarks.txt", "# none\n");
    service.browser = "/bin/false";
    service.token = "0123456789abcdef01234567";
    service.profile = (dir / "profile").string();
    service.queue.emplace(dir / "queue");
    auto listening = renderer::HttpServer::Listen(0);
    ASSERT_TRUE(listening) << listening.error();
    server.emplace(std::move(*listening));
    thread = std::thread([this] {
      (void)server->Serve([this](const renderer::HttpRequest& req, std::stop_token gone) {
        return service.Answer(req, gone);
      });
    });
  }
  void TearDown() override {
    AppTest::TearDown();
    if (server) {
      server->Stop();
      thread.join();
    }
  }
  std::string address() const {
    return "http://127.0.0.1:" + std::to_string(server->Port()) + "/?token=" + service.token;
  }
  renderer::Service service;
  std::optional<renderer::HttpServer> server;
  std::thread thread;
};

TEST_F(SentPages, JoinTheBookmarksAndAreConfirmed) {
  ASSERT_TRUE(service.queue->Add(web.url("/p/1"), "Sent one"));
  ASSERT_TRUE(service.queue->Add(web.url("/p/2"), ""));
  app::Config cfg;
  cfg.Renderer = address();
  start(cfg);
  {
    const auto lock = a->Lock();
    a->home().RefreshBookmarks(stop.get_token());
  }
  a->Wait();
  ASSERT_EQ(a->Store().marks.All().size(), 2u);
  EXPECT_EQ(a->Store().marks.All()[0].Title, "Sent one");
  EXPECT_EQ(a->Store().marks.All()[1].URL, web.url("/p/2"));
  EXPECT_TRUE(a->home().progress(web.url("/p/2")).starts_with("New"))
      << a->home().progress(web.url("/p/2"));
  EXPECT_TRUE(a->Store().copies.Has(web.url("/p/1")));
  EXPECT_TRUE(a->Store().copies.Has(web.url("/p/2")));
  auto left = service.queue->List();
  ASSERT_TRUE(left);
  EXPECT_TRUE(left->empty());
  EXPECT_NE(a->ReadLater().Status().find("2 pages sent from your computer were added"),
            std::string::npos)
      << a->ReadLater().Status();
}

// A renderer with the wrong token: told, and nothing taken.
TEST_F(SentPages, WrongTokenIsTold) {
  ASSERT_TRUE(service.queue->Add(web.url("/p/1"), "Sent one"));
  app::Config cfg;
  cfg.Renderer = "http://127.0.0.1:" + std::to_string(server->Port()) + "/?token=wrong";
  start(cfg);
  {
    const auto lock = a->Lock();
    a->home().RefreshBookmarks(stop.get_token());
  }
  a->Wait();
  EXPECT_TRUE(a->Store().marks.All().empty());
  EXPECT_EQ(service.queue->List()->size(), 1u);
  EXPECT_NE(a->ReadLater().Status().find("The renderer: the service refused the account"),
            std::string::npos)
      << a->ReadLater().Status();
}

}  // namespace
}  // namespace apptest
