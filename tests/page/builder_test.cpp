#include "builder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "helpers.h"
#include "page/text.h"

namespace page::testing {
namespace {

using Lines = std::vector<std::string>;

struct Case {
  // Becomes the last part of the test's name, so it must be unique in the table and hold just
  // letters, digits and underscores, or GoogleTest rejects the suite.
  const char* name;
  const char* html;
  // One string per block: the kind, the text, then link spans as [start,end)#n, with n counting
  // from 1 into links. Offsets are bytes, not characters: in "• link" the bullet takes three bytes
  // and its space one, so the link is [4,8). A space that parts a link from the words before it
  // falls inside the span, so "see here" gives [3,8).
  Lines blocks;
  // Leaving this out still tests something: the comparison runs regardless, so the page must then
  // yield no link addresses at all.
  Lines links = {};
};

class BuilderWalk : public ::testing::TestWithParam<Case> {};

// Both checks are EXPECT, so one run shows a wrong block list and a wrong address list together.
TEST_P(BuilderWalk, Blocks) {
  const Case& c = GetParam();
  Built got = build(c.html);
  EXPECT_EQ(got.blocks, c.blocks);
  EXPECT_EQ(got.links, c.links);
}

// Some rows fix a boundary between them. In the srcset rows 2160 wins over 1080 and 3000, and a
// picture shown 700 wide takes 2x (1400) over 3x (2100), so the width aimed for lies above 1080
// and no higher than 1400; when no candidate reaches it, the widest wins, as 800 does over 640 and
// 300. Lettered lists run on from z (26) to aa (27) but fall back to figures below 1, so a start
// of -1 gives -1, 0, a.
const Case kWalkCases[] = {
    {"InlineElementsJoin", "<p>Hello <b>big</b> world</p>", {"P Hello big world"}},
    {"TouchingTextJoinsWithoutSpace",
     "<p>foo<a href=/x>bar</a>baz</p>",
     {"P foobarbaz [3,6)#1"},
     {"https://example.com/x"}},
    {"SpanTakesSeparatingSpace",
     "<p>see <a href=/x>here</a></p>",
     {"P see here [3,8)#1"},
     {"https://example.com/x"}},
    {"LinkAtBlockStart",
     "<p><a href=x>go</a> on</p>",
     {"P go on [0,2)#1"},
     {"https://example.com/dir/x"}},
    {"BreakSplitsBlocks", "<p>one<br>two</p>", {"P one", "P two"}},
    {"WhiteSpaceOnlyNodeOwesOneSpace", "<p>a <b> </b> b</p>", {"P a b"}},
    {"NoBreakSpaceSplitsWords", "<p>a&nbsp;&nbsp;b\u2003c</p>", {"P a b c"}},
    {"NestedLists",
     "<ul><li>a</li><li>b<ol><li>c</li><li>d</li></ol></li></ul>",
     {"LI • a", "LI • b", "LI2 1. c", "LI2 2. d"}},
    {"BulletsByDepth",
     "<ul><li>a<ul><li>b<ul><li>c<ul><li>d</li></ul></li></ul></li></ul></li></ul>",
     {"LI • a", "LI2 ◦ b", "LI3 ▪ c", "LI4 ▪ d"}},
    {"ItemOutsideList", "<li>x</li>", {"LI • x"}},
    {"OrderedKeepsStartAndValue",
     "<ol start=5><li>a</li><li value=9>b</li><li>c</li></ol>",
     {"LI 5. a", "LI 9. b", "LI 10. c"}},
    {"OrderedByType",
     "<ol type=a start=26><li>z</li><li>aa</li></ol><ol type=I start=3><li>three</li>"
     "<li>four</li></ol><ol type=x><li>one</li></ol>",
     {"LI z. z", "LI aa. aa", "LI III. three", "LI IV. four", "LI 1. one"}},
    // Any number HTML gives, negative too, counted on past the largest int;
    // read as HTML reads an integer (a sign, figures, the rest ignored), and
    // the list's own start when there are no figures or more than 18.
    {"ListNumbersAsGiven",
     "<ol start=2147483647><li>a</li><li>b</li></ol><ol start=-5><li>c</li><li value=-1>d</li>"
     "<li>e</li></ol><ol start=999999999999999999><li>f</li><li>g</li></ol>",
     {"LI 2147483647. a", "LI 2147483648. b", "LI -5. c", "LI -1. d", "LI 0. e",
      "LI 999999999999999999. f", "LI 1000000000000000000. g"}},
    {"ListNumbersReadAsHtmlReads",
     "<ol start=' +7th'><li>a</li><li value='3.5'>b</li></ol><ol type=a start=-1><li>c</li>"
     "<li>d</li><li>e</li></ol><ol start=1234567890123456789><li>f</li></ol>"
     "<ol start=- ><li>g</li><li value=00000000000000000000042>h</li></ol>",
     {"LI 7. a", "LI 3. b", "LI -1. c", "LI 0. d", "LI a. e", "LI 1. f", "LI 1. g", "LI 42. h"}},
    {"LinkInItemSkipsPrefix",
     "<ul><li><a href=/x>link</a></li></ul>",
     {"LI • link [4,8)#1"},
     {"https://example.com/x"}},
    {"TableRow", "<table><tr><td>a</td><td>b</td></tr></table>", {"ROW a   b"}},
    {"EmptyFirstCellNoSeparator", "<table><tr><td></td><td>b</td></tr></table>", {"ROW b"}},
    {"QuoteHoldsParagraphAndHeading",
     "<blockquote><p>q</p><h2>h</h2></blockquote>",
     {"Q q", "H2 h"}},
    {"HeadingLevel", "<h3>Three</h3>", {"H3 Three"}},
    {"Caption",
     "<figure><img src=/a.jpg><figcaption>Cap <i>x</i></figcaption></figure>",
     {"IMG <https://example.com/a.jpg>", "CAP Cap x"}},
    {"PictureKeepsItsAltText",
     "<img src=/map.png alt=' A map\n of  the coast '>",
     {"IMG <https://example.com/map.png> alt=\"A map of the coast\""}},
    {"SmallLinkedPictureKeepsAlt",
     "<p><a href=/home><img src=/i.png width=16 alt=Home></a></p>",
     {"P [Home] [0,6)#1"},
     {"https://example.com/home"}},
    {"SmallPictureWithoutLinkDropsAlt", "<p>x <img src=/i.png height=20 alt=Icon></p>", {"P x"}},
    {"SizeNotAPlainIntegerIsZero",
     "<img src=/big.jpg width=100px height=auto>",
     {"IMG <https://example.com/big.jpg>"}},
    {"DataAddressSkipped",
     "<img src=\"data:image/gif;base64,R0lG\" data-src=/real.jpg>",
     {"IMG <https://example.com/real.jpg>"}},
    {"DataSrcsetFallsBackToSrc",
     "<img data-srcset=\"data:image/png;base64,AA 100w\" src=b.jpg>",
     {"IMG <https://example.com/dir/b.jpg>"}},
    {"PlaceholderAndFileTypes",
     "<img src=/img/spacer.gif><img src=/logo.svg><img src=/anim.GIF><img src=/lazy-load.png>",
     {}},
    {"SrcsetNarrowestAtLeastTheTextWidth",
     "<img srcset=\"a.jpg 480w, b.jpg 1080w, c.jpg 2160w, d.jpg 3000w\">",
     {"IMG <https://example.com/dir/c.jpg>"}},
    {"SrcsetWidestBelow1000",
     "<img srcset=\"a.jpg 300w, b.jpg 800w, c.jpg 640w\">",
     {"IMG <https://example.com/dir/b.jpg>"}},
    {"SrcsetDensitiesTakeTheDensest",
     "<img srcset=\"a.jpg 1x, b.jpg 2x, c.jpg 1.5x\">",
     {"IMG <https://example.com/dir/b.jpg>"}},
    {"DensitiesOfAShownWidthAreWidths",
     "<img width=700 srcset=\"a.jpg 1x, b.jpg 2x, c.jpg 3x\">",
     {"IMG <https://example.com/dir/b.jpg>"}},
    {"ALargerSourceWinsOverASmallSrc",
     "<picture><source srcset=\"/big.webp 1200w, /small.webp 400w\">"
     "<img src=/small.jpg width=300></picture>",
     {"IMG <https://example.com/big.webp>"}},
    {"AWideSrcWinsOverNarrowerSources",
     "<picture><source srcset=\"/small.webp 400w\"><img src=/big.jpg width=1600></picture>",
     {"IMG <https://example.com/big.jpg>"}},
    {"PictureSourceSkipsAvif",
     "<picture><source type=image/avif srcset=/a.avif><source type=image/webp "
     "srcset=\"/b.webp 1x\"><img alt=x></picture>",
     {"IMG <https://example.com/b.webp> alt=\"x\""}},
    {"PictureSourceOnlyData",
     "<picture><source srcset=\"data:image/png;base64,AA\"><img alt=x></picture>",
     {}},
    {"SamePictureOnce",
     "<img src=/p.jpg><p>t</p><img src=/p.jpg>",
     {"IMG <https://example.com/p.jpg>", "P t"}},
    {"PictureInsideLink",
     "<a href=/x><img src=/p.jpg></a><img src=/q.jpg>",
     {"IMG <https://example.com/p.jpg> #1", "IMG <https://example.com/q.jpg>"},
     {"https://example.com/x"}},
    {"PostFormKeepsText",
     "<form method=POST><p>Text here</p><input name=q></form>",
     {"P Text here"}},
    {"GetFormWithPlaceholder",
     "<form action=/search><input name=q placeholder=\"Search the site\">"
     "<input type=hidden name=t value=x></form>",
     {"FORM Search the site {https://example.com/search q t=x}"}},
    {"FormLabelDefaultsToSearch",
     "<form><input type=submit name=go><input name=q></form>",
     {"FORM Search {https://example.com/dir/page.html q}"}},
    {"FormWithoutNamedField", "<form><input placeholder=Nothing></form>", {}},
    {"PreLines", "<pre>\n  a  \n\n\tb\r\nc</pre>", {"PRE   a", "PRE  ", "PRE     b", "PRE c"}},
    {"PreKeepsNoLinks", "<pre><a href=/x>code</a></pre>", {"PRE code"}},
    {"HiddenAttribute", "<div hidden>x</div><p aria-hidden=true>y</p><p>z</p>", {"P z"}},
    {"HiddenStyle",
     "<div style=\"DISPLAY: none\">x</div><div style=\"visibility :hidden\">y</div>"
     "<p style=\"display: block\">z</p>",
     {"P z"}},
    {"ScreenReaderText", "<p>a<span class=\"x sr-only\">b</span></p>", {"P a"}},
    // A note's mark stays, a link to the note.
    {"NoteMarkKept",
     "<p>a<sup class=reference><a href=#cite_note-1>[1]</a></sup></p>",
     {"P a[1] [1,4)#1"},
     {"https://example.com/dir/page.html#cite_note-1"}},
    // A fragment alone is a link to this page; one
    // that names nothing ("#", a script's "#!") and mail are text.
    {"FragmentIsALinkMailIsText",
     "<p><a href=#top>top</a> <a href=#>none</a> "
     "<a href=#!/x>app</a> <a href=mailto:a@b.c>mail</a></p>",
     {"P top none app mail [0,3)#1"},
     {"https://example.com/dir/page.html#top"}},
    {"SameAddressSameNumber",
     "<p><a href=/x>a</a></p><p><a href=https://example.com/x>b</a></p>",
     {"P a [0,1)#1", "P b [0,1)#1"},
     {"https://example.com/x"}},
    {"LinkAroundTwoParagraphs",
     "<a href=/x><p>one</p><p>two</p></a>",
     {"P one [0,3)#1", "P two [0,3)#1"},
     {"https://example.com/x"}},
    {"NoscriptKeepsPicturesDropsText",
     "<body><noscript><img src=/n.jpg><p>text</p></noscript><p>after</p>",
     {"IMG <https://example.com/n.jpg>", "P after"}},
    {"SkippedElements",
     "<p>a<button>b</button><select><option>c</select><svg><text>d</text></svg></p>",
     {"P a"}},
    {"SearchRedirectUnwrapped",
     "<a href=\"https://duckduckgo.com/l/?uddg=https%3A%2F%2Fexample.org%2Fa%3Fb%3D1&rut=x\">r</a>",
     {"P r [0,1)#1"},
     {"https://example.org/a?b=1"}},
    {"NotARedirectPath",
     "<a href=\"https://duckduckgo.com/x/?uddg=https%3A%2F%2Fexample.org\">r</a>",
     {"P r [0,1)#1"},
     {"https://duckduckgo.com/x/?uddg=https%3A%2F%2Fexample.org"}},
    {"BaseDoesNotParse", "<p><a href=\"http://[bad\">x</a></p>", {"P x"}},
};

// Names the instances after their rows, as in Page/BuilderWalk.Blocks/TableRow, so one row can be
// picked with a test filter instead of by its index, which shifts when rows are added.
INSTANTIATE_TEST_SUITE_P(Page, BuilderWalk, ::testing::ValuesIn(kWalkCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(BuilderModes, HiddenContentShownOnRequest) {
  const char* html =
      "<body><div hidden>x</div><noscript>n</noscript><p class=sr-only>s</p><p>y</p>";
  EXPECT_EQ(build(html).blocks, (Lines{"P y"}));
  // The flags are positional, so articleMode has to be passed as false to reach showHidden. The
  // hidden div and the noscript text come back, but the sr-only paragraph "s" stays out in both
  // modes.
  EXPECT_EQ(build(html, false, /*showHidden=*/true).blocks, (Lines{"P x", "P n", "P y"}));
}

TEST(BuilderModes, ArticleModeDropsChromeAndBoilerplate) {
  const char* html =
      "<header><p>head</p></header><nav><p>nav</p></nav><aside>aside</aside>"
      "<footer>foot</footer><form><input name=q></form>"
      "<div class=share-bar>Share this</div><div id=comments>c</div>"
      "<p><a href=/h><img src=/i.png width=10 alt=Icon></a> text</p>";
  // The header's paragraph survives, while nav, aside, footer, form, share bar and comments go.
  // The small linked icon goes too, and the space after it does not become a leading space of
  // "text".
  EXPECT_EQ(build(html, /*articleMode=*/true).blocks, (Lines{"P head", "P text"}));
  // The same page in the default mode proves that the pieces above were dropped by the mode and
  // not by the parse. Here the icon's alt text stands in brackets as the link's text: "[Icon]" is
  // six bytes, hence [0,6).
  EXPECT_EQ(build(html).blocks, (Lines{"P head", "P nav", "P aside", "P foot",
                                       "FORM Search {https://example.com/dir/page.html q}",
                                       "P Share this", "P c", "P [Icon] text [0,6)#1"}));
}

// A class of "menu" is not enough to lose a div: the second one, mostly plain words, is kept. Its
// link is #1, which shows that the addresses in the skipped menus took no number. "Long text with"
// is 14 bytes, so the span starts at the space there and ends at 14 + 1 + 8 = 23.
TEST(BuilderModes, SkipMenusLeavesNavigationOut) {
  const char* html =
      "<nav><a href=/a>A</a></nav><div class=menu><a href=/b>B</a></div>"
      "<div class=menu>Long text with <a href=/c>one link</a> in it</div><p>text</p>";
  EXPECT_EQ(build(html, false, false, /*skipMenus=*/true).blocks,
            (Lines{"P Long text with one link in it [14,23)#1", "P text"}));
}

TEST(BuilderLimits, PictureBudget) {
  std::string html;
  // The addresses must differ, because a picture seen before is dropped and would not count
  // towards the budget.
  for (int i = 0; i < 30; ++i) html += "<img src=/p" + std::to_string(i) + ".jpg>";
  EXPECT_EQ(build(html).blocks.size(), 12u);
  EXPECT_EQ(build(html, /*articleMode=*/true).blocks.size(), 24u);
}

TEST(BuilderLimits, PreCutAfter80Lines) {
  std::string html = "<pre>";
  for (int i = 1; i <= 100; ++i) html += "line " + std::to_string(i) + "\n";
  html += "</pre>";
  Lines blocks = build(html).blocks;
  // Must be an ASSERT, since the lines below index up to 80 and would read past the end of a
  // shorter vector.
  ASSERT_EQ(blocks.size(), 81u);
  EXPECT_EQ(blocks[79], "PRE line 80");
  EXPECT_EQ(blocks[80], "PRE … 20 more lines");
}

// Of 4005 paragraphs p0 to p3999 are kept, and p4000 to p4004 are lost along with the last one.
// The picture, the preformatted text and the form still get in after the text limit is reached,
// which makes 4000 + 3 = 4003.
TEST(BuilderLimits, TextBlocksStopAt4000ButOthersGoOn) {
  std::string html;
  for (int i = 0; i < 4005; ++i) html += "<p>p" + std::to_string(i) + "</p>";
  html += "<img src=/late.jpg><pre>code</pre><form><input name=q></form><p>dropped</p>";
  Lines blocks = build(html).blocks;
  ASSERT_EQ(blocks.size(), 4003u);
  EXPECT_EQ(blocks[3999], "P p3999");
  EXPECT_EQ(blocks[4000], "IMG <https://example.com/late.jpg>");
  EXPECT_EQ(blocks[4001], "PRE code");
  EXPECT_EQ(blocks[4002], "FORM Search {https://example.com/dir/page.html q}");
}

// Blocks of every kind stop at kMaxAllBlocks: a page of tiny preformatted
// elements or forms cannot grow its model without bound.
TEST(BuilderLimits, AllBlocksStopAtTheirCap) {
  for (const std::string unit : {"<pre>a</pre>", "<form><input name=q></form>"}) {
    std::string html;
    // Ten units more than the cap, with one block from each, so an exact match shows both that the
    // cap is reached and that it holds. The 80-line cut applies to a single pre element, so it
    // does not step in here.
    for (size_t i = 0; i < kMaxAllBlocks + 10; ++i) html += unit;
    EXPECT_EQ(build(html).blocks.size(), kMaxAllBlocks) << unit;
  }
}

// The markup nests a list, a link, a quote and a heading, then an article with a noscript, so that
// the walk has to change the state checked below. Whatever is set on entering an element must be
// undone on leaving it, or later text would take on the wrong kind, prefix or link.
TEST(BuilderState, RestoredAfterWalk) {
  Html doc = Html::Parse(
      "<ul><li><a href=/x><blockquote><h2>t</h2></blockquote></a></li></ul>"
      "<article><noscript>n</noscript></article>");
  builder b(Url::Parse(kBase));
  b.walk(doc.Document());
  b.flush();
  EXPECT_EQ(b.kind, KindPara);
  EXPECT_EQ(b.level, 0);
  EXPECT_EQ(b.prefix, "");
  EXPECT_EQ(b.quoteDepth, 0);
  // Link numbers start at 1, so 0 means that no link is open.
  EXPECT_EQ(b.link, 0);
  EXPECT_EQ(b.articleDepth, 0);
  EXPECT_EQ(b.noscriptDepth, 0);
  EXPECT_TRUE(b.lists.empty());
}

struct SrcsetCase {
  // The raw srcset attribute; an empty want means that no candidate in it can be used.
  const char* value;
  const char* want;
};

// A table row keeps its cells (where each stands in the row's text, header
// cells, spans) and the table it belongs to; its text is as before.
TEST(BuilderTables, RowsKeepTheirCells) {
  Html doc = Html::Parse(
      "<table><thead><tr><th>Trail</th><th>Length</th></tr></thead><tbody>"
      "<tr><td><a href=/w>Western Ridge</a></td><td colspan=2>6.2 km</td></tr>"
      "<tr><td></td><td>b <table><tr><td>inner</td></tr></table></td></tr></tbody></table>"
      "<table><tr><th colspan=99999>x</th></tr></table>");
  builder b(Url::Parse(kBase));
  b.walk(FindFirst(doc.Document(), GUMBO_TAG_BODY));
  b.flush();
  struct Want {
    std::string text;
    // A cell is its start and end in the row's text, whether it is a header, and its column span.
    // Cells are parted by three spaces: "Trail" is [0,5), so "Length" starts at 8 and ends at 14.
    // An empty cell keeps an entry with equal ends, here {0, 0}, and adds no separator.
    std::vector<Cell> cells;
    // Tables are numbered from 1 in the order they open, so the inner table is 2 and the one after
    // the outer table is 3.
    int table;
  };
  const std::vector<Want> want = {
      {"Trail   Length", {{0, 5, true, 1}, {8, 14, true, 1}}, 1},
      {"Western Ridge   6.2 km", {{0, 13, false, 1}, {16, 22, false, 2}}, 1},
      // A table inside a cell cuts the row: what came before it is a row of
      // its own cells, the cell cut short none.
      {"b", {{0, 0, false, 1}}, 1},
      {"inner", {{0, 5, false, 1}}, 2},
      {"x", {{0, 1, true, kMaxColumns}}, 3},
  };
  // Stops the test on a wrong count, before the loop indexes both lists, and prints the blocks
  // that were found.
  ASSERT_EQ(b.blocks.size(), want.size()) << ::testing::PrintToString(describe(b.blocks));
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(b.blocks[i].Kind, KindRow) << i;
    EXPECT_EQ(b.blocks[i].Text, want[i].text) << i;
    EXPECT_EQ(b.blocks[i].Cells, want[i].cells) << i;
    EXPECT_EQ(b.blocks[i].Table, want[i].table) << i;
  }
  EXPECT_EQ(b.blocks[1].Links.size(), 1u);
}

TEST(Srcset, Choice) {
  // Order does not matter: among 2160, 1080 and 1500 the pick is 1500, the narrowest that is wide
  // enough. On a tie the first one stands, a width beats a density, and a candidate with a data
  // address or an unreadable width is passed over even if it is the largest. The last row has
  // commas inside its addresses, so splitting at each comma would break them.
  const SrcsetCase cases[] = {
      {"", ""},
      {" , ,", ""},
      {"a.jpg", "a.jpg"},
      {"a.jpg 480w, b.jpg 1080w, c.jpg 2160w", "c.jpg"},
      {"c.jpg 2160w, b.jpg 1080w, a.jpg 1500w", "a.jpg"},
      {"a.jpg 1000w, b.jpg 1000w", "a.jpg"},
      {"a.jpg 2x, b.jpg 3x", "b.jpg"},
      {"a.jpg 2x, b.jpg 640w", "b.jpg"},
      {"data:x 2000w, b.jpg 10w", "b.jpg"},
      {"a.jpg bogusw, b.jpg 5w", "b.jpg"},
      {"data:image/png;base64,AAAA 2000w", ""},
      {"/w_400,h_300/a.jpg 400w, /w_1200,h_900/a.jpg 1200w", "/w_1200,h_900/a.jpg"},
  };
  for (const auto& c : cases) EXPECT_EQ(fromSrcset(c.value), c.want) << c.value;
}

TEST(NodeFunctions, Measurements) {
  // As written: the parse would set the two spaces as one.
  Html doc = Html::Parse(
      "<div id=d> one <a href=/x>two  three</a><script>skip</script><b>fo</b>ur "
      "<a href=/y>five</a></div>",
      true);
  const Node* d = FindFirst(doc.Document(), GUMBO_TAG_DIV);
  // The text comes out uncollapsed: the leading space and the double space stay, the script is
  // left out, and "three" runs straight into "four" as no space stands between them.
  EXPECT_EQ(plainText(d), " one two  threefour five");
  // Lengths count collapsed and trimmed text, 22 here, although plainText returns 24 bytes for the
  // same node.
  EXPECT_EQ(nodeLen(d), static_cast<int>(std::string("one two threefour five").size()));
  EXPECT_EQ(linkLen(d), static_cast<int>(std::string("two three").size() + 4));
}

// The lengths measured once for a whole tree are those of each subtree
// measured on its own: words that run across nodes, spaces of every kind,
// skipped elements, links inside links' parents and inside skipped elements;
// on a small tree and on one of thousands of nodes, which the table grows
// for.
TEST(NodeFunctions, TextLengthsOfEveryNode) {
  const std::string part =
      "<ul class=menu><li><a href=/a>Home</a> <li><a href=/b>Ab<b>out</b></a></ul>"
      "<div>\u00a0lead<span>ing </span><span> trail</span>\u2003<i></i>x<script>no "
      "<a href=/s>hid</a></script><p>a<a href=/c> c <em>d</em></a>e </p></div>"
      "<select><option><a href=/o>opt</a></select>tail";
  std::string many;
  for (int i = 0; i < 150; ++i) many += "<section>" + part + "</section>";
  for (const std::string& body : {part, many}) {
    Html doc = Html::Parse("<body>" + body + "</body>");
    // Built once per document; the loop below then compares its answers with a slow, separate
    // measurement of each subtree.
    const TextLengths lengths(doc.Document());
    int nodes = 0;
    Visit(doc.Document(), [&](const Node* n) {
      ++nodes;
      EXPECT_EQ(lengths.text(n), static_cast<int>(Collapse(plainText(n)).size()))
          << "node " << nodes << ": " << plainText(n);
      // Sums the links under n, with n itself included if it is a link. Skip keeps the visit from
      // going into a link already counted, and each link's text is collapsed on its own before it
      // is added.
      int links = 0;
      Visit(n, [&](const Node* x) {
        if (Tag(x) != GUMBO_TAG_A) return Step::Enter;
        links += static_cast<int>(Collapse(plainText(x)).size());
        return Step::Skip;
      });
      EXPECT_EQ(lengths.links(n), links) << "node " << nodes << ": " << plainText(n);
      return Step::Enter;
    });
    // Guards against a parse that yields next to nothing, in which case the checks in the visit
    // would hardly run.
    EXPECT_GT(nodes, 30);
    EXPECT_EQ(lengths.size(), size_t(nodes));
  }
}

TEST(NodeFunctions, IsMenu) {
  struct Row {
    const char* html;
    // The expected answers for false and true as isMenu's second argument. The header is the one
    // row where they differ: it counts as a menu with false but not with true.
    bool outside, inside;
  };
  // Neither sign is enough alone: the "canvas" div is all link but its class does not mark it, and
  // the "menu" div is marked but holds mostly plain words. A main element is not a menu even with
  // both. The role is matched without regard to case.
  const Row rows[] = {
      {"<nav>x</nav>", true, true},
      {"<header>x</header>", true, false},
      {"<div role=Navigation>x</div>", true, true},
      {"<div class=site-nav><a href=/a>Home</a> <a href=/b>About</a></div>", true, true},
      {"<div class=canvas><a href=/a>Home</a></div>", false, false},
      {"<div class=menu>Plenty of words that are not links <a href=/a>x</a></div>", false, false},
      {"<main class=menu><a href=/a>x</a></main>", false, false},
  };
  for (const auto& r : rows) {
    Html doc = Html::Parse(r.html);
    const Node* body = FindFirst(doc.Document(), GUMBO_TAG_BODY);
    // Takes the body's first child, so a row's HTML must begin with the element under test, with
    // no text before it.
    const Node* el = Children(body)[0];
    EXPECT_EQ(isMenu(el, false), r.outside) << r.html;
    EXPECT_EQ(isMenu(el, true), r.inside) << r.html;
  }
}

}  // namespace
}  // namespace page::testing
