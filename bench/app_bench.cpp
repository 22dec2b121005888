// The App as the user feels it, on the larger tablet, with the real panel
// display writing into memory: start to first frame presented, a page turn
// of a 20,000-word article, a cached page shown again, and the peak memory
// after opening a 6 MB page over loopback.
//
// Peak memory is the process's: run that benchmark alone
// (--benchmark_filter=BM_OpenLargePage) for a figure of its own.
#include <benchmark/benchmark.h>
#include <httplib.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <thread>

#include "app/app.h"
#include "cmd/reader/display.h"
#include "page/reduce.h"
#include "ui/geometry.h"

namespace {

namespace fs = std::filesystem;

// The panel's shared memory, in memory; requests are dropped.
class Memory final : public reader::FrameServer {
 public:
  Memory() : shm(size_t(1620) * 2160 * 2) {}
  std::span<uint8_t> Shm() override { return shm; }
  void FullUpdate() override {}
  void PartialUpdate(int, int, int, int) override {}
  void SetRefreshMode(uint32_t) override {}
  void RequestFullRefresh() override {}
  std::vector<uint8_t> shm;
};

struct Bench {
  fs::path dir;
  Memory server;
  reader::fbDisplay display{server, 1620, 2160, true, [](int w, int h) { ui::Setup(w, h); }};
  std::unique_ptr<app::App> a;
  std::stop_source stop;

  Bench() {
    ui::Setup(1620, 2160);
    dir = fs::temp_directory_path() / ("app-bench-" + std::to_string(::getpid()));
    fs::create_directories(dir);
  }
  ~Bench() {
    a.reset();
    fs::remove_all(dir);
  }
  void start() {
    app::Config cfg;
    cfg.DataDir = dir.string();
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

void BM_PageTurn(benchmark::State& state) {
  Bench b;
  b.start();
  {
    std::lock_guard lock(b.a->mu);
    b.a->scr = app::screenPage;
    b.a->show(b.stop.get_token(), articlePage(), std::nullopt);
  }
  state.counters["pages"] = b.a->doc->Pages();
  int dx = -200;
  for (auto _ : state) {
    // Forward to the middle and back, so that every turn is taken.
    if (b.a->docPage == 0) dx = -200;
    if (b.a->docPage == 20) dx = 200;
    b.a->Swipe(dx);
  }
}
BENCHMARK(BM_PageTurn)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_CachedPageShown(benchmark::State& state) {
  Bench b;
  b.start();
  auto p = articlePage();
  {
    std::lock_guard lock(b.a->mu);
    b.a->cache[p->URL] = p;
    b.a->cache["https://example.com/other"] = std::make_shared<const page::Page>(page::FromHtml(
        "<title>Other</title><p>Short.</p>", "text/html", "https://example.com/other"));
  }
  bool other = false;
  for (auto _ : state) {
    std::lock_guard lock(b.a->mu);
    b.a->visit(b.stop.get_token(), other ? "https://example.com/other" : p->URL);
    other = !other;
  }
}
BENCHMARK(BM_CachedPageShown)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// A 6 MB page of paragraphs and links fetched over loopback, reduced, laid
// out and drawn; peak resident memory of the process afterwards. The web
// server runs in a process of its own, so that its copies of the page do not
// count.
void BM_OpenLargePage(benchmark::State& state) {
  std::string html = "<html><head><title>Large</title></head><body>";
  for (int i = 0; html.size() < 6'000'000; ++i) {
    html += "<div class='c'><p>Paragraph " + std::to_string(i) + " with <a href='/l" +
            std::to_string(i) +
            "'>a link</a> and words enough to make a line or two of text on the screen.</p></div>";
  }
  html += "</body></html>";
  int ports[2];
  if (::pipe(ports) != 0) return state.SkipWithError("pipe");
  const pid_t server = ::fork();
  if (server == 0) {
    httplib::Server web;
    // cpp-httplib would compress the page with brotli at its highest
    // quality, which takes seconds: it goes as it is, as most sites send it.
    web.set_pre_routing_handler([](const httplib::Request& req, httplib::Response&) {
      const_cast<httplib::Request&>(req).headers.erase("Accept-Encoding");
      return httplib::Server::HandlerResponse::Unhandled;
    });
    web.Get("/large", [&](const httplib::Request&, httplib::Response& res) {
      res.set_content(html, "text/html");
    });
    int port = web.bind_to_any_port("127.0.0.1");
    (void)::write(ports[1], &port, sizeof port);
    web.listen_after_bind();
    ::_exit(0);
  }
  int port = 0;
  (void)::read(ports[0], &port, sizeof port);
  std::string().swap(html);
  const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/large";
  {
    Bench b;
    b.start();
    for (auto _ : state) {
      {
        std::lock_guard lock(b.a->mu);
        b.a->cache.clear();
        b.a->load(b.stop.get_token(), url, std::nullopt, true);
      }
      b.a->Wait();
    }
    rusage ru{};
    ::getrusage(RUSAGE_SELF, &ru);
    state.counters["peak_rss_MB"] = double(ru.ru_maxrss) / 1024.0;
    state.counters["blocks"] = double(b.a->cur->Full.size());
  }
  ::kill(server, SIGKILL);
  ::waitpid(server, nullptr, 0);
}
BENCHMARK(BM_OpenLargePage)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
