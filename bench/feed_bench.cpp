// Parsing a 2 MiB feed, as sites that carry whole articles serve them: MB/s
// for RSS 2.0 (content:encoded in CDATA, descriptions as escaped HTML),
// Atom (escaped HTML content) and JSON Feed, of the same entries.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "feed/feed.h"

namespace {

// Measures how fast feed::Parse gets through three synthetic feeds, one per format. Each builder
// wraps the same numbered articles in its format's markup and escaping, and keeps the finished
// text in a function-local static, so it is made once, on first use. The benchmarks pass that text
// to one shared timing loop as an argument, which puts the building before the first timed
// iteration. The size here is a floor: the builders test it before adding an entry, so a feed ends
// a little above 2,097,152 bytes.
constexpr size_t kFeedBytes = 2 << 20;

// An article of about 8 KB of HTML: paragraphs with links and emphasis.
std::string article(int n) {
  // The text depends on n alone, so runs are comparable. It holds quotes, an entity and newlines
  // for the escapers to work on, and no "]]>", which would end the RSS CDATA section early.
  std::string h;
  for (int p = 0; p < 20; ++p) {
    h += "<p>The committee met on day " + std::to_string(n) + " and reviewed <a href=\"/doc/" +
         std::to_string(n) + "/" + std::to_string(p) +
         "\">the report</a>, noting <em>several</em> points of order, a number of &amp; signs "
         "and the <strong>final</strong> figures for the year ahead, with a quote.</p>\n";
  }
  return h;
}

std::string escaped(const std::string& html) {
  // One pass over the input, so the ampersands it writes are not escaped again: "&amp;" becomes
  // "&amp;amp;". Quotes stay as they are, which suits element text but not attribute values.
  std::string out;
  for (char c : html) {
    if (c == '<') {
      out += "&lt;";
    } else if (c == '>') {
      out += "&gt;";
    } else if (c == '&') {
      out += "&amp;";
    } else {
      out += c;
    }
  }
  return out;
}

std::string jsonString(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    // The backslash goes in first and the character itself follows below. Control characters other
    // than newline pass through unescaped, so the input must not contain them.
    if (c == '"' || c == '\\') out += '\\';
    if (c == '\n') {
      out += "\\n";
      continue;
    }
    out += c;
  }
  return out + "\"";
}

const std::string& rss() {
  static const std::string s = [] {
    std::string f =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<rss version=\"2.0\" "
        "xmlns:content=\"http://purl.org/rss/1.0/modules/content/\" "
        "xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><channel><title>Reports</title>"
        "<link>https://example.com/</link>\n";
    for (int n = 0; f.size() < kFeedBytes; ++n) {
      const std::string k = std::to_string(n);
      f += "<item><title>Report " + k + " &amp; notes</title><link>https://example.com/r/" + k +
           "</link><guid isPermaLink=\"false\">report-" + k +
           "</guid><pubDate>Mon, 02 Jan 2006 15:04:05 GMT</pubDate><dc:creator>Jo</dc:creator>"
           "<description>" +
           escaped("<p>The committee met and reviewed <b>report " + k + "</b>.</p>") +
           "</description><content:encoded><![CDATA[" + article(n) +
           "]]></content:encoded></item>\n";
    }
    return f + "</channel></rss>\n";
  }();
  return s;
}

const std::string& atom() {
  static const std::string s = [] {
    std::string f =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<feed xmlns=\"http://www.w3.org/2005/Atom\">"
        "<title>Reports</title><link href=\"https://example.com/\"/>\n";
    for (int n = 0; f.size() < kFeedBytes; ++n) {
      const std::string k = std::to_string(n);
      // The title is escaped twice because its type is html: XML decoding leaves "&amp;", which as
      // HTML reads "&".
      f += "<entry><id>urn:report:" + k + "</id><title type=\"html\">Report " + k +
           " &amp;amp; notes</title><link href=\"/r/" + k +
           "\"/><published>2006-01-02T15:04:05Z</published><author><name>Jo</name></author>"
           "<summary>The committee met.</summary><content type=\"html\">" +
           escaped(article(n)) + "</content></entry>\n";
    }
    return f + "</feed>\n";
  }();
  return s;
}

const std::string& json() {
  static const std::string s = [] {
    std::string f =
        "{\"version\": \"https://jsonfeed.org/version/1.1\", \"title\": \"Reports\", "
        "\"home_page_url\": \"https://example.com/\", \"items\": [\n";
    for (int n = 0; f.size() < kFeedBytes; ++n) {
      const std::string k = std::to_string(n);
      // The separator goes before every item but the first, as JSON allows no trailing comma.
      f += std::string(n == 0 ? "" : ",\n") + "{\"id\": \"report-" + k + "\", \"url\": \"/r/" + k +
           "\", \"title\": \"Report " + k +
           " & notes\", \"date_published\": \"2006-01-02T15:04:05Z\", \"authors\": [{\"name\": "
           "\"Jo\"}], \"summary\": \"The committee met.\", \"content_html\": " +
           jsonString(article(n)) + "}";
    }
    return f + "]}\n";
  }();
  return s;
}

void parse(benchmark::State& state, const std::string& bytes, const char* type) {
  size_t entries = 0;
  for (auto _ : state) {
    auto f = feed::Parse(bytes, type, "https://example.com/feed");
    if (!f) {
      // The loop must be left after SkipWithError; returning also leaves the throughput and
      // counters unset.
      state.SkipWithError(f.error().detail.c_str());
      return;
    }
    entries = f->Entries.size();
    // The result is destroyed at the end of each pass, so freeing it is part of the measured time.
    benchmark::DoNotOptimize(f);
  }
  // Total bytes over all iterations, from which the library works out the rate.
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
  state.counters["entries"] = double(entries);
  state.counters["MiB"] = double(bytes.size()) / double(1 << 20);
}

void BM_ParseRss(benchmark::State& state) {
  parse(state, rss(), "application/rss+xml");
}
void BM_ParseAtom(benchmark::State& state) {
  parse(state, atom(), "application/atom+xml");
}
void BM_ParseJson(benchmark::State& state) {
  parse(state, json(), "application/feed+json");
}
BENCHMARK(BM_ParseRss)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseAtom)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseJson)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
