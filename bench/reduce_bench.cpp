// Parse and reduce a large realistic page: MB/s for the parse alone and for
// parse + reduce. With TOLVANE_CORPUS set to a folder of pages (its pages/
// subfolder, as the reading-view corpus keeps them), also the reduction alone
// of each page there, already parsed (BM_Reduce/<name>).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "page/html.h"
#include "page/reduce.h"

namespace {

// About 2 MB of page: a site header and menus, then sections of paragraphs
// with inline links, lists, tables, figures with srcsets and nested divs,
// boilerplate boxes and a footer.
const std::string& bigPage() {
  // The lambda runs once, on the first call, and later calls return the same string. Both page
  // benchmarks fetch it before their timed loop, so building the text is never part of a
  // measurement.
  static const std::string page = [] {
    std::string h =
        "<!DOCTYPE html><html><head><title>A long report</title>"
        "<meta property=og:image content=/lead.jpg><link rel=amphtml href=/amp>"
        "<script>var x = 1;</script><style>body{}</style></head><body>"
        "<header class=site-header><a href=/>Home</a><nav><ul>";
    for (int i = 0; i < 40; ++i) {
      h += "<li><a href=/section/" + std::to_string(i) + ">Section " + std::to_string(i) +
           "</a></li>";
    }
    h += "</ul></nav></header><main><article>";
    int n = 0;
    // The size is tested only between sections, so the last section is always whole and the page
    // ends somewhat above 2,000,000 bytes. The running number goes into ids, links and text, which
    // keeps the sections from being identical.
    while (h.size() < 2'000'000) {
      ++n;
      std::string k = std::to_string(n);
      h += "<section id=s" + k + "><h2>Part " + k + "</h2><div class=wrap><div class=inner>";
      for (int p = 0; p < 6; ++p) {
        h += "<p>The committee met on the " + k + "th day and reviewed <a href=\"/doc/" + k + "/" +
             std::to_string(p) + "\">document " + std::to_string(p) +
             "</a> in detail, noting <em>several</em> points of order, a number of &amp; "
             "signs, and the <strong>final</strong> figures for the year ahead.</p>";
      }
      h += "<ul><li>First point " + k + "</li><li>Second <a href=/p/" + k +
           ">point</a></li><li>Third point</li></ul>";
      h += "<table><tr><th>Item</th><th>Value</th></tr><tr><td>A" + k +
           "</td><td>1.5</td></tr><tr><td>B</td><td>2.5</td></tr></table>";
      h += "<figure><img src=/img/" + k + ".jpg srcset=\"/img/" + k + "-480.jpg 480w, /img/" + k +
           "-1200.jpg 1200w\" width=1200 height=800 alt=Figure><figcaption>Figure " + k +
           "</figcaption></figure>";
      h += "<div class=share-box><a href=/share?id=" + k + ">Share</a></div>";
      h += "</div></div></section>";
    }
    h += "</article></main><aside class=sidebar><h3>Related</h3><p>More</p></aside>"
         "<footer class=site-footer><p>Footer text</p></footer></body></html>";
    return h;
  }();
  return page;
}

// The document is created and destroyed inside the loop, so the time covers freeing the tree as
// well as building it.
void BM_Parse(benchmark::State& state) {
  const std::string& html = bigPage();
  for (auto _ : state) {
    page::Html doc = page::Html::Parse(html);
    benchmark::DoNotOptimize(doc.Document());
  }
  // Iterations times page size is the total input read, from which the library derives the bytes
  // per second.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * html.size()));
}
BENCHMARK(BM_Parse)->Unit(benchmark::kMillisecond);

// Same input and same byte count as BM_Parse, so the difference between the two times is roughly
// the cost of the reduction. The document is declared before the reduced page and so outlives it.
void BM_ParseAndReduce(benchmark::State& state) {
  const std::string& html = bigPage();
  for (auto _ : state) {
    page::Html doc = page::Html::Parse(html);
    page::Page p = page::Reduce(doc.Document(), "https://example.com/report");
    benchmark::DoNotOptimize(p.Full.size());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * html.size()));
}
BENCHMARK(BM_ParseAndReduce)->Unit(benchmark::kMillisecond);

// Has to run before the benchmarks are started, since it registers one for each page found. Every
// page is read and parsed here, and its document stays in memory as long as its benchmark is
// registered.
void registerCorpus(const std::filesystem::path& folder) {
  std::error_code ec;
  std::vector<std::filesystem::path> files;
  // With the error code passed in, a folder that cannot be opened gives an empty range instead of
  // an exception, and no corpus benchmark is registered.
  for (const auto& e : std::filesystem::directory_iterator(folder / "pages", ec)) {
    if (e.path().extension() == ".html") files.push_back(e.path());
  }
  // Directory order is unspecified; sorting keeps the order of the results the same from run to
  // run.
  std::ranges::sort(files);
  for (const auto& f : files) {
    std::ifstream in(f, std::ios::binary);
    // The benchmark runs long after this loop step has ended, so the lambda holds a share of the
    // document instead of a reference to a local.
    auto doc = std::make_shared<page::Html>(
        page::Html::Parse(std::string(std::istreambuf_iterator<char>(in), {})));
    benchmark::RegisterBenchmark(("BM_Reduce/" + f.stem().string()).c_str(), [doc](benchmark::State&
                                                                                       state) {
      for (auto _ : state) {
        page::Page p = page::Reduce(doc->Document(), "https://example.com/page");
        benchmark::DoNotOptimize(p.Full.size());
      }
    })->Unit(benchmark::kMicrosecond);
  }
}

}  // namespace

// Corpus pages are registered before the run starts, so a name filter on the command line applies
// to them too. Without the variable only the built-in page is measured.
int main(int argc, char** argv) {
  if (const char* corpus = std::getenv("TOLVANE_CORPUS")) registerCorpus(corpus);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
