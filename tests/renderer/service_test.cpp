#include "cmd/renderer/service.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#include "support/process.h"
#include "support/server.h"
#include "sys/fd.h"

namespace renderer {
namespace {

using testing_support::gone;

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The process id and the tag keep runs and tests apart; leftovers under the same name are wiped
// first.
fs::path tempDir(const std::string& tag) {
  fs::path d =
      fs::temp_directory_path() / ("renderer-test-" + std::to_string(::getpid()) + "-" + tag);
  fs::remove_all(d);
  fs::create_directories(d);
  return d;
}

// A file that cannot be opened reads as an empty string, so callers can poll for one that is still
// to be written.
std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The mode is set after the stream has closed, so the umask has no say in it and even a mode
// without write permission would work.
void writeFile(const fs::path& p, const std::string& content,
               fs::perms perms = fs::perms::owner_read | fs::perms::owner_write) {
  std::ofstream(p, std::ios::binary) << content;
  fs::permissions(p, perms);
}

// A port nobody listens on: bound once to learn a free number, then released.
int freePort() {
  sys::Fd sock(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  // The zeroed port asks the kernel to choose one, and getsockname then tells which. Any failure
  // gives 0.
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (!sock.valid() || ::bind(sock.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::getsockname(sock.get(), reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    return 0;
  }
  return ntohs(addr.sin_port);
}

// The service on a loopback port of its own, served as the program serves it.
class Served {
 public:
  explicit Served(Service& service, HttpLimits limits = {}) {
    auto server = HttpServer::Listen(0, service.Limits(limits));
    if (!server) {
      ADD_FAILURE() << "listen: " << server.error();
      return;
    }
    server_.emplace(std::move(*server));
    thread_ = std::thread([this, &service] {
      auto served = server_->Serve([&service](const HttpRequest& req, std::stop_token gone) {
        return service.Answer(req, gone);
      });
      EXPECT_TRUE(served) << served.error();
    });
  }
  ~Served() {
    if (!server_) return;
    server_->Stop();
    thread_.join();
  }
  int port() const { return server_ ? server_->Port() : 0; }

 private:
  std::optional<HttpServer> server_;
  std::thread thread_;
};

// One raw exchange: what is sent, exactly, and everything that comes back
// until the server closes (or the time limit).
std::string exchange(int port, const std::string& request, std::chrono::seconds limit = 20s,
                     int family = AF_INET) {
  sys::Fd sock(::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0));
  // The limit applies to each wait in recv, so a silent server ends the exchange after that time
  // with whatever has arrived.
  timeval tv{static_cast<time_t>(limit.count()), 0};
  ::setsockopt(sock.get(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  int rc = -1;
  if (family == AF_INET6) {
    sockaddr_in6 addr{};
    addr.sin6_family = AF_INET6;
    addr.sin6_addr = in6addr_loopback;
    addr.sin6_port = htons(static_cast<uint16_t>(port));
    rc = ::connect(sock.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  } else {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    rc = ::connect(sock.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  }
  // A failed connection comes back as text that no HTTP reply begins with; the IPv6 check uses it
  // to tell a machine without IPv6.
  if (rc != 0) return "connect: " + std::string(std::strerror(errno));
  (void)!::send(sock.get(), request.data(), request.size(), MSG_NOSIGNAL);
  std::string got;
  char buf[4096];
  // Zero means the server closed and a negative value a timeout or an error; both end the loop.
  // This side stays open, so a full reply ends only when the server closes.
  for (ssize_t n; (n = ::recv(sock.get(), buf, sizeof buf, 0)) > 0;)
    got.append(buf, static_cast<size_t>(n));
  return got;
}

TEST(Renderer, FormatDuration) {
  struct Row {
    std::chrono::nanoseconds d;
    const char* want;
  };
  // Seconds are rounded to a tenth before they are split: 12349 ms gives 12.3 and 12350 ms gives
  // 12.4, while 59960 ms rounds up to 60 and carries into "1m0s". Zero minutes are still shown
  // once there are hours.
  const Row rows[] = {
      {0ns, "0s"},   {12300ms, "12.3s"}, {12349ms, "12.3s"}, {12350ms, "12.4s"}, {65s, "1m5s"},
      {60s, "1m0s"}, {3601s, "1h0m1s"},  {400ms, "0.4s"},    {59960ms, "1m0s"},
  };
  for (const auto& r : rows) EXPECT_EQ(FormatDuration(r.d), r.want) << r.d.count();
}

TEST(Renderer, TokenEquals) {
  EXPECT_TRUE(TokenEquals("abcdef0123456789", "abcdef0123456789"));
  EXPECT_FALSE(TokenEquals("abcdef012345678a", "abcdef0123456789"));   // last character
  EXPECT_FALSE(TokenEquals("abcdef0123456789x", "abcdef0123456789"));  // one longer
  EXPECT_FALSE(TokenEquals("", "abcdef0123456789"));
}

TEST(Renderer, Tokens) {
  fs::path dir = tempDir("token");
  std::string fresh = MakeToken();
  // 24 hexadecimal digits carry 96 bits.
  EXPECT_EQ(fresh.size(), 24u);
  EXPECT_EQ(fresh.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_NE(fresh, MakeToken());

  // 16 characters or more after trimming: used as it is, whatever it holds.
  writeFile(dir / "ok", "\tSixteen-chars!!!\n");
  EXPECT_EQ(LoadToken(dir / "ok"), "Sixteen-chars!!!");
  // A kept token that others may read is kept, and made the owner's alone.
  writeFile(dir / "open", "Sixteen-chars!!!\n",
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                fs::perms::others_read);
  EXPECT_EQ(LoadToken(dir / "open"), "Sixteen-chars!!!");
  struct stat opened;
  ASSERT_EQ(::stat((dir / "open").c_str(), &opened), 0);
  // The mask drops the file type bits that st_mode also carries.
  EXPECT_EQ(opened.st_mode & 0777, 0600);

  // 15 characters, or no file: a fresh token, written with a newline, mode 0600.
  for (const char* name : {"short", "missing"}) {
    // The short file starts open to everyone, so the mode check below shows that replacing the
    // token also narrows the permissions.
    if (std::string(name) == "short") writeFile(dir / name, "fifteen-chars!!", fs::perms::all);
    std::string token = LoadToken(dir / name);
    EXPECT_EQ(token.size(), 24u) << name;
    EXPECT_EQ(slurp(dir / name), token + "\n") << name;
    struct stat st;
    ASSERT_EQ(::stat((dir / name).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600) << name;
    // The token written is itself long enough to be kept, so a second load returns it instead of
    // making another.
    EXPECT_EQ(LoadToken(dir / name), token) << "kept across restarts";
  }

  // A file that cannot be written: the fresh token is used all the same.
  std::string token = LoadToken(dir / "no-such-dir" / ".reader-renderer-token");
  EXPECT_EQ(token.size(), 24u);
  fs::remove_all(dir);
}

TEST(Renderer, QueryParam) {
  // The query is split before it is decoded, and decoded once: %2B becomes a plus sign, while a
  // bare plus becomes a space.
  EXPECT_EQ(QueryParam("/?token=a&url=http%3A%2F%2Fx%2Fa%2Bb+c", "url"), "http://x/a+b c");
  // The first of two equal names wins. A name without a value and a name that is absent look the
  // same to the caller.
  EXPECT_EQ(QueryParam("/p?url=first&url=second", "url"), "first");
  EXPECT_EQ(QueryParam("/p?token", "token"), "");
  EXPECT_EQ(QueryParam("/p", "url"), "");
}

TEST(Renderer, IsWebAddress) {
  // The scheme may be in any case, and the host may be a bracketed IPv6 address with a zone or
  // hold non-ASCII letters, escaped or raw. The raw one is split into two literals because a hex
  // escape would swallow the "c" that follows.
  for (const char* ok : {"http://x/", "https://x/a", "HTTP://X/", "HtTpS://x",
                         "http://x:8080/a?q=%20#f", "http://user:pw@x.example/", "http://[::1]:80/",
                         "http://[fe80::1%25eth0]/", "http://b%C3%BCcher.example/",
                         "http://b\xC3\xBC"
                         "cher.example/",
                         "https://x/search?q=x?y"}) {
    EXPECT_TRUE(IsWebAddress(ok)) << ok;
  }
  // An escaped space is accepted in a query but not in a host. Also refused are control
  // characters, raw spaces, escapes that are cut short or not hexadecimal, and ports that are no
  // number, are above 65535 or come twice.
  for (const char* bad :
       {"", "ftp://x/", "file:///etc/passwd", "example.com", "://x", "javascript:alert(1)",
        "http://x/\n", "-http://x", "http:x", "http:///path", "http://exa%20mple.com/",
        "http://[::1/", "http://[zz]/", "http://x/%zz", "http://x/%4", "http://x:abc/",
        "http://x:99999/", "http://x y/", "http://x:80:81/"}) {
    EXPECT_FALSE(IsWebAddress(bad)) << bad;
  }
}

TEST(Renderer, ParseHead) {
  // The head is passed without its closing blank line. An unknown method is accepted, the target
  // stays undecoded, and header names and codings match in any case.
  auto req = ParseHead(
      "BREW /a?token=t&url=http://x/?q=1 HTTP/1.1\r\nHost: x\r\n"
      "accept-encoding: br, GZIP;q=0.5\r\n");
  ASSERT_TRUE(req);
  EXPECT_EQ(req->method, "BREW");
  EXPECT_EQ(req->target, "/a?token=t&url=http://x/?q=1");
  EXPECT_TRUE(req->acceptsGzip);
  // A quality of 0 means that the client refuses the coding, so naming gzip is not enough.
  EXPECT_FALSE(ParseHead("GET / HTTP/1.1\r\nAccept-Encoding: gzip;q=0\r\n")->acceptsGzip);
  EXPECT_FALSE(ParseHead("GET / HTTP/1.1\r\nAccept-Encoding: br\r\n")->acceptsGzip);
  // In turn: nothing at all, no target, no version, another protocol, an empty method, and a
  // control character inside the method.
  for (const char* bad : {"", "GET\r\n", "GET /\r\n", "GET / SPDY/3\r\n", " / HTTP/1.1\r\n",
                          "G\x01T / HTTP/1.1\r\n"}) {
    EXPECT_FALSE(ParseHead(bad)) << bad;
  }
}

// A stand-in browser: echoes its arguments as the page, or misbehaves as the
// address asks, and records when each run starts and ends.
class Service : public ::testing::Test {
 protected:
  // The service's fields are filled before the server starts, because its thread reads them from
  // then on. deadline() and limits() are virtual and called here rather than in a constructor, so
  // the derived fixtures' values take effect.
  void SetUp() override {
    dir_ = tempDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::path browser = dir_ / "browser.sh";
    std::string log = (dir_ / "runs.log").string();
    // The loop leaves the last argument, the address, in url. "fail-empty" exits with no output,
    // and "fail-full" prints 300 zeros and then fails. "slow" waits for a child of its own and
    // writes down that child's pid, so a test can see whether stopping the browser also stops what
    // it started. The two failures leave no "end" line in the log.
    writeFile(browser,
              "#!/bin/sh\n"
              "for a; do url=\"$a\"; done\n"
              "echo \"start $(date +%s%N)\" >> " +
                  log +
                  "\n"
                  "case \"$url\" in\n"
                  "  *fail-empty*) exit 3;;\n"
                  "  *fail-full*) printf '%0300d' 0; exit 1;;\n"
                  "  *slow*) sleep 30 & echo $! > " +
                  (dir_ / "slow.pid").string() +
                  "; wait;;\n"
                  "  *busy*) sleep 0.4;;\n"
                  "esac\n"
                  "printf '<html>%s</html>' \"$*\"\n"
                  "echo \"end $(date +%s%N)\" >> " +
                  log + "\n",
              fs::perms::owner_all);
    service_.browser = browser.string();
    service_.token = "0123456789abcdef01234567";
    service_.profile = (dir_ / "profile").string();
    service_.deadline = deadline();
    served_.emplace(service_, limits());
    ASSERT_GT(served_->port(), 0);
  }

  // The server goes first, so no run is still writing into the directory while it is removed.
  void TearDown() override {
    served_.reset();
    fs::remove_all(dir_);
  }

  virtual HttpLimits limits() const { return {}; }
  int port() const { return served_->port(); }

  // Long enough for a loaded machine; the deadline test shortens it.
  virtual std::chrono::milliseconds deadline() const { return 30s; }

  // Each call has its own client and connection, so threads may call it at the same time. The
  // result is false when no answer came.
  httplib::Result get(const std::string& target, const char* method = "GET") {
    httplib::Client client("127.0.0.1", port());
    client.set_read_timeout(20, 0);
    client.set_url_encode(false);  // send the target exactly as written
    if (std::string(method) == "POST") return client.Post(target.c_str(), "", "text/plain");
    return client.Get(target.c_str());
  }

  // The token comes first, so a question mark or an escape in the query cannot disturb it.
  std::string withToken(const std::string& query) {
    return "/?token=" + service_.token + (query.empty() ? "" : "&" + query);
  }

  fs::path dir_;
  // Qualified because the fixture has the same name as the class it tests.
  renderer::Service service_;
  std::optional<Served> served_;
};

TEST_F(Service, Answers) {
  const std::string right = service_.token;
  struct Row {
    std::string target;
    int status;
    std::string body;  // the whole body, or its start for pages
  };
  // The token is judged before the address, so a good address without it gets 403. The wrong
  // tokens differ in the last character or are one longer. %2520 is decoded once to %20, which no
  // host may hold. Output outweighs the exit status: "fail-full" exits with 1 and still gives 200,
  // while a failure without output gives 502. The last row pins the whole command line and shows
  // that the path is ignored; substr(1) drops the second slash.
  const Row rows[] = {
      {"/?url=http%3A%2F%2Fx%2F", 403, "wrong or missing token\n"},
      {"/?token=" + right.substr(0, 23) + "8&url=http://x/", 403, "wrong or missing token\n"},
      {"/?token=" + right + "0&url=http://x/", 403, "wrong or missing token\n"},
      {withToken(""), 400, "url must be an http or https address\n"},
      {withToken("url=ftp%3A%2F%2Fx%2F"), 400, "url must be an http or https address\n"},
      {withToken("url=file%3A%2F%2F%2Fetc%2Fpasswd"), 400,
       "url must be an http or https address\n"},
      {withToken("url=example.com"), 400, "url must be an http or https address\n"},
      {withToken("url=http%3A%2F%2Fexa%2520mple.com%2F"), 400,
       "url must be an http or https address\n"},
      {withToken("url=http://x:port/"), 400, "url must be an http or https address\n"},
      // A "?" inside the query, as a person appending &url= in a browser writes it.
      {withToken("url=https://x/search?q=a"), 200, "<html>--headless=new"},
      {withToken("url=https%3A%2F%2Fx%2Ffail-empty"), 502, "the browser could not load the page\n"},
      {withToken("url=https%3A%2F%2Fx%2Ffail-full"), 200, std::string(300, '0')},
      {"/any/path" + withToken("url=HTTP%3A%2F%2FX%2Fa%2Bb+c").substr(1), 200,
       "<html>--headless=new --disable-gpu --no-first-run --mute-audio --hide-scrollbars "
       "--blink-settings=imagesEnabled=false --user-data-dir=" +
           service_.profile +
           " --virtual-time-budget=10000 --window-size=1080,1440 --dump-dom HTTP://X/a+b c</html>"},
  };
  for (const auto& r : rows) {
    auto res = get(r.target);
    ASSERT_TRUE(res) << r.target;
    EXPECT_EQ(res->status, r.status) << r.target;
    // Only the short page is compared by its start. The zeros and the full command line are over
    // 100 characters and must match to the last one.
    if (r.status == 200 && r.body.size() < 100) {
      EXPECT_TRUE(res->body.starts_with(r.body)) << r.target << ": " << res->body;
    } else {
      EXPECT_EQ(res->body, r.body) << r.target;
    }
    EXPECT_EQ(res->get_header_value("Content-Type"),
              r.status == 200 ? "text/html; charset=utf-8" : "text/plain; charset=utf-8");
  }
  auto post = get(withToken("url=https%3A%2F%2Fx%2F"), "POST");
  ASSERT_TRUE(post);
  EXPECT_EQ(post->status, 200);
}

// The tablet's highlights: kept from a POST with the token, given back to
// a GET with it; nothing without it.
TEST_F(Service, HighlightsFromTheTablet) {
  httplib::Client client("127.0.0.1", port());
  client.set_url_encode(false);
  const std::string with = "/highlights.md?token=" + service_.token;
  auto none = client.Get(with.c_str());
  ASSERT_TRUE(none);
  EXPECT_EQ(none->status, 404);
  const std::string md = "# Highlights\n\n## T\n\n> caf\u00e9\n";
  for (const std::string& target :
       {std::string("/highlights.md"), "/highlights.md?token=" + service_.token + "0"}) {
    auto refused = client.Post(target.c_str(), md, "text/markdown");
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 403);
    auto read = client.Get(target.c_str());
    ASSERT_TRUE(read);
    EXPECT_EQ(read->status, 403);
  }
  auto bad = client.Post(with.c_str(), std::string("\xff\xfe"), "text/markdown");
  ASSERT_TRUE(bad);
  EXPECT_EQ(bad->status, 400);
  // Only the tablet, with the token, may send more than a small body: a
  // large one without it is refused before it is read.
  const std::string large = "# Highlights\n\n" + std::string(1 << 20, 'x') + "\n";
  auto unread = client.Post("/highlights.md", large, "text/markdown");
  ASSERT_TRUE(unread);
  EXPECT_EQ(unread->status, 413);
  auto taken = client.Post(with.c_str(), large, "text/markdown");
  ASSERT_TRUE(taken);
  EXPECT_EQ(taken->status, 200);
  auto kept = client.Post(with.c_str(), md, "text/markdown");
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->status, 200);
  auto got = client.Get(with.c_str());
  ASSERT_TRUE(got);
  EXPECT_EQ(got->status, 200);
  EXPECT_EQ(got->body, md);
  EXPECT_EQ(got->get_header_value("Content-Type"), "text/markdown; charset=utf-8");
}

// Every method, known or not, and a request with a body, get GET's answers;
// a request that is not HTTP gets a plain 400.
TEST_F(Service, AnyMethodSameAnswers) {
  for (std::string method : {"GET", "POST", "PUT", "DELETE", "OPTIONS", "BREW"}) {
    // The reply must end right after its text: the five body bytes may not be taken for a second
    // request and answered too.
    std::string reply = exchange(port(), method +
                                             " /x?url=http://x/ HTTP/1.1\r\nHost: x\r\n"
                                             "Content-Length: 5\r\n\r\nhello");
    EXPECT_TRUE(reply.starts_with("HTTP/1.1 403 ")) << method << ": " << reply;
    EXPECT_TRUE(reply.ends_with("\r\n\r\nwrong or missing token\n")) << reply;
    // Sent without a Host header, which this server does not insist on.
    reply = exchange(port(), method + " " + withToken("url=https://x/a?b") + " HTTP/1.1\r\n\r\n");
    EXPECT_TRUE(reply.starts_with("HTTP/1.1 200 ")) << method << ": " << reply;
    EXPECT_NE(reply.find("--dump-dom https://x/a?b</html>"), std::string::npos) << reply;
  }
  EXPECT_TRUE(exchange(port(), "hello\r\n\r\n").starts_with("HTTP/1.1 400 "));
  // Over IPv6 too, where the machine has it.
  std::string v6 = exchange(port(), "GET / HTTP/1.1\r\n\r\n", 20s, AF_INET6);
  // Where the connection itself fails, the machine has no IPv6 loopback and there is nothing to
  // check.
  if (!v6.starts_with("connect: ")) {
    EXPECT_TRUE(v6.starts_with("HTTP/1.1 403 ")) << v6;
  }
}

// Rejections never wait: not behind renders queued for the browser, not
// behind clients that trickle their headers, who lose their connection.
class ServiceSlowClients : public Service {
 protected:
  HttpLimits limits() const override {
    HttpLimits l;
    // Short, so the test sees the cut-off soon, yet longer than the pause before the rejected
    // request, so the slow clients still hold their connections then.
    l.headTimeout = 1s;
    return l;
  }
};

TEST_F(ServiceSlowClients, RejectionsNeverWait) {
  // Each of these takes at least 0.4 s and they run one after another, so the queue lasts about
  // 3.2 s. A rejection that waited in it would miss the 1 s allowed below.
  std::vector<std::thread> renders;
  for (int i = 0; i < 8; ++i) {
    renders.emplace_back([this, i] {
      EXPECT_EQ(get(withToken("url=https%3A%2F%2Fx%2Fbusy" + std::to_string(i)))->status, 200);
    });
  }
  std::vector<sys::Fd> slow;
  for (int i = 0; i < 8; ++i) {
    sys::Fd sock(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port()));
    ASSERT_EQ(::connect(sock.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    // These 16 bytes are the request line alone. Without the blank line the head stays unfinished
    // and the server has to keep waiting.
    ASSERT_GT(::send(sock.get(), "GET / HTTP/1.1\r\n", 16, MSG_NOSIGNAL), 0);
    slow.push_back(std::move(sock));
  }
  std::this_thread::sleep_for(100ms);  // everything above is in the server now
  auto start = std::chrono::steady_clock::now();
  auto rejected = get("/?token=wrong&url=http://x/");
  ASSERT_TRUE(rejected);
  EXPECT_EQ(rejected->status, 403);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
  // The slow clients are cut off after the head's time limit, unanswered.
  for (auto& sock : slow) {
    // Still no blank line. If the server has already closed, this first send succeeds all the same
    // and the reset shows up in recv.
    ASSERT_GT(::send(sock.get(), "X: y\r\n", 6, MSG_NOSIGNAL), 0);
    timeval tv{10, 0};
    ::setsockopt(sock.get(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    char c;
    // Closed unanswered: the end of the stream, or a reset when the close
    // came before these last bytes did (a loaded machine); never an answer,
    // never still open after 10 s.
    const ssize_t got = ::recv(sock.get(), &c, 1, 0);
    // Saved at once, because building the failure message may change errno.
    const int err = errno;
    EXPECT_TRUE(got == 0 || (got < 0 && err == ECONNRESET)) << got << " " << std::strerror(err);
  }
  // The renders use the fixture's server, so they must end before TearDown.
  for (auto& t : renders) t.join();
}

// Connected sockets that send nothing.
std::vector<sys::Fd> idleClients(int port, int count) {
  std::vector<sys::Fd> out;
  for (int i = 0; i < count; ++i) {
    sys::Fd sock(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    if (::connect(sock.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
      ADD_FAILURE() << "connect: " << std::strerror(errno);
      break;
    }
    out.push_back(std::move(sock));
  }
  return out;
}

// Whether the server closed the socket within the limit.
bool closedByServer(const sys::Fd& sock, std::chrono::seconds limit) {
  timeval tv{static_cast<time_t>(limit.count()), 0};
  ::setsockopt(sock.get(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  char c;
  // Nothing was asked, so a byte received means an answer and gives false, as does running out of
  // time. A reset counts as closed.
  ssize_t n = ::recv(sock.get(), &c, 1, 0);
  return n == 0 || (n < 0 && errno == ECONNRESET);
}

// Idle connections never lock others out: each new connection beyond a
// limit closes the oldest idle one, and one that sends nothing is closed soon.
class ServiceIdleClients : public Service {
 protected:
  HttpLimits limits() const override {
    HttpLimits l;
    // Longer than the connecting should take, so early closings come from the limits, and short
    // enough for the test to wait it out.
    l.firstByteTimeout = 1500ms;
    l.maxPerPeer = 200;  // every test client shares the loopback address
    return l;
  }
};

TEST_F(ServiceIdleClients, NeverLockOthersOut) {
  // Far more idle connections than the table holds, renewed as they go.
  std::vector<sys::Fd> idle = idleClients(port(), 150);
  // Three rounds of 70 on top of the first 150 make 360 connections, well past the 200 allowed for
  // one address.
  for (int round = 0; round < 3; ++round) {
    // Answered, where a full table used to close it at once.
    auto res = get("/?token=wrong");
    ASSERT_TRUE(res) << "round " << round;
    EXPECT_EQ(res->status, 403);
    auto more = idleClients(port(), 70);
    // Appended in the order of connecting, so the front stays the oldest and the back the newest
    // for the checks below.
    for (auto& m : more) idle.push_back(std::move(m));
  }
  // The oldest were closed to make room, and the rest soon after, unanswered.
  EXPECT_TRUE(closedByServer(idle.front(), 1s));
  // Nothing newer pushes this one out, so it goes by the first-byte timeout of 1.5 s; the 5 s
  // leave room for a loaded machine.
  EXPECT_TRUE(closedByServer(idle.back(), 5s));
}

class ServicePerPeer : public Service {
 protected:
  HttpLimits limits() const override {
    HttpLimits l;
    l.maxPerPeer = 4;
    return l;
  }
};

TEST_F(ServicePerPeer, OnePeerHoldsFewConnections) {
  // Fills the limit of four exactly, so the request that follows is the one that crosses it.
  std::vector<sys::Fd> idle = idleClients(port(), 4);
  // Gives the server time to accept all four; otherwise the request could arrive while there was
  // still room.
  std::this_thread::sleep_for(100ms);
  // A fifth connection from the same address closes the peer's oldest idle one.
  auto res = get("/?token=wrong");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 403);
  EXPECT_TRUE(closedByServer(idle.front(), 1s));
}

TEST_F(Service, LongTargets) {
  // A page address of tens of kilobytes, as escaped slashes make them.
  std::string escaped;
  while (escaped.size() < 60 * 1024) escaped += "%252F";
  // 12288 repeats of five characters make 61440 bytes. One decoding turns each %252F into %2F,
  // which the address check accepts.
  auto res = get(withToken("url=https%3A%2F%2Fx%2F" + escaped));
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  // A target of 102400 bytes is over the head's limit and gets a 431 answer, not a silent close.
  std::string reply =
      exchange(port(), "GET /" + std::string(100 * 1024, 'a') + " HTTP/1.1\r\n\r\n");
  EXPECT_TRUE(reply.starts_with("HTTP/1.1 431 ")) << reply.substr(0, 40);
}

// A client that hangs up stops its browser run.
TEST_F(Service, ClientGoneStopsTheRun) {
  // The slow page sends nothing, so the exchange gives up after 1 s and closes its socket, which
  // is the hang-up under test.
  std::thread client([this] {
    (void)exchange(port(), "GET " + withToken("url=https://x/slow") + " HTTP/1.1\r\n\r\n", 1s);
  });
  client.join();
  pid_t helper = 0;
  // Waits up to 5 s for the pid. The value stays 0 while the file is missing or still empty.
  for (int i = 0; i < 100 && helper == 0; ++i) {
    std::this_thread::sleep_for(50ms);
    std::ifstream(dir_ / "slow.pid") >> helper;
  }
  ASSERT_GT(helper, 0);
  // The pid is that of the sleep the script started, so its end shows that the whole run was
  // stopped and not only the script. It would last 30 s by itself, far longer than this wait of 5
  // s.
  for (int i = 0; i < 100 && !gone(helper); ++i) std::this_thread::sleep_for(50ms);
  EXPECT_TRUE(gone(helper));
}

class ServiceShortDeadline : public Service {
 protected:
  std::chrono::milliseconds deadline() const override { return 1s; }
};

TEST_F(ServiceShortDeadline, KillsTheBrowser) {
  auto start = std::chrono::steady_clock::now();
  // The script is killed after 1 s with nothing printed, so the answer is that of a page that
  // could not be loaded.
  auto res = get(withToken("url=https%3A%2F%2Fx%2Fslow"));
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 502);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
  pid_t helper = 0;
  std::ifstream(dir_ / "slow.pid") >> helper;
  ASSERT_GT(helper, 0);
  // A killed process may take a moment to disappear after the answer is out.
  std::this_thread::sleep_for(100ms);
  EXPECT_TRUE(gone(helper));
}

TEST_F(Service, OneBrowserRunAtATime) {
  // Either request may come first; the log is read only after both have been answered.
  std::thread other([&] { EXPECT_EQ(get(withToken("url=https%3A%2F%2Fx%2Fbusy1"))->status, 200); });
  EXPECT_EQ(get(withToken("url=https%3A%2F%2Fx%2Fbusy2"))->status, 200);
  other.join();
  std::istringstream log(slurp(dir_ / "runs.log"));
  std::vector<std::pair<std::string, long long>> events;
  std::string what;
  long long when;
  while (log >> what >> when) events.emplace_back(what, when);
  // Two runs write four lines. Start, end, start in this order, with times that do not go back,
  // rules out any overlap.
  ASSERT_EQ(events.size(), 4u);
  EXPECT_EQ(events[0].first, "start");
  EXPECT_EQ(events[1].first, "end");
  EXPECT_EQ(events[2].first, "start");
  EXPECT_LE(events[1].second, events[2].second);
}

// The program as a user starts it: console lines, token file, failures.
struct Launched {
  int status;
  std::string out, err;
};

// Runs the program through the shell and waits for it. HOME and TMPDIR both point into the test's
// directory, so the token file and the browser profile land where the test can look.
Launched launch(const fs::path& home, const std::string& args, int killAfterMs,
                const char* signal = "INT") {
  std::string cmd =
      "env HOME=" + home.string() + " TMPDIR=" + home.string() + " " + RENDERER + " " + args;
  // With a time given, timeout sends the signal after it: 1500 becomes 1.5 s. It then reports a
  // status of its own, so those tests look at the output instead. With 0 the program has to end by
  // itself.
  if (killAfterMs > 0) {
    cmd = "timeout -s " + std::string(signal) + " " + std::to_string(killAfterMs / 1000.0) + " " +
          cmd;
  }
  cmd += " >" + (home / "out").string() + " 2>" + (home / "err").string();
  int raw = std::system(cmd.c_str());
  // -1 stands for a shell that did not exit normally.
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, slurp(home / "out"), slurp(home / "err")};
}

TEST(RendererProgram, ConsoleLines) {
  fs::path home = tempDir("console");
  int port = freePort();
  Launched l = launch(home, "--browser=/bin/true -port " + std::to_string(port), 1500);
  std::string token = slurp(home / ".reader-renderer-token");
  ASSERT_EQ(token.size(), 25u);
  token.pop_back();
  std::istringstream lines(l.out);
  std::string line;
  std::getline(lines, line);
  EXPECT_EQ(line, "Reader renderer is running, using /bin/true");
  std::getline(lines, line);
  EXPECT_EQ(line,
            "Put ONE of these lines in renderer.txt in the reader folder, then run ./deploy.sh:");
  std::vector<std::string> rest;
  while (std::getline(lines, line)) rest.push_back(line);
  ASSERT_GE(rest.size(), 5u);
  EXPECT_EQ(rest.back(), "Keep this window open while you read. Press Ctrl+C to stop.");
  // The send page and the highlights, at the first address (loopback when
  // there is none).
  EXPECT_EQ(rest[rest.size() - 5], "To send pages to the tablet from a browser or a phone, open:");
  EXPECT_EQ(rest[rest.size() - 3],
            "The tablet's highlights as Markdown, once it has sent them (REFRESH):");
  const std::string first =
      rest.size() > 5 ? rest[0].substr(0, rest[0].find('/', 11)) : "    http://127.0.0.1:";
  const std::string& send = rest[rest.size() - 4];
  EXPECT_TRUE(send.starts_with(first)) << send;
  EXPECT_TRUE(send.ends_with(":" + std::to_string(port) + "/send?token=" + token)) << send;
  const std::string& marks = rest[rest.size() - 2];
  EXPECT_TRUE(marks.starts_with(first)) << marks;
  EXPECT_TRUE(marks.ends_with(":" + std::to_string(port) + "/highlights.md?token=" + token))
      << marks;
  for (size_t i = 0; i + 5 < rest.size(); ++i) {
    EXPECT_TRUE(rest[i].starts_with("    http://")) << rest[i];
    EXPECT_TRUE(rest[i].ends_with(":" + std::to_string(port) + "/?token=" + token)) << rest[i];
  }
  fs::remove_all(home);
}

// Ctrl+C and SIGTERM end the program with its browser profile removed.
TEST(RendererProgram, StopSignalsRemoveTheProfile) {
  for (const char* signal : {"INT", "TERM"}) {
    fs::path home = tempDir(std::string("stop-") + signal);
    Launched l =
        launch(home, "-browser /bin/true -port " + std::to_string(freePort()), 1500, signal);
    EXPECT_NE(l.err.find("stopped"), std::string::npos) << signal << ": " << l.err;
    // The token file also lies here, but its name starts with a dot and so does not match the
    // profile's prefix.
    for (const auto& e : fs::directory_iterator(home)) {
      EXPECT_FALSE(e.path().filename().string().starts_with("reader-renderer-"))
          << signal << ": " << e.path();
    }
    fs::remove_all(home);
  }
}

TEST(RendererProgram, ListenerFailure) {
  fs::path home = tempDir("listen");
  httplib::Server holder;
  // Holds the port for as long as the test needs the program to find it taken.
  int port = holder.bind_to_any_port("0.0.0.0");
  Launched l = launch(home, "-browser /bin/true -port " + std::to_string(port), 0);
  EXPECT_EQ(l.status, 1);
  EXPECT_NE(l.err.find("listen tcp :" + std::to_string(port) + ": "), std::string::npos) << l.err;
  // The failure path must not leave a browser profile behind either.
  for (const auto& e : fs::directory_iterator(home)) {
    EXPECT_FALSE(e.path().filename().string().starts_with("reader-renderer-")) << e.path();
  }
  holder.stop();
  fs::remove_all(home);
}

TEST(RendererProgram, Usage) {
  fs::path home = tempDir("usage");
  Launched l = launch(home, "-bogus", 0);
  // A wrong flag ends with 2 and a request for help with 0; both print the usage on the error
  // stream.
  EXPECT_EQ(l.status, 2);
  EXPECT_NE(l.err.find("Usage of renderer:"), std::string::npos);
  l = launch(home, "-h", 0);
  EXPECT_EQ(l.status, 0);
  EXPECT_NE(l.err.find("-port int"), std::string::npos);
  fs::remove_all(home);
}

// Debian's Chromium as root on a closed network: Chromium's sandbox cannot
// run as root, and nothing may call home.
fs::path chromiumWrapper(const fs::path& dir) {
  // exec replaces the shell, so a signal to the process reaches Chromium itself, and the quoted
  // "$@" passes each argument on unsplit.
  writeFile(dir / "chromium.sh",
            "#!/bin/sh\nexec /usr/bin/chromium --no-sandbox --disable-background-networking "
            "--disable-component-update --disable-sync --disable-dev-shm-usage \"$@\"\n",
            fs::perms::owner_all);
  return dir / "chromium.sh";
}

// A site whose one page has its text written by a script.
int serveScriptPage(testing_support::WebServer& site) {
  // The number is computed in the page, so "42" can appear in the result only if the script really
  // ran; the source holds just 6 * 7.
  site.routes().Get("/page", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(
        "<html><body><div id=x></div><script>document.getElementById('x').textContent = "
        "'Written by script ' + (6 * 7);</script></body></html>",
        "text/html");
  });
  return site.start();
}

std::string renderTarget(const std::string& token, int sitePort) {
  std::string page = "http://127.0.0.1:" + std::to_string(sitePort) + "/page";
  // Encoded, so that the page's address travels as one value of the query.
  return "/?token=" + token + "&url=" + httplib::detail::encode_query_param(page);
}

// The real thing: Debian's Chromium renders a page whose text a script writes.
TEST(RendererChromium, RendersScriptText) {
  ASSERT_TRUE(fs::exists("/usr/bin/chromium")) << "install-deps installs chromium";
  fs::path dir = tempDir("chromium");
  testing_support::WebServer site;
  int sitePort = serveScriptPage(site);

  renderer::Service service;
  service.browser = chromiumWrapper(dir).string();
  service.token = MakeToken();
  service.profile = (dir / "profile").string();
  // Built in place because it holds a thread that uses its address. The service is declared before
  // it and so outlives it.
  std::optional<Served> served(std::in_place, service);

  httplib::Client client("127.0.0.1", served->port());
  client.set_read_timeout(90, 0);
  auto res = client.Get(renderTarget(service.token, sitePort).c_str());
  // Both servers stop before the checks, since a failed ASSERT leaves the test at once.
  served.reset();
  site.stop();
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200) << res->body;
  EXPECT_NE(res->body.find("Written by script 42"), std::string::npos) << res->body;
  fs::remove_all(dir);
}

#ifdef DESKTOP_RENDERER

// The self-contained build (make renderer) started as a user starts it, with
// nothing of this build's libraries: it renders through Chromium and answers
// compressed when asked to.
TEST(DesktopRenderer, RendersScriptText) {
  ASSERT_TRUE(fs::exists("/usr/bin/chromium")) << "install-deps installs chromium";
  ASSERT_TRUE(fs::exists(DESKTOP_RENDERER)) << "make renderer builds it";
  fs::path home = tempDir("desktop");
  const std::string browser = chromiumWrapper(home).string();
  testing_support::WebServer site;
  int sitePort = serveScriptPage(site);
  const std::string port = std::to_string(freePort());

  // Everything the child needs is made before the fork: it only execs.
  const std::string homeVar = "HOME=" + home.string(), tmpVar = "TMPDIR=" + home.string();
  // The whole environment of the child: nothing is inherited, and the null pointer marks the end
  // of the list.
  char* env[] = {const_cast<char*>(homeVar.c_str()), const_cast<char*>(tmpVar.c_str()),
                 const_cast<char*>("PATH=/usr/bin:/bin"), nullptr};
  // The descriptor closes at exec, while the copy that dup2 makes as standard output stays open.
  int out = ::open((home / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  ASSERT_GE(out, 0);
  pid_t pid = ::fork();
  // If exec fails, _exit ends the child without running the exit handlers and destructors it
  // shares with the test program.
  if (pid == 0) {
    ::dup2(out, 1);
    ::execle(DESKTOP_RENDERER, "renderer", "-browser", browser.c_str(), "-port", port.c_str(),
             static_cast<char*>(nullptr), env);
    ::_exit(127);
  }
  ::close(out);
  ASSERT_GT(pid, 0);

  std::string token;
  // Waits up to 10 s for the last console line, and reads the token only then, so a half-started
  // program is not asked.
  for (int i = 0; i < 200 && token.empty(); ++i) {
    std::this_thread::sleep_for(50ms);
    if (slurp(home / "out").find("Press Ctrl+C to stop.") != std::string::npos) {
      token = slurp(home / ".reader-renderer-token");
    }
  }
  httplib::Client client("127.0.0.1", std::stoi(port));
  client.set_read_timeout(90, 0);
  // Keeps the client from unpacking the body, so the test sees the bytes as they were sent.
  client.set_decompress(false);
  // Stays empty when the program never got ready. The checks wait until the child has been stopped
  // and reaped, so a failure leaves no process behind.
  std::optional<httplib::Result> res;
  if (!token.empty()) {
    token.pop_back();
    res = client.Get(renderTarget(token, sitePort).c_str(), {{"Accept-Encoding", "gzip"}});
  }
  ::kill(pid, SIGINT);
  int status = 0;
  ::waitpid(pid, &status, 0);
  site.stop();
  ASSERT_FALSE(token.empty()) << slurp(home / "out");
  // Two questions in one: whether a request was made at all, and whether it got an answer.
  ASSERT_TRUE(res && *res);
  const httplib::Response& answer = **res;
  EXPECT_EQ(answer.status, 200);
  EXPECT_EQ(answer.get_header_value("Content-Encoding"), "gzip");
  std::string body;
  // The unpacked text arrives in pieces; returning true asks for the next one.
  ASSERT_TRUE(httplib::detail::gzip_decompressor().decompress(
      answer.body.data(), answer.body.size(), [&](const char* data, size_t n) {
        body.append(data, n);
        return true;
      }));
  EXPECT_NE(body.find("Written by script 42"), std::string::npos) << body;
  fs::remove_all(home);
}
#endif

}  // namespace
}  // namespace renderer
