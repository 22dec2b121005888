// Layout and drawing on the larger tablet at text size M: NewDoc of a
// 20,000-word article, and drawing one full reading screen of it; the
// article in both styles (book/0 plain, book/1 book); a large table against
// its text as paragraphs.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "page/page.h"
#include "page/text.h"
#include "ui/reading.h"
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

ui::Setting styleOf(const benchmark::State& state) {
  return ui::Setting{state.range(0) ? ui::Style::Book : ui::Style::Plain, "en"};
}

// NewDoc of the blocks, the glyph caches warm as a running reader has them.
void newDoc(benchmark::State& state, const std::vector<page::Block>& blocks,
            const ui::Setting& setting = {}) {
  ui::Renderer r;
  r.NewDoc(blocks, "", setting);
  for (auto _ : state) benchmark::DoNotOptimize(r.NewDoc(blocks, "End of article.", setting));
  state.counters["pages"] = r.NewDoc(blocks, "", setting).Pages();
}

void BM_NewDoc(benchmark::State& state) {
  newDoc(state, article(), styleOf(state));
}
BENCHMARK(BM_NewDoc)
    ->ArgName("book")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// 20,000 characters of Japanese in paragraphs of about 200, each broken
// between characters, a few links among them.
std::vector<page::Block> japanese() {
  const std::string sentence =
      "\u96fb\u5b50\u30da\u30fc\u30d1\u30fc\u306e\u7aef\u672b\u3067\u3001\u30a6\u30a7"
      "\u30d6\u306e\u30da\u30fc\u30b8\u3092\u5927\u304d\u306a\u6587\u5b57\u3067\u8aad"
      "\u3080\u305f\u3081\u306e\u30ea\u30fc\u30c0\u30fc\u3067\u3059\u3002\u300c\u9577"
      "\u3044\u8a18\u4e8b\u300d\u3082\u8aad\u3081\u307e\u3059\u3002";  // 50 characters
  std::vector<page::Block> blocks;
  for (int n = 0; n < 100; ++n) {
    if (n % 10 == 0)
      blocks.push_back(page::TextBlock(page::KindHeading, 2, "\u7b2c" + std::to_string(n / 10)));
    std::string t;
    for (int s = 0; s < 4; ++s) t += sentence;
    page::Block b = page::TextBlock(page::KindPara, 0, t);
    b.Links.push_back(page::Range{30, 60, n + 1});
    blocks.push_back(std::move(b));
  }
  return blocks;
}

// A 200-row, 8-column table (table/1), against the same cells' text as
// paragraphs (table/0): what a grid's column measuring costs.
std::vector<page::Block> table(bool asTable) {
  std::vector<page::Block> blocks;
  const char* cells[] = {"Western Ridge", "6.2 km", "1013",         "very hard",
                         "6:40",          "Closed", "Dec\u2013Feb", "marked"};
  for (int r = 0; r < 200; ++r) {
    page::Block b;
    b.Kind = asTable ? page::KindRow : page::KindPara;
    b.Table = 1;
    for (int c = 0; c < 8; ++c) {
      if (!b.Text.empty()) b.Text += "   ";
      std::string cell(cells[c]);
      if (c == 0) cell.append(" ").append(std::to_string(r));
      if (asTable) {
        b.Cells.push_back({int(b.Text.size()), int(b.Text.size() + cell.size()), r == 0, 1});
      }
      b.Text += cell;
    }
    blocks.push_back(std::move(b));
  }
  return blocks;
}

void BM_NewDocTable(benchmark::State& state) {
  newDoc(state, table(state.range(0) == 1));
}
BENCHMARK(BM_NewDocTable)
    ->ArgName("table")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

void BM_NewDocJapanese(benchmark::State& state) {
  newDoc(state, japanese());
}
BENCHMARK(BM_NewDocJapanese)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// About 20,000 words of Arabic: every word set by the shaping engine, every
// line put in visual order.
std::vector<page::Block> arabic() {
  const std::string sentence =
      "\u0641\u064a \u0635\u0628\u0627\u062d \u0643\u0644 \u064a\u0648\u0645\u060c "
      "\u064a\u062e\u0631\u062c \u0627\u0644\u0646\u0627\u0633 \u0625\u0644\u0649 "
      "\u0627\u0644\u0623\u0633\u0648\u0627\u0642 \u0627\u0644\u0642\u062f\u064a\u0645\u0629 "
      "\u0641\u064a \u0627\u0644\u0645\u062f\u064a\u0646\u0629 (2026). ";  // 10 words
  std::vector<page::Block> blocks;
  for (int n = 0; n < 500; ++n) {
    std::string t;
    for (int s = 0; s < 4; ++s) t += sentence;
    page::Block b = page::TextBlock(page::KindPara, 0, t);
    b.Links.push_back(page::Range{0, 20, n + 1});
    blocks.push_back(std::move(b));
  }
  return blocks;
}

void BM_NewDocArabic(benchmark::State& state) {
  newDoc(state, arabic());
}
BENCHMARK(BM_NewDocArabic)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

void BM_ReadingScreen(benchmark::State& state) {
  ui::Renderer r;
  ui::Doc doc = r.NewDoc(article(), "", styleOf(state));
  ui::PageArgs a;
  a.HostLabel = ui::HostOf("https://example.com/a/long/article");
  a.ModeLabel = std::string("FULL PAGE");
  a.SizeName = std::string("M");
  a.Index = 3;
  ui::DrawPage(r, ui::Geometry(), doc, a);
  for (auto _ : state) {
    ui::Screen<ui::PageLayout> s = ui::DrawPage(r, ui::Geometry(), doc, a);
    benchmark::DoNotOptimize(s.Frame.Pix.data());
    r.Recycle(std::move(s.Frame));  // drawn over by the next, as in the reader
  }
}
BENCHMARK(BM_ReadingScreen)
    ->ArgName("book")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
