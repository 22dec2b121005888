// Touch commands on the home, reading and keyboard screens.
#include "helpers.h"

namespace apptest {
namespace {

using app::mark;
using Marks = std::vector<mark>;

TEST_F(AppTest, ClearRecentTakesTwoTaps) {
  write("bookmarks.txt", "");
  write("history.txt", "One | https://1.example/\nTwo | https://2.example/\n");
  start();
  tap(a->homeLay.Clear);
  EXPECT_TRUE(a->clearing);
  // A tap elsewhere disarms it, and does what it does.
  tap(a->homeLay.Edit);
  EXPECT_FALSE(a->clearing);
  EXPECT_TRUE(a->editing);
  EXPECT_EQ(a->recent.size(), 2u);
  tap(a->homeLay.Edit);
  tap(a->homeLay.Clear);
  tap(a->homeLay.Clear);
  EXPECT_TRUE(a->recent.empty());
  EXPECT_EQ(read("history.txt"), "");
  EXPECT_EQ(a->status, "Recent pages cleared.");
  tap(a->homeLay.Size);  // the status lives until the next tap
  EXPECT_EQ(a->status, "");
}

// However many things a tap changes, it ends with one frame: disarming the
// clear and pressing another button draws once.
TEST_F(AppTest, OneFramePerTap) {
  write("history.txt", "One | https://1.example/\n");
  start();
  struct Case {
    const char* what;
    const ui::Rect& (*button)(const app::App&);
  };
  const Case cases[] = {
      {"EDIT", [](const app::App& a) -> const ui::Rect& { return a.homeLay.Edit; }},
      {"TEXT SIZE", [](const app::App& a) -> const ui::Rect& { return a.homeLay.Size; }},
  };
  for (const Case& c : cases) {
    tap(a->homeLay.Clear);
    ASSERT_TRUE(a->clearing) << c.what;
    display.calls.clear();
    tap(c.button(*a));
    EXPECT_FALSE(a->clearing) << c.what;
    EXPECT_EQ(display.calls, std::vector<std::string>{"present"}) << c.what;
  }
}

TEST_F(AppTest, EditingRemovesBookmarks) {
  write("bookmarks.txt",
        "A | https://a.example/\nB | https://b.example/\nC | https://c.example/\n");
  start();
  tap(a->homeLay.Edit);
  tap(a->homeLay.Rows[1]);
  EXPECT_EQ(a->marks, (Marks{{"A", "https://a.example/"}, {"C", "https://c.example/"}}));
  EXPECT_EQ(app::readMarks((dir / "bookmarks.txt").string()), a->marks);
  EXPECT_EQ(a->scr, app::screenHome);
}

TEST_F(AppTest, ExitAndRowVisits) {
  int exits = 0;
  app::Config cfg;
  cfg.OnExit = [&] { ++exits; };
  write("bookmarks.txt", "B | " + web.url("/b") + "\n");
  start(cfg);
  const size_t calls = display.calls.size();
  tap(a->homeLay.Exit);
  EXPECT_EQ(exits, 1);
  EXPECT_EQ(display.calls.size(), calls);  // no redraw
  tap(a->homeLay.Rows[0]);
  EXPECT_EQ(a->cur->URL, web.url("/b"));
}

TEST_F(AppTest, KeyboardTypingAndLimits) {
  app::Config cfg;
  cfg.Search = web.url("/find?q=%s");
  start(cfg);
  tap(a->homeLay.Addr);
  EXPECT_EQ(a->scr, app::screenKeys);
  EXPECT_EQ(display.calls.back(), "present");
  EXPECT_EQ(display.count("fast"), 1);
  type("ab");
  tap(key(ui::KeyShift));
  type("c/");
  EXPECT_EQ(a->keys.keysText, "abC/");
  tap(key(ui::KeyShift));
  type("/");  // shift on "/" types "?" and ends the shift
  EXPECT_EQ(a->keys.keysText, "abC/?");
  EXPECT_FALSE(a->keys.keysShift);

  // An address with a query, its symbols typed with SHIFT.
  tap(key(ui::KeyClear));
  for (const char* k : {"a", "\x01", "/", "b", "\x01", "-", "1", "\x01", "7", "c"}) type(k);
  EXPECT_EQ(a->keys.keysText, "a?b=1&c");

  a->keys.keysText = "caf\xc3\xa9";
  tap(key(ui::KeyDelete));
  EXPECT_EQ(a->keys.keysText, "caf");
  tap(key(ui::KeyClear));
  EXPECT_EQ(a->keys.keysText, "");
  tap(key(ui::KeyDelete));  // nothing to delete
  EXPECT_EQ(a->keys.keysText, "");

  a->keys.keysText = std::string(399, 'x');
  type("yz");
  EXPECT_EQ(a->keys.keysText.size(), 400u);
  EXPECT_EQ(a->keys.keysText.back(), 'y');

  // PASTE: white space collapsed, cut to 400 bytes at a character's start.
  a->keys.keysText.clear();
  a->clip = "  one\n\ttwo " + std::string(500, 'z');
  {
    std::lock_guard lock(a->mu);
    a->draw();  // PASTE is offered now
  }
  tap(key(ui::KeyPaste));
  EXPECT_EQ(a->keys.keysText.size(), 400u);
  EXPECT_EQ(a->keys.keysText.substr(0, 8), "one two ");
  a->keys.keysText = std::string(398, 'x');
  a->clip = "\xc3\xa9\xc3\xa9";
  tap(key(ui::KeyPaste));
  EXPECT_EQ(a->keys.keysText, std::string(398, 'x') + "\xc3\xa9");

  // GO with blanks only does nothing; CANCEL goes back with a deep refresh.
  a->keys.keysText = "   ";
  tap(key(ui::KeySubmit));
  EXPECT_EQ(a->scr, app::screenKeys);
  const int deep = display.count("deep");
  tap(key(ui::KeyCancel));
  EXPECT_EQ(a->scr, app::screenHome);
  EXPECT_EQ(display.count("normal"), 1);
  EXPECT_EQ(display.count("deep"), deep + 1);
}

TEST_F(AppTest, KeyboardSubmitsSearchesAndAddresses) {
  app::Config cfg;
  cfg.Search = web.url("/find?q=%s");
  start(cfg);
  tap(a->homeLay.Addr);
  type("tide tables");
  const int deep = display.count("deep");
  tap(key(ui::KeySubmit));
  EXPECT_EQ(a->cur->URL, web.url("/find?q=tide+tables"));
  EXPECT_EQ(a->scr, app::screenPage);
  EXPECT_EQ(display.count("deep"), deep + 1);

  tap(a->pgLay.Addr);
  EXPECT_EQ(a->keys.keysFrom, app::screenPage);
  type(web.url("/b").substr(7));  // "127.0.0.1:port/b" gets http://
  tap(key(ui::KeySubmit));
  EXPECT_EQ(a->cur->URL, web.url("/b"));
}

TEST_F(AppTest, PicksOpenBookmarksAndRecentPages) {
  write("bookmarks.txt", "B | " + web.url("/b") + "\n");
  write("history.txt", "B again | " + web.url("/b") + "\nA | " + web.url("/a") + "\n");
  start();
  tap(a->homeLay.Addr);
  EXPECT_EQ(a->keys.picks, (Marks{{"B", web.url("/b")}, {"A", web.url("/a")}}));
  ASSERT_EQ(a->keys.keysLay.Picks.size(), 2u);
  tap(a->keys.keysLay.Picks[1]);
  EXPECT_EQ(a->cur->URL, web.url("/a"));
  EXPECT_EQ(display.count("normal"), 1);
}

TEST_F(AppTest, FormFieldSendsHiddenFieldsAndTheText) {
  start();
  visit(web.url("/form"));
  ASSERT_EQ(a->doc->Forms.size(), 1u);
  a->Tap(stop.get_token(), 0, 0);  // nothing in the toolbar's corner
  ASSERT_EQ(a->scr, app::screenPage);
  {
    std::lock_guard lock(a->mu);
    a->openKeys(app::keysField, a->doc->Forms[0]);
  }
  EXPECT_TRUE(a->keys.picks.empty());
  type("sea ");
  tap(key(ui::KeySubmit));
  // Names sorted, the typed text in place of the hidden q, the action's own query gone.
  EXPECT_EQ(a->cur->URL, web.url("/find?lang=en&q=sea"));

  page::Form bad{"not an address", "q", "Label", {}};
  EXPECT_EQ(app::formAddress(bad, "x"), std::nullopt);
}

TEST_F(AppTest, ReadingScreenTaps) {
  start();
  visit(web.url("/a"));
  ASSERT_GT(a->doc->Pages(), 2);
  // SAVE toggles the bookmark.
  const size_t marks = a->marks.size();
  tap(a->pgLay.Save);
  ASSERT_EQ(a->marks.size(), marks + 1);
  EXPECT_EQ(a->marks.back(), (mark{"Story A", web.url("/a")}));
  tap(a->pgLay.Save);
  EXPECT_EQ(a->marks.size(), marks);

  // The text area: a tap off any link turns the page, by thirds.
  const int y = (ui::toolbarBottom + ui::pagerTop) / 2;
  a->Tap(stop.get_token(), ui::screenW / 3, ui::pagerTop - 5);
  EXPECT_EQ(a->docPage, 1);
  a->Tap(stop.get_token(), ui::screenW / 3 - 1, y + 300);
  EXPECT_EQ(a->docPage, 0);
  // The pager band turns at the half.
  a->Tap(stop.get_token(), ui::screenW / 2, ui::pagerTop + 1);
  EXPECT_EQ(a->docPage, 1);
  a->Tap(stop.get_token(), ui::screenW / 2 - 1, ui::pagerTop + 1);
  EXPECT_EQ(a->docPage, 0);

  // Swipes: left is forward.
  a->Swipe(-200);
  EXPECT_EQ(a->docPage, 1);
  a->Swipe(200);
  EXPECT_EQ(a->docPage, 0);
  a->Swipe(200);  // no page before the first: nothing
  EXPECT_EQ(a->docPage, 0);

  // The text size steps and keeps the place: a screen change, with a deep
  // refresh only when it is the sixth.
  const int deep = display.count("deep");
  tap(a->pgLay.Size);
  EXPECT_EQ(a->size, 2);
  EXPECT_EQ(display.count("deep"), deep + (a->turns % app::kDeepRefreshEvery == 0 ? 1 : 0));
  EXPECT_EQ(read("settings.txt"), "size=L\n");

  // The link in the first paragraph.
  const auto& lines = a->doc->pages[0];
  const ui::pline* linked = nullptr;
  for (const auto& l : lines) {
    for (const auto& w : l.words) {
      if (w.link > 0 && !linked) linked = &l;
    }
  }
  ASSERT_NE(linked, nullptr);
  const ui::pword& w = linked->words[0].link ? linked->words[0] : linked->words.back();
  a->Tap(stop.get_token(), ui::textLeft + linked->x + w.x + w.w / 2, linked->y + linked->h / 3);
  a->Wait();
  EXPECT_EQ(a->cur->URL, web.url("/b"));
  EXPECT_TRUE(a->pgLay.Back.X1 > 0);

  // HOME: the home screen, counted as a screen change.
  const int turns = a->turns;
  tap(a->pgLay.Home);
  EXPECT_EQ(a->scr, app::screenHome);
  EXPECT_EQ(a->turns, turns + 1);
}

}  // namespace
}  // namespace apptest
