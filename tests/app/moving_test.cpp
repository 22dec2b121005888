// Moving within a page on the reading screen: the contents, the progress
// bar and BACK after a jump, finding words, and full screen with its
// controls.
#include <algorithm>

#include "helpers.h"
#include "ui/contents.h"

namespace {

using apptest::AppTest;

// A long article in sections: a heading each, and "lantern" in sections 2
// and 5 only.
std::string sections() {
  std::string html = "<html><head><title>Sections</title></head><body><article><h1>Sections</h1>";
  for (int s = 1; s <= 6; ++s) {
    html += "<h2>Section " + std::to_string(s) + "</h2>";
    for (int p = 0; p < 14; ++p) {
      html += "<p>Paragraph " + std::to_string(p) + " of section " + std::to_string(s) +
              " tells of the harbour, the boats that come in at dusk and the people who wait "
              "for them on the stone quay";
      if (p == 9 && (s == 2 || s == 5)) html += " under the Lantern";
      html += ".</p>";
    }
  }
  return html + "</article></body></html>";
}

class Moving : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    web.routes().Get("/sections", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(sections(), "text/html");
    });
  }
  app::ReadingScreen& reading() { return a->reading(); }
};

TEST_F(Moving, ContentsGoToAHeadingAndBackReturns) {
  start();
  visit(web.url("/sections"));
  ASSERT_GT(reading().View().Doc()->Pages(), 6);
  a->Swipe(-100);
  ASSERT_EQ(reading().View().At(), 1);
  tap(reading().Layout().Contents);
  auto* contents = onView<app::ContentsScreen>();
  ASSERT_NE(contents, nullptr);
  ASSERT_EQ(contents->rows.size(), 7u);         // the title and six sections
  const ui::Heading fifth = contents->rows[5];  // the screen goes with the tap
  EXPECT_EQ(fifth.Text, "Section 5");
  EXPECT_EQ(fifth.Level, 2);
  tap(contents->lay.Rows[5]);
  EXPECT_EQ(a->onView().Name(), "reading");
  EXPECT_EQ(reading().View().At(), fifth.Page);
  // BACK returns to where the jump was made, then goes back as ever.
  EXPECT_TRUE(reading().Steps().BackOK() || !reading().Jumped().Empty());
  tap(reading().Layout().Back);
  EXPECT_EQ(reading().View().At(), 1);
  EXPECT_TRUE(reading().Jumped().Empty());

  // CLOSE goes back unmoved.
  tap(reading().Layout().Contents);
  tap(onView<app::ContentsScreen>()->lay.Close);
  EXPECT_EQ(reading().View().At(), 1);
  EXPECT_TRUE(reading().Jumped().Empty());

  // A tap on the progress bar: that share of the page; BACK again.
  const ui::Rect bar = reading().Layout().Bar;
  const int pages = reading().View().Doc()->Pages();
  a->Tap(stop.get_token(), int(bar.X0 + (bar.X1 - bar.X0) * 3 / 4), int(bar.Y0 + 4));
  a->Wait();
  EXPECT_EQ(reading().View().At(), pages * 3 / 4);
  a->Tap(stop.get_token(), int(bar.X1 - 1), int(bar.Y0 + 4));
  a->Wait();
  EXPECT_EQ(reading().View().At(), pages - 1);
  tap(reading().Layout().Back);
  EXPECT_EQ(reading().View().At(), pages * 3 / 4);
  tap(reading().Layout().Back);
  EXPECT_EQ(reading().View().At(), 1);
  // Another page left and come back to has no jumps to return from.
  tap(reading().Layout().Contents);
  tap(onView<app::ContentsScreen>()->lay.Rows[3]);
  visit(web.url("/b"));
  EXPECT_TRUE(reading().Jumped().Empty());
}

TEST_F(Moving, ContentsOfAPageWithoutHeadings) {
  start();
  web.routes().Get("/plain", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("<html><body><p>Just words, no headings at all.</p></body></html>",
                    "text/html");
  });
  visit(web.url("/plain"));
  tap(reading().Layout().Contents);
  ASSERT_NE(onView<app::ContentsScreen>(), nullptr);
  EXPECT_TRUE(onView<app::ContentsScreen>()->rows.empty());
  EXPECT_TRUE(onView<app::ContentsScreen>()->lay.Rows.empty());
}

TEST_F(Moving, FindStepsThroughTheMatches) {
  start();
  visit(web.url("/sections"));
  tap(reading().Layout().Find);
  ASSERT_NE(a->keyboard(), nullptr);
  EXPECT_EQ(a->keyboard()->keys.keysMode, app::keysFind);
  type("lantern");
  tap(key(ui::KeySubmit));
  EXPECT_EQ(a->onView().Name(), "reading");
  ASSERT_EQ(reading().Finding().Matches().size(), 2u);
  EXPECT_EQ(reading().Finding().Count(), "1 of 2");
  const int first = reading().Finding().Matches()[0].Page,
            second = reading().Finding().Matches()[1].Page;
  ASSERT_LT(first, second);
  EXPECT_EQ(reading().View().At(), first);
  EXPECT_EQ(reading().Layout().Next, ui::Rect{});  // the find bar in the pager's place
  tap(reading().Layout().FindNext);
  EXPECT_EQ(reading().View().At(), second);
  EXPECT_EQ(reading().Finding().Count(), "2 of 2");
  tap(reading().Layout().FindNext);  // round to the first
  EXPECT_EQ(reading().View().At(), first);
  tap(reading().Layout().FindPrev);  // and back round to the last
  EXPECT_EQ(reading().Finding().Count(), "2 of 2");
  // A new text size moves the matches to other screen pages; they follow.
  {
    const auto lock = a->Lock();
    (void)a->ChangeLayout([](app::Settings& s) { return s.SetSize(3); });
    a->draw();
  }
  tap(reading().Layout().FindNext);
  EXPECT_EQ(reading().View().At(), reading().Finding().Matches()[0].Page);
  tap(reading().Layout().FindDone);
  EXPECT_TRUE(reading().Finding().Matches().empty());
  EXPECT_NE(reading().Layout().Next, ui::Rect{});
  // BACK returns to where the finding began.
  tap(reading().Layout().Back);
  EXPECT_EQ(reading().View().At(), 0);

  // FIND again offers the words found last; words found nowhere say so.
  tap(reading().Layout().Find);
  EXPECT_EQ(a->keyboard()->keys.keysText, "lantern");
  tap(key(ui::KeyClear));
  type("zebra");
  tap(key(ui::KeySubmit));
  EXPECT_EQ(reading().Finding().Count(), "No matches");
  EXPECT_EQ(reading().View().At(), 0);
}

TEST_F(Moving, FullScreenKeepsThePlaceAndShowsItsControlsOnATap) {
  start();
  visit(web.url("/sections"));
  for (int i = 0; i < 3; ++i) a->Swipe(-100);
  const ui::Place place = reading().View().Doc()->Anchor(reading().View().At());
  tap(reading().Layout().Size);
  tap(onView<app::SettingsScreen>()->lay.FullOn);
  EXPECT_TRUE(a->Store().settings.FullScreen());
  EXPECT_EQ(read("settings.txt"), "size=M\nfullscreen=on\n");
  tap(onView<app::SettingsScreen>()->lay.Done);
  ASSERT_EQ(a->onView().Name(), "reading");
  const ui::Doc& d = *reading().View().Doc();
  EXPECT_EQ(d.pages[0][0].y, a->Renderer().geometry.TextTop(true));
  EXPECT_EQ(d.PageOf(place), reading().View().At());  // the same word on view
  // No controls: a tap where HOME would be turns the page back.
  EXPECT_EQ(reading().Layout().Home, ui::Rect{});
  const int at = reading().View().At();
  a->Tap(stop.get_token(), 100, 100);
  a->Wait();
  EXPECT_EQ(reading().View().At(), at - 1);
  // The middle shows the controls; a turn hides them again.
  a->Tap(stop.get_token(), a->Renderer().geometry.screenW / 2, a->Renderer().geometry.screenH / 2);
  a->Wait();
  EXPECT_TRUE(reading().Controls());
  EXPECT_NE(reading().Layout().Home, ui::Rect{});
  a->Swipe(-100);
  a->Wait();
  EXPECT_FALSE(reading().Controls());
  EXPECT_EQ(reading().Layout().Home, ui::Rect{});
  // Finding from the controls: the find bar answers with them hidden.
  a->Tap(stop.get_token(), a->Renderer().geometry.screenW / 2, a->Renderer().geometry.screenH / 2);
  a->Wait();
  tap(reading().Layout().Find);
  type("lantern");
  tap(key(ui::KeySubmit));
  ASSERT_EQ(reading().Finding().Matches().size(), 2u);
  EXPECT_FALSE(reading().Controls());
  const int other = reading().Finding().Matches()[size_t(1 - reading().Finding().Focus())].Page;
  tap(reading().Layout().FindNext);
  EXPECT_EQ(reading().View().At(), other);
  tap(reading().Layout().FindDone);
  EXPECT_TRUE(reading().Finding().Matches().empty());
  // Kept for the next start.
  a->Wait();
  a.reset();
  start();
  EXPECT_TRUE(a->Store().settings.FullScreen());
}

}  // namespace

namespace {

// Each layout choice is a line of its own in settings.txt, the normal ones
// unwritten; lines that name nothing known are passed over.
TEST(LayoutFile, ReadAndWritten) {
  struct Row {
    const char* text;
    ui::Spacing spacing;
    ui::Margins margins;
    int columns;
    bool full;
    bool justify = true;
  };
  const Row rows[] = {
      {"size=M\n", ui::Spacing::Normal, ui::Margins::Normal, 1, false},
      {"spacing=tight\nmargins=wide\ncolumns=2\nfullscreen=on\njustify=off\n", ui::Spacing::Tight,
       ui::Margins::Wide, 2, true, false},
      {"spacing=loose\nspacing=bogus\nmargins=narrow\ncolumns=3\njustify=no\n", ui::Spacing::Loose,
       ui::Margins::Narrow, 1, false},
      {"spacing = loose\nfullscreen=yes\njustify=off\njustify=on\n", ui::Spacing::Normal,
       ui::Margins::Normal, 1, false},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(app::parseSpacing(r.text), r.spacing) << r.text;
    EXPECT_EQ(app::parseMargins(r.text), r.margins) << r.text;
    EXPECT_EQ(app::parseColumns(r.text), r.columns) << r.text;
    EXPECT_EQ(app::parseFullScreen(r.text), r.full) << r.text;
    EXPECT_EQ(app::parseJustify(r.text), r.justify) << r.text;
  }
}

// The full refresh and the reading pace: the last line that names one;
// a pace out of range is kept in range, one that is no number passed over.
TEST(LayoutFile, RefreshAndPace) {
  struct Row {
    const char* text;
    app::FullRefresh refresh;
    int pace;
  };
  const Row rows[] = {
      {"size=M\n", app::FullRefresh::Every6, app::kDefaultPace},
      {"refresh=page\npace=310\n", app::FullRefresh::EveryPage, 310},
      {"refresh=20\nrefresh=never\npace=310\npace=fast\n", app::FullRefresh::Never, 310},
      {"refresh=pictures\npace=5\n", app::FullRefresh::AfterPictures, app::kSlowestPace},
      {"refresh=7\npace=99999\n", app::FullRefresh::Every6, app::kFastestPace},
      {"pace=-3\npace=\npace=123456\n", app::FullRefresh::Every6, app::kDefaultPace},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(app::parseRefresh(r.text), r.refresh) << r.text;
    EXPECT_EQ(app::parsePace(r.text), r.pace) << r.text;
  }
}

}  // namespace

TEST_F(Moving, LayoutChoicesKeepThePlaceAndAreKept) {
  app::Config cfg;
  cfg.Rotate = apptest::TurnScreen;
  start(cfg);
  visit(web.url("/sections"));
  for (int i = 0; i < 4; ++i) a->Swipe(-100);
  const ui::Place place = reading().View().Doc()->Anchor(reading().View().At());
  tap(reading().Layout().Size);
  auto* s = onView<app::SettingsScreen>();
  ASSERT_NE(s, nullptr);
  EXPECT_TRUE(s->lay.Columns.empty());  // upright: one column only
  tap(s->lay.Spacing[2]);
  tap(s->lay.Margins[0]);
  EXPECT_EQ(read("settings.txt"), "size=M\nspacing=loose\nmargins=narrow\n");
  tap(s->lay.Done);
  const ui::Doc& d = *reading().View().Doc();
  EXPECT_EQ(d.Left, a->Renderer().geometry.textLeft * 2 / 3);
  EXPECT_EQ(d.PageOf(place), reading().View().At());
  // Sideways, two columns where they fit; the same word still on view.
  a->SetRotation(1);
  a->Wait();
  tap(reading().Layout().Size);
  s = onView<app::SettingsScreen>();
  ASSERT_EQ(s->lay.Columns.size(), 2u);
  tap(s->lay.Columns[1]);
  tap(s->lay.Margins[1]);
  tap(s->lay.Spacing[1]);
  EXPECT_EQ(read("settings.txt"), "size=M\ncolumns=2\n");
  tap(s->lay.Done);
  EXPECT_EQ(reading().View().Doc()->Columns, 2);
  EXPECT_EQ(reading().View().Doc()->PageOf(place), reading().View().At());
  // Upright again: one column, as the screen allows.
  a->SetRotation(0);
  a->Wait();
  a->draw();
  EXPECT_EQ(reading().View().Doc()->Columns, 1);
  EXPECT_EQ(a->Store().settings.Columns(), 2);
}

// A book may be set ragged right: the choice is offered with the book style
// only, kept in settings.txt, and the page set again with natural spaces.
TEST_F(Moving, JustifyIsABooksChoice) {
  start();
  visit(web.url("/sections"));
  tap(reading().Layout().Size);
  auto* s = onView<app::SettingsScreen>();
  ASSERT_NE(s, nullptr);
  EXPECT_TRUE(s->lay.Justify.empty());  // plain: nothing to justify
  tap(s->lay.Book);
  ASSERT_EQ(s->lay.Justify.size(), 2u);
  tap(s->lay.Justify[1]);
  EXPECT_EQ(read("settings.txt"), "size=M\nstyle=book\njustify=off\n");
  tap(s->lay.Done);
  EXPECT_FALSE(a->Store().settings.Justify());
  // Every space of the text at its natural width, no letters widened.
  const ui::Doc& d = *reading().View().Doc();
  EXPECT_TRUE(d.faces->book);
  int spaces = 0;
  for (const auto& page : d.pages) {
    for (const ui::pline& l : page) {
      if (l.f != &d.faces->body) continue;
      for (size_t k = 0; k < l.words.size(); ++k) {
        EXPECT_EQ(l.words[k].expand, 0);
        if (k == 0 || l.words[k].joined) continue;
        EXPECT_EQ(l.words[k].x - (l.words[k - 1].x + l.words[k - 1].w), ui::width(*l.f, " "));
        ++spaces;
      }
    }
  }
  EXPECT_GT(spaces, 20);
}

// The address bar on a page edits that page's address: shown whole and
// selected, a tap in it places the cursor, the cursor keys move it, what is
// typed goes in at the cursor; the symbols layer stays until switched
// back; the pages offered are those holding what is typed, best first.
TEST_F(Moving, TheAddressBarEdits) {
  write("bookmarks.txt", "Tide tables | https://tides.example/\nHarbour news | " + web.url("/b") +
                             "\nThe harbour | " + web.url("/p/1") + "\n");
  write("places.txt", web.url("/p/7") + "\t0\t0\tarticle\t40\n");
  start();
  visit(web.url("/a"));
  tap(reading().Layout().Addr);
  ASSERT_NE(a->keyboard(), nullptr);
  app::Keyboard& k = a->keyboard()->keys;
  EXPECT_EQ(k.keysText, web.url("/a"));
  EXPECT_TRUE(k.selected);
  // Selected, all pages are offered: bookmarks, recent pages, other pages read.
  ASSERT_GE(a->keyboard()->shown.size(), 4u);
  EXPECT_EQ(a->keyboard()->shown.back().URL, web.url("/p/7"));
  // A tap in the text, near its start: the cursor there, the text kept.
  const ui::Rect field = a->keyboard()->keysLay.Field;
  ASSERT_NE(field, ui::Rect{});
  a->Tap(stop.get_token(), int(field.X0) + 30, int(field.Y0 + field.Y1) / 2);
  a->Wait();
  EXPECT_FALSE(k.selected);
  EXPECT_EQ(k.cursor, 0u);
  tap(key(ui::KeyRight));
  tap(key(ui::KeyRight));
  EXPECT_EQ(k.cursor, 2u);
  tap(key(ui::KeyLeft));
  type("x");
  EXPECT_EQ(k.keysText, "hxttp" + web.url("/a").substr(4));
  tap(key(ui::KeyDelete));
  EXPECT_EQ(k.keysText, web.url("/a"));

  // The symbols layer stays for several keys; SHIFT is one key there too.
  tap(key(ui::KeyClear));
  tap(key(ui::KeySymbols));
  EXPECT_TRUE(k.symbols);
  type("~_");
  tap(key(ui::KeyShift));
  type("1");  // shifted: "!"
  type("2");  // shift released
  EXPECT_EQ(k.keysText, "~_!2");
  tap(key(ui::KeySymbols));
  EXPECT_FALSE(k.symbols);
  type("q");
  EXPECT_EQ(k.keysText, "~_!2q");

  // What is typed narrows the pages offered, best first: a title that
  // starts with it, then one with a word that does.
  tap(key(ui::KeyClear));
  type("harb");
  std::vector<std::string> titles;
  for (const app::mark& m : a->keyboard()->shown) titles.push_back(m.Title);
  EXPECT_EQ(titles, (std::vector<std::string>{"Harbour news", "The harbour"}));
  // An address matches too, and a page read that is no bookmark.
  tap(key(ui::KeyClear));
  type("p/7");
  ASSERT_EQ(a->keyboard()->shown.size(), 1u);
  EXPECT_EQ(a->keyboard()->shown[0].URL, web.url("/p/7"));
  tap(a->keyboard()->keysLay.Picks.at(0));
  EXPECT_EQ(reading().View().Page()->URL, web.url("/p/7"));
}
