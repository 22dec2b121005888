// Pages sent to the tablet through the renderer: the queue's endpoints on
// loopback, its file, its page and bookmarklet, and the program itself
// keeping what was sent across a restart.
#include "cmd/renderer/send.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <thread>

#include "cmd/renderer/service.h"
#include "page/url.h"
#include "support/socket.h"
#include "support/tool.h"
#include "sys/fd.h"

namespace renderer {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;

constexpr const char* kToken = "0123456789abcdef01234567";

fs::path tempDir(const std::string& tag) {
  return testing_support::ScratchDir("send-test-" + tag);
}

std::string slurp(const fs::path& p) {
  return testing_support::Slurp(p);
}

// A connection to 127.0.0.1:port that gives up reading after 5 seconds;
// not valid when it could not be made.
sys::Fd connected(int port) {
  sys::Fd sock(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  timeval tv{5, 0};
  ::setsockopt(sock.get(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<uint16_t>(port));
  if (::connect(sock.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) sock.reset();
  return sock;
}

// The service with its queue in a folder of the test's, served on loopback
// as the program serves it. The browser is never run: rendering is not what
// these requests ask for.
class Send : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = tempDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
    service_.browser = "/bin/false";
    service_.token = kToken;
    service_.profile = (dir_ / "profile").string();
    service_.queue.emplace(dir_ / ".reader-renderer-queue");
    HttpLimits limits;
    limits.maxBody = 4096;
    limits.bodyTimeout = 1s;
    auto server = HttpServer::Listen(0, limits);
    ASSERT_TRUE(server) << server.error();
    server_.emplace(std::move(*server));
    thread_ = std::thread([this] {
      (void)server_->Serve([this](const HttpRequest& req, std::stop_token gone) {
        return service_.Answer(req, gone);
      });
    });
  }
  void TearDown() override {
    if (server_) {
      server_->Stop();
      thread_.join();
    }
    fs::remove_all(dir_);
  }

  httplib::Client client() {
    httplib::Client c("127.0.0.1", server_->Port());
    c.set_read_timeout(10, 0);
    c.set_url_encode(false);
    return c;
  }
  httplib::Result post(const std::string& target, const std::string& body,
                       const std::string& type = "application/x-www-form-urlencoded",
                       httplib::Headers headers = {}) {
    return client().Post(target.c_str(), headers, body, type.c_str());
  }
  httplib::Result get(const std::string& target, httplib::Headers headers = {}) {
    return client().Get(target.c_str(), headers);
  }
  json listed() {
    auto res = get(std::string("/sent?token=") + kToken);
    if (!res || res->status != 200) return json();
    return json::parse(res->body, nullptr, false);
  }
  fs::path queueFile() const { return dir_ / ".reader-renderer-queue"; }

  fs::path dir_;
  Service service_;
  std::optional<HttpServer> server_;
  std::thread thread_;
};

// Every endpoint asks for the token; wrong methods and bad bodies are told
// apart; nothing of a refused request reaches the queue.
TEST_F(Send, Refusals) {
  const std::string t = std::string("?token=") + kToken;
  struct Row {
    std::string method, target, body, type;
    int status;
    std::string text;  // the start of the answer's body
  };
  const Row rows[] = {
      {"POST", "/send", "url=https%3A%2F%2Fx%2F", "", 403, "wrong or missing token"},
      {"POST", "/send?token=0123456789abcdef01234568", "url=https%3A%2F%2Fx%2F", "", 403,
       "wrong or missing token"},
      {"GET", "/send", "", "", 403, "wrong or missing token"},
      {"GET", "/sent?token=x", "", "", 403, "wrong or missing token"},
      {"POST", "/sent/confirm", "ids=a", "", 403, "wrong or missing token"},
      {"POST", "/send" + t, "", "", 400, "url must be an http or https address"},
      {"POST", "/send" + t, "url=ftp%3A%2F%2Fx%2F", "", 400, "url must be an http or https"},
      {"POST", "/send" + t, "url=javascript%3Aalert(1)", "", 400, "url must be an http or"},
      {"POST", "/send" + t, "url=example.com", "", 400, "url must be an http or https address"},
      {"POST", "/send" + t, "{\"url\": 5}", "application/json", 400, "url must be an http"},
      {"POST", "/send" + t, "{\"url\": \"https://x/", "application/json", 400,
       "the body is not a JSON object"},
      {"POST", "/send" + t, "[\"https://x/\"]", "application/json", 400,
       "the body is not a JSON object"},
      {"POST", "/send" + t, "url=" + std::string(4000, 'a'), "", 400, "url must be"},
      {"POST", "/send" + t, "url=" + std::string(5000, 'a'), "", 413, "request body too large"},
      {"PUT", "/send" + t, "url=https%3A%2F%2Fx%2F", "", 405, "use GET, POST"},
      {"POST", "/sent" + t, "", "", 405, "use GET"},
      {"GET", "/sent/confirm" + t, "", "", 405, "use POST"},
      {"POST", "/sent/confirm" + t, "{}", "application/json", 400, "the body must be a JSON"},
  };
  for (const auto& r : rows) {
    std::string type = r.type.empty() ? "application/x-www-form-urlencoded" : r.type;
    auto res = r.method == "GET"    ? get(r.target)
               : r.method == "POST" ? post(r.target, r.body, type)
                                    : client().Put(r.target.c_str(), r.body, type.c_str());
    ASSERT_TRUE(res) << r.method << " " << r.target;
    EXPECT_EQ(res->status, r.status) << r.method << " " << r.target.substr(0, 80);
    EXPECT_TRUE(res->body.starts_with(r.text)) << r.target.substr(0, 80) << ": " << res->body;
  }
  EXPECT_FALSE(fs::exists(queueFile()));
  EXPECT_EQ(listed(), json::parse(R"({"entries": []})"));
}

// Sent as a form, as JSON and in the query; taken by the tablet in order;
// dropped only once confirmed; the same address twice is one entry.
TEST_F(Send, SentTakenConfirmed) {
  const std::string t = std::string("?token=") + kToken;
  auto a = post("/send" + t, "url=https%3A%2F%2Fnews.example%2Fa%3Fx%3D1&title=A+story", "",
                {{"Accept", "*/*"}});
  ASSERT_TRUE(a);
  EXPECT_EQ(a->status, 200);
  EXPECT_EQ(a->body, "sent to the tablet: https://news.example/a?x=1\n");
  auto b = post("/send" + t, R"({"url": "http://blog.example/b", "title": "B\ttitle\n"})",
                "application/json");
  ASSERT_TRUE(b);
  ASSERT_EQ(b->status, 200);
  json bj = json::parse(b->body);
  EXPECT_EQ(bj["url"], "http://blog.example/b");
  EXPECT_EQ(bj["title"], "B title");
  // A phone's share action, with the address in the query and no body.
  auto c = post("/send" + t + "&url=https%3A%2F%2Fc.example%2F", "", "text/plain");
  ASSERT_TRUE(c);
  EXPECT_EQ(c->status, 200) << c->body;
  // The same address again: one entry, its title renewed, its id kept.
  auto again = post("/send" + t, "url=http%3A%2F%2Fblog.example%2Fb&title=B+again", "",
                    {{"Accept", "application/json"}});
  ASSERT_TRUE(again);
  EXPECT_EQ(json::parse(again->body)["id"], bj["id"]);

  json list = listed()["entries"];
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0]["url"], "https://news.example/a?x=1");
  EXPECT_EQ(list[0]["title"], "A story");
  EXPECT_EQ(list[1]["title"], "B again");
  EXPECT_EQ(list[2]["url"], "https://c.example/");
  for (const auto& e : list) {
    EXPECT_EQ(e["id"].get<std::string>().size(), 16u);
    EXPECT_GT(e["sent"].get<int64_t>(), 1'700'000'000);
  }

  // The tablet confirms the first two (and an id it made up): they go.
  auto done = post("/sent/confirm" + t,
                   json{{"ids", {list[0]["id"], list[1]["id"], "ffffffffffffffff"}}}.dump(),
                   "application/json");
  ASSERT_TRUE(done);
  EXPECT_EQ(json::parse(done->body), json::parse(R"({"removed": 2, "left": 1})"));
  // Sent meanwhile: stays until confirmed too.
  ASSERT_TRUE(post("/send" + t, "url=https%3A%2F%2Fd.example%2F"));
  json left = listed()["entries"];
  ASSERT_EQ(left.size(), 2u);
  EXPECT_EQ(left[0]["id"], list[2]["id"]);
  auto form = post("/sent/confirm" + t, "ids=" + left[0]["id"].get<std::string>() + "," +
                                            left[1]["id"].get<std::string>());
  ASSERT_TRUE(form);
  EXPECT_EQ(json::parse(form->body)["left"], 0);

  // The file: the owner's alone, no temporary file left beside it.
  struct stat st;
  ASSERT_EQ(::stat(queueFile().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600);
  for (const auto& e : fs::directory_iterator(dir_)) {
    EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
  }
}

// Sends at once from many clients: none is lost.
TEST_F(Send, ConcurrentSendsAllKept) {
  std::vector<std::thread> threads;
  for (int i = 0; i < 6; ++i) {
    threads.emplace_back([this, i] {
      for (int j = 0; j < 8; ++j) {
        (void)post(std::string("/send?token=") + kToken,
                   "url=https%3A%2F%2Fx.example%2F" + std::to_string(i) + "-" + std::to_string(j));
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(listed()["entries"].size(), 48u);
}

// The queue's bounds, and a file that is not the queue's left alone.
TEST_F(Send, FullQueueAndForeignFile) {
  std::string text = "tolvane-send 1\n";
  for (size_t i = 0; i < kMaxQueued; ++i) {
    char id[17];
    std::snprintf(id, sizeof id, "%016zx", i);
    text += std::string(id) + "\t1767225600\thttps://x.example/" + std::to_string(i) + "\tT\n";
  }
  text += "garbage line\n";
  std::ofstream(queueFile()) << text;
  auto full = post(std::string("/send?token=") + kToken, "url=https%3A%2F%2Fy.example%2F");
  ASSERT_TRUE(full);
  EXPECT_EQ(full->status, 507);
  EXPECT_EQ(listed()["entries"].size(), kMaxQueued);
  // The address already queued is still taken (its title renewed).
  auto known = post(std::string("/send?token=") + kToken, "url=https%3A%2F%2Fx.example%2F7");
  ASSERT_TRUE(known);
  EXPECT_EQ(known->status, 200);

  std::ofstream(queueFile(), std::ios::trunc) << "my notes, not a queue\n";
  auto foreign = post(std::string("/send?token=") + kToken, "url=https%3A%2F%2Fy.example%2F");
  ASSERT_TRUE(foreign);
  EXPECT_EQ(foreign->status, 500);
  EXPECT_EQ(slurp(queueFile()), "my notes, not a queue\n");
}

// The page: its form, the bookmarklet with the token, the headers that
// keep the token in it; a hostile Host or address cannot break out.
TEST_F(Send, Page) {
  auto res = get(std::string("/send?token=") + kToken, {{"Host", "192.168.1.20:8723"}});
  ASSERT_TRUE(res);
  ASSERT_EQ(res->status, 200);
  EXPECT_EQ(res->get_header_value("Content-Type"), "text/html; charset=utf-8");
  const std::string csp = res->get_header_value("Content-Security-Policy");
  EXPECT_NE(csp.find("default-src 'none'"), std::string::npos) << csp;
  EXPECT_NE(csp.find("frame-ancestors 'none'"), std::string::npos) << csp;
  EXPECT_EQ(res->get_header_value("Referrer-Policy"), "no-referrer");
  EXPECT_EQ(res->get_header_value("Cache-Control"), "no-store");
  EXPECT_NE(res->body.find(">Send to Tolvane</a>"), std::string::npos);
  EXPECT_NE(res->body.find(HtmlEscape(Bookmarklet("192.168.1.20:8723", kToken))),
            std::string::npos);
  EXPECT_NE(res->body.find("action=\"/send?token=" + std::string(kToken) + "\""),
            std::string::npos);
  EXPECT_EQ(res->body.find("<script"), std::string::npos) << "nothing runs on the empty form";

  // The bookmarklet's visit: the form filled and sent by the page's script,
  // the one the policy lets run.
  auto visit = get(std::string("/send?token=") + kToken +
                       "&url=https%3A%2F%2Fx%2F%22%3E%3Cscript%3Ealert(1)%3C%2Fscript%3E"
                       "&title=%3Cb%3E",
                   {{"Host", "localhost:8723"}});
  ASSERT_TRUE(visit);
  ASSERT_EQ(visit->status, 200);
  EXPECT_EQ(visit->body.find("<script>alert"), std::string::npos);
  EXPECT_NE(visit->body.find("value=\"https://x/&quot;&gt;&lt;script&gt;"), std::string::npos);
  EXPECT_NE(visit->body.find("value=\"&lt;b&gt;\""), std::string::npos);
  std::string policy = visit->get_header_value("Content-Security-Policy");
  size_t n = policy.find("'nonce-");
  ASSERT_NE(n, std::string::npos);
  std::string nonce = policy.substr(n + 7, policy.find('\'', n + 7) - n - 7);
  EXPECT_EQ(nonce.size(), 24u);
  EXPECT_NE(visit->body.find("<script nonce=\"" + nonce + "\">document.forms[0].submit()"),
            std::string::npos);

  for (const char* host : {"evil\"><x", "a b", "", "x:", "[::1]:80x"}) {
    auto bad = get(std::string("/send?token=") + kToken, {{"Host", host}});
    ASSERT_TRUE(bad);
    EXPECT_EQ(bad->status, 400) << host;
  }
  // Sent from the page (a browser asks for HTML): the page that says so.
  auto sent = post(std::string("/send?token=") + kToken, "url=https%3A%2F%2Fx%2F&title=%3Ci%3E",
                   "application/x-www-form-urlencoded", {{"Accept", "text/html,*/*"}});
  ASSERT_TRUE(sent);
  EXPECT_EQ(sent->status, 200);
  EXPECT_NE(sent->body.find("<h1>Sent to the tablet</h1><p><b>&lt;i&gt;</b>"), std::string::npos)
      << sent->body;
}

// A request head and body that trickle or lie about their length.
TEST_F(Send, Bodies) {
  auto raw = [this](const std::string& request) {
    sys::Fd sock = connected(server_->Port());
    (void)!::send(sock.get(), request.data(), request.size(), MSG_NOSIGNAL);
    std::string got;
    char buf[4096];
    for (ssize_t n; (n = ::recv(sock.get(), buf, sizeof buf, 0)) > 0;) got.append(buf, n);
    return got;
  };
  const std::string head = std::string("POST /send?token=") + kToken + " HTTP/1.1\r\n";
  struct Row {
    std::string request;
    std::string status;
  };
  const Row rows[] = {
      {head + "Transfer-Encoding: chunked\r\n\r\n5\r\nurl=x\r\n0\r\n\r\n", "411"},
      {head + "Content-Length: 12x\r\n\r\nurl=http://x", "400"},
      {head + "Content-Length: 3\r\nContent-Length: 4\r\n\r\nurl=", "400"},
      // Promised more than sent: the body's time limit answers.
      {head + "Content-Length: 40\r\n\r\nurl=http%3A%2F%2Fx%2F", "408"},
      // What comes after the body is not part of it.
      {head + "Content-Length: 22\r\n\r\nurl=http%3A%2F%2Fx%2Fa&title=no", "200"},
      // The head's end with bare line feeds.
      {head + "Content-Length: 22\n\nurl=http%3A%2F%2Fx%2Fb", "200"},
  };
  for (const auto& r : rows) {
    std::string got = raw(r.request);
    EXPECT_TRUE(got.starts_with("HTTP/1.1 " + r.status + " ")) << r.request << "\n" << got;
  }
  json list = listed()["entries"];
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]["url"], "http://x/a");
  EXPECT_EQ(list[0]["title"], "");

  // A client that waits for leave to send its body (curl does, for larger
  // bodies) gets it.
  sys::Fd sock = connected(server_->Port());
  ASSERT_TRUE(sock.valid());
  const std::string expect = head + "Expect: 100-continue\r\nContent-Length: 22\r\n\r\n";
  (void)!::send(sock.get(), expect.data(), expect.size(), MSG_NOSIGNAL);
  char buf[4096];
  ssize_t n = ::recv(sock.get(), buf, sizeof buf, 0);
  ASSERT_GT(n, 0);
  EXPECT_EQ(std::string(buf, static_cast<size_t>(n)), "HTTP/1.1 100 Continue\r\n\r\n");
  (void)!::send(sock.get(), "url=http%3A%2F%2Fx%2Fc", 22, MSG_NOSIGNAL);
  std::string rest;
  while ((n = ::recv(sock.get(), buf, sizeof buf, 0)) > 0) rest.append(buf, static_cast<size_t>(n));
  EXPECT_TRUE(rest.starts_with("HTTP/1.1 200 ")) << rest;
  EXPECT_EQ(listed()["entries"].size(), 3u);
}

// The bookmarklet's visit in Debian's Chromium: the page's own script, the
// one its policy lets run, sends the form, and the page says so.
TEST_F(Send, ThroughABrowser) {
  ASSERT_TRUE(fs::exists("/usr/bin/chromium")) << "install-deps installs chromium";
  const std::string page = "http://127.0.0.1:" + std::to_string(server_->Port()) +
                           "/send?token=" + kToken +
                           "&url=https%3A%2F%2Fnews.example%2Fa%3Fb%3D1&title=A%20%26%20B";
  // As root on a closed network: no sandbox, nothing that calls home.
  const std::string cmd =
      "timeout 90 /usr/bin/chromium --headless=new --no-sandbox --disable-gpu --no-first-run "
      "--disable-background-networking --disable-component-update --disable-sync "
      "--disable-dev-shm-usage --user-data-dir=" +
      (dir_ / "profile").string() + " --virtual-time-budget=5000 --dump-dom '" + page + "' >" +
      (dir_ / "dom").string() + " 2>/dev/null";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  const std::string dom = slurp(dir_ / "dom");
  EXPECT_NE(dom.find("<h1>Sent to the tablet</h1><p><b>A &amp; B</b>"), std::string::npos) << dom;
  json list = listed()["entries"];
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]["url"], "https://news.example/a?b=1");
  EXPECT_EQ(list[0]["title"], "A & B");
}

TEST(SendParts, Bookmarklet) {
  // The token's escapes are escaped once more: a javascript: address is
  // percent-decoded before it runs.
  std::string b = Bookmarklet("192.168.1.20:8723", "tok%en 'x\"0123456789");
  EXPECT_EQ(b,
            "javascript:void(window.open('http://192.168.1.20:8723/send?token=tok%2525en%2520%"
            "2527x%2522"
            "0123456789&url='+encodeURIComponent(location.href)+'&title='+encodeURIComponent("
            "document.title),'_blank','noopener'))");
  std::string code = page::PercentDecode(b.substr(11));
  EXPECT_NE(code.find("token=tok%25en%20%27x%220123456789&url="), std::string::npos) << code;
  EXPECT_EQ(code.find('"'), std::string::npos);
  EXPECT_EQ(std::count(code.begin(), code.end(), '\''), 8);

  EXPECT_EQ(CleanTitle("  a\tb\r\nc  "), "a b  c");
  std::string longTitle(kMaxSentTitle - 1, 'x');
  longTitle += "\xC3\xA9\xC3\xA9";  // é cut in its middle: cut before it
  EXPECT_EQ(CleanTitle(longTitle), std::string(kMaxSentTitle - 1, 'x'));

  for (const char* ok :
       {"192.168.1.20:8723", "localhost", "my-pc.local:80", "[::1]:8723", "[fe80::1]"})
    EXPECT_TRUE(IsHostHeader(ok)) << ok;
  for (const char* bad : {"", "a b", "x:", "x:123456", "[::1", "[]", "a\"b", "x/y", "[::1]x"})
    EXPECT_FALSE(IsHostHeader(bad)) << bad;
}

// The program as a user starts it: what was sent is still there after a
// restart, and the tablet's confirmation survives one too.
struct Program {
  pid_t pid = -1;
  int port = 0;
  fs::path home;

  Program(const fs::path& h, int p) : port(p), home(h) {
    const std::string homeVar = "HOME=" + home.string(), tmpVar = "TMPDIR=" + home.string();
    const std::string portText = std::to_string(port);
    char* env[] = {const_cast<char*>(homeVar.c_str()), const_cast<char*>(tmpVar.c_str()), nullptr};
    int out = ::open((home / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    pid = ::fork();
    if (pid == 0) {
      ::dup2(out, 1);
      ::execle(RENDERER, "renderer", "-browser", "/bin/true", "-port", portText.c_str(),
               static_cast<char*>(nullptr), env);
      ::_exit(127);
    }
    ::close(out);
    for (int i = 0; i < 200; ++i) {
      if (slurp(home / "out").find("Press Ctrl+C to stop.") != std::string::npos) break;
      std::this_thread::sleep_for(25ms);
    }
  }
  ~Program() {
    ::kill(pid, SIGINT);
    int status = 0;
    ::waitpid(pid, &status, 0);
  }
  std::string token() const {
    std::string t = slurp(home / ".reader-renderer-token");
    if (!t.empty()) t.pop_back();
    return t;
  }
};

TEST(SendProgram, KeptAcrossRestarts) {
  fs::path home = tempDir("program");
  const int port = testing_support::FreePort();
  std::string token, id;
  {
    Program p(home, port);
    token = p.token();
    ASSERT_EQ(token.size(), 24u) << slurp(home / "out");
    httplib::Client c("127.0.0.1", port);
    auto a = c.Post(("/send?token=" + token).c_str(), "url=https%3A%2F%2Fa.example%2F",
                    "application/x-www-form-urlencoded");
    auto b = c.Post(("/send?token=" + token).c_str(), R"({"url":"https://b.example/"})",
                    "application/json");
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->status, 200);
    ASSERT_EQ(b->status, 200);
    id = json::parse(b->body)["id"];
  }
  struct stat st;
  ASSERT_EQ(::stat((home / ".reader-renderer-queue").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600);
  // What the tablet takes from the program on the port.
  auto taken = [&] {
    httplib::Client c("127.0.0.1", port);
    auto list = c.Get(("/sent?token=" + token).c_str());
    return list ? json::parse(list->body, nullptr, false)["entries"] : json();
  };
  {
    Program p(home, port);
    json entries = taken();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0]["url"], "https://a.example/");
    EXPECT_EQ(entries[1]["id"], id);
    httplib::Client c("127.0.0.1", port);
    auto done = c.Post(("/sent/confirm?token=" + token).c_str(), "ids=" + id,
                       "application/x-www-form-urlencoded");
    ASSERT_TRUE(done);
    EXPECT_EQ(json::parse(done->body)["left"], 1);
  }
  {
    Program p(home, port);
    json entries = taken();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0]["url"], "https://a.example/");
  }
  fs::remove_all(home);
}

}  // namespace
}  // namespace renderer
