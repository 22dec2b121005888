// The queue of actions done offline: kept across restarts, sent in order
// when the service answers, nothing dropped that the service did not take.
#include "inbox/queue.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include "inbox/readeck.h"
#include "inbox/wallabag.h"
#include "support/readlater.h"
#include "support/tool.h"

namespace inbox {
namespace {

namespace fs = std::filesystem;
using testing_support::ApiFault;

fs::path tempDir(const std::string& tag) {
  return testing_support::ScratchDir("queue-test-" + tag);
}

Action archive(const std::string& service, const std::string& id) {
  Action a;
  a.Service = service;
  a.Kind = ActionKind::Archive;
  a.Id = id;
  return a;
}
Action progress(const std::string& service, const std::string& id, int percent) {
  Action a = archive(service, id);
  a.Kind = ActionKind::Progress;
  a.Percent = percent;
  return a;
}
Action add(const std::string& service, const std::string& url, const std::string& title) {
  Action a;
  a.Service = service;
  a.Kind = ActionKind::Add;
  a.URL = url;
  a.Title = title;
  return a;
}

class Queue : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = tempDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
    wallabagSite_.start();
    readeckSite_.start();
    wallabag_.emplace(
        WallabagAccount{wallabagSite_.url(""), wallabagSite_.clientId, wallabagSite_.clientSecret,
                        wallabagSite_.username, wallabagSite_.password},
        http_);
    readeck_.emplace(ReadeckAccount{readeckSite_.url(""), readeckSite_.token}, http_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string file() const { return (dir_ / kQueueFile).string(); }
  ActionQueue reopen() {
    auto q = ActionQueue::Open(file());
    EXPECT_TRUE(q) << q.error().Message;
    return std::move(*q);
  }
  Service* service(const std::string& name) {
    if (name == "Wallabag") return &*wallabag_;
    if (name == "Readeck") return &*readeck_;
    return nullptr;
  }

  fs::path dir_;
  testing_support::WallabagStandIn wallabagSite_;
  testing_support::ReadeckStandIn readeckSite_;
  net::Client http_;
  std::optional<Wallabag> wallabag_;
  std::optional<Readeck> readeck_;
};

// Actions survive a restart whole, in order, with their fields; a new
// progress of an entry replaces the one waiting.
TEST_F(Queue, KeptAcrossRestarts) {
  {
    ActionQueue q = reopen();
    ASSERT_TRUE(q.Push(progress("Readeck", "abc", 20)));
    ASSERT_TRUE(q.Push(add("Wallabag", "https://x.example/a\tb", "Tab\tand\nbreak")));
    ASSERT_TRUE(q.Push(archive("Wallabag", "7")));
    ASSERT_TRUE(q.Push(progress("Readeck", "abc", 55)));
  }
  struct stat st {};
  ASSERT_EQ(::stat(file().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600);
  ActionQueue q = reopen();
  auto p = q.Pending();
  ASSERT_EQ(p.size(), 3u);
  EXPECT_EQ(p[0].Kind, ActionKind::Add);
  EXPECT_EQ(p[0].URL, "https://x.example/a b");
  EXPECT_EQ(p[0].Title, "Tab and break");
  EXPECT_EQ(p[1], (Action{3, "Wallabag", ActionKind::Archive, "7", 0, "", ""}));
  EXPECT_EQ(p[2].Percent, 55);
  // New actions go after the kept ones, whatever happened before.
  ASSERT_TRUE(q.Push(archive("Readeck", "zzz")));
  EXPECT_GT(q.Pending().back().Seq, p[2].Seq);

  // A file that is not a queue is left alone, and said.
  std::ofstream(file(), std::ios::trunc) << "notes\n";
  auto foreign = ActionQueue::Open(file());
  ASSERT_FALSE(foreign);
  EXPECT_TRUE(foreign.error().Unreadable);
}

// Replayed in order; a service that fails stops its own actions there (the
// others go on), and what it did not take is still there after a restart.
TEST_F(Queue, ReplayedWhenTheServiceAnswers) {
  const std::string w1 = wallabagSite_.addEntry("https://a.example/", "A", "<p>a</p>").id;
  const std::string w2 = wallabagSite_.addEntry("https://b.example/", "B", "<p>b</p>").id;
  const std::string r1 = readeckSite_.addBookmark("https://c.example/", "C", "<p>c</p>").id;
  {
    ActionQueue q = reopen();
    ASSERT_TRUE(q.Push(archive("Wallabag", w1)));
    ASSERT_TRUE(q.Push(progress("Readeck", r1, 30)));
    ASSERT_TRUE(q.Push(archive("Wallabag", w2)));
    ASSERT_TRUE(q.Push(add("Wallabag", "https://new.example/", "New")));
    ASSERT_TRUE(q.Push(archive("Pocket", "1")));  // a service no longer set up: kept
  }
  // Wallabag fails at its second action.
  {
    ActionQueue q = reopen();
    // The first archive gets through; then the service fails.
    auto first = q.Replay(
        [&](const std::string& name) -> Service* {
          if (name == "Wallabag" && wallabagSite_.item(w1)->archived) {
            wallabagSite_.failNext(ApiFault::ServerError, 10);
          }
          return service(name);
        },
        {});
    EXPECT_EQ(first.Sent, 2u);  // Wallabag's first, Readeck's
    ASSERT_TRUE(first.Stopped);
    EXPECT_EQ(first.Stopped->Kind, ErrorKind::Server);
    EXPECT_EQ(first.Left, 3u);
    EXPECT_TRUE(wallabagSite_.item(w1)->archived);
    EXPECT_EQ(readeckSite_.item(r1)->progress, 30);
    EXPECT_FALSE(wallabagSite_.item(w2)->archived);
  }
  // Restarted, the service answering again: the rest, in order.
  wallabagSite_.failNext(ApiFault::None, 0);
  ActionQueue q = reopen();
  ASSERT_EQ(q.Pending().size(), 3u);
  auto second = q.Replay([&](const std::string& name) { return service(name); }, {});
  EXPECT_EQ(second.Sent, 2u);
  EXPECT_FALSE(second.Stopped);
  EXPECT_EQ(second.Left, 1u);
  EXPECT_TRUE(wallabagSite_.item(w2)->archived);
  const auto items = wallabagSite_.items();
  EXPECT_EQ(items.back().url, "https://new.example/");
  EXPECT_EQ(reopen().Pending().size(), 1u);
  EXPECT_EQ(reopen().Pending()[0].Service, "Pocket");
}

// What the service turns down for good (an entry removed there) is
// dropped and said; what fails for a reason that passes is kept.
TEST_F(Queue, RefusalsAndFaults) {
  const std::string r1 = readeckSite_.addBookmark("https://c.example/", "C", "<p>c</p>").id;
  ActionQueue q = reopen();
  ASSERT_TRUE(q.Push(archive("Readeck", "Removed1")));
  ASSERT_TRUE(q.Push(archive("Readeck", r1)));
  const struct {
    ApiFault fault;
    ErrorKind kind;
  } kept[] = {{ApiFault::Unauthorized, ErrorKind::Refused},
              {ApiFault::Html, ErrorKind::NotJson},
              {ApiFault::ServerError, ErrorKind::Server}};
  for (const auto& k : kept) {
    readeckSite_.failNext(k.fault, 1);
    auto r = q.Replay([&](const std::string& name) { return service(name); }, {});
    ASSERT_TRUE(r.Stopped);
    EXPECT_EQ(r.Stopped->Kind, k.kind);
    EXPECT_EQ(r.Left, 2u);
  }
  auto r = q.Replay([&](const std::string& name) { return service(name); }, {});
  EXPECT_EQ(r.Dropped, 1u);
  ASSERT_EQ(r.Refusals.size(), 1u);
  EXPECT_EQ(r.Refusals[0].first.Id, "Removed1");
  EXPECT_EQ(r.Refusals[0].second.Status, 404);
  EXPECT_EQ(r.Sent, 1u);
  EXPECT_EQ(r.Left, 0u);
  EXPECT_TRUE(readeckSite_.item(r1)->archived);

  // The network gone: everything kept.
  ASSERT_TRUE(q.Push(progress("Readeck", r1, 10)));
  readeckSite_.stop();
  auto down = q.Replay([&](const std::string& name) { return service(name); }, {});
  ASSERT_TRUE(down.Stopped);
  EXPECT_EQ(down.Stopped->Kind, ErrorKind::Network);
  EXPECT_EQ(reopen().Pending().size(), 1u);
}

TEST_F(Queue, Bounded) {
  // A full queue gives up its oldest progress, never an archive or an add.
  {
    std::ofstream out(file());
    out << "tolvane-actions 1\n";
    for (size_t i = 0; i < kMaxActions - 1; ++i) {
      out << i + 1 << "\tReadeck\tarchive\tid" << i << "\t0\t\t\n";
    }
    out << "cut short by a crash";
  }
  ActionQueue q = reopen();
  ASSERT_EQ(q.Pending().size(), kMaxActions - 1);
  ASSERT_TRUE(q.Push(progress("Readeck", "p1", 10)));
  ASSERT_TRUE(q.Push(progress("Readeck", "p2", 20)));
  auto p = q.Pending();
  ASSERT_EQ(p.size(), kMaxActions);
  EXPECT_EQ(p.back().Id, "p2");
  EXPECT_EQ(p[p.size() - 2].Id, "id4998");
  auto full = q.Push(archive("Readeck", "more"));
  EXPECT_TRUE(full);  // p2 made room
  auto refused = q.Push(add("Readeck", "https://x/", ""));
  ASSERT_FALSE(refused);
  EXPECT_EQ(reopen().Pending().size(), kMaxActions);
}

}  // namespace
}  // namespace inbox
