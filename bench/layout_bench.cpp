// Layout and drawing on the larger tablet at text size M: NewDoc of a
// 20,000-word article, and drawing one full reading screen of it.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "page/page.h"
#include "page/text.h"
#include "ui/renderer.h"

namespace {

// About 20,000 words: headings, paragraphs with links, list items, a
// quotation, preformatted lines and table rows, repeated.
std::vector<page::Block> article() {
  std::vector<page::Block> blocks;
  const std::string sentence =
      "The keepers trimmed the wicks, polished the lens and wrote the weather in the logbook "
      "every three hours, whatever the sea was doing outside. ";
  int words = 0, n = 0;
  while (words < 20000) {
    ++n;
    blocks.push_back(page::TextBlock(page::KindHeading, 2, "Part " + std::to_string(n)));
    for (int p = 0; p < 5; ++p) {
      std::string t;
      for (int s = 0; s < 4; ++s) t += sentence;
      page::Block b = page::TextBlock(page::KindPara, 0, t);
      b.Links.push_back(page::Range{12, 40, n});
      words += page::CountWords(t);
      blocks.push_back(std::move(b));
    }
    for (int i = 0; i < 3; ++i)
      blocks.push_back(
          page::TextBlock(page::KindItem, 0, "\u2022 A point worth listing, " + std::to_string(i)));
    blocks.push_back(page::TextBlock(page::KindQuote, 0, sentence + sentence));
    blocks.push_back(page::TextBlock(page::KindPre, 0, "06:00  Wind WSW 8, heavy sea."));
    blocks.push_back(page::TextBlock(page::KindRow, 0, "Year   Keepers"));
    blocks.push_back(page::TextBlock(page::KindRow, 0, "1905   4"));
    words += 40;
  }
  return blocks;
}

void BM_NewDoc(benchmark::State& state) {
  ui::Setup(1620, 2160);
  ui::Renderer r;
  r.SetScale(1.0);
  const std::vector<page::Block> blocks = article();
  r.NewDoc(blocks, "");  // warm the glyph caches, as a running reader has them
  for (auto _ : state) benchmark::DoNotOptimize(r.NewDoc(blocks, "End of article."));
  state.counters["pages"] = r.NewDoc(blocks, "").Pages();
}
BENCHMARK(BM_NewDoc)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_ReadingScreen(benchmark::State& state) {
  ui::Setup(1620, 2160);
  ui::Renderer r;
  r.SetScale(1.0);
  ui::Doc doc = r.NewDoc(article(), "");
  ui::PageArgs a;
  a.HostLabel = ui::HostOf("https://example.com/a/long/article");
  a.ModeLabel = std::string("FULL PAGE");
  a.SizeName = std::string("M");
  a.Index = 3;
  r.Page(doc, a);
  for (auto _ : state) benchmark::DoNotOptimize(r.Page(doc, a));
}
BENCHMARK(BM_ReadingScreen)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
