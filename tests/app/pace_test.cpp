// The time left to read: the pace learned from the reader's page turns,
// kept in settings.txt, and the words left kept with each page's place.
#include "app/pace.h"

#include <chrono>
#include <string>

#include "helpers.h"

namespace {

using apptest::AppTest;
using namespace std::chrono_literals;
using Time = std::chrono::system_clock::time_point;

// Which turns tell the pace: after 5 s to 2 minutes on a screen page of
// enough words, timed from when it came on view.
TEST(PaceClock, TurnsThatTellThePace) {
  struct Row {
    const char* name;
    std::chrono::milliseconds spent;
    int words;
    double want;  // 0: none
  };
  const Row rows[] = {
      {"30 s for 200 words", 30s, 200, 400}, {"5 s", 5s, 100, 1200},
      {"under 5 s", 4999ms, 100, 0},         {"2 minutes", 120s, 240, 120},
      {"over 2 minutes", 120001ms, 240, 0},  {"few words", 30s, app::kLeastWordsTimed - 1, 0},
  };
  for (const Row& r : rows) {
    app::PaceClock clock;
    const Time t0 = Time() + 1000h;
    EXPECT_FALSE(clock.Turned(r.words, t0)) << "not timed yet: " << r.name;
    const auto got = clock.Turned(r.words, t0 + r.spent);
    if (r.want == 0) {
      EXPECT_FALSE(got) << r.name;
    } else {
      ASSERT_TRUE(got) << r.name;
      EXPECT_NEAR(*got, r.want, 0.01) << r.name;
    }
  }
  EXPECT_EQ(app::Blend(230, 480), 280);
  EXPECT_EQ(app::Blend(1200, 100000), app::kFastestPace);
  EXPECT_EQ(app::Blend(60, 1), app::kSlowestPace);
  EXPECT_EQ(app::TimeLeft(0, 230), "");
  EXPECT_EQ(app::TimeLeft(1, 230), "1 min left");
  EXPECT_EQ(app::TimeLeft(2760, 230), "12 min left");
  EXPECT_EQ(app::TimeLeft(2761, 230), "13 min left");
}

// Turned on at a steady pace, the reader's pace moves towards it; skims,
// pauses and turns back teach nothing; the pace is kept when the page is
// left and read again at the next start.
TEST_F(AppTest, ThePaceIsLearnedFromPageTurnsAndKept) {
  start();
  Time t = Time() + 1000000h;
  a->SetClock([&t] { return t; });
  visit(web.url("/a"));
  auto wordsOn = [&](int page) {
    const std::vector<int> from = app::WordsFrom(*a->reading().View().Doc());
    return from[size_t(page)] - from[size_t(page) + 1];
  };
  ASSERT_GE(wordsOn(0), app::kLeastWordsTimed);
  int want = app::kDefaultPace;
  t += 30s;
  want = app::Blend(want, wordsOn(0) * 2.0);
  a->Swipe(-100);
  EXPECT_EQ(a->Store().settings.Pace(), want);
  t += 3s;  // a skim
  a->Swipe(-100);
  t += 3min;  // away
  a->Swipe(-100);
  t += 40s;
  a->Swipe(+100);  // back: no reading of the page left
  EXPECT_EQ(a->Store().settings.Pace(), want);
  t += 20s;  // timed from the turn back
  want = app::Blend(want, wordsOn(2) * 3.0);
  a->Swipe(-100);
  EXPECT_EQ(a->Store().settings.Pace(), want);
  EXPECT_EQ(read("settings.txt").find("pace="), std::string::npos) << "kept when the page is left";

  tap(a->reading().Layout().Home);
  EXPECT_NE(read("settings.txt").find("pace=" + std::to_string(want) + "\n"), std::string::npos);
  a->Wait();
  a.reset();
  start();
  EXPECT_EQ(a->Store().settings.Pace(), want);
}

}  // namespace
