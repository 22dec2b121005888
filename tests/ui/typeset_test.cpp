// How a book's lines are set: letters set wider or narrower within their
// steps, where they are and are not, and how such letters are drawn.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <map>

#include "helpers.h"
#include "ui/doc.h"
#include "ui/paragraph.h"
#include "ui/renderer.h"

namespace {

using namespace uitest;

const std::string kText = KeepersParagraph();

class Typeset : public LayoutTest {
 protected:
  const ui::Face& body() { return r.Faces(1, ui::Style::Plain)->body; }
};

// Every justified line ends at the measure, its letters within two percent
// of their width and each word as wide as its letters set so; spaces stay
// within 80 % and (with the letters widened all they may) 150 % of the
// natural space but where nothing else can be done; letters are widened
// and narrowed on some lines of every measure.
TEST_F(Typeset, JustifiedLettersStayWithinTheirSteps) {
  const std::shared_ptr<const ui::Hyphenator> english = ui::Hyphenator::For("en");
  ASSERT_NE(english, nullptr);
  const std::vector<ui::pword> words = ui::Words(page::TextBlock(page::KindPara, 0, kText));
  const int space = ui::width(body(), " ");
  int expanded = 0;
  for (int limit : {380, 420, 560, 700, 900, 1300}) {
    auto lines = ui::flow(body(), words, limit, false, english.get(), true);
    ASSERT_GE(lines.size(), 2u) << limit;
    bool changed = false;
    for (size_t i = 0; i + 1 < lines.size(); ++i) {
      std::vector<ui::pword>& l = lines[i];
      ui::justify(l, limit);
      EXPECT_EQ(l.back().x + l.back().w, limit) << limit << " line " << i;
      int letters = 0, natural = 0, gaps = 0;
      for (size_t k = 0; k < l.size(); ++k) {
        const ui::pword& w = l[k];
        EXPECT_LE(std::abs(w.expand), ui::kMostExpand) << w.s;
        EXPECT_EQ(w.expand, l[0].expand) << "one step a line: " << w.s;
        const int own = ui::width(body(), w.s);
        EXPECT_LE(std::abs(w.w - ui::Expanded(own, w.expand)), 1) << w.s;
        letters += w.w;
        natural += own;
        gaps += k > 0 && !w.joined ? 1 : 0;
      }
      changed = changed || l[0].expand != 0;
      // Together the words are their letters set so, rounded once.
      EXPECT_NEAR(letters, natural * (1 + l[0].expand * ui::kExpandStep), 1.0) << limit;
      ASSERT_GT(gaps, 0);
      EXPECT_GE((limit - letters) * 100, gaps * space * 80) << limit << " line " << i;
    }
    expanded += changed ? 1 : 0;
  }
  EXPECT_EQ(expanded, 6);
}

// Letters are set wider or narrower only in justified lines of paragraphs,
// list items and quotations: never in code, headings, a table's cells or
// right-to-left text, and a paragraph's last line only narrower.
TEST_F(Typeset, OnlyJustifiedTextIsExpanded) {
  std::string hebrew;
  for (int i = 0; i < 60; ++i) hebrew += "\u05de\u05d2\u05d3\u05dc\u05d5\u05e8 ";
  const std::vector<page::Block> blocks = {
      Para(kText.substr(0, 200), page::KindHeading, 1),
      Para(kText),
      Para("int main() { return keepers(" + kText.substr(0, 260) + "); }", page::KindPre),
      Para(kText.substr(0, 300), page::KindRow),
      Para(kText.substr(0, 300), page::KindRow),
      Para(hebrew),
      Para(kText, page::KindQuote),
      Para("\u2022 " + kText, page::KindItem, 1),
  };
  const ui::Doc d = r.NewDoc(blocks, "", ui::Setting{ui::Style::Book, "en"});
  std::map<int, std::vector<const ui::pline*>> byBlock;
  for (const auto& page : d.pages)
    for (const ui::pline& l : page) byBlock[l.block].push_back(&l);
  for (int b = 0; b < int(blocks.size()); ++b) {
    const std::vector<const ui::pline*>& lines = byBlock[b];
    ASSERT_GT(lines.size(), 1u) << "block " << b;
    int expanded = 0;
    for (const ui::pline* l : lines) {
      for (const ui::pword& w : l->words) {
        if (w.expand == 0) continue;
        ++expanded;
        // A last line only narrowed, to come within the measure.
        if (l == lines.back()) {
          EXPECT_LT(w.expand, 0) << "block " << b << ": " << w.s;
        }
        EXPECT_FALSE(w.rtl || w.shaped) << w.s;
      }
    }
    const bool justified = b == 1 || b == 6 || b == 7;
    EXPECT_EQ(expanded > 0, justified) << "block " << b;
  }
  // Copying gives the words as written.
  const ui::Doc one = r.NewDoc({Para(kText)}, "", ui::Setting{ui::Style::Book, "en"});
  ASSERT_EQ(one.Pages(), 1);
  const auto& lines = one.pages[0];
  EXPECT_EQ(one.Text(0, {0, 0}, {int(lines.size()) - 1, int(lines.back().words.size()) - 1}),
            kText);
}

// A book set ragged right keeps its spaces natural and splits a word only
// where its line would otherwise end short of 85 % of the measure.
TEST_F(Typeset, RaggedBookSplitsOnlyShortLines) {
  const std::shared_ptr<const ui::Hyphenator> english = ui::Hyphenator::For("en");
  ASSERT_NE(english, nullptr);
  const std::vector<ui::pword> words = ui::Words(page::TextBlock(page::KindPara, 0, kText));
  const int space = ui::width(body(), " ");
  int splits = 0, greedy = 0;
  for (int limit : {300, 380, 420, 560, 700}) {
    const auto lines = ui::flow(body(), words, limit, false, english.get(), false, nullptr, true);
    const auto always = ui::flow(body(), words, limit, false, english.get(), false);
    for (size_t i = 0; i + 1 < always.size(); ++i) greedy += always[i + 1][0].joined ? 1 : 0;
    for (size_t i = 0; i < lines.size(); ++i) {
      const std::vector<ui::pword>& l = lines[i];
      EXPECT_LE(l.back().x + l.back().w, limit);
      for (size_t k = 1; k < l.size(); ++k) {
        EXPECT_EQ(l[k].expand, 0);
        if (!l[k].joined) {
          EXPECT_EQ(l[k].x - (l[k - 1].x + l[k - 1].w), space) << limit;
        }
      }
      if (i + 1 == lines.size() || !lines[i + 1][0].joined) continue;
      ++splits;
      ASSERT_GE(l.size(), 2u);
      const ui::pword& before = l[l.size() - 2];
      EXPECT_LT((before.x + before.w) * 100, limit * 85) << limit << " line " << i;
    }
  }
  EXPECT_GT(splits, 0);
  EXPECT_LT(splits, greedy);
  // Set so in a document: no line justified, no letters widened.
  const ui::Doc d = r.NewDoc({Para(kText), Para(kText, page::KindQuote)}, "",
                             ui::Setting{.style = ui::Style::Book, .lang = "en", .justify = false});
  int ragged = 0;
  for (const auto& page : d.pages) {
    for (const ui::pline& l : page) {
      for (const ui::pword& w : l.words) EXPECT_EQ(w.expand, 0) << w.s;
      if (!l.words.empty() && l.words.back().x + l.words.back().w < d.Width - l.x - space) ++ragged;
    }
  }
  EXPECT_GT(ragged, 3);
}

// A word drawn with its letters set wider reaches to its wider width, its
// letters at their places in the wider face; each step is rasterised once.
TEST_F(Typeset, ExpandedWordsAreDrawnToTheirWidth) {
  const ui::Face& f = body();
  const std::string word = "mmmmmmmmmmmmmmmmmmmm";
  const int w = ui::width(f, word);
  auto rightmostInk = [&](int expand) {
    ui::Image img = ui::Image::New(w + 200, 100);
    ui::fill(img, 0, 0, img.Width, img.Height, ui::White);
    ui::text(img, f, ui::Black, 10, 70, word, expand);
    int right = -1;
    for (int y = 0; y < img.Height; ++y)
      for (int x = 0; x < img.Width; ++x)
        if (ui::At(img, x, y).R < 128) right = std::max(right, x);
    return right - 10;
  };
  const int natural = rightmostInk(0);
  for (int expand : {-4, -2, 2, 4}) {
    const int grown = ui::Expanded(w, expand) - w;
    EXPECT_NEAR(rightmostInk(expand) - natural, grown, 1.5) << expand;
  }
  const ui::Glyph& wide = f.Render(U'm', 4);
  EXPECT_EQ(&wide, &f.Render(U'm', 4));
  EXPECT_GT(wide.W, 0);
  EXPECT_GE(wide.W, f.Render(U'm').W);
  EXPECT_LE(f.Render(U'm', -4).W, f.Render(U'm').W);
}

}  // namespace

namespace {

// Preformatted text in a book is set in a smaller code face when that makes
// its widest line fit, down to two thirds of the code face; beyond that, and
// in the plain style, it wraps at the code face's size.
TEST(CodeFits, SmallerWhereThatMakesItsWidestLineFit) {
  struct Case {
    const char* what;
    int columns;
    ui::Style style;
    bool fits;  // every line on one line
    bool smaller;
  };
  const Case cases[] = {
      {"short lines", 40, ui::Style::Book, true, false},
      {"an RFC", 72, ui::Style::Book, true, true},
      {"an RFC, plain", 72, ui::Style::Plain, false, false},
      {"a wide log", 160, ui::Style::Book, false, false},
  };
  for (const Case& c : cases) {
    ui::Renderer r;
    std::vector<page::Block> blocks = {Para("Before the memo.")};
    for (int i = 0; i < 6; ++i) {
      std::string line;
      for (int k = 0; int(line.size()) < c.columns - (i % 3) * 7; ++k)
        line += k % 2 ? "  " : "word";
      blocks.push_back(Para(line.substr(0, size_t(c.columns - (i % 3) * 7)), page::KindPre));
    }
    blocks.push_back(Para("After the memo."));
    const ui::Doc d = r.NewDoc(blocks, "",
                               ui::Setting{.style = c.style,
                                           .lang = "en",
                                           .scale = 0.88,  // S
                                           .geometry = ui::Geometry(954, 1696)});
    int lines = 0;
    const ui::Face* face = nullptr;
    for (const auto& page : d.pages) {
      for (const ui::pline& l : page) {
        if (l.block < 1 || l.block > 6) continue;
        ++lines;
        EXPECT_TRUE(face == nullptr || face == l.f) << c.what << ": one face for the block";
        face = l.f;
        EXPECT_LE(l.x + l.words.back().x + l.words.back().w, d.Width) << c.what;
      }
    }
    ASSERT_NE(face, nullptr) << c.what;
    EXPECT_EQ(lines == 6, c.fits) << c.what << ": " << lines;
    const ui::Face& mono = d.faces->mono;
    EXPECT_EQ(face->Size() < mono.Size(), c.smaller) << c.what;
    EXPECT_GE(face->Size(), mono.Size() * 2 / 3 - 0.1) << c.what;
  }
}

}  // namespace

namespace {

// Lines of scripts written without spaces are justified by widening the
// places between their characters where a line may end, as evenly as whole
// pixels allow; a line mixing them with Latin words widens both; a
// compound's hyphen of other scripts is never spread.
TEST_F(Typeset, LinesWithoutSpacesSpreadBetweenCharacters) {
  std::string chinese;
  for (int i = 0; i < 12; ++i) chinese += "燈塔看守人在漫長的冬夜裡記錄天氣與過往的船隻。";
  std::string mixed;
  for (int i = 0; i < 10; ++i) mixed += "燈塔看守人 Tiree 記錄天氣 logbook 過往的船隻。";
  const ui::Setting book{.style = ui::Style::Book, .lang = "zh"};
  for (const std::string& text : {chinese, mixed}) {
    const ui::Doc d = r.NewDoc({Para(text)}, "", book);
    const auto& lines = d.pages[0];
    ASSERT_GT(lines.size(), 3u);
    int justified = 0;
    for (size_t i = 0; i + 1 < lines.size(); ++i) {
      const std::vector<ui::pword>& w = lines[i].words;
      ASSERT_GE(w.size(), 2u);
      if (w.back().x + w.back().w != d.Width - lines[i].x) continue;
      ++justified;
      int least = INT_MAX, most = 0, spaces = 0, gaps = 0, between = 0;
      for (size_t k = 1; k < w.size(); ++k) {
        const int gap = w[k].x - (w[k - 1].x + w[k - 1].w);
        if (!w[k].joined) {
          spaces += gap;
          ++gaps;
          continue;
        }
        between += gap;
        least = std::min(least, gap);
        most = std::max(most, gap);
        EXPECT_EQ(w[k].expand, 0) << w[k].s;
      }
      EXPECT_LE(most - least, 1) << "line " << i;
      // Widened between its characters unless set tightened (its spaces
      // narrower than natural).
      const int space = ui::width(*lines[i].f, " ");
      if (spaces >= gaps * space) {
        EXPECT_GT(between, 0) << "line " << i;
      }
      if (&text == &mixed) {
        EXPECT_GT(spaces, 0) << "line " << i;
      }
    }
    EXPECT_GE(justified, int(lines.size()) - 2);
  }
  // Parts of a Latin word stay together.
  std::vector<ui::pword> line(3);
  line[0].s = "Wörter-", line[1].s = "Bücher", line[2].s = "naïve";
  line[1].joined = true;
  int x = 0;
  for (ui::pword& w : line) {
    w.w = ui::width(body(), w.s);
    if (&w != &line[0]) x += w.joined ? 0 : ui::width(body(), " ");
    w.x = x;
    x += w.w;
  }
  const std::vector<ui::pword> before = line;
  ui::justify(line, x + 40);
  EXPECT_EQ(line.back().x + line.back().w, x + 40);
  for (size_t k = 1; k < line.size(); ++k) {
    if (line[k].joined) {
      EXPECT_EQ(line[k].x - line[k - 1].x, before[k].x - before[k - 1].x);
    }
  }
}

}  // namespace
