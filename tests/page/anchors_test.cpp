// Links inside a page: the elements fragments name, where they land in each
// view, and which are notes.
#include "page/anchors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "builder.h"
#include "page/html.h"
#include "page/reduce.h"

namespace page {
namespace {

constexpr const char* kPage = "https://example.com/dir/page.html";

Page reduce(const std::string& html, const std::string& address = kPage) {
  Html doc = Html::Parse(html);
  return Reduce(doc.Document(), address);
}

// Words enough to make a paragraph count, starting with marker.
std::string filler(const std::string& marker, size_t bytes) {
  std::string s = marker;
  while (s.size() < bytes) s += " the tide came in over the sand and the boats were drawn up";
  return s;
}

// The text of a view from a place on.
std::string textAt(const std::vector<Block>& view, const Landing& at) {
  if (!at.Shown() || size_t(at.Block) >= view.size()) return "(none)";
  return view[size_t(at.Block)].Text.substr(size_t(at.Offset));
}

std::vector<std::string> ids(const Page& p) {
  std::vector<std::string> out;
  for (const Anchor& a : p.Anchors) out.push_back(a.Id);
  return out;
}

// An article with its own heading, a box the reading view leaves out (and
// the whole view moves to its end, under a heading of its own), and links
// of every form to fragments of the page, of another page and of none.
const std::string kArticle =
    "<html><head><title>Tides</title></head><body><article>"
    "<h1 id=top>Tides</h1><p>" +
    filler("Opening.", 400) +
    " <a href='#ch2'>chapter two</a>, <a href='#nowhere'>nothing</a>,"
    " <a href='#box'>the box</a>, <a href='#m%69d'>encoded</a>.</p>"
    "<h2><span id=ch2></span>Chapter two</h2>"
    "<p>Words before <span id=mid>the middle</span> of it."
    " <a href='page.html#mid'>again</a> <a href='https://example.com/dir/page.html#dup'>dup</a>"
    " <a href='other.html#elsewhere'>elsewhere</a> <a href='?q=1#query'>query</a></p>"
    "<p id=dup>First of two.</p><p id=dup>Second of two.</p>"
    "<p id=elsewhere>Linked from another page.</p><p id=query>Linked with a query.</p>"
    "<aside id=box><p>Words of the box.</p></aside><p>" +
    filler("Closing.", 500) + "</p></article></body></html>";

TEST(Anchors, WhereLinksOfThePageLand) {
  const Page p = reduce(kArticle);
  ASSERT_FALSE(p.Article.empty());
  // Only the page's own fragments that name an element; ids in order.
  EXPECT_EQ(ids(p), (std::vector<std::string>{"box", "ch2", "dup", "mid"}));
  struct Row {
    const char* id;
    std::string article, full;  // the text from where it lands, "(none)" when the view lacks it
  };
  const Row rows[] = {
      // An empty element lands at the next words: the heading.
      {"ch2", "Chapter two", "Chapter two"},
      // Inside a paragraph: at its first word.
      {"mid", "the middle of it. again dup elsewhere query",
       "the middle of it. again dup elsewhere query"},
      // The first of an id wins.
      {"dup", "First of two.", "First of two."},
      // Left out of the reading view; in the whole view after "Site menus".
      {"box", "(none)", "Words of the box."},
  };
  for (const Row& r : rows) {
    const Anchor* a = FindAnchor(p, r.id);
    ASSERT_NE(a, nullptr) << r.id;
    EXPECT_EQ(textAt(p.Article, a->Article), r.article) << r.id;
    EXPECT_EQ(textAt(p.Full, a->Full), r.full) << r.id;
  }
  const Anchor* box = FindAnchor(p, "box");
  ASSERT_GT(box->Full.Block, 0);
  EXPECT_EQ(p.Full[size_t(box->Full.Block) - 1].Text, "Site menus");
  EXPECT_EQ(FindAnchor(p, "mid")->Full.Blocks, 1);
  // The picture and the title heading the reading view adds before the
  // article's blocks move its places on.
  std::string plain = kArticle;
  plain.replace(plain.find("<h1 id=top>Tides</h1>"), 21, "");
  plain.replace(plain.find("</head>"), 0, "<meta property=og:image content=/lead.jpg>");
  const Page moved = reduce(plain);
  ASSERT_EQ(moved.Article[0].Kind, KindHeading);
  ASSERT_EQ(moved.Article[1].Kind, KindImage);
  for (const char* id : {"ch2", "mid", "dup"}) {
    const Anchor* a = FindAnchor(moved, id);
    ASSERT_NE(a, nullptr) << id;
    EXPECT_EQ(textAt(moved.Article, a->Article), textAt(p.Article, FindAnchor(p, id)->Article))
        << id;
  }
}

TEST(Anchors, FragmentsOfLinksAndAddressesResolved) {
  const Page p = reduce(kArticle);
  int again = 0, other = 0;
  for (size_t i = 0; i < p.Links.size(); ++i) {
    if (p.Links[i] == std::string(kPage) + "#mid") again = int(i) + 1;
    if (p.Links[i].ends_with("other.html#elsewhere")) other = int(i) + 1;
  }
  ASSERT_GT(again, 0);
  ASSERT_GT(other, 0);
  auto text = [&](std::optional<Landing> at, View v) {
    return at ? textAt(v == View::Article ? p.Article : p.Full, *at) : "(none)";
  };
  EXPECT_EQ(text(LinkTarget(p, again, View::Full), View::Full).substr(0, 10), "the middle");
  EXPECT_EQ(text(LinkTarget(p, again, View::Article), View::Article).substr(0, 10), "the middle");
  EXPECT_FALSE(LinkTarget(p, other, View::Full));  // another page
  EXPECT_FALSE(LinkTarget(p, 0, View::Full));
  EXPECT_FALSE(LinkTarget(p, int(p.Links.size()) + 1, View::Full));
  struct Row {
    const char* address;
    View view;
    const char* lands;  // the first words there, or "(none)"
  };
  const Row rows[] = {
      {"#ch2", View::Full, "Chapter two"},
      {"page.html#ch2", View::Article, "Chapter two"},
      {"https://example.com/dir/page.html#dup", View::Full, "First of two."},
      {"#m%69d", View::Full, "the middle of it. again dup elsewhere query"},
      {"#box", View::Article, "(none)"},
      {"#box", View::Full, "Words of the box."},
      {"#nowhere", View::Full, "(none)"},
      {"#", View::Full, "(none)"},
      {"page.html", View::Full, "(none)"},
      {"other.html#ch2", View::Full, "(none)"},
      {"?q=1#query", View::Full, "(none)"},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(text(AddressTarget(p, r.address, r.view), r.view), r.lands) << r.address;
  }
  // A page opened through a rendering service keeps its anchors.
  Page via = p;
  via.URL = "reader-via:" + p.URL;
  EXPECT_TRUE(LinkTarget(via, again, View::Full));
  EXPECT_TRUE(AddressTarget(via, "page.html#ch2", View::Full));
}

// Ids repeated a thousand times, thousands of targets, more fragments than
// a page keeps, fragments too long to keep or naming nothing: the first of
// an id wins, every kept target lands on its own block, and no more are
// kept than the bound.
TEST(Anchors, BoundedOnHostilePages) {
  std::string html = "<body><p>" + filler("Top.", 800);
  constexpr int kTargets = 3000;
  constexpr size_t kMore = kMaxAnchors + 100;  // fragments past what a page keeps
  for (int i = 0; i < kTargets; ++i) html += " <a href='#t" + std::to_string(i) + "'>" + "x</a>";
  html +=
      " <a href='#same'>same</a> <a href='#" + std::string(kMaxAnchorId + 1, 'L') + "'>long</a>";
  for (size_t i = 0; i < kMore; ++i) html += "<a href='#n" + std::to_string(i) + "'></a>";
  html += "</p><p>";
  for (int i = 0; i < 1000; ++i) html += "<span id=same>Same" + std::to_string(i) + "</span> ";
  html += "</p><p id=" + std::string(kMaxAnchorId + 1, 'L') + ">Long</p>";
  for (int i = 0; i < kTargets; ++i) {
    html += "<p id=t" + std::to_string(i) + ">Target " + std::to_string(i) + "</p>";
  }
  html += "<p>";
  for (size_t i = 0; i < kMore; ++i) html += "<b id=n" + std::to_string(i) + ">N</b> ";
  const Page p = reduce(html + "</p>");
  // The first kMaxAnchors fragments met: the targets, "same", and as many
  // of the rest as there is room for.
  EXPECT_EQ(p.Anchors.size(), kMaxAnchors);
  const std::string lastKept = "n" + std::to_string(kMaxAnchors - kTargets - 2);
  EXPECT_NE(FindAnchor(p, lastKept), nullptr);
  EXPECT_EQ(FindAnchor(p, "n" + std::to_string(kMaxAnchors - kTargets - 1)), nullptr);
  const Anchor* same = FindAnchor(p, "same");
  ASSERT_NE(same, nullptr);
  EXPECT_EQ(textAt(p.Full, same->Full).substr(0, 12), "Same0 Same1 ");
  EXPECT_EQ(FindAnchor(p, std::string(kMaxAnchorId + 1, 'L')), nullptr);
  for (int i = 0; i < kTargets; i += 97) {
    const Anchor* a = FindAnchor(p, "t" + std::to_string(i));
    ASSERT_NE(a, nullptr) << i;
    EXPECT_EQ(textAt(p.Full, a->Full), "Target " + std::to_string(i));
  }
}

// A target in a block the view drops (past the text blocks a view holds)
// is not in the view, even when a picture is added where it would have stood.
TEST(Anchors, NoneInBlocksAViewDrops) {
  std::string html = "<body><p><a href='#late'>late</a> <a href='#pic'>picture</a></p>";
  for (size_t i = 0; i < kMaxBlocks; ++i) html += "<p>Para " + std::to_string(i) + "</p>";
  html += "<p id=late>Too late</p><img id=pic src=/wide.jpg width=800 height=600>";
  const Page p = reduce(html);
  ASSERT_EQ(p.Full.back().Kind, KindImage);
  EXPECT_EQ(FindAnchor(p, "late"), nullptr);
  const Anchor* pic = FindAnchor(p, "pic");
  ASSERT_NE(pic, nullptr);
  EXPECT_EQ(pic->Full.Block, int(p.Full.size()) - 1);
}

// A page that is not one article is read whole, its menus left out: the
// anchors land where its blocks stand in that view, and one in the menus is
// not shown there.
TEST(Anchors, InAPageReadWhole) {
  auto section = [](const std::string& m) {
    return "<section><div class=" + m + "-box><h2 id=" + m + ">" + m + " heading</h2><p>" +
           filler(m, 500) + "</p></div></section>";
  };
  const Page p = reduce(
      "<body><nav><a href='#menu'>Home</a> <a href=/pricing>Pricing</a> <span id=menu>MENU</span>"
      "</nav><main>" +
      section("HERO") + section("FEATURES") + section("PRICING") +
      "<p><a href='#FEATURES'>features</a> <a href='#PRICING'>pricing</a></p></main></body>");
  ASSERT_FALSE(p.Article.empty());
  ASSERT_LT(p.Article.size(), p.Full.size());  // the menus left out
  for (const char* id : {"FEATURES", "PRICING"}) {
    const Anchor* a = FindAnchor(p, id);
    ASSERT_NE(a, nullptr) << id;
    EXPECT_EQ(textAt(p.Article, a->Article), std::string(id) + " heading") << id;
    EXPECT_EQ(textAt(p.Full, a->Full), std::string(id) + " heading") << id;
  }
  if (const Anchor* menu = FindAnchor(p, "menu")) {
    EXPECT_FALSE(menu->Article.Shown());
  }
}

// A page with a note's mark in its text and the note after it.
struct Shape {
  const char* name;
  std::string ref;         // the mark, inside a paragraph of text
  std::string note;        // after the paragraph
  const char* id;          // the fragment the mark names
  bool isNote;             // in the whole view
  const char* text;        // words the note's blocks hold
  std::string after = "";  // more of the page after the note
};

Page shapePage(const Shape& s) {
  return reduce("<html><body><main><p>" + filler("Text.", 1500) + s.ref + " and on.</p>" + s.note +
                s.after + "</main></body></html>");
}

std::string noteText(const Page& note) {
  std::string s;
  for (const Block& b : note.Full) s += (s.empty() ? "" : " | ") + b.Text;
  return s;
}

TEST(Notes, TheShapesOfRealPages) {
  const std::string longer = filler("Long.", 5200);
  const Shape shapes[] = {
      {"pandoc", "<a href='#fn1' class=footnote-ref id=fnref1 role=doc-noteref><sup>1</sup></a>",
       "<section class=footnotes role=doc-endnotes><hr><ol><li id=fn1><p>Pandoc note. <a "
       "href='#fnref1' class=footnote-back role=doc-backlink>back</a></p></li></ol></section>",
       "fn1", true, "1. Pandoc note. back"},
      {"the reference a note links back to",
       "<a href='#fn1' class=footnote-ref id=fnref1 role=doc-noteref><sup>1</sup></a>",
       "<ol><li id=fn1><p>Note. <a href='#fnref1'>back</a></p></li></ol>", "fnref1", false, ""},
      {"kramdown", "<sup id='fnref:1'><a href='#fn:1' class=footnote rel=footnote>1</a></sup>",
       "<div class=footnotes role=doc-endnotes><ol><li id='fn:1'><p>Kramdown note. <a "
       "href='#fnref:1' class=reversefootnote>&#8617;</a></p></li></ol></div>",
       "fn:1", true, "1. Kramdown note. \u21a9"},
      {"Wikipedia", "<sup id=cite_ref-3 class=reference><a href='#cite_note-3'>[3]</a></sup>",
       "<h2>References</h2><ol class=references><li id=cite_note-3><span class=mw-cite-backlink><b>"
       "<a href='#cite_ref-3'>^</a></b></span> <span class=reference-text>Smith, <i>Tides</i> "
       "(1901).</span></li></ol>",
       "cite_note-3", true, "1. Smith, Tides (1901)."},
      {"O'Reilly's books", "<sup><a data-type=noteref id=x-marker href='#x'>24</a></sup>",
       "<p data-type=footnote id=x><sup><a href='#x-marker'>24</a></sup>See the book.</p>", "x",
       true, "24See the book."},
      {"Substack", "<a class=footnote-anchor id=footnote-anchor-1 href='#footnote-1'>1</a>",
       "<div class=footnote><a id=footnote-1 href='#footnote-anchor-1' class=footnote-number>1</a>"
       "<div class=footnote-content><p>Substack note.</p></div></div>",
       "footnote-1", true, "1 | Substack note."},
      {"Substack's way back",
       "<a class=footnote-anchor id=footnote-anchor-1 href='#footnote-1'>1</a>",
       "<div class=footnote><a id=footnote-1 href='#footnote-anchor-1' class=footnote-number>1</a>"
       "<div class=footnote-content><p>Substack note.</p></div></div>",
       "footnote-anchor-1", false, ""},
      {"a word processor's", "<a href='#_ftn1' name='_ftnref1'>[1]</a>",
       "<div id=ftn1><p><a href='#_ftnref1' name='_ftn1'>[1]</a> Word note.</p></div>", "_ftn1",
       true, "[1] Word note."},
      {"EPUB", "<a epub:type=noteref href='#n1'>1</a>",
       "<aside epub:type=footnote id=n1><p>Epub note.</p></aside>", "n1", true, "Epub note."},
      {"a numbered list of notes", "<a href='#r2'>[2]</a>",
       "<h2>Notes</h2><ol><li id=r2>Plain note.</li></ol>", "r2", true, "1. Plain note."},
      {"a paragraph at the end", "<a href='#star'>*</a>", "<p id=star>* Star note.</p>", "star",
       true, "* Star note."},
      {"a section", "<a href='#history'>History</a>", "<h2 id=history>History</h2><p>Of it.</p>",
       "history", false, ""},
      {"a numbered step in the middle", "<a href='#step2'>the second step</a>",
       "<ol><li>One.</li><li id=step2>Two.</li></ol>", "step2", false, "",
       "<p>" + filler("After.", 2500) + "</p>"},
      {"the page's body", "<a href='#main'>skip</a>", "<div id=main><p>" + longer + "</p></div>",
       "main", false, ""},
      {"a long note", "<a href='#fn9'>9</a>", "<ol><li id=fn9>" + longer + "</li></ol>", "fn9",
       false, ""},
      {"a word inside a paragraph", "<a href='#here'>[5]</a>",
       "<p>Some words and <span id=here>here</span> the rest.</p>", "here", false, ""},
  };
  for (const Shape& s : shapes) {
    const Page p = shapePage(s);
    const Anchor* a = FindAnchor(p, s.id);
    ASSERT_NE(a, nullptr) << s.name;
    EXPECT_EQ(IsNote(p, *a, View::Full), s.isNote) << s.name;
    const std::optional<Page> note = NoteOf(p, *a, View::Full);
    EXPECT_EQ(note.has_value(), s.isNote) << s.name;
    if (!note) continue;
    EXPECT_EQ(noteText(*note), s.text) << s.name;
    EXPECT_EQ(note->URL, std::string(kPage) + "#" + s.id) << s.name;
    EXPECT_TRUE(note->Article.empty()) << s.name;
  }
}

// A note's links are its own, numbered afresh; notes that link to each
// other (or to themselves) are each taken alone, and following them from
// box to box goes round without end growing nothing.
TEST(Notes, LinksOfANoteAndNotesInALoop) {
  const Page p = reduce(
      "<body><main><p>" + filler("Text.", 1500) +
      " <a href='https://tides.example/a'>a</a> <a href='#fn1'>1</a> <a href='#fn3'>3</a>.</p><ol>"
      "<li id=fn1>One, see <a href='page.html#fn2'>note 2</a> and "
      "<a href='https://tides.example/b'>b</a>.</li>"
      "<li id=fn2>Two, see <a href='page.html#fn1'>note 1</a>.</li>"
      "<li id=fn3>Three, <a href='page.html#fn3'>itself</a>.</li></ol></main></body>");
  const Anchor* one = FindAnchor(p, "fn1");
  ASSERT_NE(one, nullptr);
  const std::optional<Page> first = NoteOf(p, *one, View::Full);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->Links,
            (std::vector<std::string>{std::string(kPage) + "#fn2", "https://tides.example/b"}));
  ASSERT_EQ(first->Full.size(), 1u);
  ASSERT_EQ(first->Full[0].Links.size(), 2u);
  EXPECT_EQ(first->Full[0].Links[0].Link, 1);
  EXPECT_EQ(first->Full[0].Links[1].Link, 2);
  std::vector<std::string> visited;
  const Anchor* at = one;
  for (int step = 0; step < 100 && at != nullptr; ++step) {
    const std::optional<Page> box = NoteOf(p, *at, View::Full);
    ASSERT_TRUE(box);
    visited.push_back(at->Id);
    at = AnchorOf(p, box->Links.front());  // the first link of each box
  }
  ASSERT_EQ(visited.size(), 100u);
  EXPECT_EQ(visited[0], "fn1");
  EXPECT_EQ(visited[1], "fn2");
  EXPECT_EQ(visited[2], "fn1");
  const Anchor* three = FindAnchor(p, "fn3");
  ASSERT_NE(three, nullptr);
  const std::optional<Page> self = NoteOf(p, *three, View::Full);
  ASSERT_TRUE(self);
  EXPECT_EQ(AnchorOf(p, self->Links.front()), three);
}

// The reading-view corpus's pages with notes, when the corpus is at hand
// (TOLVANE_CORPUS, as the reduction benchmark takes it): every Wikipedia
// citation a note, no section heading one, and the book's notes (and not
// its marks) notes.
TEST(Notes, TheCorpusPages) {
  const char* corpus = std::getenv("TOLVANE_CORPUS");
  if (corpus == nullptr) GTEST_SKIP() << "TOLVANE_CORPUS not set";
  struct Row {
    const char* file;
    const char* address;
    const char* notes;  // the prefix of the ids of its notes
    size_t least;       // notes at least
  };
  const Row rows[] = {
      {"wikipedia.html", "http://fakehost/test/page.html", "cite_note", 50},
      {"wikipedia-2.html", "http://fakehost/test/page.html", "cite_note", 250},
      {"wikipedia-3.html", "http://fakehost/test/page.html", "cite_note", 4},
      {"wikipedia-4.html", "https://en.wikipedia.org/wiki/List_of_films_featuring_time_loops",
       "cite_note", 20},
      {"google-sre-book-1.html", "http://fakehost/test/page.html", "id-", 5},
  };
  for (const Row& r : rows) {
    std::ifstream in(std::filesystem::path(corpus) / "pages" / r.file, std::ios::binary);
    ASSERT_TRUE(in) << r.file;
    const Page p = reduce(std::string(std::istreambuf_iterator<char>(in), {}), r.address);
    size_t notes = 0, wrong = 0;
    for (const Anchor& a : p.Anchors) {
      const bool named = a.Id.starts_with(r.notes) && !a.Id.ends_with("-marker");
      for (View v : {View::Article, View::Full}) {
        if (!PlaceIn(a, v).Shown()) continue;
        const bool note = IsNote(p, a, v);
        if (named && note) ++notes;
        if (named != note) ++wrong;
        const std::vector<Block>& view = v == View::Article ? p.Article : p.Full;
        if (note) {
          EXPECT_NE(view[size_t(PlaceIn(a, v).Block)].Kind, KindHeading) << a.Id;
        }
      }
    }
    EXPECT_GE(notes, r.least) << r.file;
    EXPECT_EQ(wrong, 0u) << r.file;
  }
}

}  // namespace
}  // namespace page

namespace page {
namespace {

// The reading view drops a heading that repeats the headline; the anchors
// after it still land on their own blocks there.
TEST(Anchors, ARepeatedHeadlineDroppedKeepsThePlacesAfterIt) {
  std::string html =
      "<html><head><title>Notes</title></head><body><article><h1>Notes</h1>"
      "<p>A claim<sup><a href='#fn1'>[1]</a></sup>.</p>";
  for (int i = 0; i < 12; ++i) {
    html += "<p>Paragraph " + std::to_string(i) +
            " of enough words about the harbour and its boats to make an article.</p>";
  }
  html +=
      "<h2>Notes</h2><ol><li id=fn1>The first note.</li><li id=fn2>The second.</li></ol>"
      "<p><a href='#fn2'>2</a></p></article></body></html>";
  const Page p = reduce(html, "https://example.com/a");
  ASSERT_FALSE(p.Article.empty());
  for (const char* id : {"fn1", "fn2"}) {
    const Anchor* a = FindAnchor(p, id);
    ASSERT_NE(a, nullptr) << id;
    for (View v : {View::Article, View::Full}) {
      const std::vector<Block>& blocks = v == View::Article ? p.Article : p.Full;
      ASSERT_TRUE(PlaceIn(*a, v).Shown()) << id;
      EXPECT_EQ(blocks[size_t(PlaceIn(*a, v).Block)].Text.substr(0, 6),
                std::string(id) == "fn1" ? "1. The" : "2. The")
          << id;
    }
  }
}

// An id given a thousand times and a thousand links to it: one anchor,
// the first element; notes that link to each other are each taken alone.
TEST(Anchors, RepeatedIdsAndNotesInALoopAreBounded) {
  std::string html = "<html><body><article><h1>Loop</h1>";
  for (int i = 0; i < 1000; ++i) {
    html += "<p id=same>Paragraph " + std::to_string(i) +
            " with <a href='#same'>a link</a> and a mark<sup><a href='#fn1'>[1]</a></sup>.</p>";
  }
  html +=
      "<ol><li id=fn1>One, see <a href='#fn2'>two</a>.</li>"
      "<li id=fn2>Two, see <a href='#fn1'>one</a>.</li></ol></article></body></html>";
  const Page p = reduce(html, "https://example.com/loop");
  EXPECT_EQ(std::ranges::count(p.Anchors, std::string("same"), &Anchor::Id), 1);
  const Anchor* same = FindAnchor(p, "same");
  ASSERT_NE(same, nullptr);
  EXPECT_TRUE(p.Full[size_t(same->Full.Block)].Text.starts_with("Paragraph 0 "));
  // The links to one address are one link.
  EXPECT_EQ(std::ranges::count(p.Links, std::string("https://example.com/loop#same")), 1);
  const Anchor* one = FindAnchor(p, "fn1");
  ASSERT_NE(one, nullptr);
  const std::optional<Page> note = NoteOf(p, *one, View::Full);
  ASSERT_TRUE(note);
  ASSERT_EQ(note->Full.size(), 1u);
  ASSERT_EQ(note->Links.size(), 1u);
  // The note's link leads to the other note, which leads back: each a
  // page of its own, never the two together.
  const Anchor* two = AnchorOf(p, note->Links.front());
  ASSERT_NE(two, nullptr);
  EXPECT_EQ(two->Id, "fn2");
  const std::optional<Page> back = NoteOf(p, *two, View::Full);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->Full.size(), 1u);
  EXPECT_EQ(AnchorOf(p, back->Links.front()), one);
}

}  // namespace
}  // namespace page
