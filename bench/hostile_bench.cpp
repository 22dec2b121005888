// Hostile pages against their budgets: each generated page (up to 6 MiB) is
// decoded, parsed, reduced and laid out (both views, larger tablet, text
// size M), and its saved copy written and read back as the reader keeps
// it, in a child process of its own, so that its peak memory is its own. Prints a table of case,
// size, time and peak memory, and exits with failure when a case is over its budget.
//
//   hostile_bench [CASE...]   (a case's name, or a part of it)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/files.h"
#include "app/stores/copies.h"
#include "page/reduce.h"
#include "ui/geometry.h"
#include "ui/renderer.h"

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
  return out;
}

struct Result {
  double seconds = 0;
  double megabytes = 0;
  size_t bytes = 0;
  bool ok = false;
};

Result measure(const Case& c) {
  int fds[2];
  if (::pipe(fds) != 0) return {};
  pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    ui::Setup(1620, 2160);
    ui::Renderer r;
    r.SetScale(1.0);
    std::string html = c.page();
    double out[2] = {0, static_cast<double>(html.size())};
    auto start = std::chrono::steady_clock::now();
    page::Page p = page::FromHtml(std::move(html), "text/html", "https://example.com/page");
    ui::Doc full = r.NewDoc(p.Full, "");
    ui::Doc article = r.NewDoc(p.Article, "");
    // The saved copy, as the reader writes it after the load and reads it
    // without the network (a copy over a quarter of the budget is not kept).
    const std::string copy = "/tmp/hostile-copy-" + std::to_string(::getpid()) + ".json";
    const bool written = app::writeWholeOwnBy(copy, [&](const auto& write) {
      uint64_t bytes = 0;
      return app::writeCopy({std::move(p), 0}, [&](std::string_view piece) {
        bytes += piece.size();
        return bytes <= app::kCopiesBudget / 4 && write(piece);
      });
    });
    if (written && !app::readCopyFile(copy)) ::_exit(1);
    ::unlink(copy.c_str());
    out[0] = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    (void)!::write(fds[1], out, sizeof out);
    ::_exit(full.Pages() > 0 && article.Pages() >= 0 ? 0 : 1);
  }
  ::close(fds[1]);
  double got[2] = {0, 0};
  bool read = pid > 0 && ::read(fds[0], got, sizeof got) == static_cast<ssize_t>(sizeof got);
  ::close(fds[0]);
  int status = 0;
  rusage usage{};
  if (pid > 0) ::wait4(pid, &status, 0, &usage);
  Result res;
  res.seconds = got[0];
  res.bytes = static_cast<size_t>(got[1]);
  res.megabytes = static_cast<double>(usage.ru_maxrss) / 1024.0;
  res.ok = read && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return res;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> only(argv + 1, argv + argc);
  bool allWithin = true;
  std::printf("%-34s %10s %9s %9s  %s\n", "case", "bytes", "seconds", "peak MB", "budget");
  for (const Case& c : cases()) {
    bool wanted = only.empty();
    for (const auto& o : only) wanted = wanted || c.name.find(o) != std::string::npos;
    if (!wanted) continue;
    Result r = measure(c);
    bool within = r.ok && r.seconds <= c.seconds && r.megabytes <= c.megabytes;
    allWithin = allWithin && within;
    std::printf("%-34s %10zu %9.2f %9.1f  %s (%.0f s, %.0f MB)\n", c.name.c_str(), r.bytes,
                r.seconds, r.megabytes,
                !r.ok    ? "FAILED"
                : within ? "within"
                         : "OVER",
                c.seconds, c.megabytes);
    std::fflush(stdout);
  }
  return allWithin ? 0 : 1;
}
