// The background fetcher that keeps pages for reading offline: a set of
// addresses, a few at a time, each reported as it ends.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "app/offline_fetcher.h"
#include "helpers.h"

namespace apptest {
namespace {

using Outcome = app::OfflineFetcher::Fetched::Outcome;

class Fetcher : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    web.routes().Get(R"(/held/(\d+))", [this](const httplib::Request& req, httplib::Response& res) {
      const int now = ++inFlight;
      int seen = most.load();
      while (now > seen && !most.compare_exchange_weak(seen, now)) {
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
      --inFlight;
      res.set_content(Article("Held " + req.matches[1].str()), "text/html");
    });
    start();
  }

  // Runs the fetcher over addresses and waits for its end: each report, in
  // the order they came, and whether the run ended offline.
  std::pair<std::vector<app::OfflineFetcher::Fetched>, bool> run(
      const std::vector<std::string>& addresses, int atOnce) {
    std::vector<app::OfflineFetcher::Fetched> got;
    bool offline = false, ended = false;
    {
      app::OfflineFetcher fetcher(*a, app::Loader(a->Cfg(), ""));
      {
        const auto lock = a->Lock();
        EXPECT_TRUE(
            fetcher.Start(stop.get_token(), {.addresses = addresses,
                                             .atOnce = atOnce,
                                             .each = [&](const auto& f) { got.push_back(f); },
                                             .ended =
                                                 [&](bool o) {
                                                   offline = o;
                                                   ended = true;
                                                 }}));
      }
      a->Wait();
    }
    EXPECT_TRUE(ended);
    return {got, offline};
  }

  std::atomic<int> inFlight = 0, most = 0;
};

TEST_F(Fetcher, SavesEachAddressAFewAtATimeAndReportsIt) {
  std::vector<std::string> addresses;
  for (int i = 0; i < 6; ++i) addresses.push_back(web.url("/held/" + std::to_string(i)));
  addresses.push_back(web.url("/missing"));
  addresses.push_back("http://127.0.0.1:1/");
  const auto [got, offline] = run(addresses, 2);
  EXPECT_FALSE(offline);
  ASSERT_EQ(got.size(), addresses.size());
  for (const auto& f : got) {
    const Outcome want = f.address.ends_with("/missing") ? Outcome::NotSent
                         : f.address.ends_with(":1/")    ? Outcome::Unreachable
                                                         : Outcome::Saved;
    EXPECT_EQ(f.outcome, want) << f.address;
    EXPECT_EQ(a->Store().copies.Has(f.address), want == Outcome::Saved) << f.address;
  }
  EXPECT_LE(most, 2);
}

// Without a network the first answers tell: the run ends offline, and the
// rest is left for the next run.
TEST_F(Fetcher, WithoutANetworkTheFirstAnswersTell) {
  std::vector<std::string> addresses;
  for (int i = 1; i <= 8; ++i) addresses.push_back("http://127.0.0.1:" + std::to_string(i) + "/");
  const auto [got, offline] = run(addresses, 2);
  EXPECT_TRUE(offline);
  EXPECT_LT(got.size(), addresses.size());
  for (const auto& f : got) EXPECT_EQ(f.outcome, Outcome::Unreachable) << f.address;
}

}  // namespace
}  // namespace apptest
