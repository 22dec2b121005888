// DEFINE: a word pressed alone on the reading screen, looked up in the
// dictionaries in the background and shown in a box over the page, which
// a tap outside closes; the lookup belongs to the box.
#include <functional>
#include <string>

#include "../dict/writers.h"
#include "helpers.h"

namespace {

using apptest::AppTest;

class Define : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    const std::filesystem::path dicts = dir / "dicts";
    std::filesystem::create_directories(dicts);
    std::string many;
    for (int i = 1; i <= 80; ++i) {
      many += "   " + std::to_string(i) + ": a sense of the quay that goes on for a while, told " +
              "in words enough to take two lines of the box\n";
    }
    dicttest::writeDictd(dicts, "harbourdict",
                         {{"harbour", "harbour\n     n 1: a sheltered port where ships can stay\n"},
                          {"quay", "quay\n     n " + many}},
                         0, "Harbour Words");
    app::Config cfg;
    cfg.Search = web.url("/find?q=%s");
    cfg.Rotate = apptest::TurnScreen;
    cfg.Dictionaries.dictionaries = {dicts};
    start(cfg);
    visit(web.url("/a"));
  }

  // The middle of the first word on the screen page that begins with a
  // prefix, and its rectangle.
  ui::Rect word(const std::string& prefix) {
    const auto& lines = a->reading().View().Doc()->pages[size_t(a->reading().View().At())];
    for (const ui::pline& l : lines) {
      for (const ui::pword& w : l.words) {
        if (w.s.starts_with(prefix)) {
          const int x = l.left + l.x + w.x;
          return {x, l.y, x + w.w, l.y + l.h};
        }
      }
    }
    ADD_FAILURE() << "no word " << prefix;
    return {};
  }
  // A press held on a word and released where it began, then DEFINE.
  void define(const std::string& prefix) {
    const ui::Rect w = word(prefix);
    const int x = int(w.X0 + w.X1) / 2, y = int(w.Y0 + w.Y1) / 2;
    a->Select(app::SelectPhase::Begin, x, y);
    a->Select(app::SelectPhase::End, x, y);
    ASSERT_TRUE(a->reading().Selected().Single());
    ASSERT_EQ(a->reading().Layout().Actions.size(), 6u);
    tap(a->reading().Layout().Actions[0]);
    a->Wait();
  }
  const app::Definition& box() { return a->reading().Defined(); }
};

// A word pressed alone offers DEFINE first; its entry shows in a box near
// the word, which stays off the word and within the text.
TEST_F(Define, AWordPressedAloneIsDefinedInABoxNearIt) {
  define("harbour");
  ASSERT_TRUE(box().Box());
  EXPECT_FALSE(box().Box()->Looking);
  ASSERT_EQ(box().Box()->Entries.size(), 1u);
  EXPECT_EQ(box().Box()->Entries[0].Headword, "harbour");
  EXPECT_EQ(box().Box()->Entries[0].Dictionary, "Harbour Words");
  EXPECT_EQ(box().Box()->Entries[0].Senses.at(0).Pos, "noun");
  EXPECT_FALSE(a->reading().Selected());  // DEFINE ends the selection
  const ui::Rect b = box().Layout().Box, w = word("harbour");
  EXPECT_TRUE(b.Y0 >= w.Y1 || b.Y1 <= w.Y0) << "the box covers the word";
  EXPECT_GE(b.Y0, a->Renderer().geometry.toolbarBottom);
  EXPECT_LE(b.Y1, a->Renderer().geometry.textBottom);
  EXPECT_EQ(box().Layout().Pages, 1);
  EXPECT_EQ(box().Layout().Search, ui::Rect{});
  // The frame on the panel shows it: its frame's edge is black.
  EXPECT_EQ(ui::At(display.last, int(b.X0) + 1, int(b.Y0 + b.Y1) / 2), ui::Black);

  // A passage offers no DEFINE: COPY, SEARCH, SAVE CLIP, HIGHLIGHT and CANCEL.
  tap({0, a->Renderer().geometry.textBottom - 4, 4, a->Renderer().geometry.textBottom});
  ASSERT_FALSE(box().Box());
  const ui::Rect from = word("harbour"), to = word("boats");
  a->Select(app::SelectPhase::Begin, int(from.X0 + 2), int(from.Y0 + 2));
  a->Select(app::SelectPhase::Move, int(to.X0 + 2), int(to.Y0 + 2));
  a->Select(app::SelectPhase::End, int(to.X0 + 2), int(to.Y0 + 2));
  EXPECT_EQ(a->reading().Layout().Actions.size(), 5u);
}

// A long entry is paged within the box; a tap inside it does nothing else.
TEST_F(Define, ALongEntryIsPagedWithinTheBox) {
  define("quay");
  ASSERT_TRUE(box().Box());
  ASSERT_GT(box().Layout().Pages, 1);
  const int at = a->reading().View().At();
  tap(box().Layout().Next);
  EXPECT_EQ(box().Layout().Shown, 1);
  tap(box().Layout().Prev);
  EXPECT_EQ(box().Layout().Shown, 0);
  const ui::Rect b = box().Layout().Box;
  tap({b.X0 + 10, b.Y0 + 10, b.X0 + 12, b.Y0 + 12});
  EXPECT_TRUE(box().Box());
  EXPECT_EQ(a->reading().View().At(), at);
}

// A word not found says so and offers SEARCH, which searches for it.
TEST_F(Define, AWordNotFoundOffersSearch) {
  define("Paragraph");
  ASSERT_TRUE(box().Box());
  EXPECT_TRUE(box().Box()->Entries.empty());
  ASSERT_NE(box().Layout().Search, ui::Rect{});
  tap(box().Layout().Search);
  EXPECT_FALSE(box().Box());
  EXPECT_EQ(a->reading().View().Page()->URL, web.url("/find?q=Paragraph"));
}

// However the box goes (a tap outside, a swipe, a page turn, home, the
// settings over the page, a rotation), it goes alone: a tap outside does
// nothing but close it, and nothing of it is drawn after.
TEST_F(Define, TheBoxClosesWithWhatEndsIt) {
  struct Row {
    const char* name;
    std::function<void()> end;
    int page;  // the screen page on view after, from the one defined on
  };
  const Row rows[] = {
      {"tap outside on a link",
       [&] {
         // The first paragraph's link: the tap closes the box and opens nothing.
         const ui::Rect l = word("linked");
         tap(l);
       },
       0},
      {"swipe", [&] { a->Swipe(-100); }, 0},
      {"page turn",
       [&] {
         const auto lock = a->Lock();
         a->reading().turn(+1);
       },
       1},
      {"rotation", [&] { a->SetRotation(1); }, -1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    a->SetRotation(0);
    visit(web.url("/a"));
    const int at = a->reading().View().At();
    define("harbour");
    ASSERT_TRUE(box().Box());
    row.end();
    a->Wait();
    EXPECT_FALSE(box().Box());
    EXPECT_EQ(box().Layout().Box, ui::Rect{});
    EXPECT_EQ(a->reading().View().Page()->URL, web.url("/a"));
    if (row.page >= 0) {
      EXPECT_EQ(a->reading().View().At(), at + row.page);
    }
  }
  // A screen opened over the page (the lookup's page arriving would raise
  // the reading screen, a clipping or settings cover it) and home close it
  // through the reading screen's hooks.
  define("harbour");
  a->Locked([&] { app::OpenSettings(*a); });
  EXPECT_FALSE(box().Box());
  tap(onView<app::SettingsScreen>()->lay.Done);
  define("harbour");
  a->Locked([&] { a->GoHome(); });
  EXPECT_FALSE(box().Box());
}

// A box closed while its lookup is under way drops what the lookup brings:
// the lookup cannot hand its result back until the lock is let go, by
// which time the page has turned.
TEST_F(Define, ALookupEndingAfterItsBoxClosedIsDropped) {
  const ui::Rect w = word("harbour");
  const int x = int(w.X0 + w.X1) / 2, y = int(w.Y0 + w.Y1) / 2;
  a->Select(app::SelectPhase::Begin, x, y);
  a->Select(app::SelectPhase::End, x, y);
  const ui::Rect defineButton = a->reading().Layout().Actions.at(0);
  {
    const auto lock = a->Lock();
    app::Operation op(*a);
    a->reading().Tap(stop.get_token(), int(defineButton.X0 + 4), int(defineButton.Y0 + 4));
    ASSERT_TRUE(box().Box());
    EXPECT_TRUE(box().Box()->Looking);
    a->reading().turn(+1);
    EXPECT_FALSE(box().Box());
  }
  a->Wait();
  EXPECT_FALSE(box().Box());
  EXPECT_EQ(box().Layout().Box, ui::Rect{});
}

// Without dictionaries a word is not found, at once.
TEST_F(AppTest, WithoutDictionariesAWordIsNotFound) {
  start();
  visit(web.url("/b"));
  const ui::pline* line = nullptr;
  for (const ui::pline& l : a->reading().View().Doc()->pages[0]) {
    if (!l.words.empty() && l.words[0].link == 0) line = &l;
  }
  ASSERT_NE(line, nullptr);
  const int x = line->left + line->x + line->words[0].x + 2, y = line->y + line->h / 2;
  a->Select(app::SelectPhase::Begin, x, y);
  a->Select(app::SelectPhase::End, x, y);
  tap(a->reading().Layout().Actions.at(0));
  ASSERT_TRUE(a->reading().Defined().Box());
  EXPECT_FALSE(a->reading().Defined().Box()->Looking);
  EXPECT_TRUE(a->reading().Defined().Box()->Entries.empty());
  EXPECT_NE(a->reading().Defined().Layout().Search, ui::Rect{});
}

}  // namespace
