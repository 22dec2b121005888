// Text in scripts other than Latin: break points, joined and reordered
// letters, right-to-left lines, and the multilingual sample page laid out
// on both tablets without losing a letter. The fallback fonts are those the
// install script puts in place.
#include "ui/script.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <fstream>
#include <sstream>

#include "helpers.h"
#include "page/reduce.h"
#include "ui/doc.h"

namespace {

using namespace uitest;

std::string joinedUp(const std::vector<std::string>& pieces) {
  std::string s;
  for (const std::string& p : pieces) s += p;
  return s;
}

// Characters no line or piece may start with in Japanese and Chinese.
bool badStart(std::string_view s) {
  for (std::string_view no : {"\u3002", "\u3001", "\uff0c", "\u300d", "\uff09", "\u3083", "\u3087",
                              "\u3063", "\u30c3", "\u30fc"})
    if (s.starts_with(no)) return true;
  return false;
}

TEST(Pieces, BreakWhereTheScriptAllows) {
  struct Case {
    std::string word;
    size_t minPieces, maxPieces;
    std::string whole;  // a piece that must stay whole, if any
  };
  const Case cases[] = {
      {"\u8aad\u3081\u307e\u3059\u3002\u3061\u3087\u3063\u3068\u3057\u305f\u300c\u3083\u300d\u3084"
       "\u300c\u30c3\u300d\u3082\u3001\u884c\u306e\u982d",
       8, 40, ""},
      {"iPhone\u3084iOS\u306e\u8a18\u4e8b", 3, 10, "iPhone"},
      {"\u8fd9\u662f\u4e00\u4e2a\u9605\u8bfb\u5668\u3002\uff08\u62ec\u53f7\uff09\u4e5f", 6, 20, ""},
      // Thai: between words, found by the dictionary.
      {"\u0e19\u0e35\u0e48\u0e04\u0e37\u0e2d\u0e42\u0e1b\u0e23\u0e41\u0e01\u0e23\u0e21", 2, 6, ""},
      // Lao, Khmer and Burmese: by their dictionaries ("Lao language",
      // "I love the Khmer language", "I am learning Burmese").
      {"\u0e9e\u0eb2\u0eaa\u0eb2\u0ea5\u0eb2\u0ea7", 2, 4, ""},
      {"\u1781\u17d2\u1789\u17bb\u17c6\u179f\u17d2\u179a\u17a1\u17b6\u1789\u17cb\u1797\u17b6\u179f"
       "\u17b6\u1781\u17d2\u1798\u17c2\u179a",
       2, 8, ""},
      {"\u1000\u103b\u103d\u1014\u103a\u1010\u1031\u102c\u103a\u1019\u103c\u1014\u103a\u1019\u102c"
       "\u1005\u102c\u1000\u102d\u102f\u101c\u1031\u1037\u101c\u102c\u1014\u1031\u101e\u100a\u103a",
       2, 10, ""},
      // Words of scripts that use spaces stay whole.
      {"breaking-news", 1, 1, ""},
      {"\ub9ac\ub354\uc785\ub2c8\ub2e4.", 1, 1, ""},
      {"\u0645\u0631\u062d\u0628\u0627", 1, 1, ""},
      {"", 1, 1, ""},
  };
  for (const Case& c : cases) {
    std::vector<std::string> pieces = ui::Pieces(c.word);
    EXPECT_EQ(joinedUp(pieces), c.word);
    EXPECT_GE(pieces.size(), c.minPieces) << c.word;
    EXPECT_LE(pieces.size(), c.maxPieces) << c.word;
    for (size_t k = 1; k < pieces.size(); ++k) EXPECT_FALSE(badStart(pieces[k])) << pieces[k];
    for (const std::string& p : pieces) EXPECT_FALSE(p.ends_with("\u300c")) << p;
    if (!c.whole.empty()) {
      EXPECT_TRUE(std::ranges::any_of(pieces, [&](auto& p) { return p.starts_with(c.whole); }));
    }
  }
}

// A run longer than any page keeps only some of its break points.
TEST(Pieces, TooManyAreThinnedOut) {
  std::string run;
  for (int i = 0; i < 1000; ++i) run += "\u65e5\u672c";
  EXPECT_EQ(ui::Pieces(run).size(), 2000u);
  std::vector<std::string> few = ui::Pieces(run, 100);
  EXPECT_LE(few.size(), 100u);
  EXPECT_GE(few.size(), 50u);
  EXPECT_EQ(joinedUp(few), run);
}

TEST(Script, DirectionAndShapes) {
  const std::pair<const char*, bool> directions[] = {
      {"\u05e9\u05dc\u05d5\u05dd world", true},
      {"hello \u05e9\u05dc\u05d5\u05dd", false},
      {"2026 \u0645\u0631\u062d\u0628\u0627", true},  // digits have no direction of their own
      {"\u65e5\u672c", false},
      {"", false},
  };
  for (auto [text, rtl] : directions) EXPECT_EQ(ui::RightToLeft(text), rtl) << text;

  const std::pair<const char*, const char*> shapes[] = {
      // Seen initial, lam and alef as one final form, meem isolated.
      {"\u0633\u0644\u0627\u0645", "\ufeb3\ufefc\ufee1"},
      {"\u0644\u0627", "\ufefb"},  // lam and alef become one
      // Indic vowel signs written before their consonant cluster.
      {"\u0915\u093f", "\u093f\u0915"},
      {"\u0915\u094d\u0937\u093f", "\u093f\u0915\u094d\u0937"},
      {"\u0926\u093f\u0916\u093e", "\u093f\u0926\u0916\u093e"},
      {"\u0995\u09cb", "\u09c7\u0995\u09be"},  // Bengali o: its first part moves
      {"\u1019\u1031", "\u1031\u1019"},        // Myanmar e
      {"\u093f", "\u093f"},                    // alone, it has nowhere to go
      {"\u0915\u0943", ""},                    // a vowel sign below stays
      {"\u05e9\u05dc\u05d5\u05dd", ""},        // Hebrew needs no joining
      {"plain", ""},
  };
  const std::pair<const char*, const char*> labels[] = {
      {"\u05e9\u05dc\u05d5\u05dd world", "world \u05dd\u05d5\u05dc\u05e9"},
      {"hello \u05e9\u05dc\u05d5\u05dd!", "hello \u05dd\u05d5\u05dc\u05e9!"},
      {"\u0633\u0644\u0627\u0645 (1)", "(1) \ufee1\ufefc\ufeb3"},
      {"\u0926\u093f\u0916\u093e", "\u093f\u0926\u0916\u093e"},
      {"caf\u00e9 \u2026", "caf\u00e9 \u2026"},
  };
  for (auto [line, want] : labels) EXPECT_EQ(ui::Visual(line), want) << line;
  for (auto [word, want] : shapes)
    EXPECT_EQ(ui::Shaped(word), std::string(want) == word ? "" : want) << word;
}

class Bidi : public LayoutTest {};

// A shaped word's glyphs from left to right, each named by the letter of
// the word whose plain glyph it is, or "*" for another form (joined, a
// ligature).
std::string visualLetters(const ui::pline& l, const ui::pword& w) {
  const auto shape = w.Shape(*l.f);
  if (!shape) return "not shaped";
  std::vector<char32_t> letters = ui::Runes(w.s);
  std::string out;
  int lastX = INT_MIN;
  for (const ui::ShapedGlyph& g : shape->glyphs) {
    if (g.x < lastX) return "not left to right";
    lastX = g.x;
    if (!out.empty()) out += ' ';
    auto plain = std::ranges::find_if(
        letters, [&](char32_t c) { return ui::GlyphIndex(*g.font, c) == g.id; });
    if (plain != letters.end()) {
      ui::AppendRune(out, *plain);
    } else {
      out += '*';
    }
  }
  return out;
}

// x positions of a line's words, in logical order.
std::vector<int> xs(const ui::pline& l) {
  std::vector<int> out;
  for (const ui::pword& w : l.words) out.push_back(w.x);
  return out;
}

TEST_F(Bidi, RightToLeftLinesEndAtTheRightEdge) {
  std::string arabic;
  for (int i = 0; i < 30; ++i) arabic += "\u0647\u0630\u0627 \u0642\u0627\u0631\u0626 ";
  page::Block linked = Para(
      "\u0644\u0645\u0633 \u0627\u0644\u0631\u0648\u0627\u0628\u0637 "
      "\u0644\u0641\u062a\u062d\u0647\u0627");
  linked.Links.push_back(page::Range{7, 23, 3});
  ui::Doc d = r.NewDoc({Para(arabic), linked, Para("\u05d2\u05dd Tolvane reader.")}, "");
  const auto& lines = d.pages[0];
  ASSERT_GE(lines.size(), 4u);
  const int right = g.PageWidth();
  for (const ui::pline& l : lines) {
    ASSERT_FALSE(l.words.empty());
    int end = 0;
    for (const ui::pword& w : l.words) end = std::max(end, w.x + w.w);
    EXPECT_EQ(end, right - l.x);
    EXPECT_GT(l.words.front().x, l.words.back().x);  // the first word on the right
  }
  // Arabic is set by the shaping engine, right to left and joined; the
  // words keep their letters as written, so selections and copies read
  // right.
  const ui::pword& first = lines[0].words[0];
  EXPECT_EQ(first.s, "\u0647\u0630\u0627");
  EXPECT_EQ(visualLetters(lines[0], first), "\u0627 * *");  // alef alone, thal and heh joined
  EXPECT_EQ(d.Text(0, {0, 0}, {0, 1}), "\u0647\u0630\u0627 \u0642\u0627\u0631\u0626");
  // The link keeps its word, and its target stands where the word is drawn.
  const ui::pline& l = lines[lines.size() - 2];
  ASSERT_EQ(l.words.size(), 3u);
  EXPECT_EQ(l.words[1].link, 3);
  auto [link, form] = d.Hit(0, g.textLeft + l.x + l.words[1].x + 5, l.y + 5);
  EXPECT_EQ(link, 3);
  EXPECT_EQ(d.WordAt(0, g.textLeft + l.x + l.words[2].x + 2, l.y + 2)->Word, 2);
  // Latin words in a Hebrew line keep their left-to-right order, and the
  // full stop after them moves to the far left, where the sentence ends;
  // copied, the words read as written.
  const ui::pline& mixed = lines.back();
  ASSERT_EQ(mixed.words.size(), 4u);
  EXPECT_EQ(mixed.words[3].s, ".");
  EXPECT_TRUE(mixed.words[3].joined);
  std::vector<int> x = xs(mixed);
  EXPECT_GT(x[0], x[2]);
  EXPECT_LT(x[1], x[2]);
  EXPECT_LT(x[3], x[1]);
  EXPECT_EQ(d.Text(0, {int(lines.size()) - 1, 0}, {int(lines.size()) - 1, 3}),
            "\u05d2\u05dd Tolvane reader.");
}

TEST_F(Bidi, LeftToRightLinesWithRightToLeftWords) {
  ui::Doc d = r.NewDoc(
      {Para("Shalom is \u05e9\u05dc\u05d5\u05dd in Hebrew (\u05e2\u05d1\u05e8\u05d9\u05ea).")}, "");
  const ui::pline& l = d.pages[0][0];
  // The brackets stand at the line's level, the Hebrew word between them
  // runs right to left: three parts of one word, no space between them.
  ASSERT_EQ(l.words.size(), 8u);
  std::vector<int> x = xs(l);
  EXPECT_TRUE(std::ranges::is_sorted(x));
  EXPECT_EQ(x[0], 0);
  EXPECT_EQ(visualLetters(l, l.words[2]), "\u05dd \u05d5 \u05dc \u05e9");
  EXPECT_EQ(l.words[5].s, "(");
  EXPECT_EQ(visualLetters(l, l.words[6]), "\u05ea \u05d9 \u05e8 \u05d1 \u05e2");
  EXPECT_EQ(l.words[7].s, ").");
  EXPECT_EQ(x[6], x[5] + l.words[5].w);
  EXPECT_EQ(d.Text(0, {0, 4}, {0, 7}), "Hebrew (\u05e2\u05d1\u05e8\u05d9\u05ea).");
}

// Hindi: the shaping engine joins the consonants around a virama (no bare
// virama drawn) and puts the vowel sign "i" before its consonant.
TEST_F(Bidi, IndicWordsAreShaped) {
  ui::Doc d = r.NewDoc({Para("\u0939\u093f\u0928\u094d\u0926\u0940 \u0915\u093f")}, "");
  const ui::pline& l = d.pages[0][0];
  ASSERT_EQ(l.words.size(), 2u);
  for (const ui::pword& w : l.words) {
    const auto shape = w.Shape(*l.f);
    ASSERT_TRUE(shape) << w.s;
    EXPECT_EQ(w.w, shape->width);
    for (const ui::ShapedGlyph& g : shape->glyphs)
      EXPECT_NE(g.id, ui::GlyphIndex(*g.font, U'\u094d')) << w.s;
  }
  EXPECT_LT(l.words[0].Shape(*l.f)->glyphs.size(), ui::Runes(l.words[0].s).size());
  // "ki": the sign's glyph stands left of the consonant's.
  const auto ki = l.words[1].Shape(*l.f)->glyphs;
  ASSERT_EQ(ki.size(), 2u);
  EXPECT_EQ(ki[1].id, ui::GlyphIndex(*ki[1].font, U'\u0915'));
}

TEST_F(Bidi, JapaneseBreaksBetweenCharacters) {
  std::string text;
  for (int i = 0; i < 12; ++i)
    text +=
        "\u96fb\u5b50\u30da\u30fc\u30d1\u30fc\u306e\u7aef\u672b\u3067\u3001\u8aad\u3081"
        "\u307e\u3059\u3002\u300c\u9577\u3044\u8a18\u4e8b\u300d\u3082\u3061\u3087\u3063\u3068";
  ui::Doc d = r.NewDoc({Para(text)}, "");
  const auto& lines = d.pages[0];
  ASSERT_GE(lines.size(), 3u);
  std::string all;
  for (const ui::pline& l : lines) {
    EXPECT_FALSE(badStart(l.words.front().s)) << l.words.front().s;
    int end = l.words.back().x + l.words.back().w;
    EXPECT_LE(end, g.PageWidth());
    // Full lines: no cut word leaves a gap wider than two characters.
    if (&l != &lines.back()) {
      EXPECT_GT(end, g.PageWidth() - 2 * r.Faces(1, ui::Style::Plain)->body.Advance(U'\u96fb'));
    }
    for (const ui::pword& w : l.words) all += w.s;
  }
  EXPECT_EQ(all, text);
  // Copied across a line end, the text has no space that was not there.
  const int last = int(lines[0].words.size()) - 1;
  std::string across = d.Text(0, {0, last}, {1, 0});
  EXPECT_EQ(across, lines[0].words[size_t(last)].s + lines[1].words[0].s);
}

// A link inside a run without spaces covers its own characters only.
TEST_F(Bidi, LinksInsideARunWithoutSpaces) {
  const std::string before = "\u65e5\u672c\u8a9e\u306e", linked = "\u30ea\u30f3\u30af",
                    after = "\u3067\u3059\u3002";
  page::Block b = Para(before + linked + after);
  b.Links.push_back(page::Range{int(before.size()), int(before.size() + linked.size()), 5});
  std::string inLink, outside;
  for (const ui::pword& w : r.words(b)) (w.link == 5 ? inLink : outside) += w.s;
  EXPECT_EQ(inLink, linked);
  EXPECT_EQ(outside, before + after);
}

TEST_F(Bidi, LostLettersAreCounted) {
  ui::Doc fine = r.NewDoc({Para("\u65e5\u672c\u8a9e and \U0001F600 \U0001FAE0")}, "");
  EXPECT_EQ(fine.Lost, 0);
  EXPECT_FALSE(fine.Lossy());
  // Linear B: no font has it.
  ui::Doc lossy =
      r.NewDoc({Para("Linear B: \U00010000\U00010001\U00010002 and more words here")}, "");
  EXPECT_EQ(lossy.Lost, 3);
  EXPECT_TRUE(lossy.Lossy());
  // A table row tried beside the one before it, then laid out alone, counts once.
  ui::Doc rows = r.NewDoc({Para("Year", page::KindRow),
                           Para("\U00010000\U00010001\U00010002 " + Lines(2), page::KindRow)},
                          "");
  EXPECT_EQ(rows.Lost, 3);
}

// The multilingual sample on both tablets: every letter drawn, Japanese
// lines never start with a closing mark, right-to-left paragraphs end at
// the right edge.
TEST(Sample, EveryScriptOnBothTablets) {
  std::ifstream in(SAMPLES_DIR "/multilingual.html", std::ios::binary);
  std::stringstream html;
  html << in.rdbuf();
  page::Page p = page::FromHtml(html.str(), "text/html; charset=utf-8", "https://example.com/");
  ASSERT_FALSE(p.Article.empty());
  for (auto [w, h] : {std::pair{1620, 2160}, std::pair{954, 1696}}) {
    const ui::Geometry g(w, h);
    ui::Renderer r;
    ui::Doc d = r.NewDoc(p.Article, "", {.geometry = g});
    EXPECT_EQ(d.Lost, 0) << w;
    int rtlLines = 0, words = 0;
    for (const auto& page : d.pages) {
      for (const ui::pline& l : page) {
        if (l.words.empty()) continue;
        words += int(l.words.size());
        EXPECT_FALSE(badStart(l.words.front().s)) << l.words.front().s;
        if (ui::RightToLeft(p.Article[size_t(l.block)].Text)) {
          ++rtlLines;
          int end = 0;
          for (const ui::pword& word : l.words) end = std::max(end, word.x + word.w);
          EXPECT_EQ(end, g.PageWidth() - l.x) << l.words.front().s;
        }
      }
    }
    EXPECT_GE(rtlLines, 6) << w;
    EXPECT_GT(words, 300) << w;
  }
}

}  // namespace
