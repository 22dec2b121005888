// The App as the user feels it, on the larger tablet, with the real panel
// display writing into memory: start to first frame presented, a page turn
// of a 20,000-word article, a cached page shown again, its saved copy made
// and shown, the peak memory after opening a 6 MB page over loopback, and
// 30 bookmarks refreshed while pages are turned, 50 feeds refreshed while
// pages are turned, and 200 entries of a read-later service brought down
// while pages are turned.
//
// Peak memory is the process's: run that benchmark alone
// (--benchmark_filter=BM_OpenLargePage) for a figure of its own.
#include <benchmark/benchmark.h>
#include <httplib.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <turbojpeg.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "app/app.h"
#include "cmd/reader/display.h"
#include "page/reduce.h"
#include "rotate/rotate.h"
#include "support/readlater.h"
#include "ui/geometry.h"
#include "ui/picture.h"

namespace {

namespace fs = std::filesystem;

struct Bench {
  fs::path dir;
  reader::MemoryServer server{1620, 2160};
  reader::fbDisplay display{server, 1620, 2160, true, nullptr};
  std::unique_ptr<app::App> a;
  std::stop_source stop;

  Bench() {
    app::TuneAllocator();  // as the reader runs
    dir = fs::temp_directory_path() / ("app-bench-" + std::to_string(::getpid()));
    fs::create_directories(dir);
  }
  ~Bench() {
    a.reset();
    fs::remove_all(dir);
  }
  void start(std::function<void(app::Config&)> configure = {}) {
    app::Config cfg;
    cfg.DataDir = dir.string();
    if (configure) configure(cfg);
    a = app::App::New(cfg, display);
    a->Start(stop.get_token());
  }
};

// About 20,000 words of article in HTML.
std::string longArticle() {
  std::string html = "<html><head><title>The keepers</title></head><body><article>";
  const std::string sentence =
      "The keepers trimmed the wicks, polished the lens and wrote the weather in the logbook "
      "every three hours, whatever the sea was doing outside. ";
  for (int part = 1; part <= 42; ++part) {
    html += "<h2>Part " + std::to_string(part) + "</h2>";
    for (int p = 0; p < 5; ++p) {
      html += "<p><a href='/n" + std::to_string(part) + "'>A linked start</a> ";
      for (int s = 0; s < 4; ++s) html += sentence;
      html += "</p>";
    }
  }
  return html + "</article></body></html>";
}

std::shared_ptr<const page::Page> articlePage() {
  return std::make_shared<const page::Page>(
      page::FromHtml(longArticle(), "text/html", "https://example.com/keepers"));
}

void BM_StartToFirstFrame(benchmark::State& state) {
  for (auto _ : state) {
    Bench b;  // a new data directory: default bookmarks are written too
    b.start();
  }
}
BENCHMARK(BM_StartToFirstFrame)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// Start with a bookmarks file of 10,000 bookmarks (each with a saved copy
// asked for only when its row is drawn), and one redraw of the home screen.
void BM_StartWith10000Bookmarks(benchmark::State& state) {
  Bench b;
  std::string marks;
  for (int i = 0; i < 10000; ++i) {
    marks += "Bookmark " + std::to_string(i) + " | https://site" + std::to_string(i % 97) +
             ".example/articles/" + std::to_string(i) + "\n";
  }
  std::ofstream(b.dir / "bookmarks.txt") << marks;
  for (auto _ : state) {
    b.start();
    const auto lock = b.a->Lock();
    b.a->draw();
  }
}
BENCHMARK(BM_StartWith10000Bookmarks)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

void BM_PageTurn(benchmark::State& state) {
  Bench b;
  b.start();
  {
    const auto lock = b.a->Lock();
    b.a->Raise(b.a->reading());
    b.a->reading().show(b.stop.get_token(), articlePage());
  }
  state.counters["pages"] = b.a->reading().View().Doc()->Pages();
  // The yardstick: one copy of a frame's memory, the best of a few, timed
  // in this run.
  std::vector<uint8_t> from(size_t(4) * 1620 * 2160, 1), to(from.size());
  double copy = 1e9;
  for (int i = 0; i < 20; ++i) {
    const auto t0 = std::chrono::steady_clock::now();
    std::memcpy(to.data(), from.data(), from.size());
    benchmark::DoNotOptimize(to.data());
    copy = std::min(copy,
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
  int dx = -200;
  const auto t0 = std::chrono::steady_clock::now();
  for (auto _ : state) {
    // Forward to the middle and back, so that every turn is taken.
    if (b.a->reading().View().At() == 0) dx = -200;
    if (b.a->reading().View().At() == 20) dx = 200;
    b.a->Swipe(dx);
  }
  const double turn = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() /
                      double(state.iterations());
  state.counters["memcpys"] = turn / copy;  // the budget: at most 2.5
}
BENCHMARK(BM_PageTurn)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_CachedPageShown(benchmark::State& state) {
  Bench b;
  b.start();
  auto p = articlePage();
  {
    const auto lock = b.a->Lock();
    b.a->reading().Cache().cache[p->URL] = p;
    b.a->reading().Cache().cache["https://example.com/other"] =
        std::make_shared<const page::Page>(page::FromHtml(
            "<title>Other</title><p>Short.</p>", "text/html", "https://example.com/other"));
  }
  bool other = false;
  for (auto _ : state) {
    const auto lock = b.a->Lock();
    b.a->reading().visit(b.stop.get_token(), other ? "https://example.com/other" : p->URL);
    other = !other;
  }
}
BENCHMARK(BM_CachedPageShown)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// The saved copy of the 20,000-word article: made as the background writer
// makes it, and opened without the network (read from the store, parsed and
// shown).
void BM_SavedCopy(benchmark::State& state) {
  Bench b;
  b.start();
  const auto p = articlePage();
  const std::string text = app::formatCopy({*p, 1797000000});
  const std::string path = b.a->Store().copies.Path(p->URL);
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path) << text;
  const bool shown = state.range(0) == 1;
  for (auto _ : state) {
    if (shown) {
      auto copy =
          b.a->Store().copies.Saved(p->URL);  // read as the load task reads it, without the lock
      if (!copy) state.SkipWithError("no copy");
      const auto lock = b.a->Lock();
      b.a->reading().showCopy(b.stop.get_token(), std::move(*copy), {});
    } else {
      benchmark::DoNotOptimize(app::formatCopy({*p, 1797000000}));
    }
  }
  state.counters["copy_kB"] = double(text.size()) / 1024.0;
}
BENCHMARK(BM_SavedCopy)
    ->ArgName("shown")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// A web server in a process of its own, so that its copies of what it
// serves do not count in this process's memory. Killed with the object.
class ServerProcess {
 public:
  // routes: path to (content type, body).
  explicit ServerProcess(std::map<std::string, std::pair<std::string, std::string>> routes) {
    int ports[2];
    if (::pipe(ports) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      httplib::Server web;
      // cpp-httplib would compress text with brotli at its highest quality,
      // which takes seconds: everything goes as it is, as most sites send it.
      web.set_pre_routing_handler([](const httplib::Request& req, httplib::Response&) {
        const_cast<httplib::Request&>(req).headers.erase("Accept-Encoding");
        return httplib::Server::HandlerResponse::Unhandled;
      });
      for (const auto& [path, reply] : routes) {
        web.Get(path, [&reply](const httplib::Request&, httplib::Response& res) {
          res.set_content(reply.second, reply.first);
        });
      }
      int port = web.bind_to_any_port("127.0.0.1");
      (void)::write(ports[1], &port, sizeof port);
      web.listen_after_bind();
      ::_exit(0);
    }
    (void)::read(ports[0], &port_, sizeof port_);
    ::close(ports[0]);
    ::close(ports[1]);
  }
  ~ServerProcess() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  [[nodiscard]] std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }

 private:
  pid_t pid_ = -1;
  int port_ = 0;
};

// Opens an address as a tapped link does, and waits for every task it started.
void open(Bench& b, const std::string& url) {
  {
    const auto lock = b.a->Lock();
    b.a->reading().Cache().cache.clear();
    b.a->reading().load(b.stop.get_token(), url, {}, true);
  }
  b.a->Wait();
}

void peakMemory(benchmark::State& state) {
  rusage ru{};
  ::getrusage(RUSAGE_SELF, &ru);
  state.counters["peak_rss_MB"] = double(ru.ru_maxrss) / 1024.0;
}

// What the process holds now, in MB.
void residentMemory(benchmark::State& state, const char* name = "rss_MB") {
  long pages = 0, resident = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  state.counters[name] = double(resident) * double(::sysconf(_SC_PAGESIZE)) / (1 << 20);
}

// Bytes made in a child process, so that making them leaves no trace in this
// process's peak memory.
std::string madeApart(const std::function<std::string()>& make) {
  int fds[2];
  if (::pipe(fds) != 0) return {};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    const std::string bytes = make();
    for (size_t at = 0; at < bytes.size();) {
      ssize_t n = ::write(fds[1], bytes.data() + at, bytes.size() - at);
      if (n <= 0) ::_exit(1);
      at += size_t(n);
    }
    ::_exit(0);
  }
  ::close(fds[1]);
  std::string out;
  char buf[1 << 16];
  for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) out.append(buf, size_t(n));
  ::close(fds[0]);
  ::waitpid(pid, nullptr, 0);
  return out;
}

// Turns the reading screen's pages to the last one.
void turnAll(Bench& b) {
  for (int last = -1; b.a->reading().View().At() != last;) {
    last = b.a->reading().View().At();
    b.a->Swipe(-200);
  }
}

// A 6 MB page of paragraphs and links fetched over loopback, reduced, laid
// out and drawn; peak resident memory of the process afterwards.
std::string largePage(size_t bytes) {
  std::string html = "<html><head><title>Large</title></head><body>";
  for (int i = 0; html.size() < bytes; ++i) {
    html += "<div class='c'><p>Paragraph " + std::to_string(i) + " with <a href='/l" +
            std::to_string(i) +
            "'>a link</a> and words enough to make a line or two of text on the screen.</p></div>";
  }
  return html + "</body></html>";
}

void BM_OpenLargePage(benchmark::State& state) {
  ServerProcess server({{"/large", {"text/html", largePage(6'000'000)}}});
  Bench b;
  b.start();
  for (auto _ : state) open(b, server.url("/large"));
  peakMemory(state);
  state.counters["blocks"] = double(b.a->reading().View().Page()->Full.size());
}
BENCHMARK(BM_OpenLargePage)->Unit(benchmark::kMillisecond)->Iterations(1);

// Sixteen rotations of a 4.6 MB page on the reading screen: what the reader
// holds afterwards, and at its peak.
void BM_RotateLargePage(benchmark::State& state) {
  ServerProcess server({{"/large", {"text/html", largePage(4'600'000)}}});
  Bench b;
  b.start([&b](app::Config& cfg) {
    cfg.Rotate = [&b](int mode) {
      b.display.Turn(rotate::Mode(mode));
      return b.display.Geometry();
    };
  });
  open(b, server.url("/large"));
  residentMemory(state, "opened_rss_MB");
  for (auto _ : state) {
    for (int i = 0; i < 16; ++i) b.a->SetRotation(i % 2 == 0 ? 1 : 0);
  }
  b.a->Wait();  // the memory given back after the last turn
  residentMemory(state);
  peakMemory(state);
}
BENCHMARK(BM_RotateLargePage)->Unit(benchmark::kMillisecond)->Iterations(1);

// A photograph-like 4000 x 3000 JPEG: smooth gradients with some noise.
std::string photo(int w, int h, int subsampling = TJSAMP_420, int flags = 0) {
  ui::Image img = ui::Image::New(w, h);
  uint32_t seed = 12345;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      seed = seed * 1103515245 + 12345;
      uint8_t* p = &img.Pix[(size_t(y) * w + x) * 4];
      p[0] = uint8_t(x * 255 / w + (seed >> 28));
      p[1] = uint8_t(y * 255 / h + (seed >> 27 & 7));
      p[2] = uint8_t((x + y) * 127 / (w + h) + 60);
      p[3] = 255;
    }
  }
  if (subsampling == TJSAMP_420 && flags == 0) return *ui::EncodeJpeg(img, 90);
  tjhandle tj = tjInitCompress();
  unsigned char* out = nullptr;
  unsigned long size = 0;
  std::string jpeg;
  if (tjCompress2(tj, img.Pix.data(), w, img.Stride, h, TJPF_RGBA, &out, &size, subsampling, 90,
                  flags) == 0) {
    jpeg.assign(reinterpret_cast<const char*>(out), size);
  }
  tjFree(out);
  tjDestroy(tj);
  return jpeg;
}

// Keeping one downloaded picture: header, decode, Catmull-Rom shrink to the
// text width, JPEG encode, write and rename.
void BM_StorePicture(benchmark::State& state) {
  Bench b;
  const std::string jpeg = photo(4000, 3000);
  const std::string path = (b.dir / "img" / "p.jpg").string();
  for (auto _ : state) {
    fs::remove(path);
    if (!app::keepPicture(jpeg, path, ui::Geometry().PageWidth())) state.SkipWithError("not kept");
  }
  state.counters["input_kB"] = double(jpeg.size()) / 1024;
}
BENCHMARK(BM_StorePicture)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

// A page of `count` paragraphs, each with the same JPEG under an address of
// its own, served from another process: opened in b, as often as the state
// asks, with the pictures downloaded and stored afresh each time.
void openPicturePage(Bench& b, benchmark::State& state, const std::string& jpeg, int count) {
  std::map<std::string, std::pair<std::string, std::string>> routes;
  std::string html = "<html><head><title>Pictures</title></head><body><article><h1>Pictures</h1>";
  for (int i = 0; i < count; ++i) {
    const std::string name = "/p" + std::to_string(i) + ".jpg";
    routes[name] = {"image/jpeg", jpeg};
    html += "<p>Picture " + std::to_string(i) +
            " shows the harbour from the pier, with the boats and the light.</p><img src='" + name +
            "'>";
  }
  routes["/page"] = {"text/html", html + "</article></body></html>"};
  ServerProcess server(std::move(routes));
  b.start();
  for (auto _ : state) {
    fs::remove_all(b.dir / "img");
    open(b, server.url("/page"));
  }
}

// A page with 24 pictures of 3000 x 2000: downloaded three at a time,
// shrunk, stored, decoded and laid out, every screen of it turned; resident
// and peak memory afterwards.
void BM_PageWith24Pictures(benchmark::State& state) {
  Bench b;
  openPicturePage(b, state, madeApart([] { return photo(3000, 2000); }), 24);
  int shown = 0;
  for (const auto& lines : b.a->reading().View().Doc()->pages) {
    for (const auto& l : lines) shown += l.pic.empty() ? 0 : 1;
  }
  state.counters["pictures"] = shown;
  {
    const auto lock = b.a->Lock();
    b.a->Raise(b.a->reading());
  }
  turnAll(b);  // every picture decoded and drawn once
  residentMemory(state);
  peakMemory(state);
}
BENCHMARK(BM_PageWith24Pictures)->Unit(benchmark::kMillisecond)->Iterations(1);

// The routes of articles at /PREFIX/N/ (any N), each a title and 7
// photographs of three sizes at addresses of its own, every picture after
// `paragraphs` of `paragraph`. The photographs are made apart.
std::map<std::string, std::pair<std::string, std::string>> photoArticles(
    const std::string& prefix, const std::string& title, int paragraphs,
    const std::string& paragraph) {
  const std::string small = madeApart([] { return photo(1200, 800); });
  const std::string medium = madeApart([] { return photo(2000, 1500); });
  const std::string large = madeApart([] { return photo(3000, 2000); });
  std::string html =
      "<html><head><title>" + title + "</title></head><body><article><h1>" + title + "</h1>";
  const char* names[] = {"s0", "m0", "l0", "s1", "m1", "l1", "s2"};
  for (const char* name : names) {
    for (int i = 0; i < paragraphs; ++i) html += "<p>" + paragraph + "</p>";
    html += "<img src='" + std::string(name) + ".jpg'>";
  }
  const std::string at = "/" + prefix + R"(/\d+/)";
  return {{at, {"text/html", html + "</article></body></html>"}},
          {at + R"(s\d\.jpg)", {"image/jpeg", small}},
          {at + R"(m\d\.jpg)", {"image/jpeg", medium}},
          {at + R"(l\d\.jpg)", {"image/jpeg", large}}};
}

// A long read: 40 articles with 7 pictures each (photographs of three
// sizes, each page's its own addresses), opened one after another, every
// screen of each turned, as a reader reads them. The peak and what stays
// resident after.
void BM_PictureSoak(benchmark::State& state) {
  ServerProcess server(photoArticles("a", "Article", 3,
                                     "The harbour at dusk, with the boats coming in and the "
                                     "people on the quay waiting for them while the light goes "
                                     "out over the water."));
  Bench b;
  b.start();
  double most = 0;
  for (auto _ : state) {
    for (int page = 0; page < 40; ++page) {
      open(b, server.url("/a/" + std::to_string(page) + "/"));
      {
        const auto lock = b.a->Lock();
        b.a->Raise(b.a->reading());
      }
      turnAll(b);
      residentMemory(state, "between_MB");
      most = std::max(most, state.counters["between_MB"].value);
    }
  }
  state.counters["most_between_MB"] = most;
  residentMemory(state);
  peakMemory(state);
}
BENCHMARK(BM_PictureSoak)->Unit(benchmark::kMillisecond)->Iterations(1);

// Three progressive 4:4:4 JPEGs of 7000 x 5700 (40 megapixels, the most a
// picture may have) on one page: downloaded, decoded, shrunk and stored.
void BM_ThreeLargeJpegs(benchmark::State& state) {
  const std::string jpeg =
      madeApart([] { return photo(7000, 5700, TJSAMP_444, TJFLAG_PROGRESSIVE); });
  Bench b;
  openPicturePage(b, state, jpeg, 3);
  state.counters["stored"] = double(std::distance(fs::directory_iterator(b.dir / "img"), {}));
  state.counters["input_MB"] = double(jpeg.size()) / (1 << 20);
  residentMemory(state);
  peakMemory(state);
}
BENCHMARK(BM_ThreeLargeJpegs)->Unit(benchmark::kMillisecond)->Iterations(1);

// Runs a refresh of the bookmarks, the feeds and the reading list while a 20,000-word article
// is turned a page every 50 ms; the turns' times, from the swipe to the
// frame handed to the panel.
std::vector<double> refreshTurning(Bench& b) {
  std::vector<double> turns;
  int direction = -200;
  {
    const auto lock = b.a->Lock();
    b.a->home().RefreshBookmarks(b.stop.get_token());
  }
  for (;;) {
    {
      const auto lock = b.a->Lock();
      if (!b.a->home().Refresh().Running() && !b.a->home().Feeds().Running() &&
          !b.a->ReadLater().Running()) {
        break;
      }
    }
    const int was = b.a->reading().View().At();
    const auto from = std::chrono::steady_clock::now();
    b.a->Swipe(direction);
    turns.push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - from).count());
    if (b.a->reading().View().At() == was) direction = -direction;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  b.a->Wait();
  return turns;
}

// The page turns' counters: how many, the median and the slowest.
void turnCounters(benchmark::State& state, std::vector<double> turns) {
  std::sort(turns.begin(), turns.end());
  state.counters["turns"] = double(turns.size());
  if (turns.empty()) return;
  state.counters["turn_median_ms"] = turns[turns.size() / 2];
  state.counters["turn_max_ms"] = turns.back();
}

// 30 bookmarks refreshed for reading offline from a loopback site, each an
// article of about 2,000 words with 7 photographs of three sizes at
// addresses of its own: how long the run takes, the peak memory, and how
// long a page turn of a 20,000-word article takes meanwhile (a turn every
// 50 ms; the slowest and the median, from the swipe to the frame handed to
// the panel).
void BM_RefreshBookmarks(benchmark::State& state) {
  auto routes = photoArticles("b", "Story", 10,
                              "The harbour at dusk, with the boats coming in and the people on "
                              "the quay waiting for them while the light goes out over the water "
                              "and the gulls settle.");
  routes["/long"] = {"text/html", longArticle()};
  ServerProcess server(std::move(routes));
  constexpr int kBookmarks = 30;
  Bench b;
  {
    std::ofstream out(b.dir / "bookmarks.txt");
    for (int i = 0; i < kBookmarks; ++i) {
      out << "Story " << i << " | " << server.url("/b/" + std::to_string(i) + "/") << "\n";
    }
  }
  b.start();
  open(b, server.url("/long"));
  {
    const auto lock = b.a->Lock();
    b.a->Raise(b.a->reading());
  }
  std::vector<double> turns;
  for (auto _ : state) turns = refreshTurning(b);
  state.counters["copies"] = double(std::distance(fs::directory_iterator(b.dir / "copies"), {}));
  state.counters["pictures"] = double(std::distance(fs::directory_iterator(b.dir / "img"), {}));
  turnCounters(state, turns);
  peakMemory(state);
}
BENCHMARK(BM_RefreshBookmarks)->Unit(benchmark::kMillisecond)->Iterations(1);

// The feeds' site: 50 feeds of 20 entries at /f/N.xml, each entry an
// article of some 500 words with a photograph of its own at /e/K/, its
// feed carrying a summary. GET /next moves the site on: every feed but a
// third of them (N % 3 == 0) has 20 new entries, and answers an ETag of
// its last version with 304.
class FeedSite {
 public:
  static constexpr int kFeeds = 50, kEntries = 20;
  FeedSite() {
    const std::string jpeg = madeApart([] { return photo(1200, 800); });
    int ports[2];
    if (::pipe(ports) != 0) return;
    pid_ = ::fork();
    if (pid_ != 0) {
      (void)::read(ports[0], &port_, sizeof port_);
      ::close(ports[0]);
      ::close(ports[1]);
      return;
    }
    httplib::Server web;
    web.set_pre_routing_handler([](const httplib::Request& req, httplib::Response&) {
      const_cast<httplib::Request&>(req).headers.erase("Accept-Encoding");
      return httplib::Server::HandlerResponse::Unhandled;
    });
    int version = 1;
    std::string article = "<html><head><title>Entry</title></head><body><article><h1>Entry</h1>";
    for (int i = 0; i < 20; ++i) {
      article +=
          "<p>The harbour at dusk, with the boats coming in and the people on the quay waiting "
          "for them while the light goes out over the water.</p>";
    }
    article += "<img src='p.jpg'></article></body></html>";
    web.Get("/next", [&](const httplib::Request&, httplib::Response& res) {
      ++version;
      res.set_content("ok", "text/plain");
    });
    web.Get(R"(/f/(\d+)\.xml)", [&](const httplib::Request& req, httplib::Response& res) {
      const int n = std::stoi(req.matches[1].str());
      const int v = n % 3 == 0 ? 1 : version;
      const std::string etag = "\"" + std::to_string(n) + "-" + std::to_string(v) + "\"";
      if (req.get_header_value("If-None-Match") == etag) {
        res.status = 304;
        return;
      }
      std::string xml = "<?xml version='1.0'?><rss version='2.0'><channel><title>Feed " +
                        std::to_string(n) + "</title>";
      for (int m = kEntries - 1; m >= 0; --m) {
        const std::string k = std::to_string((v * kFeeds + n) * kEntries + m);
        xml += "<item><title>Entry " + k + "</title><link>" + url("/e/" + k + "/") +
               "</link><guid>" + k + "</guid><pubDate>" + std::to_string(1 + m) +
               (v == 1 ? " Nov" : " Dec") +
               " 2026 10:00:00 GMT</pubDate><description>The harbour at dusk."
               "</description></item>";
      }
      res.set_header("ETag", etag);
      res.set_content(xml + "</channel></rss>", "application/rss+xml");
    });
    web.Get(R"(/e/\d+/)", [&](const httplib::Request&, httplib::Response& res) {
      res.set_content(article, "text/html");
    });
    web.Get(R"(/e/\d+/p\.jpg)", [&](const httplib::Request&, httplib::Response& res) {
      res.set_content(jpeg, "image/jpeg");
    });
    port_ = web.bind_to_any_port("127.0.0.1");
    (void)::write(ports[1], &port_, sizeof port_);
    web.listen_after_bind();
    ::_exit(0);
  }
  ~FeedSite() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  [[nodiscard]] std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }
  void next() const {
    httplib::Client c("127.0.0.1", port_);
    (void)c.Get("/next");
  }

 private:
  pid_t pid_ = -1;
  int port_ = 0;
};

// 50 feeds of 20 entries refreshed over loopback, after a first refresh,
// with a third of them unchanged since (one short answer each) and the
// others bringing 20 new entries, each kept as a copy with its picture; the
// time of the refresh, the peak memory, and the page turns meanwhile.
void BM_RefreshFeeds(benchmark::State& state) {
  FeedSite site;
  ServerProcess pages({{"/long", {"text/html", longArticle()}}});
  Bench b;
  {
    std::ofstream out(b.dir / "feeds.txt");
    for (int n = 0; n < FeedSite::kFeeds; ++n) {
      out << "Feed " << n << " | " << site.url("/f/" + std::to_string(n) + ".xml") << "\n";
    }
  }
  b.start();
  open(b, pages.url("/long"));
  {
    const auto lock = b.a->Lock();
    b.a->Raise(b.a->reading());
  }
  const auto t0 = std::chrono::steady_clock::now();
  (void)refreshTurning(b);
  state.counters["first_s"] =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  std::vector<double> turns;
  for (auto _ : state) {
    state.PauseTiming();
    site.next();
    state.ResumeTiming();
    turns = refreshTurning(b);
  }
  int entries = 0, kept = 0;
  {
    const auto lock = b.a->Lock();
    for (const app::FeedState& f : b.a->Store().feedStates.All()) {
      entries += int(f.Entries.size());
      for (const app::FeedEntry& e : f.Entries) kept += b.a->Store().copies.Has(e.Link) ? 1 : 0;
    }
  }
  state.counters["entries"] = entries;
  state.counters["entries_kept"] = kept;
  state.counters["copies"] = double(std::distance(fs::directory_iterator(b.dir / "copies"), {}));
  turnCounters(state, turns);
  peakMemory(state);
}
BENCHMARK(BM_RefreshFeeds)->Unit(benchmark::kMillisecond)->Iterations(1);

// A Readeck stand-in in a process of its own with `entries` unread
// bookmarks, each an article of about 400 words and a photograph at an
// address of its own (on pictures). Killed with the object.
class ReadeckProcess {
 public:
  ReadeckProcess(int entries, const ServerProcess& pictures) {
    int ports[2];
    if (::pipe(ports) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      testing_support::ReadeckStandIn readeck;
      int port = readeck.start();
      for (int i = 0; i < entries; ++i) {
        const std::string n = std::to_string(i);
        std::string html = "<h2>Entry " + n + "</h2>";
        for (int p = 0; p < 12; ++p) {
          html += "<p>Entry " + n +
                  " tells of the harbour, the boats that come in at dusk and the people who "
                  "wait for them on the stone quay while the light goes out over the water.</p>";
          if (p == 5) html += "<p><img src='" + pictures.url("/e/" + n + "/s.jpg") + "'></p>";
        }
        readeck.addBookmark(pictures.url("/e/" + n + "/"), "Entry " + n, html);
      }
      (void)::write(ports[1], &port, sizeof port);
      for (;;) ::pause();
    }
    (void)::read(ports[0], &port_, sizeof port_);
    ::close(ports[0]);
    ::close(ports[1]);
  }
  ~ReadeckProcess() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  [[nodiscard]] std::string url() const {
    return "http://127.0.0.1:" + std::to_string(port_) + "/";
  }

 private:
  pid_t pid_ = -1;
  int port_ = 0;
};

// 200 unread entries of a read-later service (a Readeck stand-in), each
// kept as a saved copy with its photograph, from REFRESH to the last copy:
// how long it takes, the peak memory, and a page turn of a 20,000-word
// article meanwhile (a turn every 50 ms; the slowest and the median).
void BM_ReadingList(benchmark::State& state) {
  const std::string small = madeApart([] { return photo(1200, 800); });
  ServerProcess pictures(
      {{R"(/e/\d+/s\.jpg)", {"image/jpeg", small}}, {"/long", {"text/html", longArticle()}}});
  constexpr int kEntries = 200;
  ReadeckProcess readeck(kEntries, pictures);
  Bench b;
  std::ofstream(b.dir / "bookmarks.txt") << "# none\n";
  std::ofstream(b.dir / "services.txt")
      << "[readeck]\nurl = " << readeck.url() << "\ntoken = readeck-token-1\n";
  b.start();
  open(b, pictures.url("/long"));
  {
    const auto lock = b.a->Lock();
    b.a->Raise(b.a->reading());
  }
  std::vector<double> turns;
  for (auto _ : state) {
    turns = refreshTurning(b);
  }
  state.counters["listed"] = double(b.a->Store().inbox.All().size());
  int copies = 0;
  for (const auto& e : b.a->Store().inbox.All()) copies += b.a->Store().copies.Has(e.URL) ? 1 : 0;
  state.counters["copies"] = copies;
  state.counters["pictures"] = double(std::distance(fs::directory_iterator(b.dir / "img"), {}));
  turnCounters(state, turns);
  peakMemory(state);
}
BENCHMARK(BM_ReadingList)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
