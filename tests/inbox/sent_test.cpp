// The tablet's side of the renderer's list of pages sent: the addresses of
// its paths made from the address line, and what is taken from a list that
// holds more than pages, or is no list at all.
#include "inbox/sent.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/server.h"

namespace inbox {
namespace {

TEST(RendererPath, KeepsTheTokenAndReplacesThePath) {
  struct Row {
    std::string line, path, want;
  };
  const Row rows[] = {
      {"http://10.0.0.2:8723/?token=abc", "/sent", "http://10.0.0.2:8723/sent?token=abc"},
      {"http://10.0.0.2:8723?token=abc", "/sent", "http://10.0.0.2:8723/sent?token=abc"},
      {"http://10.0.0.2:8723/render?token=abc#x", "/sent/confirm",
       "http://10.0.0.2:8723/sent/confirm?token=abc"},
      {"http://[::1]:8723/", "/sent", "http://[::1]:8723/sent"},
      {"http://host", "/sent", "http://host/sent"},
  };
  for (const Row& r : rows) EXPECT_EQ(RendererPath(r.line, r.path), r.want) << r.line;
}

class Sent : public ::testing::Test {
 protected:
  void SetUp() override {
    site_.routes().Get("/sent", [this](const httplib::Request& req, httplib::Response& res) {
      token_ = req.get_param_value("token");
      res.set_content(body_, type_);
    });
    site_.routes().Post("/sent/confirm",
                        [this](const httplib::Request& req, httplib::Response& res) {
                          confirmed_ = req.body;
                          res.set_content(R"({"removed":1,"left":0})", "application/json");
                        });
    site_.start();
  }
  std::string line() { return site_.url("/?token=t0k3n"); }
  testing_support::WebServer site_;
  net::Client http_{net::Options{}};
  std::string body_, type_ = "application/json", token_, confirmed_;
};

// Only pages with a plain id and a whole web address are taken; a web page
// or an answer without the list is no list.
TEST_F(Sent, TakesPagesAndPassesOverTheRest) {
  body_ = R"j({"entries":[
      {"id":"00000000000000a1","url":"https://example.com/a","title":"A"},
      {"id":"../x","url":"https://example.com/b"},
      {"id":"00000000000000a3","url":"javascript:alert(1)"},
      {"id":"00000000000000a4","url":"https://example.com/d e"},
      {"id":7,"url":"http://example.com/e"},
      "not an object"]})j";
  auto got = TakeSent(http_, line(), {});
  ASSERT_TRUE(got) << got.error().Message;
  EXPECT_EQ(*got, (std::vector<SentPage>{{"00000000000000a1", "https://example.com/a", "A"},
                                         {"7", "http://example.com/e", ""}}));
  EXPECT_EQ(token_, "t0k3n");
  ASSERT_TRUE(ConfirmSent(http_, line(), {"00000000000000a1", "7"}, {}));
  EXPECT_EQ(confirmed_, R"({"ids":["00000000000000a1","7"]})");

  struct Row {
    std::string body, type;
  };
  const Row bad[] = {{"<html>Log in</html>", "text/html"},
                     {R"({"pages":[]})", "application/json"},
                     {"[1,2", "application/json"}};
  for (const Row& r : bad) {
    body_ = r.body;
    type_ = r.type;
    auto no = TakeSent(http_, line(), {});
    ASSERT_FALSE(no) << r.body;
    EXPECT_EQ(no.error().Kind, ErrorKind::NotJson) << r.body;
  }
}

}  // namespace
}  // namespace inbox
