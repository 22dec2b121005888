// Random markup and bytes through the whole reduction: nothing may crash (the
// sanitizers watch), and every page keeps the model's invariants.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "page/charset.h"
#include "page/html.h"
#include "page/reduce.h"
#include "page/text.h"

namespace page {
namespace {

// Pieces that exercise the builder's handlers, glued in random order with
// random bytes between them.
const char* const kPieces[] = {
    "<p>",
    "</p>",
    "<div class=nav>",
    "</div>",
    "<a href=/x>",
    "<a href=\"#f\">",
    "</a>",
    "<ul>",
    "<ol>",
    "<li>",
    "</ul>",
    "<table><tr><td>",
    "</td><td>",
    "<h2>",
    "</h2>",
    "<blockquote>",
    "<pre>\tcode\n\n",
    "</pre>",
    "<img src=/i.jpg>",
    "<img srcset=\"a 2000w, b\">",
    "<form><input name=q>",
    "</form>",
    "<noscript>",
    "</noscript>",
    "<article>",
    "<nav>",
    "<sup class=reference>",
    "<span hidden>",
    "<script type=application/ld+json>{\"articleBody\":\"",
    "\"}</script>",
    "<br>",
    "&amp;",
    "&#x1F600;",
    "\xC2\xA0",
    "\xE2\x80\x83",
    "\xFF",
    "text ",
    "word",
    "  ",
    "\n",
    "<meta charset=shift_jis>",
    "<base href=../>",
    "<title>",
    "</title>",
};

// The assertions here return from this helper alone, which is why the callers wrap it in
// ASSERT_NO_FATAL_FAILURE. Link ranges are half-open byte offsets into the block's own text.
void checkInvariants(const Page& p, const std::vector<Block>& blocks) {
  for (const Block& b : blocks) {
    for (const Range& r : b.Links) {
      ASSERT_LE(0, r.Start);
      // Strictly less, so a range that covers no text is refused.
      ASSERT_LT(r.Start, r.End);
      ASSERT_LE(r.End, static_cast<int>(b.Text.size()));
      // Link numbers start at 1 and reach the size of Links, so number n stands for entry n - 1. A
      // block's own Link, checked below, may also be 0.
      ASSERT_GE(r.Link, 1);
      ASSERT_LE(r.Link, static_cast<int>(p.Links.size()));
    }
    ASSERT_GE(b.Link, 0);
    ASSERT_LE(b.Link, static_cast<int>(p.Links.size()));
    // Holds for preformatted blocks too, although the pre piece feeds in a tab and newlines.
    ASSERT_EQ(b.Text.find_first_of("\r\n\t"), std::string::npos) << b.Text;
    switch (b.Kind) {
      case KindImage:
        ASSERT_TRUE(b.Text.empty());
        ASSERT_FALSE(b.Image.empty());
        break;
      case KindForm:
        ASSERT_TRUE(b.Form);
        break;
      case KindPre:
        // Spaces alone are enough here, while the default case demands something other than white
        // space.
        ASSERT_FALSE(b.Text.empty());
        break;
      default:
        ASSERT_TRUE(HasNonSpace(b.Text)) << b.Kind;
    }
  }
}

TEST(Robustness, RandomMarkup) {
  // The fixed seed makes a failing round come back on the next run with the same standard library.
  std::mt19937 rng(20261215);
  for (int round = 0; round < 1000; ++round) {
    std::string html;
    int pieces = std::uniform_int_distribution<int>(1, 120)(rng);
    for (int i = 0; i < pieces; ++i) {
      // About one step in five adds a raw byte, which can split a tag or a UTF-8 sequence; the
      // others add a whole piece.
      if (rng() % 5 == 0) {
        html += static_cast<char>(rng() % 256);
      } else {
        html += kPieces[rng() % std::size(kPieces)];
      }
    }
    std::string text = Decode(html, Sniff(html, ""));
    Html doc = Html::Parse(std::move(text));
    Page p = Reduce(doc.Document(), "https://example.com/a/b");
    // Without this wrapper a failed check would leave the helper and the loop would carry on. The
    // markup is printed so that the page can be rebuilt.
    ASSERT_NO_FATAL_FAILURE(checkInvariants(p, p.Full)) << html;
    ASSERT_NO_FATAL_FAILURE(checkInvariants(p, p.Article)) << html;
    // The pieces hold relative addresses and a relative base, so this shows that they were
    // resolved against the page's address.
    for (const auto& link : p.Links) ASSERT_TRUE(link.starts_with("http")) << link;
  }
}

TEST(Robustness, RandomBytesEveryEncoding) {
  std::mt19937 rng(7);
  const char* encodings[] = {"UTF-8",          "Shift_JIS",    "EUC-JP",      "ISO-2022-JP",
                             "gb18030",        "GBK",          "Big5",        "EUC-KR",
                             "UTF-16LE",       "UTF-16BE",     "KOI8-U",      "ISO-8859-16",
                             "x-user-defined", "windows-1252", "replacement", "macintosh"};
  for (int round = 0; round < 50; ++round) {
    // The length runs from 0 to 300, so empty input and sequences cut off at the end both occur.
    std::string bytes(std::uniform_int_distribution<size_t>(0, 300)(rng), '\0');
    for (char& c : bytes) c = static_cast<char>(rng() % 256);
    for (const char* e : encodings) {
      std::string out = Decode(bytes, e);
      // Whatever came in, what comes out is valid UTF-8: decoding it as
      // UTF-8 changes nothing (a leading byte-order mark aside).
      if (!out.starts_with("\xEF\xBB\xBF")) {
        ASSERT_EQ(Decode(out, "UTF-8"), out) << e;
      }
      Html doc = Html::Parse(out);
      ASSERT_NE(doc.Document(), nullptr);
    }
    (void)PrescanEncoding(bytes);
  }
}

}  // namespace
}  // namespace page
