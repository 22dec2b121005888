// The Wallabag and Readeck clients against their stand-ins on loopback:
// lists in pages, articles, the changes sent back, tokens renewed, and the
// faults a service may answer with.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>

#include "inbox/readeck.h"
#include "inbox/wallabag.h"
#include "support/readlater.h"

namespace inbox {
namespace {

using testing_support::ApiFault;
using testing_support::ReadeckStandIn;
using testing_support::WallabagStandIn;

net::Options shortLimits() {
  net::Options o;
  o.Timeout = std::chrono::seconds(20);
  return o;
}

size_t count(const std::vector<std::string>& log, std::string_view start) {
  return static_cast<size_t>(std::count_if(
      log.begin(), log.end(), [&](const std::string& l) { return l.starts_with(start); }));
}

class WallabagTest : public ::testing::Test {
 protected:
  void SetUp() override { site_.start(); }
  Wallabag client() {
    return Wallabag(WallabagAccount{site_.url("/"), site_.clientId, site_.clientSecret,
                                    site_.username, site_.password},
                    http_);
  }
  WallabagStandIn site_;
  net::Client http_{shortLimits()};
};

// The unread entries come in pages, oldest change first, archived ones
// left out, each with its article, address and tags; one token serves them.
TEST_F(WallabagTest, UnreadInPages) {
  for (int i = 0; i < 62; ++i) {
    site_.addEntry("https://news.example/" + std::to_string(i), "Story " + std::to_string(i),
                   site_.article("Story" + std::to_string(i)), {"news"}, 1'700'000'000 + i);
  }
  site_.addEntry("https://news.example/old", "Archived", "<p>x</p>", {}, 1'700'000'100);
  site_.archive(site_.items().back().id);
  site_.addEntry("https://news.example/bare", "No content", "", {}, 1'700'000'200);
  auto w = client();
  auto all = w.Unread(0, {});
  ASSERT_TRUE(all) << all.error().Message;
  ASSERT_EQ(all->size(), 63u);  // 62 and the one without content; not the archived one
  EXPECT_EQ((*all)[0].URL, "https://news.example/0");
  EXPECT_EQ((*all)[0].Title, "Story 0");
  EXPECT_EQ((*all)[0].Tags, std::vector<std::string>{"news"});
  EXPECT_EQ((*all)[0].Updated, 1'700'000'000);
  EXPECT_NE((*all)[0].Content.find(site_.url("/pictures/Story0.png")), std::string::npos);
  EXPECT_EQ(site_.grants("password"), 1);
  const auto log = site_.requests();
  EXPECT_EQ(count(log, "GET /api/entries.json"), 2u);
  EXPECT_NE(std::find_if(log.begin(), log.end(),
                         [](const std::string& l) {
                           return l.starts_with("GET /api/entries.json") &&
                                  l.find("archive=0") != std::string::npos &&
                                  l.find("page=2") != std::string::npos;
                         }),
            log.end());

  // Changed since: only the later ones.
  auto later = w.Unread(1'700'000'060, {});
  ASSERT_TRUE(later);
  EXPECT_EQ(later->size(), 3u);
  EXPECT_EQ(site_.grants("password"), 1) << "the token is kept";

  // The entry without content: its own page is asked, and says none.
  auto bare = w.Article(all->back(), {});
  ASSERT_FALSE(bare);
  EXPECT_EQ(bare.error().Kind, ErrorKind::NoContent);
  EXPECT_EQ(count(site_.requests(), "GET /api/entries/" + all->back().Id + ".json"), 1u);
  auto full = w.Article((*all)[3], {});
  ASSERT_TRUE(full);
  EXPECT_NE(full->find("Story3"), std::string::npos);
}

TEST_F(WallabagTest, ChangesGoBack) {
  auto e = site_.addEntry("https://a.example/", "A", "<p>a</p>");
  const std::string id = e.id;
  auto w = client();
  ASSERT_TRUE(w.Progress(id, 60, {}));
  EXPECT_EQ(count(site_.requests(), "PATCH"), 0u) << "Wallabag keeps no progress";
  ASSERT_TRUE(w.Progress(id, 100, {}));
  EXPECT_TRUE(site_.item(id)->archived);
  EXPECT_EQ(count(site_.requests(), "PATCH /api/entries/" + id + ".json"), 1u);

  auto added = w.Add("https://b.example/x?y=1&z=2", "B & b", {"Tolvane", "later"}, {});
  ASSERT_TRUE(added) << added.error().Message;
  auto item = site_.item(*added);
  ASSERT_TRUE(item);
  EXPECT_EQ(item->url, "https://b.example/x?y=1&z=2");
  EXPECT_EQ(item->title, "B & b");
  EXPECT_EQ(item->tags, (std::vector<std::string>{"Tolvane", "later"}));

  // An id that is not one is never put into a path.
  for (const char* bad : {"1/../../oauth", "", "1?x", "1 2"}) {
    auto r = w.Archive(bad, {});
    ASSERT_FALSE(r) << bad;
    EXPECT_EQ(r.error().Kind, ErrorKind::Rejected);
  }
  auto gone = w.Archive("999", {});
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error().Kind, ErrorKind::Rejected);
  EXPECT_EQ(gone.error().Status, 404);
}

// Tokens: renewed by the refresh token when they expire, by the password
// when that lapsed too, and once only after a refusal.
TEST_F(WallabagTest, Tokens) {
  site_.addEntry("https://a.example/", "A", "<p>a</p>");
  auto w = client();
  ASSERT_TRUE(w.Unread(0, {}));
  site_.expireTokens();
  ASSERT_TRUE(w.Unread(0, {}));
  EXPECT_EQ(site_.grants("refresh_token"), 1);
  EXPECT_EQ(site_.grants("password"), 1);
  site_.expireTokens(true);
  ASSERT_TRUE(w.Unread(0, {}));
  EXPECT_EQ(site_.grants("refresh_token"), 2);
  EXPECT_EQ(site_.grants("password"), 2);

  // Refused with a fresh token too: the account is refused, no loop.
  const size_t before = count(site_.requests(), "GET /api/entries.json");
  site_.failNext(ApiFault::Unauthorized, 5);
  auto refused = w.Unread(0, {});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().Kind, ErrorKind::Refused);
  EXPECT_NE(refused.error().Message.find("the service refused the account"), std::string::npos);
  EXPECT_EQ(site_.grants("refresh_token"), 3);
  EXPECT_EQ(count(site_.requests(), "GET /api/entries.json"), before + 2);

  // A token the service says expires at once is renewed before each use.
  site_.failNext(ApiFault::None, 0);
  WallabagStandIn shortLived;
  shortLived.expiresIn = 30;
  shortLived.start();
  Wallabag s(WallabagAccount{shortLived.url(""), shortLived.clientId, shortLived.clientSecret,
                             shortLived.username, shortLived.password},
             http_);
  ASSERT_TRUE(s.Unread(0, {}));
  ASSERT_TRUE(s.Unread(0, {}));
  EXPECT_EQ(shortLived.grants("refresh_token"), 1);

  // A wrong password: refused, and the password is in no message.
  Wallabag wrong(WallabagAccount{site_.url(""), site_.clientId, site_.clientSecret, site_.username,
                                 "not-the-password"},
                 http_);
  auto no = wrong.Unread(0, {});
  ASSERT_FALSE(no);
  EXPECT_EQ(no.error().Kind, ErrorKind::Refused);
  EXPECT_EQ(no.error().Message.find("not-the-password"), std::string::npos);
}

struct FaultRow {
  ApiFault fault;
  ErrorKind want;
};
const FaultRow kFaults[] = {
    {ApiFault::ServerError, ErrorKind::Server},
    {ApiFault::Html, ErrorKind::NotJson},
    {ApiFault::Huge, ErrorKind::TooLarge},
};

// Each fault answered once to a list, and the list asked again works.
void expectFaults(testing_support::ReadLaterStandIn& site, Service& service) {
  for (const auto& r : kFaults) {
    site.failNext(r.fault);
    auto got = service.Unread(0, {});
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().Kind, r.want) << got.error().Message;
    EXPECT_TRUE(service.Unread(0, {})) << "the next call works again";
  }
}

TEST_F(WallabagTest, Faults) {
  site_.addEntry("https://a.example/", "A", "<p>a</p>");
  auto w = client();
  expectFaults(site_, w);
  // A login page answered to a change is no change made.
  site_.failNext(ApiFault::Html);
  auto page = w.Archive(site_.items()[0].id, {});
  ASSERT_FALSE(page);
  EXPECT_EQ(page.error().Kind, ErrorKind::NotJson);
  EXPECT_FALSE(site_.items()[0].archived);
  // One refusal: a fresh token and one more try, which works.
  site_.failNext(ApiFault::Unauthorized, 1);
  EXPECT_TRUE(w.Unread(0, {}));
  // Gone: a network error, kept apart from the service's own failures.
  site_.stop();
  auto down = w.Unread(0, {});
  ASSERT_FALSE(down);
  EXPECT_EQ(down.error().Kind, ErrorKind::Network);
  EXPECT_TRUE(Retry(down.error()));
}

class ReadeckTest : public ::testing::Test {
 protected:
  void SetUp() override { site_.start(); }
  Readeck client(std::string token = "") {
    return Readeck(ReadeckAccount{site_.url(""), token.empty() ? site_.token : token}, http_);
  }
  ReadeckStandIn site_;
  net::Client http_{shortLimits()};
};

TEST_F(ReadeckTest, UnreadAndArticles) {
  for (int i = 0; i < 120; ++i) {
    site_.addBookmark("https://blog.example/" + std::to_string(i), "Post " + std::to_string(i),
                      site_.article("Post" + std::to_string(i)), {"blog"});
  }
  site_.archive(site_.addBookmark("https://blog.example/archived", "Old", "<p>x</p>").id, true);
  const std::string bareId = site_.addBookmark("https://blog.example/bare", "Bare", "").id;
  auto r = client();
  auto all = r.Unread(0, {});
  ASSERT_TRUE(all) << all.error().Message;
  ASSERT_EQ(all->size(), 121u);
  EXPECT_EQ((*all)[5].Title, "Post 5");
  EXPECT_EQ((*all)[5].Tags, std::vector<std::string>{"blog"});
  EXPECT_TRUE((*all)[5].Content.empty());
  EXPECT_EQ(count(site_.requests(), "GET /api/bookmarks?"), 3u);

  auto article = r.Article((*all)[5], {});
  ASSERT_TRUE(article) << article.error().Message;
  EXPECT_NE(article->find(site_.url("/pictures/Post5.png")), std::string::npos);
  auto none = r.Article(all->back(), {});
  ASSERT_FALSE(none);
  EXPECT_EQ(all->back().Id, bareId);
  EXPECT_EQ(none.error().Kind, ErrorKind::NoContent);

  // Since: the bookmarks changed from then on.
  auto later = r.Unread(std::time(nullptr) + 3600, {});
  ASSERT_TRUE(later);
  EXPECT_TRUE(later->empty());
}

TEST_F(ReadeckTest, ChangesGoBack) {
  const std::string id = site_.addBookmark("https://a.example/", "A", "<p>a</p>").id;
  auto r = client();
  ASSERT_TRUE(r.Progress(id, 40, {}));
  EXPECT_EQ(site_.item(id)->progress, 40);
  EXPECT_FALSE(site_.item(id)->archived);
  ASSERT_TRUE(r.Progress(id, 130, {}));  // past the end: the end
  EXPECT_EQ(site_.item(id)->progress, 100);
  EXPECT_TRUE(site_.item(id)->archived);
  site_.archive(id, false);
  ASSERT_TRUE(r.Archive(id, {}));
  EXPECT_TRUE(site_.item(id)->archived);

  auto added = r.Add("https://b.example/\"quoted\"", "B", {"Tolvane"}, {});
  ASSERT_TRUE(added) << added.error().Message;
  auto item = site_.item(*added);
  ASSERT_TRUE(item);
  EXPECT_EQ(item->url, "https://b.example/\"quoted\"");
  EXPECT_EQ(item->tags, std::vector<std::string>{"Tolvane"});

  auto gone = r.Progress("NoSuchOne", 10, {});
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error().Kind, ErrorKind::Rejected);
  EXPECT_FALSE(Retry(gone.error()));
}

TEST_F(ReadeckTest, Faults) {
  site_.addBookmark("https://a.example/", "A", "<p>a</p>");
  auto r = client();
  expectFaults(site_, r);
  // A login page answered to a change is no change made.
  site_.failNext(ApiFault::Html);
  auto page = r.Progress(site_.items()[0].id, 50, {});
  ASSERT_FALSE(page);
  EXPECT_EQ(page.error().Kind, ErrorKind::NotJson);
  EXPECT_EQ(site_.items()[0].progress, 0);
  // A token made by hand is never renewed: refused at once, once.
  auto wrong = client("wrong-token");
  auto refused = wrong.Unread(0, {});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().Kind, ErrorKind::Refused);
  EXPECT_NE(refused.error().Message.find("the service refused the account"), std::string::npos);
  EXPECT_EQ(refused.error().Message.find("wrong-token"), std::string::npos);
  EXPECT_EQ(Sentence(refused.error(), "Readeck"),
            "Readeck: the service refused the account (see services.txt).");
}

// A redirect is never followed with the account's token: it may point
// anywhere. An address that moved (http to https) is to be written anew.
TEST(Redirects, NeverCarryTheToken) {
  testing_support::WebServer elsewhere;
  std::atomic<int> reached{0};
  elsewhere.routes().Get(".*", [&](const httplib::Request&, httplib::Response& res) {
    ++reached;
    res.set_content("[]", "application/json");
  });
  elsewhere.start();
  testing_support::WebServer moved;
  moved.routes().Get(".*", [&](const httplib::Request& req, httplib::Response& res) {
    res.set_redirect(elsewhere.url(req.path));
  });
  moved.start();
  net::Client http;
  Readeck r(ReadeckAccount{moved.url(""), "SECRET-token"}, http);
  auto got = r.Unread(0, {});
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().Kind, ErrorKind::NotJson);
  EXPECT_NE(got.error().Message.find("write the final address in services.txt"), std::string::npos)
      << got.error().Message;
  EXPECT_TRUE(Retry(got.error()));
  EXPECT_EQ(reached, 0);
}

}  // namespace
}  // namespace inbox
