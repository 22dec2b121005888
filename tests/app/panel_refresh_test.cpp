// The reader's FULL REFRESH: which screen changes are followed by a deep
// refresh of the panel, kept in settings.txt; and the two-finger tap.
#include <string>

#include "helpers.h"

namespace {

using apptest::AppTest;

class PanelRefresh : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    web.routes().Get("/pic.jpg", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(apptest::JpegBytes(400, 300), "image/jpeg");
    });
    // A picture on the first screen page only.
    web.routes().Get("/pictured", [](const httplib::Request&, httplib::Response& res) {
      std::string html =
          "<html><title>Pictured</title><body><article><h1>Pictured</h1><p>The harbour at dawn, "
          "seen from the end of the pier, with the boats coming in.</p><img src='/pic.jpg'>";
      for (int i = 0; i < 60; ++i) {
        html += "<p>Paragraph " + std::to_string(i) +
                " tells of the harbour, the boats that come in at dusk and the people who wait "
                "for them on the stone quay while the light goes out over the water.</p>";
      }
      res.set_content(html + "</article></body></html>", "text/html");
    });
  }
  // Deep refreshes asked from now on.
  int deep() { return display.count("deep") - deep0; }
  void mark() { deep0 = display.count("deep"); }
  void turns(int n) {
    for (int i = 0; i < n; ++i) a->Swipe(i % 2 == 0 ? -100 : +100);
  }
  int deep0 = 0;
};

// Each setting, over 24 page turns of a page without pictures and a turn
// away from a picture, then a rotation.
TEST_F(PanelRefresh, TheSettingDecidesWhichChangesAreDeep) {
  struct Row {
    const char* file;  // settings.txt's line
    app::FullRefresh want;
    int afterTurns, afterPicture, afterRotation;
  };
  const Row rows[] = {
      {"refresh=page", app::FullRefresh::EveryPage, 24, 1, 1},
      {"", app::FullRefresh::Every6, 4, -1, 1},  // -1: as the count falls, not checked
      {"refresh=20", app::FullRefresh::Every20, 1, -1, 1},
      {"refresh=never", app::FullRefresh::Never, 0, 0, 0},
      {"refresh=pictures", app::FullRefresh::AfterPictures, 0, 1, 1},
      {"refresh=sometimes", app::FullRefresh::Every6, 4, -1, 1},  // unknown: the default
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.file);
    if (a) {
      a->Wait();
      a.reset();
    }
    display.calls.clear();
    write("settings.txt", std::string("size=M\n") + row.file + "\n");
    app::Config cfg;
    cfg.Rotate = apptest::TurnScreen;
    start(cfg);
    ASSERT_EQ(a->Store().settings.Refresh(), row.want);
    visit(web.url("/a"));
    mark();
    turns(24);
    EXPECT_EQ(deep(), row.afterTurns);

    visit(web.url("/pictured"));
    ASSERT_TRUE(a->reading().Pictured()) << "the picture is on the first screen page";
    mark();
    a->Swipe(-100);  // away from the picture
    ASSERT_FALSE(a->reading().Pictured());
    if (row.afterPicture >= 0) {
      EXPECT_EQ(deep(), row.afterPicture);
    }

    mark();
    a->SetRotation(1);
    EXPECT_EQ(deep(), row.afterRotation);
    a->SetRotation(0);
  }
}

// A tap with two fingers on the reading screen refreshes the panel at once,
// whatever the setting, with no frame drawn; elsewhere it does nothing.
TEST_F(PanelRefresh, TwoFingersRefreshTheReadingScreen) {
  write("settings.txt", "size=M\nrefresh=never\n");
  start();
  a->TwoFingerTap();
  EXPECT_EQ(display.count("deep"), 0) << "home";
  visit(web.url("/a"));
  const int presents = display.count("present");
  a->TwoFingerTap();
  EXPECT_EQ(display.count("deep"), 1);
  EXPECT_EQ(display.count("present"), presents);
  EXPECT_EQ(display.calls.back(), "deep");
}

// Chosen on the layout settings, the step is kept in settings.txt and
// drawn solid; the pages keep their layout.
TEST_F(PanelRefresh, ChosenOnTheLayoutSettings) {
  start();
  visit(web.url("/a"));
  a->Swipe(-100);
  const auto doc = a->reading().View().Doc();
  tap(a->reading().Layout().Size);
  auto* s = onView<app::SettingsScreen>();
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(s->lay.Refresh.size(), 5u);
  for (const ui::Rect& r : s->lay.Refresh) EXPECT_LE(r.X1, a->Renderer().geometry.screenW);
  tap(s->lay.Refresh[2]);
  EXPECT_EQ(a->Store().settings.Refresh(), app::FullRefresh::Every20);
  EXPECT_NE(read("settings.txt").find("refresh=20\n"), std::string::npos);
  tap(s->lay.Refresh[4]);
  EXPECT_NE(read("settings.txt").find("refresh=pictures\n"), std::string::npos);
  tap(s->lay.Refresh[1]);
  EXPECT_EQ(read("settings.txt").find("refresh="), std::string::npos) << "the default: no line";
  tap(s->lay.Done);
  EXPECT_EQ(a->reading().View().Doc(), doc);
  EXPECT_EQ(a->reading().View().At(), 1);
}

}  // namespace
