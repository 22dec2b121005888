// The book style: justified paragraphs, hyphenation, no widows or orphans,
// centred pictures and the alternative text of missing ones.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

#include "helpers.h"
#include "page/reduce.h"
#include "ui/doc.h"
#include "ui/renderer.h"

namespace {

using namespace uitest;

const ui::Setting kBook{ui::Style::Book, "en"};
const ui::Setting kBookXLMove{
    .style = ui::Style::Book, .lang = "en", .scale = 1.32, .geometry = ui::Geometry(954, 1696)};
const ui::Setting kBookXLSideways{
    .style = ui::Style::Book, .lang = "en", .scale = 1.32, .geometry = ui::Geometry(1696, 954)};

page::Page sample(const std::string& name) {
  std::ifstream in(std::string(SAMPLES_DIR) + "/" + name);
  std::stringstream html;
  html << in.rdbuf();
  return page::FromHtml(html.str(), "", "https://example.com/");
}

const std::vector<page::Block>& shown(const page::Page& p) {
  return p.Article.empty() ? p.Full : p.Article;
}

// A line of the document in reading order, with its screen page.
struct Placed {
  int page;
  const ui::pline* line;
};

std::vector<Placed> allLines(const ui::Doc& d) {
  std::vector<Placed> out;
  for (int p = 0; p < d.Pages(); ++p) {
    for (const ui::pline& l : d.pages[size_t(p)]) out.push_back({p, &l});
  }
  return out;
}

// Every sample on both tablets, both ways up, at every size, set as a book.
template <typename Check>
void everyLayout(Check check) {
  struct Screen {
    int w, h;
  };
  for (const char* name : {"article.html", "multilingual.html"}) {
    const page::Page p = sample(name);
    for (Screen s :
         {Screen{1620, 2160}, Screen{2160, 1620}, Screen{954, 1696}, Screen{1696, 954}}) {
      for (double scale : {0.88, 1.0, 1.15, 1.32}) {
        ui::Renderer r;
        const ui::Doc d = r.NewDoc(shown(p), "",
                                   ui::Setting{.style = ui::Style::Book,
                                               .lang = p.Lang,
                                               .scale = scale,
                                               .geometry = ui::Geometry(s.w, s.h)});
        check(d, shown(p),
              std::string(name) + " " + std::to_string(s.w) + "x" + std::to_string(s.h) + " at " +
                  std::to_string(scale));
      }
    }
  }
}

TEST(Book, EveryLineButTheLastOfAParagraphEndsAtTheMargin) {
  int justified = 0;
  everyLayout([&](const ui::Doc& d, const std::vector<page::Block>& blocks, const std::string& at) {
    const std::vector<Placed> lines = allLines(d);
    for (size_t i = 0; i + 1 < lines.size(); ++i) {
      const ui::pline& l = *lines[i].line;
      if (l.words.size() < 2 || lines[i + 1].line->block != l.block ||
          l.block >= int(blocks.size())) {
        continue;  // the paragraph's last line, a picture or the note
      }
      const int kind = blocks[size_t(l.block)].Kind;
      if (kind != page::KindPara && kind != page::KindItem && kind != page::KindQuote) continue;
      bool turned = false, spaced = false, joined = false;
      for (size_t k = 0; k < l.words.size(); ++k) {
        turned = turned || l.words[k].rtl;
        spaced = spaced || (k > 0 && !l.words[k].joined);
        joined = joined || (k > 0 && l.words[k].joined);
      }
      if (turned || !spaced) continue;
      // A line of characters without spaces ending far short (before a word
      // too long for it) is left ragged.
      const int end = l.words.back().x + l.words.back().w;
      if (joined && (d.Width - l.x - end) * 6 > d.Width - l.x) continue;
      EXPECT_EQ(l.words.back().x + l.words.back().w, d.Width - l.x)
          << at << " page " << lines[i].page << " block " << l.block;
      ++justified;
    }
  });
  EXPECT_GT(justified, 100);
}

TEST(Book, NoParagraphLeavesALineAloneAtAPageFootOrHead) {
  int breaks = 0;
  everyLayout([&](const ui::Doc& d, const std::vector<page::Block>&, const std::string& at) {
    const std::vector<Placed> lines = allLines(d);
    std::map<int, int> count;  // text lines of each block
    for (const Placed& p : lines)
      if (!p.line->words.empty()) ++count[p.line->block];
    for (int p = 0; p + 1 < d.Pages(); ++p) {
      const auto& here = d.pages[size_t(p)];
      const auto& next = d.pages[size_t(p + 1)];
      if (here.empty() || next.empty() || here.back().block != next.front().block) continue;
      const int b = here.back().block;
      if (count[b] < 3) continue;
      ++breaks;
      int foot = 0, head = 0;
      for (auto l = here.rbegin(); l != here.rend() && l->block == b; ++l) ++foot;
      for (auto l = next.begin(); l != next.end() && l->block == b; ++l) ++head;
      EXPECT_GE(foot, 2) << at << " page " << p;
      EXPECT_GE(head, 2) << at << " page " << p + 1;
    }
  });
  EXPECT_GT(breaks, 10);
}

// No word is cut in two across a page turn, and no three lines in a row end
// inside a word.
TEST(Book, NoWordIsCutAcrossAPageTurn) {
  int cut = 0;
  everyLayout([&](const ui::Doc& d, const std::vector<page::Block>&, const std::string& at) {
    const std::vector<Placed> lines = allLines(d);
    int run = 0;
    for (size_t i = 0; i + 1 < lines.size(); ++i) {
      const ui::pline& l = *lines[i].line;
      const ui::pline& next = *lines[i + 1].line;
      const bool inside = !l.words.empty() && !next.words.empty() && next.block == l.block &&
                          next.words.front().joined &&
                          (l.words.back().hyphen || l.words.back().s.ends_with('-'));
      run = inside ? run + 1 : 0;
      if (!inside) continue;
      ++cut;
      EXPECT_EQ(lines[i].page, lines[i + 1].page) << at << ": " << l.words.back().s;
      EXPECT_LE(run, 2) << at << " page " << lines[i].page;
    }
  });
  EXPECT_GT(cut, 10);
}

// On a short screen page (the Move held sideways at XL) a heading can fill
// most of the page, leaving room for two lines of its paragraph; when the
// second ends inside a word, moving the paragraph over would empty the page:
// only the cut line goes, the paragraph's first line staying alone at the
// foot. A word is cut across the turn only when both lines end inside a
// word (no line can go without emptying the page or leaving it so).
TEST(Book, NoWordIsCutAtTheFootOfAShortPage) {
  ui::Renderer r;
  const std::string heading =
      "What the keepers of the lighthouse wrote in their logbook through the long winter";
  int alone = 0, cut = 0;
  for (int n = 0; n < 30; ++n) {
    std::string text;
    for (int k = 0; k < n; ++k) text += k % 3 ? "of " : "the ";
    for (int k = 0; k < 6; ++k)
      text +=
          "Environmental responsibilities accompany extraordinary commitments everywhere, "
          "notwithstanding circumstances. ";
    const ui::Doc d = r.NewDoc(
        {page::TextBlock(page::KindHeading, 1, heading), page::TextBlock(page::KindPara, 0, text)},
        "", kBookXLSideways);
    ASSERT_GT(d.Pages(), 1);
    const std::vector<ui::pline>& first = d.pages[0];
    const ui::pline& foot = first.back();
    ASSERT_EQ(foot.block, 1) << n;
    const bool cutAtFoot = d.pages[1].front().words.front().joined;
    if (cutAtFoot) {
      ++cut;
      const ui::pline& above = first[first.size() - 2];
      EXPECT_EQ(above.block, 1) << n;
      EXPECT_TRUE(above.words.back().hyphen) << n << ": " << foot.words.back().s;
      EXPECT_EQ(first[first.size() - 3].block, 0) << n;
    }
    if (first[first.size() - 2].block == 0) ++alone;
  }
  EXPECT_GT(alone, 0);
  // A cut at the foot only where the heading and two lines go together.
  EXPECT_LE(cut, 2);
}

// Long words at a narrow width: split where the patterns say, each part a
// word of the same link, and the text read back as written.
TEST(Book, HyphenatedWordsReadBackAsWritten) {
  ui::Renderer r;
  std::string text;
  for (int i = 0; i < 40; ++i) {
    text +=
        "The environmental responsibilities of the board accompany the extraordinary and "
        "well-known commitments of its members. ";
  }
  text.pop_back();
  page::Block b = page::TextBlock(page::KindPara, 0, text);
  b.Links.push_back({0, int(text.size()), 1});
  const ui::Doc d = r.NewDoc({b}, "", kBookXLMove);
  int hyphenated = 0, afterHyphen = 0;
  for (int p = 0; p < d.Pages(); ++p) {
    const auto& lines = d.pages[size_t(p)];
    for (size_t i = 0; i < lines.size(); ++i) {
      const ui::pword& last = lines[i].words.back();
      if (last.s.ends_with('-') && !last.hyphen) ++afterHyphen;
      EXPECT_FALSE(last.s.ends_with("--")) << last.s;  // "well-" takes no hyphen of its own
      if (!last.hyphen) continue;
      ++hyphenated;
      EXPECT_TRUE(last.s.ends_with('-')) << last.s;
      if (i + 1 < lines.size()) {
        EXPECT_TRUE(lines[i + 1].words.front().joined);
      }
    }
    // Every word is a target of the link, both parts of a split one too.
    size_t words = 0;
    for (const ui::pline& l : lines) words += l.words.size();
    EXPECT_EQ(d.hits[size_t(p)].size(), words);
    const int end = int(lines.size()) - 1;
    const std::string got = d.Text(p, {0, 0}, {end, int(lines[size_t(end)].words.size()) - 1});
    EXPECT_NE(text.find(got), std::string::npos) << got;
  }
  EXPECT_GT(hyphenated + afterHyphen, 5);
}

TEST(Book, HeadingsAreNeverHyphenated) {
  ui::Renderer r;
  const std::string words =
      "Environmental responsibilities accompany extraordinary commitments everywhere";
  for (int kind : {page::KindHeading, page::KindPara}) {
    const ui::Doc d = r.NewDoc({page::TextBlock(kind, 1, words)}, "", kBookXLMove);
    int hyphenated = 0;
    for (const auto& page : d.pages)
      for (const ui::pline& l : page) hyphenated += !l.words.empty() && l.words.back().hyphen;
    // The same words as a paragraph are split, as a heading never.
    if (kind == page::KindHeading) {
      EXPECT_EQ(hyphenated, 0);
    } else {
      EXPECT_GT(hyphenated, 0);
    }
  }
}

TEST(Book, PicturesCentredAndMissingOnesByTheirText) {
  ui::Renderer r;
  SizedPictures(r);
  page::Block missing = Picture(0, 0);
  missing.Image = "gone";
  missing.Alt = "A chart of the tides";
  const std::vector<page::Block> blocks = {Picture(200, 100, 1), missing, Para("After.")};
  const ui::Doc plain = r.NewDoc(blocks, "");
  const ui::Doc book = r.NewDoc(blocks, "", kBook);
  ASSERT_EQ(plain.pages[0].size(), 2u);  // the picture, "After."
  ASSERT_EQ(book.pages[0].size(), 3u);   // the picture, its text, "After."
  EXPECT_EQ(plain.pages[0][0].x, 0);
  const ui::pline& pic = book.pages[0][0];
  EXPECT_EQ(pic.iw, 400);
  EXPECT_EQ(pic.x, (ui::Geometry().PageWidth() - 400) / 2);
  ASSERT_EQ(book.hits[0].size(), 1u);
  EXPECT_EQ(book.hits[0][0].rc.X0, ui::Geometry().textLeft + pic.x);
  const ui::pline& alt = book.pages[0][1];
  EXPECT_EQ(alt.block, 1);
  EXPECT_EQ(alt.f, &book.faces->capt);
  EXPECT_EQ(book.Text(0, {1, 0}, {1, 4}), "A chart of the tides");
}

// A book's pages end at the band's foot: the room that lines going over
// (so as to leave no line alone, no word cut across the turn) or the space
// above a paragraph would leave is shared among the spaces above its
// blocks, then its lines. Only a page before a heading, a picture or a
// table's row may end short, and a page of a few lines of one paragraph
// whose lines cannot take what two lines gone over leave (the Move held
// sideways at XL). The plain style's lines stand where they did.
TEST(Book, PagesEndAtTheFoot) {
  ui::Renderer r;
  std::vector<page::Block> blocks;
  for (int n = 0; n < 40; ++n) {
    std::string text;
    for (int k = 0; k < 20 + (n * 37) % 90; ++k) text += k % 4 ? "the keepers " : "lighthouse ";
    blocks.push_back(Para(text));
    if (n % 13 == 12) blocks.push_back(Para("The Keepers", page::KindHeading, 2));
  }
  for (const ui::Setting& s : {kBook, kBookXLMove, kBookXLSideways}) {
    const ui::Doc d = r.NewDoc(blocks, "", s);
    ASSERT_GT(d.Pages(), 4);
    const int foot = s.geometry.TextBottom(false);
    int pages = 0, filled = 0;
    for (int p = 0; p + 1 < d.Pages(); ++p) {
      const ui::pline& last = d.pages[size_t(p)].back();
      const ui::pline& next = d.pages[size_t(p + 1)].front();
      if (blocks[size_t(next.block)].Kind == page::KindHeading) continue;
      ++pages;
      EXPECT_LE(last.y + last.h, foot);
      if (last.y + last.h == foot) ++filled;
    }
    const bool shortPages = s.geometry.screenH < 1000;
    if (shortPages) {
      EXPECT_GE(filled * 4, pages * 3) << filled << " of " << pages;
    } else {
      EXPECT_EQ(filled, pages) << s.geometry.screenW;
    }
  }
  const ui::Doc plain = r.NewDoc(blocks, "");
  for (const auto& page : plain.pages) {
    for (size_t k = 1; k < page.size(); ++k)
      EXPECT_EQ(page[k].y, page[k - 1].y + page[k - 1].h + page[k].before);
  }
}

// A book's picture takes the room a screen page has, but for its
// caption's first line (on the Move held sideways, all of the page's
// height); the plain style keeps it to 45 % of the text's band.
TEST(Book, PicturesTakeTheRoomOfAPage) {
  ui::Renderer r;
  SizedPictures(r);
  const std::vector<page::Block> blocks = {
      Picture(1200, 800), Para("The tower at dusk.", page::KindCaption), Para(KeepersParagraph())};
  for (const ui::Geometry& g : {ui::Geometry(1696, 954), ui::Geometry(954, 1696), ui::Geometry()}) {
    const ui::Doc book =
        r.NewDoc(blocks, "", ui::Setting{.style = ui::Style::Book, .lang = "en", .geometry = g});
    const ui::Doc plain = r.NewDoc(blocks, "", ui::Setting{.geometry = g});
    const int band = g.textBottom - g.textTop;
    const ui::pline& pic = book.pages[0][0];
    const ui::pline& caption = book.pages[0][1];
    ASSERT_FALSE(pic.pic.empty());
    EXPECT_EQ(caption.block, 1) << g.screenW;
    EXPECT_LE(caption.y + caption.h, g.textBottom) << g.screenW;
    // The text's width, or the page's height but for the caption's line.
    EXPECT_EQ(pic.ih, std::min(book.Width * 800 / 1200, band - 16 - (44 + 4))) << g.screenW;
    EXPECT_LE(pic.iw, book.Width) << g.screenW;
    EXPECT_EQ(plain.pages[0][0].ih, std::min(band * 45 / 100, plain.Width * 800 / 1200))
        << g.screenW;
  }
  const ui::Doc sideways = r.NewDoc(blocks, "", kBookXLSideways);
  const ui::pline& pic = sideways.pages[0][0];
  const ui::pline& caption = sideways.pages[0][1];
  EXPECT_EQ(caption.y + caption.h, ui::Geometry(1696, 954).textBottom);
  EXPECT_GT(pic.ih, (ui::Geometry(1696, 954).textBottom - ui::Geometry(1696, 954).textTop) * 3 / 4);
}

}  // namespace

// A book is set in the book's serif, headings bold, quotations italic; the
// plain style keeps the embedded faces. The serif's hyphen is shorter than
// its en dash, so that "e-ink" never reads as "e–ink".
TEST(Book, SetInTheBookSerif) {
  ui::Renderer r;
  const ui::Fonts* serif = ui::BookFonts();
  ASSERT_NE(serif, nullptr) << "the book's serif is missing: scripts/install-deps";
  const std::vector<page::Block> blocks = {page::TextBlock(page::KindPara, 0, "An e-ink page.")};
  const ui::Doc book = r.NewDoc(blocks, "", kBook);
  const ui::Doc plain = r.NewDoc(blocks, "", {});
  EXPECT_EQ(&book.faces->body.Source(), serif->Regular.get());
  EXPECT_EQ(&book.faces->h1.Source(), serif->Bold.get());
  EXPECT_EQ(&book.faces->quote.Source(), serif->Italic.get());
  EXPECT_EQ(&book.faces->mono.Source(), ui::Embedded().Mono.get());
  EXPECT_EQ(&plain.faces->body.Source(), ui::Embedded().Regular.get());
  EXPECT_LT(book.faces->body.Advance(U'-'), book.faces->body.Advance(U'\u2013'));
  // One set of book faces per text size.
  EXPECT_EQ(r.NewDoc(blocks, "", kBook).faces, book.faces);
}
