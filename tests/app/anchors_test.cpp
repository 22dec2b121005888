// Links into the page on view: jumps to an element, notes in a box over
// the page, a page opened at a fragment.
#include <gtest/gtest.h>

#include <atomic>

#include "helpers.h"

namespace apptest {
namespace {

// A page long enough for several screen pages: a link down to a section,
// a note's mark, a link to an id the page does not have, then the section
// and the notes, which link to each other.
std::string NotesPage() {
  std::string html =
      "<html><head><title>Notes</title></head><body><article><h1>Notes</h1>"
      "<p>Opening words. <a href='#later'>Go to the later part</a>. A claim that needs a "
      "source<sup><a href='#fn1'>[1]</a></sup>. <a href='#nowhere'>Lost link</a>. "
      "<a href='#site'>The site's pages</a>.</p>";
  for (int i = 0; i < 40; ++i) {
    html += "<p>Paragraph " + std::to_string(i) +
            " tells of the harbour, the boats that come in at dusk and the people who wait for "
            "them on the stone quay while the light goes out over the water.</p>";
  }
  html +=
      "<h2 id=later>The later part</h2><p>Words of the later part.</p>"
      "<h2>Notes</h2><ol><li id=fn1>The first note's text. <a href='#fn2'>See the second"
      "</a>.</li><li id=fn2>The second note's text. <a href='#fn1'>Back to the first</a>.</li>"
      "</ol></article><footer id=site><p>About this site and its other pages, "
      "<a href='/more'>more</a>.</p></footer></body></html>";
  return html;
}

class Anchors : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    web.routes().Get("/notes", [this](const httplib::Request&, httplib::Response& res) {
      ++loads;
      res.set_content(NotesPage(), "text/html");
    });
  }

  app::ReadingScreen& reading() { return a->reading(); }
  const ui::Doc& doc() { return *reading().View().Doc(); }

  // The middle of the tap target of the page's link whose address ends
  // so, on the screen page on view; none when it is not there.
  std::optional<std::pair<int, int>> linkAt(std::string_view ending) {
    const page::Page& p = *reading().View().Page();
    for (const ui::hit& h : doc().hits[size_t(reading().View().At())]) {
      if (h.link >= 1 && std::string_view(p.Links[size_t(h.link - 1)]).ends_with(ending)) {
        return std::pair{int((h.rc.X0 + h.rc.X1) / 2), int((h.rc.Y0 + h.rc.Y1) / 2)};
      }
    }
    return std::nullopt;
  }
  void tapAt(std::pair<int, int> at) {
    a->Tap(stop.get_token(), at.first, at.second);
    a->Wait();
  }
  // The screen page holding the start of the block whose text begins so.
  int pageOf(std::string_view start) {
    const std::vector<page::Block>& b = reading().View().Blocks();
    for (size_t i = 0; i < b.size(); ++i) {
      if (b[i].Text.starts_with(start)) return doc().PageOf(ui::Place{int(i), 0});
    }
    return -1;
  }

  std::atomic<int> loads = 0;
};

TEST_F(Anchors, ALinkToAnElementJumpsThereAndBackReturns) {
  start();
  visit(web.url("/notes"));
  ASSERT_EQ(loads, 1);
  ASSERT_EQ(reading().View().At(), 0);
  const auto link = linkAt("#later");
  ASSERT_TRUE(link);
  tapAt(*link);
  EXPECT_EQ(loads, 1) << "no load for a place in the page";
  EXPECT_GT(reading().View().At(), 0);
  EXPECT_EQ(reading().View().At(), pageOf("The later part"));
  EXPECT_EQ(reading().Jumped().Size(), 1u);
  tap(reading().Layout().Back);
  EXPECT_EQ(reading().View().At(), 0);
  EXPECT_EQ(reading().Steps().hi, 0) << "BACK returned within the page";
}

// An element only the full view shows (the site's footer): that view,
// there.
TEST_F(Anchors, AnElementOfTheOtherViewOpensThatView) {
  start();
  visit(web.url("/notes"));
  ASSERT_FALSE(reading().View().Full());
  const auto link = linkAt("#site");
  ASSERT_TRUE(link);
  tapAt(*link);
  EXPECT_EQ(loads, 1);
  ASSERT_TRUE(reading().View().Full());
  EXPECT_EQ(reading().View().At(), pageOf("About this site"));
}

TEST_F(Anchors, AFragmentThatNamesNothingSaysSoAndStays) {
  start();
  visit(web.url("/notes"));
  const auto link = linkAt("#nowhere");
  ASSERT_TRUE(link);
  tapAt(*link);
  EXPECT_EQ(loads, 1);
  EXPECT_EQ(reading().View().At(), 0);
  EXPECT_EQ(reading().Note(), "The place this link points to is not on this page.");
}

TEST_F(Anchors, ANoteOpensInABoxAndItsLinksAndFollowWork) {
  start();
  visit(web.url("/notes"));
  const ui::Image plain = display.last;
  const auto mark = linkAt("#fn1");
  ASSERT_TRUE(mark);
  tapAt(*mark);
  ASSERT_TRUE(reading().NoteShown().Open());
  EXPECT_EQ(loads, 1);
  EXPECT_EQ(reading().View().At(), 0) << "the page stays under the box";
  EXPECT_TRUE(reading().NoteShown().Note().Full.front().Text.starts_with("1. The first note"));
  EXPECT_NE(display.last.Pix, plain.Pix) << "the box is drawn";

  // The note's link to the other note: that note in the box.
  const app::NoteBox& box = reading().NoteShown();
  std::optional<std::pair<int, int>> inner;
  for (int y = int(box.Drawn().Box.Y0); y < box.Drawn().Box.Y1 && !inner; y += 4) {
    for (int x = int(box.Drawn().Box.X0); x < box.Drawn().Box.X1; x += 8) {
      if (box.At(x, y).link > 0) {
        inner = std::pair{x, y};
        break;
      }
    }
  }
  ASSERT_TRUE(inner);
  tapAt(*inner);
  ASSERT_TRUE(reading().NoteShown().Open());
  EXPECT_TRUE(reading().NoteShown().Note().Full.front().Text.starts_with("2. The second note"));

  // A tap outside closes it; the page is drawn as before.
  tapAt({10, 1000});
  EXPECT_FALSE(reading().NoteShown().Open());
  EXPECT_EQ(reading().View().At(), 0);

  // FOLLOW goes to the note in the text, on BACK's list.
  tapAt(*mark);
  ASSERT_TRUE(reading().NoteShown().Open());
  ASSERT_FALSE(reading().NoteShown().Drawn().Buttons.empty());
  tap(reading().NoteShown().Drawn().Buttons.front());
  EXPECT_FALSE(reading().NoteShown().Open());
  EXPECT_EQ(reading().View().At(), pageOf("1. The first note"));
  tap(reading().Layout().Back);
  EXPECT_EQ(reading().View().At(), 0);
  EXPECT_EQ(loads, 1);
}

TEST_F(Anchors, ANoteBoxGoesWithATurnAndAnotherScreen) {
  start();
  visit(web.url("/notes"));
  tapAt(*linkAt("#fn1"));
  ASSERT_TRUE(reading().NoteShown().Open());
  a->Swipe(-300);
  EXPECT_FALSE(reading().NoteShown().Open());
  a->Swipe(300);
  tapAt(*linkAt("#fn1"));
  ASSERT_TRUE(reading().NoteShown().Open());
  tap(reading().Layout().Size);  // the settings come over the page
  EXPECT_FALSE(reading().NoteShown().Open());
}

TEST_F(Anchors, APageOpenedWithAFragmentOpensAtItsElement) {
  start();
  visit(web.url("/notes#later"));
  EXPECT_EQ(reading().View().At(), pageOf("The later part"));
  EXPECT_EQ(reading().View().Page()->URL, web.url("/notes"));
  // Again, from this run's pages: no load.
  visit(web.url("/b"));
  visit(web.url("/notes#fn2"));
  EXPECT_EQ(loads, 1);
  EXPECT_EQ(reading().View().At(), pageOf("2. The second note"));
  // A fragment that names nothing: the top.
  visit(web.url("/b"));
  visit(web.url("/notes#nowhere"));
  EXPECT_EQ(reading().View().At(), 0);
}

}  // namespace
}  // namespace apptest
