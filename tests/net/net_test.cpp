#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "certs/certs.h"
#include "dnsfix/dnsfix.h"
#include "net/client.h"
#include "support/dns.h"
#include "support/server.h"
#include "support/tls.h"

namespace net {
namespace {

using namespace std::chrono_literals;
using testing_support::WebServer;

Request to(std::string url) {
  Request r;
  r.URL = std::move(url);
  return r;
}

class Net : public ::testing::Test {
 protected:
  // The handlers ask web_.url() for addresses while answering, not here, because the server has no
  // port until start() at the end.
  void SetUp() override {
    auto& r = web_.routes();
    // The echoed fields are host, agent, accept and cookie. A header that was not sent leaves its
    // field empty, so a body ending in "|" means that no cookie came.
    r.Get("/echo", [](const httplib::Request& req, httplib::Response& res) {
      res.set_content(req.get_header_value("Host") + "|" + req.get_header_value("User-Agent") +
                          "|" + req.get_header_value("Accept") + "|" +
                          req.get_header_value("Cookie"),
                      "text/plain");
    });
    r.Get("/set", [](const httplib::Request&, httplib::Response& res) {
      res.set_header("Set-Cookie", "session=abc; Path=/");
      res.set_content("set", "text/plain");
    });
    r.Get("/hop", [this](const httplib::Request& req, httplib::Response& res) {
      // /hop?n=3 redirects three more times, across the two host names.
      int n = std::stoi(req.get_param_value("n"));
      // The last step is a redirect too. Starting from n=3 the client is sent to n=2 on a.test,
      // n=1 on b.test, n=0 on a.test and then /echo on b.test, four redirects in all.
      if (n == 0) return res.set_redirect(web_.url("/echo", "b.test"));
      res.set_redirect(web_.url("/hop?n=" + std::to_string(n - 1), n % 2 ? "a.test" : "b.test"));
    });
    r.Get("/status", [this](const httplib::Request& req, httplib::Response& res) {
      res.status = std::stoi(req.get_param_value("code"));
      // Location goes out with whatever code was asked for, so only the client's reading of the
      // code decides whether it is followed.
      res.set_header("Location", web_.url("/echo"));
      res.set_content("status body", "text/plain");
    });
    r.Get("/ftp", [](const httplib::Request&, httplib::Response& res) {
      res.set_redirect("ftp://127.0.0.1/file");
    });
    r.Get("/big", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(std::string(7 << 20, 'x'), "text/html");
    });
    r.Get("/stall", [this](const httplib::Request&, httplib::Response& res) {
      // Sleeps at most 100 times 20 ms, two seconds. The timeout and cancellation tests rely on
      // their own limits being shorter than that.
      for (int i = 0; i < 100 && !stopping_; ++i) std::this_thread::sleep_for(20ms);
      res.set_content("late", "text/plain");
    });
    web_.start();
  }
  void TearDown() override {
    // Raised before the server stops, so a handler still in /stall leaves its loop at the next 20
    // ms check and does not sleep out its two seconds during shutdown.
    stopping_ = true;
    web_.stop();
  }

  // The options hold a pointer to the fixture's resolver, so a client made from them must not be
  // used after the fixture is gone. Ten seconds is well over the longest stall, which keeps slow
  // answers from ending as timeouts unless a test lowers the limit.
  Options options() {
    Options o;
    o.Resolver = &resolver_;
    o.Timeout = 10s;
    return o;
  }

  // Must stay declared before resolver_, whose initialiser calls dns_.address(): members are
  // constructed in order of declaration.
  testing_support::DnsResponder dns_{
      {"a.test", "127.0.0.1"}, {"b.test", "127.0.0.1"}, {"xn--bcher-kva.test", "127.0.0.1"}};
  dnsfix::Resolver resolver_{{dns_.address()}};
  WebServer web_;
  // Atomic because the test's thread writes it while handlers on the server's threads read it.
  std::atomic<bool> stopping_{false};
};

TEST_F(Net, HeadersAndRedirectsAcrossHosts) {
  Client client(options());
  Request req;
  req.URL = web_.url("/hop?n=3", "a.test");
  req.Headers = {{"User-Agent", "Tester/1"}, {"Accept", "text/html"}};
  auto res = client.Get(req);
  ASSERT_TRUE(res) << res.error().Message;
  EXPECT_EQ(res->Status, 200);
  EXPECT_EQ(res->URL, web_.url("/echo", "b.test"));
  EXPECT_EQ(res->Body, "b.test:" + std::to_string(web_.port()) + "|Tester/1|text/html|");
  EXPECT_GE(dns_.questions(), 2);  // both names went through our resolver
}

TEST_F(Net, CookiesCarryToTheNextRequest) {
  Client client(options());
  ASSERT_TRUE(client.Get(to(web_.url("/set", "a.test"))));
  auto res = client.Get(to(web_.url("/echo", "a.test")));
  ASSERT_TRUE(res);
  EXPECT_TRUE(res->Body.ends_with("|session=abc")) << res->Body;
  // Another client has its own jar.
  Client other(options());
  EXPECT_TRUE(other.Get(to(web_.url("/echo", "a.test")))->Body.ends_with("|"));
}

TEST_F(Net, Failures) {
  Options o = options();
  // /hop?n=5 would take six redirects, so it runs into this limit. /ftp fails at its first
  // redirect, within the limit, and so reports the scheme and not the count.
  o.MaxRedirects = 2;
  Client client(o);
  struct Row {
    std::string url;
    ErrorKind kind;
    std::string text;
  };
  const Row rows[] = {
      {web_.url("/hop?n=5"), ErrorKind::Other, "stopped after 2 redirects"},
      {web_.url("/ftp"), ErrorKind::Other, "unsupported protocol scheme \"ftp\""},
      {"file:///etc/passwd", ErrorKind::Other, "unsupported protocol scheme \"file\""},
      {"not an address", ErrorKind::Other, "malformed address"},
      {web_.url("/echo", "missing.test"), ErrorKind::NoSuchHost, "no such host"},
  };
  for (const auto& r : rows) {
    auto res = client.Get(to(r.url));
    ASSERT_FALSE(res) << r.url;
    EXPECT_EQ(res.error().Kind, r.kind) << r.url;
    EXPECT_NE(res.error().Message.find(r.text), std::string::npos) << res.error().Message;
  }
}

// Browsers follow these five; 300 and 304 with a Location are answers.
TEST_F(Net, OnlyRealRedirectsAreFollowed) {
  Client client(options());
  for (int code : {300, 301, 302, 303, 304, 307, 308}) {
    auto res = client.Get(to(web_.url("/status?code=" + std::to_string(code))));
    ASSERT_TRUE(res) << code << ": " << res.error().Message;
    // A followed code ends at /echo with status 200. The other two come back with their own status
    // and the /status address.
    bool followed = code != 300 && code != 304;
    EXPECT_EQ(res->Status, followed ? 200 : code);
    EXPECT_EQ(res->URL.ends_with("/echo"), followed) << code;
  }
}

// International names go out in their ASCII form, written in UTF-8 or
// percent-encoded; the response keeps the form the caller gave.
TEST_F(Net, InternationalHostNames) {
  Client client(options());
  const std::string port = std::to_string(web_.port());
  // The literals are split after \xBC and \x9C because the C that follows is a hex digit and would
  // be read as part of the escape. The capital form checks that case is folded before the ASCII
  // form is made.
  for (std::string host : {"b\xC3\xBC"
                           "cher.test",
                           "b%C3%BCcher.test",
                           "B\xC3\x9C"
                           "CHER.test"}) {
    const std::string url = "http://" + host + ":" + port + "/echo";
    auto res = client.Get(to(url));
    ASSERT_TRUE(res) << url << ": " << res.error().Message;
    EXPECT_TRUE(res->Body.starts_with("xn--bcher-kva.test:" + port + "|")) << res->Body;
    EXPECT_EQ(res->URL, url);
  }
  // The escapes decode to U+FFFD, the replacement character, which a host name may not hold. The
  // message must say that the name is invalid, not that no such host was found.
  auto bad = client.Get(to("http://%EF%BF%BD.test/"));
  ASSERT_FALSE(bad);
  EXPECT_NE(bad.error().Message.find("invalid host name"), std::string::npos)
      << bad.error().Message;
}

// Addresses in messages are quoted with their raw bytes escaped.
TEST_F(Net, MessagesEscapeAddresses) {
  Client client(options());
  auto res =
      client.Get(to("http://a.test/\x01"
                    "caf\xC3\xA9\xFF\"x\"\xC2\x85 y"));
  ASSERT_FALSE(res);
  EXPECT_NE(res.error().Message.find(R"(Get "http://a.test/\x01café\xff\"x\"\u0085 y": )"),
            std::string::npos)
      << res.error().Message;
}

TEST_F(Net, BodyLimit) {
  Client client(options());
  Request req = to(web_.url("/big"));
  // The route sends 7 MiB, one more than this. Reaching the limit is not an error: the body comes
  // back cut to exactly 6 MiB.
  req.MaxBody = 6 << 20;
  auto res = client.Get(req);
  ASSERT_TRUE(res) << res.error().Message;
  EXPECT_EQ(res->Body.size(), size_t{6} << 20);
}

TEST_F(Net, TimeoutAndCancellation) {
  Options o = options();
  o.Timeout = 300ms;
  Client quick(o);
  auto res = quick.Get(to(web_.url("/stall")));
  ASSERT_FALSE(res);
  EXPECT_EQ(res.error().Kind, ErrorKind::Timeout) << res.error().Message;

  Client client(options());
  std::stop_source stop;
  std::jthread canceller([&] {
    std::this_thread::sleep_for(200ms);
    stop.request_stop();
  });
  auto start = std::chrono::steady_clock::now();
  res = client.Get(to(web_.url("/stall")), stop.get_token());
  ASSERT_FALSE(res);
  EXPECT_EQ(res.error().Kind, ErrorKind::Cancelled) << res.error().Message;
  // The bound lies under the two seconds of /stall, so passing it shows that the stop request
  // ended the call and not the late answer.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1500ms);
}

TEST_F(Net, ConcurrentRequests) {
  // One client is shared by the eight threads, and /set makes each of them store a cookie, so the
  // jar is written concurrently.
  Client client(options());
  std::vector<std::jthread> threads;
  std::atomic<int> ok{0};
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&] {
      if (auto r = client.Get(to(web_.url("/set", "a.test"))); r && r->Status == 200) ++ok;
    });
  }
  // Destroying a jthread joins it, so the count is read only after the last request has finished.
  threads.clear();
  EXPECT_EQ(ok, 8);
}

// A server that promises more body than it sends, then hangs up.
TEST(NetRaw, BodyCutOff) {
  testing_support::RawServer server(
      "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 1000\r\n\r\n<p>short");
  Options o;
  o.Resolver = nullptr;
  auto res = Client(o).Get(to(server.url("/")));
  // The request sets no BodyLimit, so a body of 8 bytes where 1000 were promised fails the whole
  // call.
  ASSERT_FALSE(res);
  EXPECT_EQ(res.error().Kind, ErrorKind::Other);
}

// With BodyLimit the caller sizes the body from the headers: none for a
// picture (no wait for a body still coming), and a body that breaks off
// comes back with what was read and the error beside it.
TEST(NetRaw, BodySizedFromTheHeaders) {
  Options o;
  o.Resolver = nullptr;
  o.Timeout = 5s;
  Request req;
  std::vector<std::string> seen;
  req.BodyLimit = [&](int status, std::string_view type) -> size_t {
    seen.push_back(std::to_string(status) + " " + std::string(type));
    return type.starts_with("image/") ? 0 : 1 << 20;
  };
  {
    testing_support::RawServer server(
        "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: 9000000\r\n\r\n\x89PNG",
        /*holdOpen=*/true);
    req.URL = server.url("/picture.png");
    auto start = std::chrono::steady_clock::now();
    auto res = Client(o).Get(req);
    ASSERT_TRUE(res) << res.error().Message;
    // The server promises 9,000,000 bytes and keeps the connection open, so a client that waited
    // for them would run to the 5 s timeout.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
    EXPECT_EQ(res->Status, 200);
    EXPECT_EQ(res->ContentType, "image/png");
    EXPECT_TRUE(res->Body.empty());
    EXPECT_FALSE(res->BodyError);
  }
  {
    testing_support::RawServer server(
        "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 404 Not Found\r\nContent-Type: text/plain; "
        "charset=utf-8\r\nContent-Length: 1000\r\n\r\nline one");
    req.URL = server.url("/notes.txt");
    auto res = Client(o).Get(req);
    ASSERT_TRUE(res) << res.error().Message;
    EXPECT_EQ(res->Status, 404);
    EXPECT_EQ(res->Body, "line one");
    ASSERT_TRUE(res->BodyError);
    EXPECT_NE(res->BodyError->Message.find("Get \"" + req.URL + "\": "), std::string::npos);
  }
  // Exactly two entries: the callback ran once for each Get, was not asked about the interim 100
  // Continue, and received the content type with its parameters.
  EXPECT_EQ(seen, (std::vector<std::string>{"200 image/png", "404 text/plain; charset=utf-8"}));
  // A redirect's body is never waited for, even when it never comes.
  testing_support::RawServer target("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n\r\n<p>here");
  // Built after target, whose address goes into these fixed bytes.
  testing_support::RawServer hop("HTTP/1.1 302 Found\r\nLocation: " + target.url("/there") +
                                     "\r\nContent-Length: 5000\r\n\r\nab",
                                 /*holdOpen=*/true);
  auto res = Client(o).Get(to(hop.url("/")));
  ASSERT_TRUE(res) << res.error().Message;
  EXPECT_EQ(res->Body, "<p>here");
}

TEST(NetTls, TrustFollowsThePool) {
  testing_support::TestAuthority ca;
  auto dir = std::filesystem::temp_directory_path() / ("net-tls-" + std::to_string(::getpid()));
  ASSERT_TRUE(ca.make(dir));
  WebServer web(ca.serverCert, ca.serverKey);
  web.routes().Get("/", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("secret", "text/plain");
  });
  int port = web.start();
  std::string url = "https://127.0.0.1:" + std::to_string(port) + "/";

  certs::SystemRoots system;
  system.file = ca.caCert;
  // Both stores must outlive the clients below, because the options take only the raw pointer from
  // get().
  certs::Store trusting = certs::BuildPool(system);
  certs::Store bundleOnly = certs::BuildPool({});
  Options o;
  o.Roots = trusting.get();
  auto res = Client(o).Get(to(url));
  ASSERT_TRUE(res) << res.error().Message;
  EXPECT_EQ(res->Body, "secret");

  // Same server and same address as before. Only the roots differ, so the refusal comes from the
  // missing authority.
  o.Roots = bundleOnly.get();
  res = Client(o).Get(to(url));
  ASSERT_FALSE(res);
  EXPECT_NE(res.error().Message.find("certificate"), std::string::npos) << res.error().Message;
  EXPECT_EQ(res.error().Kind, ErrorKind::Certificate);
  web.stop();
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace net
