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
  tap(a->home().Layout().Clear);
  EXPECT_TRUE(a->home().Clearing());
  // A tap elsewhere disarms it, and does what it does.
  tap(a->home().Layout().Edit);
  EXPECT_FALSE(a->home().Clearing());
  EXPECT_TRUE(a->home().Editing());
  EXPECT_EQ(a->Store().recent.All().size(), 2u);
  tap(a->home().Layout().Edit);
  tap(a->home().Layout().Clear);
  tap(a->home().Layout().Clear);
  EXPECT_TRUE(a->Store().recent.All().empty());
  EXPECT_EQ(read("history.txt"), "");
  EXPECT_EQ(a->home().Status(), "Recent pages cleared.");
  tap(a->home().Layout().Edit);  // the status lives until the next tap
  EXPECT_EQ(a->home().Status(), "");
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
      {"EDIT", [](const app::App& a) -> const ui::Rect& { return a.home().Layout().Edit; }},
      {"STYLE", [](const app::App& a) -> const ui::Rect& { return a.home().Layout().Style; }},
  };
  for (const Case& c : cases) {
    tap(a->home().Layout().Clear);
    ASSERT_TRUE(a->home().Clearing()) << c.what;
    display.calls.clear();
    tap(c.button(*a));
    EXPECT_FALSE(a->home().Clearing()) << c.what;
    EXPECT_EQ(display.calls, std::vector<std::string>{"present"}) << c.what;
  }
}

TEST_F(AppTest, EditingRemovesBookmarks) {
  write("bookmarks.txt",
        "A | https://a.example/\nB | https://b.example/\nC | https://c.example/\n");
  start();
  tap(a->home().Layout().Edit);
  tap(a->home().Layout().Rows[1]);
  EXPECT_EQ(a->Store().marks.All(),
            (Marks{{"A", "https://a.example/"}, {"C", "https://c.example/"}}));
  EXPECT_EQ(app::readMarks((dir / "bookmarks.txt").string()), a->Store().marks.All());
  EXPECT_EQ(a->onView().Name(), "home");
}

TEST_F(AppTest, ExitAndRowVisits) {
  int exits = 0;
  app::Config cfg;
  cfg.OnExit = [&] { ++exits; };
  write("bookmarks.txt", "B | " + web.url("/b") + "\n");
  start(cfg);
  const size_t calls = display.calls.size();
  tap(a->home().Layout().Exit);
  EXPECT_EQ(exits, 1);
  EXPECT_EQ(display.calls.size(), calls);  // no redraw
  tap(a->home().Layout().Rows[0]);
  EXPECT_EQ(a->reading().View().Page()->URL, web.url("/b"));
}

TEST_F(AppTest, KeyboardTypingAndLimits) {
  app::Config cfg;
  cfg.Search = web.url("/find?q=%s");
  start(cfg);
  tap(a->home().Layout().Addr);
  EXPECT_EQ(a->onView().Name(), "keyboard");
  EXPECT_EQ(display.calls.back(), "present");
  EXPECT_EQ(display.count("fast"), 1);
  type("ab");
  tap(key(ui::KeyShift));
  type("c/");
  EXPECT_EQ(a->keyboard()->keys.keysText, "abC/");
  tap(key(ui::KeyShift));
  type("/");  // shift on "/" types "?" and ends the shift
  EXPECT_EQ(a->keyboard()->keys.keysText, "abC/?");
  EXPECT_FALSE(a->keyboard()->keys.keysShift);

  // An address with a query, its symbols typed with SHIFT.
  tap(key(ui::KeyClear));
  for (const char* k : {"a", "\x01", "/", "b", "\x01", "-", "1", "\x01", "7", "c"}) type(k);
  EXPECT_EQ(a->keyboard()->keys.keysText, "a?b=1&c");

  a->keyboard()->keys.Set("caf\xc3\xa9");
  tap(key(ui::KeyDelete));
  EXPECT_EQ(a->keyboard()->keys.keysText, "caf");
  tap(key(ui::KeyClear));
  EXPECT_EQ(a->keyboard()->keys.keysText, "");
  tap(key(ui::KeyDelete));  // nothing to delete
  EXPECT_EQ(a->keyboard()->keys.keysText, "");

  a->keyboard()->keys.Set(std::string(399, 'x'));
  type("yz");
  EXPECT_EQ(a->keyboard()->keys.keysText.size(), 400u);
  EXPECT_EQ(a->keyboard()->keys.keysText.back(), 'y');

  // PASTE: white space collapsed, cut to 400 bytes at a character's start.
  a->keyboard()->keys.Clear();
  a->Clipboard() = "  one\n\ttwo " + std::string(500, 'z');
  {
    const auto lock = a->Lock();
    a->draw();  // PASTE is offered now
  }
  tap(key(ui::KeyPaste));
  EXPECT_EQ(a->keyboard()->keys.keysText.size(), 400u);
  EXPECT_EQ(a->keyboard()->keys.keysText.substr(0, 8), "one two ");
  a->keyboard()->keys.Set(std::string(398, 'x'));
  a->Clipboard() = "\xc3\xa9\xc3\xa9";
  tap(key(ui::KeyPaste));
  EXPECT_EQ(a->keyboard()->keys.keysText, std::string(398, 'x') + "\xc3\xa9");

  // GO with blanks only does nothing; CANCEL goes back with a deep refresh.
  a->keyboard()->keys.Set("   ");
  tap(key(ui::KeySubmit));
  EXPECT_EQ(a->onView().Name(), "keyboard");
  const int deep = display.count("deep");
  tap(key(ui::KeyCancel));
  EXPECT_EQ(a->onView().Name(), "home");
  EXPECT_EQ(display.count("normal"), 1);
  EXPECT_EQ(display.count("deep"), deep + 1);
}

// Screens open over one another and the one below shows again when the one
// on top closes; the home screen is always at the bottom.
TEST_F(AppTest, TheStackOfScreens) {
  using Stack = std::vector<std::string_view>;
  start();
  EXPECT_EQ(a->Stack(), (Stack{"home"}));
  tap(a->home().Layout().Addr);
  EXPECT_EQ(a->Stack(), (Stack{"home", "keyboard"}));
  type(web.url("/a").substr(7));
  tap(key(ui::KeySubmit));
  EXPECT_EQ(a->Stack(), (Stack{"home", "reading"}));
  EXPECT_EQ(a->keyboard(), nullptr);
  tap(a->reading().Layout().Addr);
  tap(key(ui::KeyCancel));
  EXPECT_EQ(a->Stack(), (Stack{"home", "reading"}));
  EXPECT_EQ(a->reading().View().Page()->URL, web.url("/a"));  // as it was left
  tap(a->reading().Layout().Home);
  EXPECT_EQ(a->Stack(), (Stack{"home"}));
  // Back on the reading screen, its history is as it was.
  visit(web.url("/b"));
  EXPECT_EQ(a->Stack(), (Stack{"home", "reading"}));
  EXPECT_TRUE(a->reading().Steps().BackOK());
  EXPECT_EQ(display.count("fast"), display.count("normal"));  // each keyboard ended its waveform
}

TEST_F(AppTest, KeyboardSubmitsSearchesAndAddresses) {
  app::Config cfg;
  cfg.Search = web.url("/find?q=%s");
  start(cfg);
  tap(a->home().Layout().Addr);
  type("tide tables");
  const int deep = display.count("deep");
  tap(key(ui::KeySubmit));
  EXPECT_EQ(a->reading().View().Page()->URL, web.url("/find?q=tide+tables"));
  EXPECT_EQ(a->onView().Name(), "reading");
  EXPECT_EQ(display.count("deep"), deep + 1);

  tap(a->reading().Layout().Addr);
  EXPECT_EQ(a->Stack(), (std::vector<std::string_view>{"home", "reading", "keyboard"}));
  type(web.url("/b").substr(7));  // "127.0.0.1:port/b" gets http://
  tap(key(ui::KeySubmit));
  EXPECT_EQ(a->reading().View().Page()->URL, web.url("/b"));
}

TEST_F(AppTest, PicksOpenBookmarksAndRecentPages) {
  write("bookmarks.txt", "B | " + web.url("/b") + "\n");
  write("history.txt", "B again | " + web.url("/b") + "\nA | " + web.url("/a") + "\n");
  start();
  tap(a->home().Layout().Addr);
  EXPECT_EQ(a->keyboard()->keys.picks, (Marks{{"B", web.url("/b")}, {"A", web.url("/a")}}));
  ASSERT_EQ(a->keyboard()->keysLay.Picks.size(), 2u);
  tap(a->keyboard()->keysLay.Picks[1]);
  EXPECT_EQ(a->reading().View().Page()->URL, web.url("/a"));
  EXPECT_EQ(display.count("normal"), 1);
}

TEST_F(AppTest, FormFieldSendsHiddenFieldsAndTheText) {
  start();
  visit(web.url("/form"));
  ASSERT_EQ(a->reading().View().Doc()->Forms.size(), 1u);
  a->Tap(stop.get_token(), 0, 0);  // nothing in the toolbar's corner
  ASSERT_EQ(a->onView().Name(), "reading");
  {
    const auto lock = a->Lock();
    app::OpenKeyboard(*a, app::keysField, a->reading().View().Doc()->Forms[0]);
  }
  EXPECT_TRUE(a->keyboard()->keys.picks.empty());
  type("sea ");
  tap(key(ui::KeySubmit));
  // Names sorted, the typed text in place of the hidden q, the action's own query gone.
  EXPECT_EQ(a->reading().View().Page()->URL, web.url("/find?lang=en&q=sea"));

  page::Form bad{"not an address", "q", "Label", {}};
  EXPECT_EQ(app::formAddress(bad, "x"), std::nullopt);
}

// A removal asks to be tapped again, as CLEAR RECENT does: SAVED on the
// reading screen (the bookmark and its copy) and REMOVE READ while
// editing. Any other tap drops the question and does what it does.
TEST_F(AppTest, RemovalsAskToBeTappedAgain) {
  start();
  visit(web.url("/a"));
  tap(a->reading().Layout().Save);
  const int marks = int(a->Store().marks.All().size());
  ASSERT_TRUE(a->Store().copies.Has(web.url("/a")));

  const ui::Rect saved = a->reading().Layout().Save;
  tap(saved);
  EXPECT_EQ(int(a->Store().marks.All().size()), marks);
  EXPECT_TRUE(a->reading().Unmarking());
  EXPECT_EQ(a->reading().Note(), "This removes the bookmark and its saved copy.");
  // The button asks, wider, where the text size's button was.
  EXPECT_GT(a->reading().Layout().Save.X1 - a->reading().Layout().Save.X0, saved.X1 - saved.X0);
  EXPECT_EQ(a->reading().Layout().Size, ui::Rect{});
  a->Swipe(-100);  // a page turn drops the question
  EXPECT_FALSE(a->reading().Unmarking());
  EXPECT_EQ(a->reading().View().At(), 1);
  EXPECT_EQ(a->reading().Note(), "");
  EXPECT_NE(a->reading().Layout().Size, ui::Rect{});
  tap(a->reading().Layout().Save);
  a->Tap(stop.get_token(), a->Renderer().geometry.screenW - 10,
         (a->Renderer().geometry.toolbarBottom + a->Renderer().geometry.pagerTop) /
             2);  // so does a tap
  EXPECT_FALSE(a->reading().Unmarking());
  EXPECT_EQ(a->reading().View().At(), 2);
  EXPECT_EQ(int(a->Store().marks.All().size()), marks);
  tap(a->reading().Layout().Save);
  tap(a->reading().Layout().Save);
  EXPECT_EQ(int(a->Store().marks.All().size()), marks - 1);
  EXPECT_FALSE(a->reading().Unmarking());
  EXPECT_NE(a->reading().Layout().Size, ui::Rect{});

  // REMOVE READ: the bookmark read to its end goes on the second tap.
  tap(a->reading().Layout().Save);
  for (int i = 0; i < a->reading().View().Doc()->Pages(); ++i) a->Swipe(-100);
  ASSERT_TRUE(a->reading().ReachedEnd());
  tap(a->reading().Layout().Home);
  tap(a->home().Layout().Edit);
  tap(a->home().Layout().RemoveRead);
  EXPECT_TRUE(a->home().Removing());
  EXPECT_EQ(a->Store().marks.Find(web.url("/a")), marks - 1);
  tap(a->home().Layout().Size);  // the layout settings: the question is dropped
  EXPECT_FALSE(a->home().Removing());
  tap(onView<app::SettingsScreen>()->lay.Done);
  tap(a->home().Layout().RemoveRead);
  tap(a->home().Layout().RemoveRead);
  EXPECT_LT(a->Store().marks.Find(web.url("/a")), 0);
  EXPECT_EQ(a->home().Status(), "1 read page removed.");
}

TEST_F(AppTest, ReadingScreenTaps) {
  start();
  visit(web.url("/a"));
  ASSERT_GT(a->reading().View().Doc()->Pages(), 2);
  // SAVE adds the bookmark; SAVED removes it when tapped again.
  const size_t marks = a->Store().marks.All().size();
  tap(a->reading().Layout().Save);
  ASSERT_EQ(a->Store().marks.All().size(), marks + 1);
  EXPECT_EQ(a->Store().marks.All().back(), (mark{"Story A", web.url("/a")}));
  tap(a->reading().Layout().Save);
  tap(a->reading().Layout().Save);
  EXPECT_EQ(a->Store().marks.All().size(), marks);

  // The text area: a tap off any link turns the page, by thirds.
  const int y = (a->Renderer().geometry.toolbarBottom + a->Renderer().geometry.pagerTop) / 2;
  a->Tap(stop.get_token(), a->Renderer().geometry.screenW / 3,
         a->Renderer().geometry.textBottom - 5);
  EXPECT_EQ(a->reading().View().At(), 1);
  a->Tap(stop.get_token(), a->Renderer().geometry.screenW / 3 - 1, y + 300);
  EXPECT_EQ(a->reading().View().At(), 0);
  // The pager band turns at the half, beside its buttons.
  a->Tap(stop.get_token(), a->Renderer().geometry.screenW / 2, a->Renderer().geometry.screenH - 20);
  EXPECT_EQ(a->reading().View().At(), 1);
  a->Tap(stop.get_token(), a->Renderer().geometry.screenW / 2 - 1,
         a->Renderer().geometry.screenH - 20);
  EXPECT_EQ(a->reading().View().At(), 0);

  // Swipes: left is forward.
  a->Swipe(-200);
  EXPECT_EQ(a->reading().View().At(), 1);
  a->Swipe(200);
  EXPECT_EQ(a->reading().View().At(), 0);
  a->Swipe(200);  // no page before the first: nothing
  EXPECT_EQ(a->reading().View().At(), 0);

  // Aa opens the layout settings; a text size chosen there is kept.
  tap(a->reading().Layout().Size);
  ASSERT_NE(onView<app::SettingsScreen>(), nullptr);
  tap(onView<app::SettingsScreen>()->lay.Sizes[2]);
  EXPECT_EQ(a->Store().settings.Size(), 2);
  EXPECT_EQ(read("settings.txt"), "size=L\n");
  tap(onView<app::SettingsScreen>()->lay.Done);
  EXPECT_EQ(a->onView().Name(), "reading");

  // The link in the first paragraph.
  const auto& lines = a->reading().View().Doc()->pages[0];
  const ui::pline* linked = nullptr;
  for (const auto& l : lines) {
    for (const auto& w : l.words) {
      if (w.link > 0 && !linked) linked = &l;
    }
  }
  ASSERT_NE(linked, nullptr);
  const ui::pword& w = linked->words[0].link ? linked->words[0] : linked->words.back();
  a->Tap(stop.get_token(), a->Renderer().geometry.textLeft + linked->x + w.x + w.w / 2,
         linked->y + linked->h / 3);
  a->Wait();
  EXPECT_EQ(a->reading().View().Page()->URL, web.url("/b"));
  EXPECT_TRUE(a->reading().Layout().Back.X1 > 0);

  // HOME: the home screen, counted as a screen change.
  const int turns = a->Turns();
  tap(a->reading().Layout().Home);
  EXPECT_EQ(a->onView().Name(), "home");
  EXPECT_EQ(a->Turns(), turns + 1);
}

}  // namespace
}  // namespace apptest
