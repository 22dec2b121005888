#include "ui/doc.h"

#include <gtest/gtest.h>

#include <tuple>

#include "helpers.h"
#include "ui/paragraph.h"
#include "ui/renderer.h"

namespace {

using namespace uitest;

class Flow : public LayoutTest {
 protected:
  const ui::Face& body() { return faces().body; }
  const ui::pageFaces& faces() { return *r.Faces(1, ui::Style::Plain); }
};

ui::pword Word(std::string s, int link = 0) {
  ui::pword w;
  w.s = std::move(s);
  w.link = link;
  return w;
}

TEST_F(Flow, WordsSplitAtSpacesWithLinksByStartOffset) {
  page::Block b = page::TextBlock(page::KindPara, 0, "  one   two\u00adx  \u200b  three ");
  b.Links = {{6, 11, 4}, {0, 40, 9}};  // "two..." starts at 8: first range wins
  auto w = r.words(b);
  ASSERT_EQ(w.size(), 3u);
  EXPECT_EQ(w[0].s, "one");
  EXPECT_EQ(w[0].link, 9);
  EXPECT_EQ(w[1].s, "twox");
  EXPECT_EQ(w[1].link, 4);
  EXPECT_EQ(w[2].s, "three");  // the zero-width space cleaned to nothing and went
  EXPECT_EQ(w[2].link, 9);
  // Ranges in order, as the builder makes them, with gaps and an empty one.
  page::Block ordered = page::TextBlock(page::KindPara, 0, "a b c d e f");
  ordered.Links = {{0, 1, 1}, {2, 3, 2}, {4, 4, 5}, {6, 9, 3}};
  std::vector<int> links;
  for (const auto& word : r.words(ordered)) links.push_back(word.link);
  EXPECT_EQ(links, (std::vector<int>{1, 2, 0, 3, 3, 0}));
}

TEST_F(Flow, ANoteMarkGluedToItsWordIsAWordOfItsOwn) {
  // "tide[3][4]." with two marks; "ebb." a link to its full stop.
  page::Block b = page::TextBlock(page::KindPara, 0, "tide[3][4]. ebb. fée[5]");
  b.Links = {{4, 7, 1}, {7, 10, 2}, {12, 16, 3}, {21, 24, 4}};
  std::vector<std::tuple<std::string, int, bool, int>> got;
  for (const ui::pword& w : r.words(b)) got.emplace_back(w.s, w.link, w.joined, w.at);
  EXPECT_EQ(got, (std::vector<std::tuple<std::string, int, bool, int>>{{"tide", 0, false, 0},
                                                                       {"[3]", 1, true, 4},
                                                                       {"[4].", 2, true, 7},
                                                                       {"ebb.", 3, false, 12},
                                                                       {"f\u00e9e", 0, false, 17},
                                                                       {"[5]", 4, true, 21}}));
  // Laid out, the mark follows its word without a space and is a target.
  const ui::Doc d = r.NewDoc({b}, "");
  const ui::pline& l = d.pages[0][0];
  ASSERT_GE(l.words.size(), 3u);
  EXPECT_EQ(l.words[1].x, l.words[0].x + l.words[0].w);
  EXPECT_EQ(d.Hit(0, d.Left + l.x + l.words[1].x + 2, l.y + 5).first, 1);
}

TEST_F(Flow, LinesNeverExceedTheLimit) {
  std::vector<ui::pword> words;
  for (int i = 0; i < 40; ++i) words.push_back(Word(i % 3 ? "word" : "longerword"));
  const int limit = 600, space = ui::width(body(), " ");
  auto lines = ui::flow(body(), words, limit);
  ASSERT_GT(lines.size(), 1u);
  size_t n = 0;
  for (const auto& l : lines) {
    EXPECT_EQ(l.front().x, 0);
    for (size_t k = 1; k < l.size(); ++k) EXPECT_EQ(l[k].x, l[k - 1].x + l[k - 1].w + space);
    EXPECT_LE(l.back().x + l.back().w, limit);
    n += l.size();
  }
  EXPECT_EQ(n, words.size());
  EXPECT_TRUE(ui::flow(body(), {}, limit).empty());
}

TEST_F(Flow, OverlongWordsAreCutAndKeepTheirLink) {
  std::string word(120, 'w');
  auto pieces = ui::hardBreak(body(), word, 500);
  ASSERT_GT(pieces.size(), 1u);
  std::string joined;
  for (const auto& p : pieces) {
    EXPECT_LE(ui::width(body(), p), 500);
    joined += p;
  }
  EXPECT_EQ(joined, word);
  // A hostile word of 50,000 characters is cut all the same, every piece
  // as long as it can be.
  std::string huge(50000, 'x');
  huge[25000] = 'W';
  auto many = ui::hardBreak(body(), huge, 500);
  size_t at = 0;
  for (size_t i = 0; i < many.size(); ++i) {
    EXPECT_LE(ui::width(body(), many[i]), 500);
    at += many[i].size();
    if (i + 1 < many.size()) {
      EXPECT_GT(ui::width(body(), many[i] + huge[at]), 500) << i;
    }
  }
  EXPECT_EQ(at, huge.size());
  // Even a limit narrower than one character makes progress.
  EXPECT_EQ(ui::hardBreak(body(), "\u00e9\u00e9", 1),
            (std::vector<std::string>{"\u00e9", "\u00e9"}));

  auto lines = ui::flow(body(), {Word("a"), Word(word, 7)}, 500);
  ASSERT_GE(lines.size(), 3u);
  for (size_t i = 1; i < lines.size(); ++i)
    for (const auto& w : lines[i]) EXPECT_EQ(w.link, 7);
}

TEST_F(Flow, LongTokensBreakAtTheirPunctuation) {
  const std::string address = "https://www.example.org/reports/2026/annual/summary.html";
  const int limit = ui::width(body(), "https://www.example.org/reports/20");
  auto h = ui::Hyphenator::For("en");
  ASSERT_TRUE(h);
  for (const ui::Hyphenator* hyphenation : {static_cast<const ui::Hyphenator*>(nullptr), h.get()}) {
    // Alone wider than the line: pieces that end at the address's own
    // punctuation, without a hyphen, together the address as written.
    auto lines = ui::flow(body(), {Word(address)}, limit, false, hyphenation);
    ASSERT_GT(lines.size(), 1u);
    std::string joined;
    for (const auto& l : lines) {
      ASSERT_EQ(l.size(), 1u);
      EXPECT_LE(l[0].x + l[0].w, limit);
      EXPECT_FALSE(l[0].hyphen);
      joined += l[0].s;
      if (&l != &lines.back()) {
        EXPECT_TRUE(std::string("/.").find(l[0].s.back()) != std::string::npos) << l[0].s;
      }
    }
    EXPECT_EQ(joined, address);
  }
  // A token that fits a line alone but not the end of this one: PLAIN
  // takes it whole to the next line; BOOK breaks it after its punctuation
  // rather than leave a gap.
  const std::vector<ui::pword> words = {Word("See"), Word("also"),
                                        Word("pic.twitter.com/AbCdEfGh")};
  const int narrow = ui::width(body(), "See also pic.twitter.com/Ab");
  auto plain = ui::flow(body(), words, narrow);
  ASSERT_EQ(plain.size(), 2u);
  EXPECT_EQ(plain[1][0].s, "pic.twitter.com/AbCdEfGh");
  auto book = ui::flow(body(), words, narrow, false, h.get());
  ASSERT_EQ(book.size(), 2u);
  EXPECT_EQ(book[0].back().s, "pic.twitter.com/");
  EXPECT_EQ(book[1][0].s, "AbCdEfGh");
  EXPECT_TRUE(book[1][0].joined);
}

TEST_F(Flow, JustifiedLinesMayTightenTheirSpaces) {
  const int w = ui::width(body(), "word"), space = ui::width(body(), " ");
  ASSERT_GE(space, 5);
  // Six words a line fit only with spaces at 85 % of the natural space.
  const int limit = 6 * w + 5 * space * 85 / 100;
  const std::vector<ui::pword> words(20, Word("word"));
  const auto loose = ui::flow(body(), words, limit);
  const auto tight = ui::flow(body(), words, limit, false, nullptr, true);
  EXPECT_EQ(loose[0].size(), 5u);
  ASSERT_EQ(tight[0].size(), 6u);
  for (const auto& l : tight) {
    EXPECT_LE(l.back().x + l.back().w, limit);
    int spaces = 0;
    for (size_t k = 1; k < l.size(); ++k) {
      const int gap = l[k].x - (l[k - 1].x + l[k - 1].w);
      spaces += gap;
      EXPECT_GE(gap * 100, space * 80 - 100) << gap;  // within the pixel the room is shared in
      EXPECT_LE(gap, space);
    }
    EXPECT_GE(spaces * 100, int(l.size() - 1) * space * 80);
  }
  // A tightened line justified ends at the limit; a right-to-left paragraph
  // is never tightened.
  auto first = tight[0];
  ui::justify(first, limit);
  EXPECT_EQ(first.back().x + first.back().w, limit);
  EXPECT_EQ(ui::flow(body(), words, limit, true, nullptr, true)[0].size(), 5u);
}

// Tightened spaces come to 80 % of the natural space on average, at every
// size: a line takes one more word when its spaces at 80 % make room, never
// when they would have to go below, even with its letters narrowed all they
// may.
TEST_F(Flow, TightenedSpacesStopAtTheirFloorAtEverySize) {
  for (double size : {19.0, 23.5, 27.0, 31.25, 36.0, 44.0}) {
    const ui::Face f(ui::Embedded().Regular, size);
    const int w = ui::width(f, "word"), space = ui::width(f, " ");
    ASSERT_GE(space, 5) << size;
    const std::vector<ui::pword> words(12, Word("word"));
    // Six words at their natural width with five spaces at 80 %, rounded up
    // to whole pixels; at 78 %, the letters narrowed to make up the rest; and
    // six words narrowed all they may with spaces at 79 %.
    const int narrowed = 6 * w - ui::Expanded(6 * w, -ui::kMostExpand);
    const struct {
      int limit;
      size_t first;
    } cases[] = {{6 * w + (5 * space * 80 + 99) / 100, 6},
                 {6 * w + 5 * space * 78 / 100, 6},
                 {6 * w - narrowed + 5 * space * 79 / 100, 5}};
    for (const auto& c : cases) {
      auto tight = ui::flow(f, words, c.limit, false, nullptr, true);
      ASSERT_FALSE(tight.empty());
      EXPECT_EQ(tight[0].size(), c.first) << size << " space " << space;
      for (auto& l : tight) {
        ui::justify(l, c.limit);
        int letters = 0;
        for (const ui::pword& word : l) letters += word.w;
        EXPECT_GE((c.limit - letters) * 100, int(l.size() - 1) * space * 80) << size;
      }
    }
  }
}

// A justified paragraph is set whole when line by line leaves loose lines:
// fewer lines stretched past 1.5 times the space, never three hyphenated
// lines in a row, no line past the limit, and the words as written.
TEST_F(Flow, JustifiedParagraphsAreSetWhole) {
  const std::string text = KeepersParagraph();
  const std::shared_ptr<const ui::Hyphenator> english = ui::Hyphenator::For("en");
  ASSERT_NE(english, nullptr);
  const std::vector<ui::pword> words = ui::Words(page::TextBlock(page::KindPara, 0, text));
  const int space = ui::width(body(), " ");
  auto looseLines = [&](const std::vector<std::vector<ui::pword>>& lines, int limit) {
    int n = 0;
    for (size_t i = 0; i + 1 < lines.size(); ++i) {
      int gaps = 0;
      for (size_t k = 1; k < lines[i].size(); ++k) gaps += lines[i][k].joined ? 0 : 1;
      const int natural = lines[i].back().x + lines[i].back().w;
      n += limit - natural > gaps * space / 2 ? 1 : 0;
    }
    return n;
  };
  int fewer = 0;
  for (int limit : {420, 560, 700, 900, 1300}) {
    const auto byLine = ui::flow(body(), words, limit, false, english.get(), false);
    const auto whole = ui::flow(body(), words, limit, false, english.get(), true);
    EXPECT_LE(looseLines(whole, limit), looseLines(byLine, limit)) << limit;
    fewer += looseLines(whole, limit) < looseLines(byLine, limit) ? 1 : 0;
    std::string back;
    int run = 0;
    for (size_t i = 0; i < whole.size(); ++i) {
      const std::vector<ui::pword>& l = whole[i];
      EXPECT_LE(l.back().x + l.back().w, limit) << limit;
      for (const ui::pword& w : l) {
        if (!back.empty() && !w.joined) back += ' ';
        back += w.hyphen ? w.s.substr(0, w.s.size() - 1) : w.s;
      }
      const bool cut = i + 1 < whole.size() && whole[i + 1].front().joined;
      run = cut ? run + 1 : 0;
      EXPECT_LE(run, 2) << limit << " line " << i;
    }
    EXPECT_EQ(back, text) << limit;
  }
  EXPECT_GT(fewer, 0);
}

TEST_F(Flow, WrapWithALineLimitEndsInAnEllipsis) {
  const ui::Face& f = *r.meta;
  std::string text = "one two, three; four: five six seven eight nine ten eleven twelve";
  auto all = ui::wrap(f, text, 200, 0);
  ASSERT_GT(all.size(), 3u);
  for (const auto& l : all) EXPECT_LE(ui::width(f, l), 200);
  auto three = ui::wrap(f, text, 200, 3);
  ASSERT_EQ(three.size(), 3u);
  EXPECT_TRUE(three[2].ends_with("\u2026"));
  std::string before = three[2].substr(0, three[2].size() - 3);
  EXPECT_EQ(before.find_last_not_of(" ,;:"), before.size() - 1);
  EXPECT_LE(ui::width(f, three[2]), 200);
  // The last line is cut back at a space until the ellipsis fits, and
  // separators before the ellipsis go.
  EXPECT_EQ(ui::wrap(f, "alpha, beta gamma", ui::width(f, "alpha, beta"), 1),
            (std::vector<std::string>{"alpha\u2026"}));
  EXPECT_EQ(ui::wrap(f, "alpha,   beta", ui::width(f, "alpha,"), 1),
            (std::vector<std::string>{"alpha\u2026"}));
  EXPECT_EQ(ui::wrap(f, " \t\n", 200, 3), std::vector<std::string>{});
}

TEST_F(Flow, EmptyDocumentHasOneEmptyPage) {
  ui::Doc d = r.NewDoc({}, "");
  EXPECT_EQ(d.Pages(), 1);
  EXPECT_TRUE(d.pages[0].empty());
  EXPECT_TRUE(d.hits[0].empty());
  EXPECT_EQ(d.First(0), 0);
  EXPECT_EQ(d.PageOf(5), 0);
}

TEST_F(Flow, SpacingByKind) {
  ui::Doc d = r.NewDoc(
      {Para("intro"), Para("one", page::KindItem), Para("two", page::KindItem),
       Para("code a", page::KindPre), Para("code b", page::KindPre),
       Para("quoted", page::KindQuote), Para("# Head", page::KindHeading, 2), Para("after")},
      "");
  ASSERT_EQ(d.Pages(), 1);
  const auto& l = d.pages[0];
  ASSERT_EQ(l.size(), 8u);
  EXPECT_EQ(l[0].before, 0);  // first line of a screen page
  EXPECT_EQ(l[0].y, g.textTop);
  EXPECT_EQ(l[1].before, 26);  // item after a paragraph
  EXPECT_EQ(l[2].before, 8);   // item after an item
  EXPECT_EQ(l[3].before, 26);
  EXPECT_EQ(l[4].before, 0);  // preformatted lines join their bands
  EXPECT_TRUE(l[4].shade);
  EXPECT_EQ(l[4].x, 14);
  EXPECT_EQ(l[4].words.size(), 1u);
  EXPECT_EQ(l[4].words[0].s, "code b");
  EXPECT_EQ(l[4].words[0].w, ui::width(faces().mono, "code b"));  // a selection covers it
  EXPECT_TRUE(l[5].bar);
  EXPECT_EQ(l[5].x, 34);
  EXPECT_EQ(l[5].col, ui::DarkGrey);
  EXPECT_EQ(l[6].f, &faces().h2);
  EXPECT_TRUE(l[6].keep);
  EXPECT_EQ(l[6].h, 66);
  for (size_t i = 1; i < l.size(); ++i) EXPECT_EQ(l[i].y, l[i - 1].y + l[i - 1].h + l[i].before);

  ui::Doc big = r.NewDoc({Para("a"), Para("b", page::KindItem), Para("c", page::KindItem)}, "",
                         {.scale = 1.32});
  EXPECT_EQ(big.pages[0][1].before, 34);  // 26 x 1.32 = 34.32
  EXPECT_EQ(big.pages[0][2].before, 11);  // 8 x 1.32 = 10.56 rounds up
  EXPECT_EQ(big.pages[0][0].h, 82);       // 62 x 1.32 = 81.84
}

// List items are indented by depth with their markers hanging: wrapped
// lines start where the text after the marker does. An item of an older
// page model (depth 0, its indent written as spaces) is set as a first-level
// one.
TEST_F(Flow, ListItemsHangTheirMarkers) {
  const std::string long_ =
      "a sentence long enough to wrap onto a second line of the screen page "
      "and then onto a third one for good measure, at any text size";
  struct Case {
    const char* what;
    page::Block item;
    int depth;
  };
  auto item = [](std::string text, int level) {
    page::Block b = Para(std::move(text), page::KindItem);
    b.Level = level;
    return b;
  };
  const Case cases[] = {
      {"bullet", item("\u2022 " + long_, 1), 1},
      {"nested", item("\u25E6 " + long_, 2), 2},
      {"numbered", item("12. " + long_, 3), 3},
      {"negative", item("-5. " + long_, 3), 3},
      {"past the largest int", item("2147483648. " + long_, 3), 3},
      {"older copy", item("    \u2013 " + long_, 0), 1},
  };
  int firstText = 0;
  for (const Case& c : cases) {
    ui::Doc d = r.NewDoc({c.item}, "");
    const auto& l = d.pages[0];
    ASSERT_GE(l.size(), 2u) << c.what;
    const ui::pword& marker = l[0].words[0];
    EXPECT_LT(marker.x, 0) << c.what;  // hangs before the text
    EXPECT_EQ(l[0].words[1].x, 0) << c.what;
    EXPECT_EQ(l[1].x, l[0].x) << c.what;  // wrapped lines align with the text
    EXPECT_EQ(l[1].words[0].x, 0) << c.what;
    EXPECT_GE(l[0].x + marker.x, (c.depth - 1) * 44) << c.what;
    if (c.depth == 1 && firstText == 0) firstText = l[0].x;
    if (c.depth == 1) {
      EXPECT_EQ(l[0].x, firstText) << c.what;
    } else {
      EXPECT_GT(l[0].x, firstText) << c.what;
    }
    EXPECT_TRUE(
        d.Text(0, {0, 0}, {int(l.size()) - 1, 99}).ends_with("good measure, at any text size"))
        << c.what;
  }
}

// A table row with cells (page model): the cells of one table.
page::Block Row(std::vector<std::string> cells, int table = 1, bool header = false) {
  page::Block b;
  b.Kind = page::KindRow;
  b.Table = table;
  for (const std::string& c : cells) {
    if (!b.Text.empty()) b.Text += "   ";
    b.Cells.push_back({int(b.Text.size()), int(b.Text.size() + c.size()), header, 1});
    b.Text += c;
  }
  return b;
}

// A table whose columns fit is a grid: columns apart, the header row bold,
// rules between rows, numbers to the right of their column. One whose
// columns do not fit is a card a row, "header: value" a line. A table of
// one column, or one holding paragraphs, stays as rows of text.
TEST_F(Flow, TablesAsGridsOrCards) {
  ui::Doc grid =
      r.NewDoc({Row({"Trail", "Climb", "Grade"}, 1, true), Row({"Harbour Walk", "40", "easy"}),
                Row({"Western Ridge", "1013", "hard"})},
               "");
  const auto& g = grid.pages[0];
  ASSERT_EQ(g.size(), 3u);
  EXPECT_EQ(g[0].f, &faces().h3);  // the header row
  EXPECT_EQ(g[1].f, &faces().body);
  EXPECT_EQ(g[0].rule, 0);
  EXPECT_GT(g[1].rule, 0);
  EXPECT_GT(g[2].rule, 0);
  // Cells stand in columns: "Climb" starts past the longest first cell.
  auto word = [](const ui::pline& l, const std::string& s) -> const ui::pword& {
    static const ui::pword none;
    for (const ui::pword& w : l.words)
      if (w.s == s) return w;
    return none;
  };
  EXPECT_GT(word(g[0], "Climb").x, word(g[2], "Ridge").x + word(g[2], "Ridge").w);
  // Numbers end where their column ends.
  EXPECT_EQ(word(g[1], "40").x + word(g[1], "40").w, word(g[2], "1013").x + word(g[2], "1013").w);
  EXPECT_EQ(grid.Text(0, {1, 0}, {1, 99}), "Harbour Walk 40 easy");

  // Thirteen columns of figures do not fit the Paper Pro: cards.
  std::vector<std::string> head{"Year"}, values{"2024 (provisional)"};
  for (int m = 1; m <= 12; ++m) {
    head.push_back("Month " + std::to_string(m));
    values.push_back(std::to_string(100 + m) + ".25");
  }
  ui::Doc wide = r.NewDoc({Row(head, 1, true), Row(values)}, "");
  const auto& w = wide.pages[0];
  ASSERT_EQ(w.size(), 13u);
  EXPECT_EQ(w[0].words[0].s, "Year:");
  EXPECT_EQ(w[12].words[0].s, "Month 12:");
  EXPECT_EQ(w[12].words.back().s, "112.25");

  // A grid longer than a screen page: the next page starts with the header
  // row again, which is not the page's place.
  std::vector<page::Block> rows{Row({"Trail", "Climb"}, 1, true)};
  for (int k = 0; k < 80; ++k) rows.push_back(Row({"Trail " + std::to_string(k), "40"}));
  ui::Doc tall = r.NewDoc(rows, "");
  ASSERT_GE(tall.Pages(), 2);
  const auto& second = tall.pages[1];
  ASSERT_GE(second.size(), 2u);
  EXPECT_TRUE(second[0].repeated);
  EXPECT_EQ(second[0].words[0].s, "Trail");
  EXPECT_FALSE(second[1].repeated);
  EXPECT_EQ(tall.Anchor(1).block, second[1].block);
  EXPECT_EQ(tall.First(1), second[1].block);
  EXPECT_EQ(tall.PageOf(tall.Anchor(1)), 1);
  EXPECT_LE(second.back().y + second.back().h, ui::Geometry().textBottom);

  // A section's row spanning more columns than the table has (colspan=100,
  // and a span of two beside a cell where only one column is left) covers
  // the table's columns, and the rows stay a grid, their cells in columns.
  std::vector<page::Block> sections{Row({"City", "Land", "Rank"}, 1, true)};
  for (int span : {100, 3, 2}) {
    page::Block section = Row({"Section " + std::to_string(span)});
    section.Cells[0].Span = span;
    sections.push_back(section);
    for (int k = 0; k < 2; ++k) sections.push_back(Row({"City " + std::to_string(k), "Land", "7"}));
  }
  page::Block last = Row({"Totals", "of all"});
  last.Cells[1].Span = 2;
  sections.push_back(last);
  ui::Doc spanned = r.NewDoc(sections, "");
  const auto& sp = spanned.pages[0];
  ASSERT_EQ(sp.size(), sections.size());
  for (size_t k = 0; k < sp.size(); ++k) {
    EXPECT_EQ(sp[k].grid, 1) << k;
    EXPECT_EQ(sp[k].block, int(k)) << k;  // one line a row, no two rows paired
  }
  for (size_t k : {2u, 3u, 5u, 6u, 8u, 9u}) {
    EXPECT_EQ(word(sp[k], "Land").x, word(sp[0], "Land").x) << k;
    EXPECT_EQ(word(sp[k], "7").x, word(sp[2], "7").x) << k;
    EXPECT_GT(word(sp[k], "7").x, word(sp[k], "Land").x + word(sp[k], "Land").w) << k;
  }
  EXPECT_EQ(word(sp[10], "of").x, word(sp[0], "Land").x);

  // One column, and a cell of paragraphs: rows of text as before.
  std::string para;
  for (int k = 0; k < 80; ++k) para += "word ";
  for (const auto& rows : {std::vector<page::Block>{Row({"alone"}), Row({"again"})},
                           std::vector<page::Block>{Row({"x", para}), Row({"y", "z"})}}) {
    ui::Doc text = r.NewDoc(rows, "");
    for (const auto& l : text.pages[0]) EXPECT_EQ(l.rule, 0);
  }
}

// A preformatted line too long for the width goes on over the next lines,
// indented as it is and marked, every character kept: the text selected is
// the text written.
TEST_F(Flow, PreformattedLinesWrapNeverCut) {
  struct Case {
    const char* what;
    std::string line;
    size_t lines;   // at least
    bool atSpaces;  // every piece but the last ends with a space
  };
  std::string words;
  for (int i = 0; i < 40; ++i) words += "token" + std::to_string(i) + (i < 39 ? " " : "");
  const Case cases[] = {
      {"one long word", std::string(400, 'x'), 3, false},
      {"words", words, 2, true},
      {"indented words", "        " + words, 2, true},
  };
  for (const Case& c : cases) {
    ui::Doc d = r.NewDoc({Para("before"), Para(c.line, page::KindPre), Para("after")}, "");
    const auto& l = d.pages[0];
    std::vector<const ui::pline*> pieces;
    for (const auto& line : l) {
      if (line.block == 1) pieces.push_back(&line);
    }
    ASSERT_GE(pieces.size(), c.lines) << c.what;
    std::string joined;
    for (size_t k = 0; k < pieces.size(); ++k) {
      const ui::pline& p = *pieces[k];
      ASSERT_EQ(p.words.size(), 1u) << c.what;
      const ui::pword& w = p.words[0];
      joined += w.s;
      EXPECT_LE(p.x + ui::width(faces().mono, w.s), g.PageWidth() - 14) << c.what << " " << k;
      EXPECT_EQ(w.joined, k > 0) << c.what;
      EXPECT_EQ(p.cont > 0, k > 0) << c.what;
      EXPECT_TRUE(p.shade) << c.what;
      if (k > 0) {
        EXPECT_EQ(p.before, 0) << c.what;
        EXPECT_GT(p.x, pieces[0]->x) << c.what;
      }
      if (c.atSpaces && k + 1 < pieces.size()) {
        EXPECT_TRUE(w.s.ends_with(' ')) << c.what << " " << k;
      }
    }
    EXPECT_EQ(joined, c.line) << c.what;
    if (c.line.starts_with(' ')) {
      EXPECT_GE(pieces[1]->x, pieces[0]->x + ui::width(faces().mono, "        "));
    }
    // Selected from its first piece to its last, the line comes back whole.
    const int first = int(pieces[0] - l.data()), last = int(pieces.back() - l.data());
    EXPECT_EQ(d.Text(0, {first, 0}, {last, 0}), c.line) << c.what;
  }
}

TEST_F(Flow, PicturesAreSizedToTheText) {
  struct Case {
    int w0, h0, iw, ih;
  };
  // maxH is (2010 - 236) * 45 / 100 = 798.
  const Case cases[] = {
      {1000, 500, 1380, 690},  // fits the text width
      {200, 100, 400, 200},    // never more than twice its size
      {1000, 2000, 399, 798},  // tall: the height is capped
      {3000, 1000, 1380, 460},
  };
  for (const Case& c : cases) {
    ui::Doc d = r.NewDoc({Picture(c.w0, c.h0)}, "");
    ASSERT_EQ(d.pages[0].size(), 1u);
    const ui::pline& l = d.pages[0][0];
    EXPECT_EQ(l.iw, c.iw) << c.w0 << "x" << c.h0;
    EXPECT_EQ(l.ih, c.ih) << c.w0 << "x" << c.h0;
    EXPECT_EQ(l.h, c.ih + 16);
  }
  // No picture, an empty one, one that scales to 0 px wide, or no loader:
  // the block is left out and does
  // not count as the previous kind.
  ui::Doc d = r.NewDoc({Para("x", page::KindItem), Picture(0, 10), Picture(-1, -1),
                        Picture(1, 16384), Para("y", page::KindItem)},
                       "");
  ASSERT_EQ(d.pages[0].size(), 2u);
  EXPECT_EQ(d.pages[0][1].before, 8);
  r.Load = nullptr;
  EXPECT_TRUE(r.NewDoc({Picture(500, 500)}, "").pages[0].empty());
}

TEST_F(Flow, LinkedPicturesAndFormsHaveTargets) {
  ui::Doc d = r.NewDoc({Picture(1000, 500, 3), FormBlock("Search"), Picture(800, 400)}, "");
  ASSERT_EQ(d.pages[0].size(), 3u);
  const auto& l = d.pages[0];
  ASSERT_EQ(d.Forms.size(), 1u);
  EXPECT_EQ(l[1].form, 1);
  EXPECT_EQ(l[1].label, "Search");
  EXPECT_EQ(l[1].h, 96);
  ASSERT_EQ(d.hits[0].size(), 2u);
  EXPECT_EQ(d.hits[0][0].rc, (ui::Rect{120, l[0].y, 120 + 1380, l[0].y + 690}));
  EXPECT_EQ(d.hits[0][0].link, 3);
  EXPECT_EQ(d.hits[0][1].rc, (ui::Rect{120, l[1].y, 1500, l[1].y + 86}));
  EXPECT_EQ(d.hits[0][1].form, 1);
  EXPECT_EQ(d.hits[0][1].link, 0);
}

TEST_F(Flow, LinkTargetsAreWidenedWordBoxes) {
  ui::Doc d = r.NewDoc({Linked("two words", 5)}, "");
  const ui::pline& l = d.pages[0][0];
  ASSERT_EQ(d.hits[0].size(), 2u);
  for (int k = 0; k < 2; ++k) {
    const ui::pword& w = l.words[k];
    EXPECT_EQ(d.hits[0][k].rc, (ui::Rect{120 + w.x - 8, l.y, 120 + w.x + w.w + 8, l.y + l.h}));
    EXPECT_EQ(d.hits[0][k].link, 5);
  }
}

TEST_F(Flow, TableRows) {
  const int gap = 48, colW = (g.PageWidth() - gap) / 2;
  // A label row takes the next row's words.
  ui::Doc d = r.NewDoc({Para("Born:", page::KindRow), Para("1921 in Tiree", page::KindRow)}, "");
  ASSERT_EQ(d.pages[0].size(), 1u);
  EXPECT_EQ(d.pages[0][0].words.size(), 4u);
  EXPECT_EQ(d.pages[0][0].words[1].x, d.pages[0][0].words[0].w + ui::width(faces().body, " "));

  // Two short rows share a line in two columns.
  d = r.NewDoc({Para("Year   Keepers", page::KindRow), Para("1905   4", page::KindRow),
                Para("after", page::KindItem)},
               "");
  ASSERT_EQ(d.pages[0].size(), 2u);
  const auto& w = d.pages[0][0].words;
  ASSERT_EQ(w.size(), 4u);
  EXPECT_EQ(w[2].x, colW + gap);
  EXPECT_EQ(d.pages[0][0].h, 54);
  EXPECT_EQ(d.pages[0][1].before, 8);  // an item after a row

  // A row that is one link never pairs; nor does a row that is too wide.
  d = r.NewDoc({Linked("Home page", 2, page::KindRow), Para("x", page::KindRow)}, "");
  EXPECT_EQ(d.pages[0].size(), 2u);
  d = r.NewDoc({Para("x", page::KindRow), Linked("Home page", 2, page::KindRow)}, "");
  EXPECT_EQ(d.pages[0].size(), 2u);
  d = r.NewDoc({Para(Lines(2), page::KindRow), Para("x", page::KindRow)}, "");
  EXPECT_GE(d.pages[0].size(), 3u);
  // The next row ending in a colon does not pair either.
  d = r.NewDoc({Para("a", page::KindRow), Para("b:", page::KindRow)}, "");
  EXPECT_EQ(d.pages[0].size(), 2u);
}

TEST_F(Flow, ClosingNote) {
  ui::Doc d = r.NewDoc({Para("text")}, "End of article.\tMore\u00a0here.");
  ASSERT_EQ(d.pages[0].size(), 2u);
  const ui::pline& n = d.pages[0][1];
  EXPECT_EQ(n.before, 50);
  EXPECT_EQ(n.h, 50);
  EXPECT_EQ(n.block, 1);
  EXPECT_EQ(n.col, ui::DarkGrey);
  EXPECT_EQ(n.words[0].s, "End of article. More here.");
  EXPECT_EQ(n.y, d.pages[0][0].y + d.pages[0][0].h + 50);
}

// One-line paragraphs are 26 + 62 = 88 pixels each, the first of a page 62;
// the text area runs from 236 to 2010.
TEST_F(Flow, PaginationKeepsHeadingsWithWhatFollows) {
  // 62 + 19 x 88 = 1734: the 20th line ends at 1970, 40 pixels short of 2010.
  std::vector<page::Block> blocks = OneLiners(20);
  blocks.push_back(Para("Heading", page::KindHeading, 1));  // 44 + 78 = 122: fits alone
  blocks.push_back(Para("next"));
  ui::Doc d = r.NewDoc(blocks, "");
  ASSERT_EQ(d.Pages(), 2);
  EXPECT_EQ(d.pages[0].size(), 20u);
  EXPECT_EQ(d.pages[1][0].block, 20);  // the heading moved with its next line
  EXPECT_EQ(d.pages[1][0].before, 0);
  EXPECT_EQ(d.First(1), 20);
  EXPECT_EQ(d.PageOf(19), 0);
  EXPECT_EQ(d.PageOf(20), 1);
  EXPECT_EQ(d.PageOf(99), 1);
  EXPECT_EQ(d.First(2), 0);

  // A heading, a picture and its caption move as one group.
  blocks.resize(20);
  blocks.push_back(Para("Heading", page::KindHeading, 3));
  blocks.push_back(Picture(1000, 300));
  blocks.push_back(Para("caption", page::KindCaption));
  blocks.push_back(Para("after"));
  d = r.NewDoc(blocks, "");
  ASSERT_EQ(d.Pages(), 2);
  ASSERT_EQ(d.pages[1].size(), 4u);
  EXPECT_EQ(d.pages[1][0].block, 20);
  EXPECT_TRUE(d.pages[1][1].keep);  // the picture keeps its caption
  EXPECT_EQ(d.pages[1][2].before, 4);
}

// No line is ever set below the text area, however lines keep together: a
// heading that does not fit with the line after it starts the next page; a
// run of headings, or a heading, taller than a page goes on over the pages
// as a paragraph does (a page ends only where its next line does not fit),
// its last heading still on the page of the text after it. In both styles,
// in one column and two, on both tablets.
TEST(Pagination, KeptLinesNeverRunPastTheTextArea) {
  auto words = [](int n, const std::string& w) {
    std::string s;
    for (int i = 0; i < n; ++i) s += w + std::to_string(i) + " ";
    return s;
  };
  auto run = [](int n, int level, const std::string& name) {
    std::vector<page::Block> b;
    for (int k = 0; k < n; ++k)
      b.push_back(Para(name + " " + std::to_string(k), page::KindHeading, level));
    b.push_back(Para(Lines(4)));
    return b;
  };
  struct Case {
    std::string what;
    std::vector<page::Block> blocks;
  };
  std::vector<Case> cases = {
      {"30 <h3> and a paragraph", run(30, 3, "Heading")},
      {"4,000 headings", run(4000, 2, "Heading")},
      {"ten headings in a row", run(10, 1, "Chapter the")},
      {"a 600-word <h2>", {Para(words(600, "word"), page::KindHeading, 2), Para(Lines(4))}},
  };
  // A heading of several lines at every place on a page.
  for (int n = 0; n < 30; ++n) {
    std::vector<page::Block> b = OneLiners(n);
    b.push_back(Para(words(24, "heading"), page::KindHeading, 1));
    b.push_back(Para(Lines(3)));
    b.push_back(Para("after", page::KindHeading, 2));
    b.push_back(Picture(1000, 500));
    b.push_back(Para("caption", page::KindCaption));
    cases.push_back({"a long heading after " + std::to_string(n) + " lines", b});
  }
  struct Screen {
    int w, h;
    double scale;
    int columns;
  };
  const Screen screens[] = {{1620, 2160, 1.0, 1},
                            {954, 1696, 1.0, 1},
                            {954, 1696, 1.32, 1},
                            {1696, 954, 1.32, 1},
                            {2160, 1620, 1.32, 2}};
  for (const Screen& s : screens) {
    const ui::Geometry g(s.w, s.h);
    ui::Renderer r;
    SizedPictures(r);
    for (ui::Style style : {ui::Style::Plain, ui::Style::Book}) {
      const ui::Setting setting{
          .style = style, .lang = "en", .columns = s.columns, .scale = s.scale, .geometry = g};
      for (const Case& c : cases) {
        const std::string at = c.what + " on " + std::to_string(s.w) + "x" + std::to_string(s.h) +
                               " at " + std::to_string(s.scale) +
                               (style == ui::Style::Book ? " book" : " plain");
        const ui::Doc d = r.NewDoc(c.blocks, "", setting);
        ASSERT_EQ(d.Columns, s.columns) << at;
        // The lines in reading order, each with its column.
        struct Placed {
          const ui::pline* line;
          int column;
        };
        std::vector<Placed> lines;
        for (int p = 0; p < d.Pages(); ++p)
          for (const ui::pline& l : d.pages[size_t(p)])
            lines.push_back({&l, p * 2 + (l.left > d.Left ? 1 : 0)});
        int over = 0, apart = 0, early = 0;
        for (size_t i = 0; i < lines.size(); ++i) {
          const ui::pline& l = *lines[i].line;
          if (l.y < g.textTop || l.y + l.h > g.textBottom) ++over;
          if (i + 1 == lines.size()) continue;
          const ui::pline& next = *lines[i + 1].line;
          // The end of a group of kept lines: the heading's last line and
          // the text after it (a picture and its caption).
          if (l.keep && !next.keep && lines[i + 1].column != lines[i].column) ++apart;
          // Within a run of headings, or of a heading's lines, a column ends
          // only where the next line does not fit, but before the last
          // heading of the run (a heading's last line) that keeps with the
          // text after it.
          if (style == ui::Style::Plain && l.keep && next.keep &&
              lines[i + 1].column != lines[i].column) {
            const bool same = next.block == l.block;
            const bool tail = i + 2 < lines.size() && !lines[i + 2].line->keep &&
                              (same || lines[i + 2].line->block != next.block);
            const int gap = same                                      ? 0
                            : c.blocks[size_t(next.block)].Level <= 2 ? d.faces->s(44)
                                                                      : d.faces->s(36);
            if (!tail && l.y + l.h + gap + next.h <= g.textBottom) ++early;
          }
        }
        EXPECT_EQ(over, 0) << at << ": lines past the text area";
        EXPECT_EQ(apart, 0) << at << ": a heading's end apart from what follows";
        EXPECT_EQ(early, 0) << at << ": a page ended early in a run of headings";
      }
    }
  }
}

TEST_F(Flow, PictureSqueeze) {
  std::vector<page::Block> blocks = OneLiners(12);
  // 62 + 11 x 88 = 1030 puts y at 1266; a 1380 x 690 picture needs 30 + 706.
  blocks.push_back(Picture(1000, 500));
  ui::Doc d = r.NewDoc(blocks, "");
  ASSERT_EQ(d.Pages(), 1);  // y 1266 + 736 = 2002 fits
  EXPECT_EQ(d.pages[0].back().ih, 690);

  blocks.insert(blocks.begin(), Para("line"));  // y 1354: overruns by 80
  d = r.NewDoc(blocks, "");
  ASSERT_EQ(d.Pages(), 1);
  const ui::pline& p = d.pages[0].back();
  EXPECT_EQ(p.ih, 610);
  EXPECT_EQ(p.iw, 1380 * 610 / 690);
  EXPECT_EQ(p.y + p.h, 2010);

  for (int i = 0; i < 4; ++i) blocks.insert(blocks.begin(), Para("line"));  // overruns by 432
  d = r.NewDoc(blocks, "");
  ASSERT_EQ(d.Pages(), 2);  // 258 < 55 % of 690: it starts the next page
  EXPECT_EQ(d.pages[1][0].ih, 690);
  EXPECT_EQ(d.pages[1][0].before, 0);
}

TEST_F(Flow, NarrowFrameUsesItsMargins) {
  ui::Doc d = r.NewDoc({Linked("word", 1)}, "", {.geometry = ui::Geometry(954, 1696)});
  EXPECT_EQ(d.pages[0][0].y, 280);
  EXPECT_EQ(d.hits[0][0].rc.X0, 56 - 8);
}

// The reading place is the first word of the screen: in another text size
// or orientation, on either tablet, the page shown holds that word, so no
// line is skipped and the page does not go back past the screen's first
// word, even in paragraphs longer than a screen.
TEST(Anchor, TheFirstWordStaysInViewAcrossSizesAndRotations) {
  std::string longPara;
  for (int i = 0; i < 700; ++i) longPara += "word" + std::to_string(i) + " ";
  std::vector<page::Block> blocks = {
      page::TextBlock(page::KindHeading, 1, "A long paragraph"),
      page::TextBlock(page::KindPara, 0, longPara),
      page::TextBlock(page::KindPara, 0, "A short one between."),
      page::TextBlock(page::KindPara, 0, longPara + "and a different end"),
  };
  struct Screen {
    int w, h;
  };
  const Screen screens[] = {{1620, 2160}, {2160, 1620}, {954, 1696}, {1696, 954}};
  const double scales[] = {0.88, 1.0, 1.15, 1.32};  // S, M, L, XL
  auto layout = [&](Screen s, double scale) {
    ui::Renderer r;
    return r.NewDoc(blocks, "The end.", {.scale = scale, .geometry = ui::Geometry(s.w, s.h)});
  };
  // Whether screen page q shows the word at the place.
  auto shows = [](const ui::Doc& d, int q, ui::Place at) {
    for (const ui::pline& l : d.pages[size_t(q)]) {
      if (l.block != at.block) continue;
      for (const ui::pword& w : l.words)
        if (w.at == at.at) return true;
    }
    return false;
  };
  for (Screen from : screens) {
    for (double a : scales) {
      const ui::Doc before = layout(from, a);
      ASSERT_GT(before.Pages(), 4);
      for (Screen to : screens) {
        if (from.w + from.h != to.w + to.h) continue;  // the same tablet
        for (double b : scales) {
          const ui::Doc after = layout(to, b);
          for (int p = 0; p < before.Pages(); ++p) {
            const ui::Place at = before.Anchor(p);
            const int q = after.PageOf(at);
            EXPECT_TRUE(shows(after, q, at))
                << from.w << "x" << from.h << " at " << a << " page " << p << " -> " << to.w << "x"
                << to.h << " at " << b << " page " << q;
          }
        }
      }
    }
  }
}

}  // namespace
