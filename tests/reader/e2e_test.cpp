// The tablet program end to end: the real reader against the real
// simulator and a loopback web site, driven only through the simulator's
// API, as a person with a mouse would drive it.
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/readlater.h"
#include "support/server.h"
#include "support/socket.h"
#include "support/tool.h"
#include "ui/contents.h"
#include "ui/feeds.h"
#include "ui/geometry.h"
#include "ui/home.h"
#include "ui/keys.h"
#include "ui/picture.h"
#include "ui/reading.h"
#include "ui/renderer.h"
#include "ui/settings.h"

namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;
using namespace std::chrono_literals;

// The reader's screen in these tests: the larger tablet held upright.
const ui::Geometry kUpright;

// A child process with its standard error in a file; killed if still running
// when the object goes.
class Child {
 public:
  // fileLimit: the largest file the child may write (RLIMIT_FSIZE); 0, none.
  Child(std::vector<std::string> argv, std::vector<std::string> env, const fs::path& errFile,
        rlim_t fileLimit = 0) {
    pid_ = ::fork();
    if (pid_ == 0) {
      if (fileLimit > 0) {
        const rlimit limit{fileLimit, fileLimit};
        ::setrlimit(RLIMIT_FSIZE, &limit);
      }
      std::freopen(errFile.c_str(), "w", stderr);
      std::freopen("/dev/null", "w", stdout);
      for (const std::string& e : env) ::putenv(const_cast<char*>(e.c_str()));
      std::vector<char*> args;
      for (std::string& a : argv) args.push_back(a.data());
      args.push_back(nullptr);
      ::execv(args[0], args.data());
      ::_exit(127);
    }
  }
  ~Child() {
    if (pid_ > 0 && !status_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  // The exit status, or -1 when it has not ended within the time.
  int wait(std::chrono::milliseconds limit) {
    for (auto end = std::chrono::steady_clock::now() + limit;
         std::chrono::steady_clock::now() < end; std::this_thread::sleep_for(20ms)) {
      int st = 0;
      if (::waitpid(pid_, &st, WNOHANG) == pid_) {
        status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
        return *status_;
      }
    }
    return -1;
  }

 private:
  pid_t pid_ = -1;
  std::optional<int> status_;
};

std::string article(const std::string& title, const std::string& link) {
  std::string html = "<html><head><title>" + title + "</title></head><body><article><h1>" + title +
                     "</h1><p><a href='" + link +
                     "'>The linked first words of the story</a> and then some more.</p>";
  for (int i = 0; i < 80; ++i) {
    html += "<p>Paragraph " + std::to_string(i) +
            " of a long story about the coast, the tides and the boats that come in.</p>";
  }
  return html + "</article></body></html>";
}

class EndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() /
          ("reader-e2e-" + std::to_string(::getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir / "data");
    auto& r = web.routes();
    for (const char* p : {"/a", "/b", "/c"}) {
      r.Get(p, [this, p](const httplib::Request&, httplib::Response& res) {
        {
          std::lock_guard lock(mu);
          requests.push_back(p);
        }
        res.set_content(article(std::string("Story ") + (p + 1), "/b"), "text/html");
      });
    }
    r.Get("/find", [this](const httplib::Request& req, httplib::Response& res) {
      {
        std::lock_guard lock(mu);
        requests.push_back("/find?q=" + req.get_param_value("q"));
      }
      res.set_content(article("Results", "/a"), "text/html");
    });
    r.Get("/empty", [this](const httplib::Request&, httplib::Response& res) {
      {
        std::lock_guard lock(mu);
        requests.push_back("/empty");
      }
      res.set_content("<html><title>App</title><body><div id=root></div></body></html>",
                      "text/html");
    });
    r.Get("/gallery", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(
          "<html><title>Gallery</title><body><article><h1>Gallery</h1><p>The harbour at dawn, "
          "seen from the pier where the boats come in.</p><img src='/pic1.png'><p>The same "
          "harbour at dusk.</p><img src='/pic2.png'></article></body></html>",
          "text/html");
    });
    r.Get(R"(/pic\d\.png)", [this](const httplib::Request&, httplib::Response& res) {
      res.set_content(picture, "image/png");
    });
    web.start();
    std::ofstream(dir / "data" / "bookmarks.txt") << "Story A | " << web.url("/a") << "\n";
    {
      testing_support::LoopbackSocket free;  // an unused port for the simulator
      port = free.port;
    }
    sim = std::make_unique<Child>(
        std::vector<std::string>{TABLET_SIM, "--socket", (dir / "sock").string(), "--port",
                                 std::to_string(port)},
        std::vector<std::string>{}, dir / "sim.err");
    api = std::make_unique<httplib::Client>("127.0.0.1", port);
    api->set_read_timeout(30, 0);
    for (int i = 0; i < 500 && !api->Get("/api/state"); ++i) std::this_thread::sleep_for(10ms);
  }
  void TearDown() override {
    reader.reset();
    renderer.reset();
    sim.reset();
    fs::remove_all(dir);
  }

  void startReader(std::vector<std::string> options = {}, rlim_t fileLimit = 0) {
    // The bookmarks' refresh at start would fetch pages of its own.
    std::vector<std::string> argv{
        READER,    "-data", (dir / "data").string(), "-device", "pro", "-chromium", "off",
        "-rescue", "off",   "-refresh=false"};
    argv.insert(argv.end(), options.begin(), options.end());
    reader = std::make_unique<Child>(
        std::move(argv), std::vector<std::string>{"READER_QTFB_SOCKET=" + (dir / "sock").string()},
        dir / "reader.err", fileLimit);
  }

  // The desktop renderer running browser, its home in the test's folder and
  // its address line in renderer.txt (rendererPort, rendererToken).
  void startRenderer(const std::string& browser) {
    fs::create_directories(dir / "home");
    {
      testing_support::LoopbackSocket free;
      rendererPort = free.port;
    }
    renderer = std::make_unique<Child>(
        std::vector<std::string>{RENDERER, "-port", std::to_string(rendererPort), "-browser",
                                 browser},
        std::vector<std::string>{"HOME=" + (dir / "home").string()}, dir / "renderer.err");
    std::string& token = rendererToken;
    for (int i = 0; i < 500 && token.size() < 16; ++i) {
      std::this_thread::sleep_for(10ms);
      token = testing_support::Slurp(dir / "home" / ".reader-renderer-token");
      while (!token.empty() && token.back() == '\n') token.pop_back();
    }
    ASSERT_GE(token.size(), 16u);
    std::ofstream(dir / "data" / "renderer.txt")
        << "# my computer\nhttp://127.0.0.1:" << rendererPort << "/?token=" << token << "\n";
  }

  json state() {
    auto res = api->Get("/api/state");
    return res ? json::parse(res->body) : json();
  }
  json updates() {
    auto res = api->Get("/api/updates");
    return res ? json::parse(res->body) : json::array();
  }
  void post(const std::string& path, const json& body) {
    auto res = api->Post(path, body.dump(), "application/json");
    ASSERT_TRUE(res && res->status == 200)
        << path << ": " << (res ? std::to_string(res->status) : httplib::to_string(res.error()))
        << "\n"
        << testing_support::Slurp(dir / "sim.err");
  }
  void tap(const ui::Rect& r) {
    post("/api/tap", {{"x", (r.X0 + r.X1) / 2}, {"y", (r.Y0 + r.Y1) / 2}});
  }

  // Waits until the frame counter passes `after` and stays still a while:
  // the reader has drawn what the last action asked for.
  uint64_t settle(uint64_t after) {
    uint64_t frame = after;
    int still = 0;
    for (int i = 0; i < 1500 && still < 15; ++i) {
      std::this_thread::sleep_for(20ms);
      uint64_t now = state().value("frame", uint64_t(0));
      still = (now == frame && now > after) ? still + 1 : 0;
      frame = now;
    }
    return frame;
  }
  uint64_t frame() { return state().value("frame", uint64_t(0)); }
  // Waits until no frame has come for a while, whether or not one came.
  void quiet() {
    uint64_t last = frame();
    for (int still = 0, i = 0; still < 15 && i < 1500; ++i) {
      std::this_thread::sleep_for(20ms);
      const uint64_t now = frame();
      still = now == last ? still + 1 : 0;
      last = now;
    }
  }

  ui::Image screen() {
    auto res = api->Get("/api/screen.png?upright=1");
    if (!res) return {};
    auto img =
        ui::Decode(std::span(reinterpret_cast<const uint8_t*>(res->body.data()), res->body.size()));
    return img ? std::move(*img) : ui::Image{};
  }
  // Only the frame updates, without refresh-mode and deep-refresh messages.
  static json frames(const json& all) {
    json out = json::array();
    for (const json& u : all) {
      if (u["kind"] == "full" || u["kind"] == "partial") out.push_back(u);
    }
    return out;
  }
  // The same pixels below the toolbar, down to row `to` (the screen's foot
  // when none is given).
  static bool sameText(const ui::Image& a, const ui::Image& b, int to = -1) {
    if (a.Pix.size() != b.Pix.size()) return false;
    const auto from = a.Pix.begin() + ptrdiff_t(kUpright.toolbarBottom) * a.Stride;
    const auto end = to < 0 ? a.Pix.end() : a.Pix.begin() + ptrdiff_t(to) * a.Stride;
    return std::equal(from, end, b.Pix.begin() + ptrdiff_t(kUpright.toolbarBottom) * a.Stride);
  }
  static bool dark(const ui::Image& img, int x, int y) {
    ui::Color c = ui::At(img, x, y);
    return c.R < 100 && c.G < 100 && c.B < 100;
  }
  // Some pixel of the rectangle is far from white: text was drawn there.
  static bool inked(const ui::Image& img, const ui::Rect& r) {
    for (int64_t y = r.Y0; y < r.Y1; y += 2) {
      for (int64_t x = r.X0; x < r.X1; x += 2) {
        if (ui::At(img, int(x), int(y)).R < 128) return true;
      }
    }
    return false;
  }
  // The rows of the text area whose middle is dark: a picture drawn there.
  static int darkMiddleRows(const ui::Image& img) {
    int rows = 0;
    for (int y = kUpright.toolbarBottom; y < kUpright.pagerTop; ++y) {
      rows += ui::At(img, kUpright.screenW / 2, y).R < 60 ? 1 : 0;
    }
    return rows;
  }
  std::vector<std::string> fetched() {
    std::lock_guard lock(mu);
    return requests;
  }

  // /picN.png serves a dark 600 x 400 picture.
  void servePicture() {
    ui::Image img = ui::Image::New(600, 400);
    ui::fill(img, 0, 0, 600, 400, ui::Color{30, 30, 30, 255});
    const fs::path png = dir / "p.png";
    ASSERT_TRUE(ui::WritePng(img, png.string()));
    picture = testing_support::Slurp(png);
  }
  // Waits until the data directory's folder holds n files ending in ext
  // (or twenty seconds pass); how many it holds. The bound is generous: a
  // refresh at start begins three seconds after it, and a loaded machine
  // running the sanitizer build takes seconds more to fetch and keep.
  int awaitFiles(const std::string& folder, const std::string& ext, int n) {
    int files = 0;
    for (int i = 0; i < 2000 && files < n; ++i) {
      std::this_thread::sleep_for(10ms);
      files = 0;
      std::error_code ec;
      for (const auto& e : fs::directory_iterator(dir / "data" / folder, ec)) {
        files += e.path().extension() == ext ? 1 : 0;
      }
    }
    return files;
  }

  // From the home screen: EXIT, the site gone, the reader started again
  // and its first row opened (its saved copy); the frame counter.
  template <typename L>
  uint64_t offlineAgain(const L& at, uint64_t f) {
    tap(at.home.Exit);
    EXPECT_EQ(reader->wait(10s), 0);
    web.stop();
    startReader();
    f = settle(f);
    tap(at.home.Rows[0]);
    f = settle(f);
    quiet();
    return f;
  }

  fs::path dir;
  int port = 0;
  testing_support::WebServer web;
  std::mutex mu;
  std::vector<std::string> requests;
  std::unique_ptr<Child> sim, reader, renderer;
  int rendererPort = 0;
  std::string rendererToken;
  std::string picture;  // what /picN.png serves
  std::unique_ptr<httplib::Client> api;
};

// Where the reader's controls are: the same layout code, the same frame.
struct Layouts {
  ui::Geometry g;
  ui::Renderer r;
  ui::HomeLayout home;
  ui::PageLayout page;
  ui::KeysLayout keys;
  ui::PageLayout actions;  // the reading screen with a word marked alone: its bar
  ui::PageLayout marked;   // with a highlight tapped: its actions
  explicit Layouts(ui::Geometry screen = ui::Geometry()) : g(screen) {
    ui::HomeArgs h;
    h.Rows = {{"Story A", "a", true, ""}, {"Clippings"}, {"Story B"}};
    home = ui::DrawHome(r, g, h).Layout;
    ui::PageArgs p;
    p.ModeLabel = "FULL PAGE";
    page = ui::DrawPage(r, g, r.NewDoc({}, "", {.geometry = g}), p).Layout;
    keys = ui::DrawKeys(r, g, ui::KeysArgs{}).Layout;
    ui::PageArgs selecting;
    selecting.Selection = std::pair{ui::Pos{0, 0}, ui::Pos{0, 0}};
    selecting.Actions = {"DEFINE", "COPY", "SEARCH", "SAVE CLIP", "HIGHLIGHT", "CANCEL"};
    actions = ui::DrawPage(r, g, r.NewDoc({}, "", {.geometry = g}), selecting).Layout;
    ui::PageArgs tapped;
    tapped.Actions = {"NOTE", "COPY", "CLIP", "REMOVE"};
    marked = ui::DrawPage(r, g, r.NewDoc({}, "", {.geometry = g}), tapped).Layout;
  }
};

TEST_F(EndToEnd, ReadingWithTheMouse) {
  Layouts at;
  startReader();
  uint64_t f = settle(0);
  // The first frame is a full update of the home screen with the bookmark.
  json u = frames(updates());
  ASSERT_FALSE(u.empty());
  EXPECT_EQ(u[0]["kind"], "full");
  ui::Image home = screen();
  ASSERT_EQ(home.Width, 1620);
  EXPECT_TRUE(dark(home, 800, 203));  // the masthead's rule
  EXPECT_TRUE(dark(home, int(at.home.Exit.X0) + 1, int(at.home.Exit.Y0) + 1));  // EXIT's frame
  EXPECT_TRUE(inked(home, at.home.Rows[0]));

  // A bookmark opens its page on the reading screen.
  tap(at.home.Rows[0]);
  f = settle(f);
  EXPECT_EQ(fetched(), std::vector<std::string>{"/a"});
  ui::Image first = screen();
  EXPECT_TRUE(dark(first, int(at.page.Home.X0) + 1, int(at.page.Home.Y0) + 1));
  EXPECT_TRUE(inked(first, {kUpright.textLeft, kUpright.toolbarBottom,
                            kUpright.screenW - kUpright.textLeft, kUpright.pagerTop}));

  // A swipe shows the next screen page: one frame, no deep refresh. (Nearly
  // every row of a page of text changes, which the display sends as one
  // full update rather than dozens of bands.)
  const size_t before = updates().size();
  post("/api/swipe", {{"x", 1200}, {"y", 1200}, {"x2", 600}, {"y2", 1230}});
  f = settle(f);
  u = updates();
  ASSERT_EQ(u.size(), before + 1);
  EXPECT_NE(u.back()["kind"], "deep");
  ui::Image second = screen();
  EXPECT_NE(second.Pix, first.Pix);

  // Back to the first screen page, and the link in its first paragraph.
  post("/api/swipe", {{"x", 600}, {"y", 1200}, {"x2", 1200}, {"y2", 1200}});
  f = settle(f);
  EXPECT_TRUE(sameText(screen(), first));
  // The link: the first paragraph's first words, in link blue.
  bool followed = false;
  for (int y = kUpright.toolbarBottom; y < kUpright.pagerTop && !followed; y += 4) {
    for (int x = kUpright.textLeft; x < kUpright.screenW / 2 && !followed; x += 4) {
      ui::Color c = ui::At(first, x, y);
      if (c.B > 120 && c.R < 60 && c.G < 100) {
        post("/api/tap", {{"x", x}, {"y", y}});
        f = settle(f);
        followed = true;
      }
    }
  }
  ASSERT_TRUE(followed);
  EXPECT_EQ(fetched(), (std::vector<std::string>{"/a", "/b"}));

  // BACK: the page before, from the cache, at the screen page it was left on
  // (the toolbar differs: forward is possible now).
  tap(at.page.Back);
  f = settle(f);
  EXPECT_EQ(fetched().size(), 2u);
  EXPECT_TRUE(sameText(screen(), first));

  // HOME, then an address typed on the keyboard.
  tap(at.page.Home);
  f = settle(f);
  EXPECT_TRUE(dark(screen(), 800, 203));
  tap(at.home.Addr);
  f = settle(f);
  EXPECT_EQ(state()["refresh_mode"], 1);  // the fast waveform while typing
  std::string typed = web.url("/c").substr(7);
  // One key typed changes only the text box: a partial update.
  const size_t typedFrom = updates().size();
  tap(std::find_if(at.keys.Keys.begin(), at.keys.Keys.end(), [&](const ui::Key& k) {
        return k.Value == typed.substr(0, 1);
      })->Rect);
  f = settle(f);
  u = updates();
  ASSERT_EQ(u.size(), typedFrom + 1);
  EXPECT_EQ(u.back()["kind"], "partial");
  typed.erase(0, 1);
  for (char c : typed) {
    for (const ui::Key& k : at.keys.Keys) {
      if (k.Value == std::string(1, c)) tap(k.Rect);
    }
  }
  for (const ui::Key& k : at.keys.Keys) {
    if (k.Value == std::string(1, ui::KeySubmit)) tap(k.Rect);
  }
  f = settle(f);
  EXPECT_EQ(fetched().back(), "/c");
  EXPECT_EQ(state()["refresh_mode"], 3);

  // EXIT ends the program with status 0.
  tap(at.page.Home);
  f = settle(f);
  tap(at.home.Exit);
  EXPECT_EQ(reader->wait(10s), 0);
  EXPECT_NE(testing_support::Slurp(dir / "reader.err").find("exit button"), std::string::npos);
  // What was read is remembered.
  EXPECT_NE(testing_support::Slurp(dir / "data" / "history.txt").find(web.url("/c")),
            std::string::npos);
}

// Keys typed on the simulator's page go into the on-screen keyboard while it
// is open, editing keys included; elsewhere they do nothing.
TEST_F(EndToEnd, TypingOnTheComputersKeyboard) {
  Layouts at;
  startReader();
  uint64_t f = settle(0);
  auto key = [&](int code) { post("/api/key", {{"code", code}}); };
  key('x');  // the home screen: nothing happens
  quiet();
  EXPECT_EQ(frame(), f);
  tap(at.home.Addr);
  f = settle(f);
  key('x');
  key(8);         // Backspace
  key(0x110000);  // ←, at the start of nothing: no change
  for (char c : web.url("/c").substr(7)) key(c);
  key(13);  // Enter
  f = settle(f);
  EXPECT_EQ(fetched().back(), "/c");
  EXPECT_NE(testing_support::Slurp(dir / "data" / "history.txt").find(web.url("/c")),
            std::string::npos);
  // Escape closes the keyboard without going anywhere.
  tap(at.page.Addr);
  f = settle(f);
  key(27);
  f = settle(f);
  EXPECT_EQ(state()["refresh_mode"], 3);  // the keyboard's fast waveform has ended
  EXPECT_EQ(fetched().back(), "/c");
}

TEST_F(EndToEnd, RotationAndTermination) {
  Layouts at;
  startReader();
  uint64_t f = settle(0);
  tap(at.home.Rows[0]);
  f = settle(f);
  const int deep = state()["deep_refreshes"];
  post("/api/rotation", {{"value", 1}});
  f = settle(f);
  json s = state();
  EXPECT_EQ(s["deep_refreshes"], deep + 1);
  EXPECT_EQ(updates().back()["kind"], "deep");
  ui::Image turned = screen();
  ASSERT_EQ(turned.Width, 2160);
  ASSERT_EQ(turned.Height, 1620);
  // The page laid out again in landscape: its toolbar where the landscape
  // toolbar is, text across the wider page.
  const Layouts wide(ui::Geometry(2160, 1620));
  EXPECT_TRUE(dark(turned, int(wide.page.Home.X0) + 1, int(wide.page.Home.Y0) + 1));
  EXPECT_TRUE(inked(
      turned, {1620, wide.g.toolbarBottom, wide.g.screenW - wide.g.textLeft, wide.g.pagerTop}));

  // The launcher's way to end an app: SIGTERM.
  post("/api/terminate", json::object());
  EXPECT_EQ(reader->wait(10s), 0);
  EXPECT_NE(testing_support::Slurp(dir / "reader.err").find("terminated by AppLoad"),
            std::string::npos);
}

// Under a limit on the size of files (a quota), a write past it fails as a
// full disk does: the saved copy is not written and the reader goes on.
TEST_F(EndToEnd, AFileSizeLimitIsAFailedWrite) {
  Layouts at;
  startReader({}, 4096);
  uint64_t f = settle(0);
  tap(at.home.Rows[0]);
  f = settle(f);
  for (int i = 0; i < 100 && testing_support::Slurp(dir / "reader.err").find("saved copy of") ==
                                 std::string::npos;
       ++i) {
    std::this_thread::sleep_for(20ms);
  }
  EXPECT_NE(testing_support::Slurp(dir / "reader.err").find("not written: File too large"),
            std::string::npos);
  EXPECT_EQ(reader->wait(200ms), -1);  // still running
  tap(at.page.Home);
  f = settle(f);
  tap(at.home.Exit);
  EXPECT_EQ(reader->wait(10s), 0);
}

// SIGTERM while a large page is loaded and drawn ends the program cleanly,
// whatever the background work was doing at that moment.
TEST_F(EndToEnd, TerminatedWhileDrawing) {
  std::string big = "<html><title>Big</title><body><article><h1>Big</h1>";
  for (int i = 0; i < 1500; ++i) {
    big += "<p>Paragraph " + std::to_string(i) +
           " of a long story about the coast, the tides and the boats that come in.</p>";
  }
  big += "</article></body></html>";
  web.routes().Get("/big", [&big](const httplib::Request&, httplib::Response& res) {
    res.set_content(big, "text/html");
  });
  std::ofstream(dir / "data" / "bookmarks.txt") << "Big | " << web.url("/big") << "\n";
  Layouts at;
  for (int round = 0; round < 8; ++round) {
    // The frame counter runs on across readers: this round's reader has
    // connected once it passes the last one's.
    const uint64_t before = frame();
    startReader();
    settle(before);
    tap(at.home.Rows[0]);
    std::this_thread::sleep_for(std::chrono::milliseconds(40 * round));
    post("/api/terminate", json::object());
    EXPECT_EQ(reader->wait(10s), 0)
        << "round " << round << ": " << testing_support::Slurp(dir / "reader.err");
    reader.reset();
    // The simulator sees the next reader as a new client.
    for (int i = 0; i < 100 && state().value("connected", true); ++i) {
      std::this_thread::sleep_for(10ms);
    }
  }
}

TEST_F(EndToEnd, TerminateMessageAndServerGone) {
  startReader();
  settle(0);
  post("/api/terminate-message", json::object());
  EXPECT_EQ(reader->wait(10s), 0);

  // The server going away ends the program cleanly too.
  startReader();
  settle(frame());
  sim.reset();
  EXPECT_EQ(reader->wait(10s), 0);
}

// The first point of dark text below the toolbar, in the left half.
std::pair<int, int> firstText(const ui::Image& img) {
  for (int y = kUpright.toolbarBottom + 10; y < kUpright.pagerTop; y += 2) {
    for (int x = kUpright.textLeft; x < kUpright.screenW / 2; x += 2) {
      if (ui::At(img, x, y).R < 60 && ui::At(img, x, y).B < 60) return {x, y};
    }
  }
  return {0, 0};
}

TEST_F(EndToEnd, SelectCopyPasteAndClip) {
  startReader({"-search", web.url("/find?q=%s")});
  Layouts at;
  const ui::PageLayout& actions = at.actions;
  ASSERT_EQ(actions.Actions.size(), 6u);
  ui::KeysArgs pasting;
  pasting.PasteOffered = true;
  const ui::KeysLayout keys = ui::DrawKeys(at.r, at.g, pasting).Layout;

  uint64_t f = settle(0);
  tap(at.home.Rows[0]);
  f = settle(f);
  // A long press on the heading's first word selects it.
  auto [x, y] = firstText(screen());
  ASSERT_GT(y, 0);
  post("/api/longpress", {{"x", x + 10}, {"y", y + 10}});
  f = settle(f);
  tap(actions.Actions[3]);  // SAVE CLIP
  f = settle(f);
  const std::string clips = testing_support::Slurp(dir / "data" / "clippings.txt");
  EXPECT_NE(clips.find(" | Story a\n" + web.url("/a") + "\t0\t0\tarticle\nStory\n"),
            std::string::npos)
      << clips;

  // COPY, then PASTE on the keyboard and GO: the copied word is searched for.
  post("/api/longpress", {{"x", x + 10}, {"y", y + 10}});
  f = settle(f);
  tap(actions.Actions[1]);  // COPY
  f = settle(f);
  tap(at.page.Addr);
  f = settle(f);
  for (const ui::Key& k : keys.Keys) {
    if (k.Value == std::string(1, ui::KeyPaste)) tap(k.Rect);
  }
  for (const ui::Key& k : keys.Keys) {
    if (k.Value == std::string(1, ui::KeySubmit)) tap(k.Rect);
  }
  f = settle(f);
  EXPECT_EQ(fetched().back(), "/find?q=Story");

  // The Clippings row heads the home screen and opens the saved passage.
  tap(at.page.Home);
  f = settle(f);
  const ui::Image home = screen();
  tap(at.home.Rows[0]);
  f = settle(f);
  EXPECT_NE(screen().Pix, home.Pix);
  EXPECT_EQ(fetched().back(), "/find?q=Story");  // nothing fetched for it
  tap(at.page.Home);
  f = settle(f);
  tap(at.home.Exit);
  EXPECT_EQ(reader->wait(10s), 0);
}

// The reading place: kept when the user goes HOME, across a restart, and
// where a clipping's link opens; symbols typed with SHIFT.
TEST_F(EndToEnd, PlacesAndSymbols) {
  startReader({"-search", web.url("/find?q=%s")});
  Layouts at;
  const ui::PageLayout& actions = at.actions;
  auto swipe = [&](uint64_t f) {
    post("/api/swipe", {{"x", 1200}, {"y", 1200}, {"x2", 600}, {"y2", 1230}});
    return settle(f);
  };

  uint64_t f = settle(0);
  tap(at.home.Rows[0]);
  f = settle(f);
  const ui::Image top = screen();
  f = swipe(swipe(f));
  const ui::Image third = screen();
  ASSERT_FALSE(sameText(third, top));

  // HOME, and the bookmark again: the third screen page.
  tap(at.page.Home);
  f = settle(f);
  tap(at.home.Rows[0]);
  f = settle(f);
  EXPECT_TRUE(sameText(screen(), third));

  // Ended by the launcher and started again: still the third.
  post("/api/terminate", json::object());
  ASSERT_EQ(reader->wait(10s), 0);
  EXPECT_NE(testing_support::Slurp(dir / "data" / "places.txt").find(web.url("/a") + "\t"),
            std::string::npos);
  reader.reset();
  for (int i = 0; i < 100 && state().value("connected", true); ++i) {
    std::this_thread::sleep_for(10ms);
  }
  startReader({"-search", web.url("/find?q=%s")});
  f = settle(frame());
  tap(at.home.Rows[0]);
  f = settle(f);
  EXPECT_TRUE(sameText(screen(), third));

  // A passage clipped here; back at the top, the clipping's link opens the
  // page at the passage. (A link otherwise opens its page at the top.)
  auto [x, y] = firstText(third);
  ASSERT_GT(y, 0);
  post("/api/longpress", {{"x", x + 10}, {"y", y + 10}});
  f = settle(f);
  tap(actions.Actions[3]);  // SAVE CLIP
  f = settle(f);
  post("/api/swipe", {{"x", 600}, {"y", 1200}, {"x2", 1200}, {"y2", 1200}});
  f = settle(f);
  post("/api/swipe", {{"x", 600}, {"y", 1200}, {"x2", 1200}, {"y2", 1200}});
  f = settle(f);
  ASSERT_TRUE(sameText(screen(), top));
  tap(at.page.Home);
  f = settle(f);
  tap(at.home.Rows[1]);  // Clippings, under the page to continue
  f = settle(f);
  const ui::Image clips = screen();
  bool followed = false;
  for (int yy = kUpright.toolbarBottom; yy < kUpright.pagerTop && !followed; yy += 4) {
    for (int xx = kUpright.textLeft; xx < kUpright.screenW && !followed; xx += 4) {
      const ui::Color c = ui::At(clips, xx, yy);
      if (c.B > 120 && c.R < 60 && c.G < 100) {
        post("/api/tap", {{"x", xx}, {"y", yy}});
        f = settle(f);
        followed = true;
      }
    }
  }
  ASSERT_TRUE(followed);
  EXPECT_TRUE(sameText(screen(), third));

  // a?b=1&c typed with SHIFT, searched for as typed.
  tap(at.page.Addr);
  f = settle(f);
  auto press = [&](char c) {
    for (const ui::Key& k : at.keys.Keys) {
      if (k.Value == std::string(1, c)) tap(k.Rect);
    }
  };
  const char shift = ui::KeyShift;
  for (char c : {'a', shift, '/', 'b', shift, '-', '1', shift, '7', 'c'}) press(c);
  press(ui::KeySubmit);
  f = settle(f);
  EXPECT_EQ(fetched().back(), "/find?q=a?b=1&c");
}

TEST_F(EndToEnd, OpenInFullBrowserThroughTheRenderer) {
  // The desktop renderer with a fake browser that prints a page.
  const fs::path browser = dir / "browser";
  std::ofstream(browser) << "#!/bin/sh\necho '<html><title>Rendered</title><body><p>"
                         << std::string(200, 'x') << " and many words of text made by script "
                         << "on the page</p></body></html>'\n";
  fs::permissions(browser, fs::perms::owner_all);
  startRenderer(browser.string());
  ASSERT_FALSE(HasFatalFailure());
  std::ofstream(dir / "data" / "bookmarks.txt") << "App | " << web.url("/empty") << "\n";

  startReader();
  Layouts at;
  ui::PageArgs offered;
  offered.Rescue = true;
  const ui::Rect rescue =
      ui::DrawPage(at.r, at.g, at.r.NewDoc({}, "", {.geometry = at.g}), offered).Layout.Rescue;
  ASSERT_GT(rescue.X1, 0);
  uint64_t f = settle(0);
  tap(at.home.Rows[0]);
  f = settle(f);
  EXPECT_EQ(fetched(), std::vector<std::string>{"/empty"});
  tap(rescue);
  f = settle(f);
  const std::string history = testing_support::Slurp(dir / "data" / "history.txt");
  EXPECT_TRUE(history.starts_with("Rendered | reader-via:" + web.url("/empty") + "\n")) << history;
  EXPECT_NE(testing_support::Slurp(dir / "renderer.err").find(web.url("/empty")),
            std::string::npos);
}

// The reading list: a page sent from the renderer's page on a computer and
// an entry of a read-later service come down with REFRESH; the entry is
// read offline from its copy, and how far it was read reaches the service.
TEST_F(EndToEnd, ReadingListFromTheRendererAndAService) {
  testing_support::ReadeckStandIn readeck;
  readeck.start();
  const auto entry =
      readeck.addBookmark(web.url("/b"), "Story B from Readeck", article("Kept by Readeck", "/a"));
  std::ofstream(dir / "data" / "services.txt")
      << "[readeck]\nurl = " << readeck.url("/") << "\ntoken = " << readeck.token << "\n";
  startRenderer("/bin/false");
  ASSERT_FALSE(HasFatalFailure());
  const std::string& token = rendererToken;
  // The send page's form, as the bookmarklet fills it.
  httplib::Client computer("127.0.0.1", rendererPort);
  std::string form = "url=";
  for (char c : web.url("/c")) form += c == ':' ? "%3A" : c == '/' ? "%2F" : std::string(1, c);
  auto sent = computer.Post("/send?token=" + token, form + "&title=Sent+C",
                            "application/x-www-form-urlencoded");
  ASSERT_TRUE(sent && sent->status == 200) << (sent ? sent->body : "no answer");

  startReader();
  Layouts at;
  ui::HomeArgs h;
  h.Refresh = true;
  const ui::Rect refresh = ui::DrawHome(at.r, at.g, h).Layout.Refresh;
  ASSERT_GT(refresh.X1, 0);
  uint64_t f = settle(0);
  tap(refresh);
  // Story A (refreshed as a bookmark), the page sent and the entry.
  EXPECT_EQ(awaitFiles("copies", ".json", 3), 3);
  quiet();
  EXPECT_NE(
      testing_support::Slurp(dir / "data" / "bookmarks.txt").find("Sent C | " + web.url("/c")),
      std::string::npos);
  EXPECT_NE(testing_support::Slurp(dir / "data" / "inbox.txt").find(web.url("/b")),
            std::string::npos);
  // The renderer dropped what the tablet took.
  auto left = computer.Get("/sent?token=" + token);
  ASSERT_TRUE(left && left->status == 200);
  EXPECT_EQ(json::parse(left->body)["entries"].size(), 0u) << left->body;

  // Offline: the entry (the third row, after the two bookmarks) opens from
  // its copy, the service's article.
  web.stop();
  tap(at.home.Rows[2]);
  f = settle(f);
  EXPECT_TRUE(inked(screen(), {kUpright.textLeft, kUpright.toolbarBottom,
                               kUpright.screenW - kUpright.textLeft, kUpright.pagerTop}));
  // To its last screen page, and home: read to its end, archived there.
  post("/api/tap", {{"x", at.page.Bar.X1 - 2}, {"y", (at.page.Bar.Y0 + at.page.Bar.Y1) / 2}});
  f = settle(f);
  tap(at.page.Home);
  f = settle(f);
  bool archived = false;
  for (int i = 0; i < 500 && !archived; ++i) {
    std::this_thread::sleep_for(10ms);
    archived = readeck.item(entry.id)->archived;
  }
  EXPECT_TRUE(archived);
  EXPECT_EQ(readeck.item(entry.id)->progress, 100);
  // The entry's copy came from the service: its site was never asked.
  EXPECT_EQ(std::ranges::count(fetched(), std::string("/b")), 0);
}

// A link pressed for a moment and released in place: READ LATER adds its
// page to the bookmarks with its copy, and the page read stays on screen.
TEST_F(EndToEnd, ReadLaterOnALink) {
  startReader();
  Layouts at;
  ui::PageArgs offered;
  offered.Actions = {"OPEN", "READ LATER", "CANCEL"};
  const ui::PageLayout linkBar =
      ui::DrawPage(at.r, at.g, at.r.NewDoc({}, "", {.geometry = at.g}), offered).Layout;
  ASSERT_EQ(linkBar.Actions.size(), 3u);
  uint64_t f = settle(0);
  tap(at.home.Rows[0]);
  f = settle(f);
  const ui::Image page = screen();
  // The link: the first paragraph's first words, in link blue.
  std::optional<std::pair<int, int>> link;
  for (int y = kUpright.toolbarBottom; y < kUpright.pagerTop && !link; y += 4) {
    for (int x = kUpright.textLeft; x < kUpright.screenW / 2 && !link; x += 4) {
      const ui::Color c = ui::At(page, x, y);
      if (c.B > 120 && c.R < 60 && c.G < 100) link = std::pair{x, y};
    }
  }
  ASSERT_TRUE(link);
  post("/api/longpress", {{"x", link->first}, {"y", link->second}});
  f = settle(f);
  EXPECT_TRUE(inked(screen(), linkBar.Actions[1]));
  tap(linkBar.Actions[1]);
  f = settle(f);
  EXPECT_EQ(awaitFiles("copies", ".json", 2), 2);  // Story A's and the link's
  EXPECT_NE(testing_support::Slurp(dir / "data" / "bookmarks.txt").find(web.url("/b")),
            std::string::npos);
  EXPECT_EQ(fetched(), (std::vector<std::string>{"/a", "/b"}));
  // Still the page read, not the page linked: the reader fetched nothing more.
  quiet();
  EXPECT_EQ(fetched().size(), 2u);
  EXPECT_TRUE(dark(screen(), int(at.page.Home.X0) + 1, int(at.page.Home.Y0) + 1));
}

TEST_F(EndToEnd, PicturesArriveAfterThePage) {
  servePicture();
  std::ofstream(dir / "data" / "bookmarks.txt") << "Gallery | " << web.url("/gallery") << "\n";

  startReader();
  Layouts at;
  uint64_t f = settle(0);
  tap(at.home.Rows[0]);
  f = settle(f);
  EXPECT_EQ(awaitFiles("img", ".jpg", 2), 2);
  quiet();  // the re-layout after the downloads
  // The pictures drawn: a wide dark block in the text area.
  const ui::Image shown = screen();
  EXPECT_GT(darkMiddleRows(shown), 300);
}

// The longest run of the highlights' rule colour in one row of the text
// (as the panel's 16-bit pixels give it back): a highlight drawn there.
int ruleRun(const ui::Image& img) {
  auto rule = [](ui::Color c) {
    auto near = [](int v) { return v >= ui::DarkGrey.R - 6 && v <= ui::DarkGrey.R + 6; };
    return near(c.R) && near(c.G) && near(c.B);
  };
  int best = 0;
  for (int y = kUpright.toolbarBottom; y < kUpright.pagerTop; ++y) {
    int run = 0;
    for (int x = 0; x < img.Width; ++x) {
      run = rule(ui::At(img, x, y)) ? run + 1 : 0;
      best = std::max(best, run);
    }
  }
  return best;
}

// A highlight made with the mouse, a note typed on it, both kept across a
// restart without the network (drawn on the saved copy), and exported as
// the desktop user does with the reader's command line.
TEST_F(EndToEnd, HighlightNoteRestartOfflineExport) {
  startReader();
  Layouts at;
  ui::KeysLayout keys = ui::DrawKeys(at.r, at.g, ui::KeysArgs{}).Layout;
  uint64_t f = settle(0);
  tap(at.home.Rows[0]);
  f = settle(f);
  EXPECT_LT(ruleRun(screen()), 40);
  auto [x, y] = firstText(screen());
  ASSERT_GT(y, 0);
  post("/api/longpress", {{"x", x + 10}, {"y", y + 10}});
  f = settle(f);
  tap(at.actions.Actions[4]);  // HIGHLIGHT
  f = settle(f);
  const std::string kept = testing_support::Slurp(dir / "data" / "highlights.json");
  EXPECT_NE(kept.find("\"text\": \"Story\""), std::string::npos) << kept;
  EXPECT_GE(ruleRun(screen()), 40);

  // A tap on it, NOTE, the note typed and saved.
  post("/api/tap", {{"x", x + 10}, {"y", y + 10}});
  f = settle(f);
  tap(at.marked.Actions[0]);
  f = settle(f);
  for (char c : std::string("tides")) {
    for (const ui::Key& k : keys.Keys) {
      if (k.Value == std::string(1, c)) tap(k.Rect);
    }
  }
  for (const ui::Key& k : keys.Keys) {
    if (k.Value == std::string(1, ui::KeySubmit)) tap(k.Rect);
  }
  f = settle(f);
  const std::string md = testing_support::Slurp(dir / "data" / "highlights.md");
  EXPECT_NE(md.find("\n> Story\n\ntides\n"), std::string::npos) << md;
  tap(at.page.Home);
  f = settle(f);
  // Without the network: the copy, its highlight drawn on it.
  f = offlineAgain(at, f);
  EXPECT_GE(ruleRun(screen()), 40);
  tap(at.page.Home);
  f = settle(f);
  tap(at.home.Exit);
  ASSERT_EQ(reader->wait(10s), 0);

  // The desktop user's export of the folder.
  Child exporter(
      {READER, "-data", (dir / "data").string(), "-export-highlights", (dir / "out.md").string()},
      {}, dir / "export.err");
  ASSERT_EQ(exporter.wait(10s), 0) << testing_support::Slurp(dir / "export.err");
  EXPECT_EQ(testing_support::Slurp(dir / "out.md"), md);
}

// A bookmark never opened is readable offline after one start with the
// network: the refresh at start keeps its copy and its pictures.
TEST_F(EndToEnd, ABookmarkNeverOpenedIsReadableOffline) {
  servePicture();
  std::ofstream(dir / "data" / "bookmarks.txt") << "Gallery | " << web.url("/gallery") << "\n";
  startReader({"-refresh=true"});
  Layouts at;
  uint64_t f = settle(0);
  ASSERT_EQ(awaitFiles("copies", ".json", 1), 1);
  ASSERT_EQ(awaitFiles("img", ".jpg", 2), 2);
  quiet();  // the status line's progress
  f = offlineAgain(at, f);
  const ui::Image shown = screen();
  EXPECT_GT(darkMiddleRows(shown), 300);
  EXPECT_TRUE(inked(
      shown, {kUpright.textLeft, kUpright.toolbarBottom, kUpright.screenW / 2, kUpright.pagerTop}));
}

// Saved copies: a bookmark read with the network comes back from its copy
// after a restart without it (the same screen page, its pictures, a note),
// and RELOAD with the site back shows the live page again.
TEST_F(EndToEnd, ASavedCopyWithoutTheNetwork) {
  servePicture();
  web.routes().Get("/album", [this](const httplib::Request&, httplib::Response& res) {
    {
      std::lock_guard lock(mu);
      requests.push_back("/album");
    }
    std::string html = "<html><title>Album</title><body><article><h1>Album</h1>";
    for (int i = 0; i < 9; ++i) {
      for (int j = 0; j < 4; ++j) {
        html += "<p>Paragraph " + std::to_string(j) + " of part " + std::to_string(i) +
                ", about the harbour, its boats and the people who wait on the quay.</p>";
      }
      html += "<img src='/pic" + std::to_string(i) + ".png'>";
    }
    res.set_content(html + "</article></body></html>", "text/html");
  });
  std::ofstream(dir / "data" / "bookmarks.txt") << "Album | " << web.url("/album") << "\n";
  // Rows wholly dark for 400 pixels or more: a picture, never text.
  auto pictureRows = [](const ui::Image& img) {
    int rows = 0;
    for (int y = kUpright.toolbarBottom; y < kUpright.textBottom; ++y) {
      int run = 0, longest = 0;
      for (int x = 0; x < kUpright.screenW; ++x) {
        run = dark(img, x, y) ? run + 1 : 0;
        longest = std::max(longest, run);
      }
      rows += longest >= 400 ? 1 : 0;
    }
    return rows;
  };

  startReader();
  Layouts at;
  uint64_t f = settle(0);
  tap(at.home.Rows[0]);
  f = settle(f);
  ASSERT_EQ(awaitFiles("img", ".jpg", 9), 9);
  ASSERT_EQ(awaitFiles("copies", ".json", 1), 1);
  post("/api/swipe", {{"x", 1200}, {"y", 1200}, {"x2", 600}, {"y2", 1230}});
  f = settle(f);
  quiet();
  const ui::Image live = screen();
  ASSERT_GT(pictureRows(live), 100);
  tap(at.page.Home);  // the place is kept
  f = settle(f);
  // The site gone: the copy, at the screen page left, with its pictures.
  f = offlineAgain(at, f);
  // The note's line is kept free of text, so the copy's screen pages are a
  // line shorter than the live ones: the screen page holding the word left
  // is shown, with the note below its text.
  const ui::Image offline = screen();
  EXPECT_FALSE(sameText(live, offline));
  EXPECT_GT(pictureRows(offline), 100);
  EXPECT_NE(testing_support::Slurp(dir / "data" / "places.txt").find(web.url("/album")),
            std::string::npos);

  // The site back: RELOAD shows the live page at the same word, without
  // the note (the very screen left: the copy held the place).
  web.restart();
  tap(at.page.Reload);
  f = settle(f);
  quiet();
  EXPECT_TRUE(sameText(live, screen()));
  EXPECT_EQ(fetched(), (std::vector<std::string>{"/album", "/album"}));
}

}  // namespace

// The reading screen's ways about a long page, in the simulator: the
// contents and BACK, finding a word and stepping through its matches, full
// screen on and off; each screen opened and closed is one update.
TEST_F(EndToEnd, ContentsFindAndFullScreen) {
  web.routes().Get("/sections", [](const httplib::Request&, httplib::Response& res) {
    std::string html = "<html><title>Sections</title><body><article><h1>Sections</h1>";
    for (int s = 1; s <= 6; ++s) {
      html += "<h2>Section " + std::to_string(s) + "</h2>";
      for (int p = 0; p < 14; ++p) {
        html += "<p>Paragraph " + std::to_string(p) + " of section " + std::to_string(s) +
                " tells of the harbour and the boats that come in at dusk";
        if (p == 9 && (s == 2 || s == 5)) html += " under the lantern";
        html += ".</p>";
      }
    }
    res.set_content(html + "</article></body></html>", "text/html");
  });
  std::ofstream(dir / "data" / "bookmarks.txt") << "Sections | " << web.url("/sections") << "\n";
  Layouts at;
  ui::ContentsArgs c;
  c.Rows.resize(7);
  const ui::ContentsLayout contents = ui::DrawContents(at.r, at.g, c).Layout;
  ui::SettingsArgs chosen;
  chosen.Sizes = {"S", "M", "L", "XL"};
  const ui::SettingsLayout settings = ui::DrawSettings(at.r, at.g, chosen).Layout;
  ui::PageArgs finding;
  finding.FindCount = "1 of 2";
  const ui::PageLayout findBar =
      ui::DrawPage(at.r, at.g, at.r.NewDoc({}, "", {.geometry = at.g}), finding).Layout;
  // The updates the last action sent: one frame, and a deep refresh after
  // every sixth screen change.
  size_t seen = 0;
  auto sent = [&] {
    const json u = updates();
    const size_t n = u.size() - seen;
    seen = u.size();
    return frames(json(std::vector<json>(u.end() - ptrdiff_t(n), u.end()))).size();
  };

  startReader();
  uint64_t f = settle(0);
  tap(at.home.Rows[0]);
  f = settle(f);
  const ui::Image top = screen();
  seen = updates().size();

  // CONTENTS, a section, and BACK to the top.
  tap(at.page.Contents);
  f = settle(f);
  EXPECT_EQ(sent(), 1u) << "contents open";
  EXPECT_TRUE(inked(screen(), contents.Rows[5]));
  EXPECT_FALSE(inked(screen(), contents.Rows[6].Y1 < kUpright.screenH - 200
                                   ? ui::Rect{0, contents.Rows[6].Y1 + 4, kUpright.screenW,
                                              contents.Rows[6].Y1 + 60}
                                   : ui::Rect{}));
  tap(contents.Rows[5]);
  f = settle(f);
  EXPECT_EQ(sent(), 1u) << "a section";
  const ui::Image section = screen();
  EXPECT_FALSE(sameText(section, top));
  tap(at.page.Back);
  f = settle(f);
  EXPECT_TRUE(sameText(screen(), top));

  // FIND: the first match's page with the find bar, NEXT to the second and
  // round to the first again, DONE.
  tap(at.page.Find);
  f = settle(f);
  for (char ch : std::string("Lantern")) {
    for (const ui::Key& k : at.keys.Keys) {
      if (k.Value == std::string(1, char(std::tolower(ch)))) tap(k.Rect);
    }
  }
  for (const ui::Key& k : at.keys.Keys) {
    if (k.Value == std::string(1, ui::KeySubmit)) tap(k.Rect);
  }
  f = settle(f);
  const ui::Image first = screen();
  EXPECT_TRUE(inked(first, findBar.FindDone));
  EXPECT_FALSE(sameText(first, top));
  tap(findBar.FindNext);
  f = settle(f);
  EXPECT_FALSE(sameText(screen(), first));
  tap(findBar.FindNext);
  f = settle(f);
  EXPECT_TRUE(sameText(screen(), first));
  tap(findBar.FindDone);
  f = settle(f);
  EXPECT_TRUE(inked(screen(), at.page.Contents));
  seen = updates().size();

  // Full screen from the layout settings: no toolbar, the text from near
  // the top; a tap in the middle shows the controls, a swipe hides them.
  tap(at.page.Size);
  f = settle(f);
  EXPECT_EQ(sent(), 1u) << "settings open";
  tap(settings.FullOn);
  f = settle(f);
  EXPECT_GE(sent(), 1u) << "the choice shown, in place";
  tap(settings.Done);
  f = settle(f);
  EXPECT_EQ(sent(), 1u) << "settings closed";
  ui::Image bare = screen();
  EXPECT_FALSE(dark(bare, int(at.page.Home.X0) + 1, int(at.page.Home.Y0) + 1));
  EXPECT_TRUE(inked(bare, {kUpright.textLeft, kUpright.TextTop(true),
                           kUpright.screenW - kUpright.textLeft, kUpright.toolbarBottom}));
  post("/api/tap", {{"x", kUpright.screenW / 2}, {"y", kUpright.screenH / 2}});
  f = settle(f);
  EXPECT_TRUE(dark(screen(), int(at.page.Home.X0) + 1, int(at.page.Home.Y0) + 1));
  post("/api/swipe", {{"x", 1200}, {"y", 1200}, {"x2", 600}, {"y2", 1230}});
  f = settle(f);
  EXPECT_FALSE(dark(screen(), int(at.page.Home.X0) + 1, int(at.page.Home.Y0) + 1));
  EXPECT_NE(testing_support::Slurp(dir / "data" / "settings.txt").find("fullscreen=on"),
            std::string::npos);

  // And off again: the toolbar back, the page as it was laid out first.
  post("/api/tap", {{"x", kUpright.screenW / 2}, {"y", kUpright.screenH / 2}});
  f = settle(f);
  tap(at.page.Size);
  f = settle(f);
  tap(settings.FullOff);
  f = settle(f);
  tap(settings.Done);
  f = settle(f);
  EXPECT_TRUE(dark(screen(), int(at.page.Home.X0) + 1, int(at.page.Home.Y0) + 1));

  // The page's address edited: the selection ended at its end, its last
  // letter erased and another typed; GO opens the edited address.
  tap(at.page.Addr);
  f = settle(f);
  auto press = [&](char c) {
    for (const ui::Key& k : at.keys.Keys) {
      if (k.Value == std::string(1, c)) tap(k.Rect);
    }
  };
  press(ui::KeyRight);
  for (int i = 0; i < int(std::string("sections").size()); ++i) press(ui::KeyDelete);
  press('c');
  press(ui::KeySubmit);
  f = settle(f);
  EXPECT_EQ(fetched().back(), "/c");
}

// Feeds end to end: SUBSCRIBE on a page that names its feed, a refresh that
// keeps its entries as copies with their pictures, and after a restart with
// the site gone, an entry read from the feeds screen offline, pictures and
// all.
TEST_F(EndToEnd, AFeedsEntriesAreReadOffline) {
  servePicture();
  web.routes().Get("/news", [this](const httplib::Request&, httplib::Response& res) {
    res.set_content(
        "<html><head><title>Harbour News</title><link rel=alternate "
        "type='application/rss+xml' title='Harbour News' href='" +
            web.url("/feed.xml") +
            "'></head><body><article><h1>Harbour News</h1><p>The news of the "
            "harbour, every day.</p></article></body></html>",
        "text/html");
  });
  auto story = [](int n) {
    std::string html = "<h1>Story " + std::to_string(n) + "</h1>";
    for (int i = 0; i < 3; ++i) {
      html += "<p>Paragraph " + std::to_string(i) + " of story " + std::to_string(n) +
              " tells of the harbour, the boats that come in at dusk and the quay.</p>";
    }
    return html + "<img src='/pic" + std::to_string(n) + ".png'>";
  };
  web.routes().Get("/feed.xml", [this, story](const httplib::Request&, httplib::Response& res) {
    std::string xml =
        "<?xml version='1.0'?><rss version='2.0' "
        "xmlns:content='http://purl.org/rss/1.0/modules/content/'><channel>"
        "<title>Harbour News</title>";
    for (int n = 2; n >= 1; --n) {
      std::string body = story(n);
      std::string escaped;
      for (char c : body) escaped += c == '<' ? std::string("&lt;") : std::string(1, c);
      xml += "<item><title>Story " + std::to_string(n) + "</title><link>" +
             web.url("/story" + std::to_string(n)) + "</link><pubDate>0" + std::to_string(n) +
             " Jan 2027 10:00:00 GMT</pubDate><content:encoded>" + escaped +
             "</content:encoded></item>";
    }
    res.set_content(xml + "</channel></rss>", "application/rss+xml");
  });
  web.routes().Get(R"(/story(\d))", [story](const httplib::Request& req, httplib::Response& res) {
    const int n = std::stoi(req.matches[1].str());
    res.set_content("<html><title>Story " + std::to_string(n) + "</title><body><article>" +
                        story(n) + "</article></body></html>",
                    "text/html");
  });
  std::ofstream(dir / "data" / "bookmarks.txt") << "Harbour News | " << web.url("/news") << "\n";
  Layouts at;
  ui::PageArgs offer;
  offer.Subscribe = "SUBSCRIBE: Harbour News";
  const ui::Rect subscribe =
      ui::DrawPage(at.r, at.g, at.r.NewDoc({}, "", {.geometry = at.g}), offer).Layout.Subscribe;
  ASSERT_NE(subscribe.X1, 0);
  ui::HomeArgs withRefresh;
  withRefresh.Refresh = true;
  const ui::Rect refresh = ui::DrawHome(at.r, at.g, withRefresh).Layout.Refresh;
  ui::FeedListArgs list;
  list.Rows.resize(2);
  const ui::FeedListLayout rows = ui::DrawFeedList(at.r, at.g, list).Layout;

  startReader();
  uint64_t f = settle(0);
  tap(at.home.Rows[0]);  // the page naming its feed
  f = settle(f);
  tap(subscribe);
  f = settle(f);
  EXPECT_NE(testing_support::Slurp(dir / "data" / "feeds.txt").find(web.url("/feed.xml")),
            std::string::npos);
  EXPECT_NE(testing_support::Slurp(dir / "data" / "feeds.opml").find(web.url("/feed.xml")),
            std::string::npos);
  tap(at.page.Home);
  f = settle(f);
  tap(refresh);
  // The page's copy and the two entries', with the entries' pictures.
  ASSERT_EQ(awaitFiles("copies", ".json", 3), 3);
  ASSERT_EQ(awaitFiles("img", ".jpg", 2), 2);
  quiet();
  tap(at.home.Exit);
  ASSERT_EQ(reader->wait(10s), 0);

  web.stop();
  startReader();
  f = settle(f);
  const ui::Image home = screen();
  tap(at.home.Rows[0]);  // FEEDS, above the bookmark
  f = settle(f);
  EXPECT_FALSE(sameText(home, screen()));
  tap(rows.Rows[0]);  // Harbour News
  f = settle(f);
  tap(rows.Rows[1]);  // Story 1, the older
  f = settle(f);
  quiet();
  const ui::Image shown = screen();
  EXPECT_GT(darkMiddleRows(shown), 300);
  EXPECT_TRUE(inked(
      shown, {kUpright.textLeft, kUpright.toolbarBottom, kUpright.screenW / 2, kUpright.pagerTop}));
  tap(at.page.Home);  // its place kept
  f = settle(f);
  EXPECT_NE(testing_support::Slurp(dir / "data" / "places.txt").find(web.url("/story1")),
            std::string::npos);
}

// DEFINE in the simulator: a word held and released is looked up in
// Debian's WordNet (where it is installed) and shown in a box over the
// page, which a tap outside closes, leaving the page as it was; then the
// FULL REFRESH chosen on the layout settings, seen in the panel's updates,
// and a two-finger tap that refreshes the panel at once.
TEST_F(EndToEnd, DefineAndTheFullRefresh) {
  startReader();
  Layouts at;
  ui::SettingsArgs chosen;
  chosen.Sizes = {"S", "M", "L", "XL"};
  const ui::SettingsLayout settings = ui::DrawSettings(at.r, at.g, chosen).Layout;
  ASSERT_EQ(settings.Refresh.size(), 5u);
  size_t seen = 0;
  // The kinds of the updates sent since the last call.
  auto sent = [&] {
    const json u = updates();
    std::vector<std::string> kinds;
    for (size_t i = seen; i < u.size(); ++i) kinds.push_back(u[i]["kind"]);
    seen = u.size();
    return kinds;
  };
  auto count = [](const std::vector<std::string>& kinds, const std::string& kind) {
    return std::count(kinds.begin(), kinds.end(), kind);
  };
  // The box's left edge, 48 pixels in, where the page has only margin.
  auto boxRows = [](const ui::Image& img) {
    int rows = 0;
    for (int y = kUpright.toolbarBottom; y < kUpright.pagerTop; ++y) rows += dark(img, 49, y);
    return rows;
  };

  uint64_t f = settle(0);
  tap(at.home.Rows[0]);
  f = settle(f);
  const ui::Image page = screen();
  auto [x, y] = firstText(page);
  ASSERT_GT(y, 0);
  seen = updates().size();
  post("/api/longpress", {{"x", x + 10}, {"y", y + 10}});
  f = settle(f);
  tap(at.actions.Actions[0]);  // DEFINE
  f = settle(f);
  const ui::Image defined = screen();
  EXPECT_GT(boxRows(defined), 100) << "a box over the page";
  if (fs::exists("/usr/share/dictd/wn.index")) {
    // WordNet's senses of "story" fill far more than "not found" does.
    EXPECT_GT(boxRows(defined), 500);
  }
  std::vector<std::string> kinds = sent();
  EXPECT_GE(count(kinds, "partial") + count(kinds, "full"), 2) << "the bar, the box";
  EXPECT_EQ(count(kinds, "deep"), 0);

  // A tap outside it closes it, and does nothing else.
  tap({10, kUpright.pagerTop - 40, 30, kUpright.pagerTop - 20});
  f = settle(f);
  EXPECT_EQ(boxRows(screen()), 0);
  EXPECT_TRUE(sameText(screen(), page, kUpright.pagerTop));
  EXPECT_EQ(count(sent(), "deep"), 0);

  // EVERY PAGE: each turn ends with a deep refresh, and the choice is kept.
  tap(at.page.Size);
  f = settle(f);
  tap(settings.Refresh[0]);
  f = settle(f);
  tap(settings.Done);
  f = settle(f);
  EXPECT_NE(testing_support::Slurp(dir / "data" / "settings.txt").find("refresh=page\n"),
            std::string::npos);
  sent();
  for (int i = 0; i < 3; ++i) {
    post("/api/swipe", {{"x", 1200}, {"y", 1200}, {"x2", 600}, {"y2", 1230}});
    f = settle(f);
    kinds = sent();
    EXPECT_EQ(count(kinds, "deep"), 1) << "turn " << i;
    ASSERT_FALSE(kinds.empty());
    EXPECT_EQ(kinds.back(), "deep") << "after the frame";
  }

  // NEVER: no deep refresh in seven turns, nor leaving the settings; two
  // fingers ask for one at once, with no frame.
  tap(at.page.Size);
  f = settle(f);
  tap(settings.Refresh[3]);
  f = settle(f);
  sent();  // opening the settings was a screen change under EVERY PAGE
  tap(settings.Done);
  f = settle(f);
  for (int i = 0; i < 7; ++i) {
    const int from = i % 2 ? 600 : 1200, to = i % 2 ? 1200 : 600;
    post("/api/swipe", {{"x", from}, {"y", 1200}, {"x2", to}, {"y2", 1230}});
    f = settle(f);
  }
  EXPECT_EQ(count(sent(), "deep"), 0);
  post("/api/touch", {{"type", 16}, {"x", 400}, {"y", 1000}, {"id", 0}});
  post("/api/touch", {{"type", 16}, {"x", 900}, {"y", 1000}, {"id", 1}});
  post("/api/touch", {{"type", 17}, {"x", 900}, {"y", 1000}, {"id", 1}});
  post("/api/touch", {{"type", 17}, {"x", 400}, {"y", 1000}, {"id", 0}});
  kinds.clear();
  for (int i = 0; i < 250 && kinds.empty(); ++i) {
    std::this_thread::sleep_for(20ms);
    kinds = sent();
  }
  quiet();
  for (const std::string& k : sent()) kinds.push_back(k);
  EXPECT_EQ(kinds, std::vector<std::string>{"deep"});
  tap(at.page.Home);
  f = settle(f);
  tap(at.home.Exit);
  EXPECT_EQ(reader->wait(10s), 0);
}
