// Hostile pages against their budgets, in the reader's own process: each
// generated page (up to 6 MiB) is served over loopback from a process of
// its own and opened by the App as on the larger tablet (text size M, the
// panel display writing into memory): fetched, decoded, parsed, reduced,
// laid out and drawn; its saved copy written; its other view laid out; its
// copy read back and shown as without the network. Copy cases open a
// hostile copy file from the store. Each case runs in a child process, so
// that its peak memory is its own: the reader's, frame, fonts and screens'
// state included. Prints a table of case, size, time to the page shown, time
// to the end and peak memory, and exits with failure when a case is over its
// budget (time to the page shown, peak memory).
//
//   hostile_bench [CASE...]   (a case's name, or a part of it)
#include <httplib.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/stores/copies.h"
#include "cmd/reader/display.h"
#include "ui/geometry.h"

namespace {

constexpr size_t kPageLimit = 6 << 20;

std::string fill(const std::string& head, const std::string& unit, const std::string& tail,
                 size_t size = kPageLimit) {
  std::string out = head;
  out.reserve(size + tail.size());
  while (out.size() + unit.size() + tail.size() <= size) out += unit;
  return out + tail;
}

// Nested elements, the text at the bottom, the end tags after it.
std::string nested(const std::string& open, const std::string& close) {
  size_t levels = (kPageLimit - 64) / (open.size() + close.size());
  std::string out;
  out.reserve(kPageLimit);
  for (size_t i = 0; i < levels; ++i) out += open;
  out += "deep text";
  for (size_t i = 0; i < levels; ++i) out += close;
  return out;
}

struct Case {
  std::string name;
  std::function<std::string()> page;
  double seconds;    // budget
  double megabytes;  // budget
  // A copy's file (not a page): put in the copy's place, and opened from
  // there as without the network.
  bool copy = false;
  bool refused = false;  // the copy is not one the reader wrote: not shown
};

std::vector<Case> cases() {
  std::vector<Case> out;
  for (const char* tag :
       {"div", "figure", "blockquote", "ul", "pre", "span", "td", "table", "li", "b", "a"}) {
    std::string t = tag;
    std::string open = t == "a" ? "<a href=/x>" : "<" + t + ">";
    out.push_back({"nested " + t, [open, t] { return nested(open, "</" + t + ">"); }, 3, 300});
  }
  out.push_back({"nested menus", [] { return nested("<div class=menu>", "</div>"); }, 3, 300});
  out.push_back({"nested menus with links",
                 [] { return nested("<div class=menu><a href=/m>menu</a>", "</div>"); }, 3, 300});
  out.push_back({"250,000 links in one paragraph",
                 [] {
                   std::string p = "<p>";
                   for (int i = 0; i < 250000; ++i) {
                     p += "<a href=/l" + std::to_string(i % 5000) + ">w</a> ";
                   }
                   return p + "</p>";
                 },
                 3, 300});
  out.push_back({"one giant word", [] { return fill("<p>", "x", "</p>"); }, 3, 300});
  // Every word set by the shaping engine: one giant Arabic word and a page
  // of distinct ones (a word keeps only its width; its glyphs are made again
  // when it is drawn). And a Japanese run without a space, which would be two
  // million words without the cap on break points.
  out.push_back(
      {"one giant Arabic word", [] { return fill("<p>", "\u0628\u0633\u0645", "</p>"); }, 3, 300});
  out.push_back({"a page of distinct Arabic words",
                 [] {
                   std::string p = "<p>";
                   const char* letters[] = {"\u0628", "\u062a", "\u062b", "\u062c", "\u062d",
                                            "\u062e", "\u0633", "\u0634", "\u0635", "\u0636"};
                   for (int i = 0; p.size() < kPageLimit - 64; ++i) {
                     for (int n = i; n > 0; n /= 10) p += letters[n % 10];
                     p += ' ';
                   }
                   return p + "</p>";
                 },
                 3, 300});
  out.push_back(
      {"one giant Japanese run", [] { return fill("<p>", "\u65e5\u672c\u8a9e", "</p>"); }, 3, 300});
  out.push_back({"300,000 pre blocks",
                 [] {
                   std::string s;
                   for (int i = 0; i < 300000; ++i) s += "<pre>a</pre>";
                   return s;
                 },
                 3, 300});
  out.push_back(
      {"one-letter pre blocks (6 MiB)", [] { return fill("", "<pre>a</pre>", ""); }, 3, 300});
  out.push_back({"6 MiB JSON-LD body",
                 [] {
                   return fill(
                       R"(<script type=application/ld+json>{"headline":"H","articleBody":")",
                       "word ", R"("}</script><p>tiny</p>)");
                 },
                 3, 300});
  out.push_back({"real page of paragraphs (6 MiB)",
                 [] {
                   return fill(
                       "<title>Report</title><article>",
                       "<p>The committee met on the tenth day and reviewed <a href=/doc>the "
                       "document</a> in detail, noting several points of order and the "
                       "final figures for the year ahead.</p>\n",
                       "</article>");
                 },
                 1, 150});
  // Copies read as the reader meets them offline: a foreign or damaged file
  // of 62 MB and 300,000 paragraphs, and one at the size a copy is written
  // up to, of as many paragraphs as it holds (each of one letter).
  auto paragraphs = [](int count, size_t bytes) {
    const std::string head =
        R"({"tolvane-copy":1,"saved":0,"url":"https://example.com/page","title":"T",)"
        R"("lang":"","info":"","links":[],"article":[],"full":[)";
    const std::string open = R"({"kind":0,"level":0,"text":")",
                      close = R"(","links":[],"image":"","link":0,"alt":"","form":null})";
    const size_t each = (bytes - head.size() - 4) / size_t(count);
    const std::string text(
        each > open.size() + close.size() + 1 ? each - open.size() - close.size() - 1 : 1, 'w');
    std::string out = head;
    out.reserve(bytes);
    for (int i = 0; i < count; ++i) out += (i == 0 ? "" : ",") + open + text + close;
    return out + "]}\n";
  };
  out.push_back({"a 62 MB copy of 300,000 paragraphs",
                 [paragraphs] { return paragraphs(300000, 62'000'000); }, 3, 300, true, true});
  out.push_back({"a 16 MiB copy of 190,000 paragraphs",
                 [paragraphs] { return paragraphs(190000, app::kMaxCopyFile); }, 3, 300, true});
  // A forged copy at that size of nothing but empty strings: the page's
  // addresses, or a form's hidden fields.
  auto strings = [](bool hidden) {
    const std::string head =
        R"({"tolvane-copy":1,"saved":0,"url":"https://example.com/page","title":"T",)"
        R"("lang":"","info":"","links":[)";
    const std::string form = R"(],"article":[],"full":[{"kind":0,"level":0,"text":"form",)"
                             R"("links":[],"image":"","link":0,"alt":"","form":{"action":)"
                             R"("https://example.com/","field":"q","label":"","hidden":[)";
    const std::string tail = hidden ? "]}}]}\n"
                                    : R"(],"article":[],"full":[]})"
                                      "\n";
    std::string out = hidden ? head + form : head;
    const std::string_view each = hidden ? R"(["",""])" : R"("")";
    while (out.size() + each.size() + 1 + tail.size() <= app::kMaxCopyFile) {
      if (out.back() != '[') out += ',';
      out += each;
    }
    return out + tail;
  };
  out.push_back({"a 16 MiB copy of empty addresses", [strings] { return strings(false); }, 3, 300,
                 true, true});
  out.push_back(
      {"a 16 MiB copy of empty hidden fields", [strings] { return strings(true); }, 3, 300, true});
  return out;
}

struct Result {
  double shown = 0;    // seconds to the page on screen
  double seconds = 0;  // and to the end: its copy, its other view, its copy shown
  double megabytes = 0;
  size_t bytes = 0;
  bool ok = false;
};

// Makes bytes in a process of its own, which hands them to use: the making
// leaves no trace in this process's memory, nor in the reader's made
// after. Whether use ended well.
bool apart(const std::function<std::string()>& make, const std::function<bool(std::string)>& use) {
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(use(make()) ? 0 : 1);
  int status = 0;
  return pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
         WEXITSTATUS(status) == 0;
}

// A web server of one page in a process of its own (which makes the page),
// so that its memory is not the reader's. Killed with the object.
class PageServer {
 public:
  explicit PageServer(const std::function<std::string()>& page) {
    int fds[2];
    if (::pipe(fds) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(fds[0]);
      const std::string html = page();
      const uint64_t size = html.size();
      httplib::Server web;
      // As most sites send it: cpp-httplib would compress text at length.
      web.set_pre_routing_handler([](const httplib::Request& req, httplib::Response&) {
        const_cast<httplib::Request&>(req).headers.erase("Accept-Encoding");
        return httplib::Server::HandlerResponse::Unhandled;
      });
      web.Get("/page", [&html](const httplib::Request&, httplib::Response& res) {
        res.set_content(html, "text/html");
      });
      const int port = web.bind_to_any_port("127.0.0.1");
      const uint64_t said[2] = {uint64_t(port), size};
      (void)!::write(fds[1], said, sizeof said);
      web.listen_after_bind();
      ::_exit(0);
    }
    ::close(fds[1]);
    uint64_t said[2] = {0, 0};
    if (pid_ > 0 && ::read(fds[0], said, sizeof said) == ssize_t(sizeof said)) {
      port_ = int(said[0]);
      size_ = size_t(said[1]);
    }
    ::close(fds[0]);
  }
  ~PageServer() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  PageServer(const PageServer&) = delete;
  PageServer& operator=(const PageServer&) = delete;

  [[nodiscard]] std::string url() const {
    return "http://127.0.0.1:" + std::to_string(port_) + "/page";
  }
  [[nodiscard]] size_t size() const { return size_; }
  [[nodiscard]] bool up() const { return port_ > 0; }

 private:
  pid_t pid_ = -1;
  int port_ = 0;
  size_t size_ = 0;
};

// The reader, in this process, as on the tablet: the App over the panel
// display writing into memory (the frame, the panel's copy of it), with
// its fonts and screens, in a data folder of its own. A page is opened as
// a tapped link opens it, and waited for with every task it starts (its
// copy written); then the other view is laid out as a tap on the view
// button lays it out, and the copy is read back and shown as without the
// network. A copy case opens a copy already in place the same way.
struct Reader {
  std::string dir;
  reader::MemoryServer panel{1620, 2160};
  reader::fbDisplay display{panel, 1620, 2160, true, nullptr};
  std::unique_ptr<app::App> a;
  std::stop_source stop;

  explicit Reader(std::string data) : dir(std::move(data)) {
    app::TuneAllocator();
    app::Config cfg;
    cfg.DataDir = dir;
    cfg.Images = false;  // the hostile pages' pictures lead nowhere
    a = app::App::New(std::move(cfg), display);
    a->Start(stop.get_token());
    a->Wait();
  }

  void open(const std::string& url) {
    {
      const auto lock = a->Lock();
      a->reading().visit(stop.get_token(), url);
    }
    a->Wait();
  }
  void otherView() {
    const ui::Rect mode = a->reading().Layout().Mode;
    if (mode.X1 > mode.X0)
      a->Tap(stop.get_token(), (mode.X0 + mode.X1) / 2, (mode.Y0 + mode.Y1) / 2);
    a->Wait();
  }
  // Whether a copy was shown (a damaged one is not, and goes).
  bool showCopy(const std::string& url) {
    auto copy = a->Store().copies.Saved(url);  // as the load task reads it
    if (!copy) return false;
    const auto lock = a->Lock();
    a->reading().showCopy(stop.get_token(), std::move(*copy), {}, "the page could not be reached");
    return true;
  }
};

Result measure(const Case& c) {
  const std::string dir = "/tmp/hostile-bench-" + std::to_string(::getpid());
  std::filesystem::remove_all(dir);
  const std::string copyURL = "https://example.com/page";
  std::optional<PageServer> server;
  Result res;
  if (c.copy) {
    const std::string path = app::Copies(dir + "/copies", dir + "/img").Path(copyURL);
    std::filesystem::create_directories(dir + "/copies");
    if (!apart(c.page, [&](std::string text) {
          std::ofstream(path, std::ios::binary) << text;
          return true;
        })) {
      return res;
    }
    res.bytes = std::filesystem::file_size(path);
  } else {
    server.emplace(c.page);
    if (!server->up()) return res;
    res.bytes = server->size();
  }
  int fds[2];
  if (::pipe(fds) != 0) return res;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    bool ok = true;
    Reader r(dir);
    const auto start = std::chrono::steady_clock::now();
    double out[2] = {0, 0};
    if (c.copy) {
      ok = r.showCopy(copyURL) != c.refused;
      out[0] = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    } else {
      r.open(server->url());
      out[0] = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      ok = r.a->reading().View().Page() && r.a->reading().View().Page()->URL == server->url();
      r.otherView();
      ok = r.showCopy(server->url()) && ok;
    }
    out[1] = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    (void)!::write(fds[1], out, sizeof out);
    ::_exit(ok ? 0 : 1);
  }
  ::close(fds[1]);
  double got[2] = {0, 0};
  const bool read = pid > 0 && ::read(fds[0], got, sizeof got) == ssize_t(sizeof got);
  ::close(fds[0]);
  int status = 0;
  rusage usage{};
  if (pid > 0) ::wait4(pid, &status, 0, &usage);
  std::filesystem::remove_all(dir);
  res.shown = got[0];
  res.seconds = got[1];
  res.megabytes = double(usage.ru_maxrss) / 1024.0;
  res.ok = read && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return res;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> only(argv + 1, argv + argc);
  bool allWithin = true;
  std::printf("%-36s %10s %7s %7s %8s  %s\n", "case", "bytes", "shown", "all s", "peak MB",
              "budget");
  for (const Case& c : cases()) {
    bool wanted = only.empty();
    for (const auto& o : only) wanted = wanted || c.name.find(o) != std::string::npos;
    if (!wanted) continue;
    Result r = measure(c);
    bool within = r.ok && r.shown <= c.seconds && r.megabytes <= c.megabytes;
    allWithin = allWithin && within;
    std::printf("%-36s %10zu %7.2f %7.2f %8.1f  %s (%.0f s, %.0f MB)\n", c.name.c_str(), r.bytes,
                r.shown, r.seconds, r.megabytes,
                !r.ok    ? "FAILED"
                : within ? "within"
                         : "OVER",
                c.seconds, c.megabytes);
    std::fflush(stdout);
  }
  return allWithin ? 0 : 1;
}
