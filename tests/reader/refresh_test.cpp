// What the panel is asked for per user action: the App over the panel
// display over a server that records its requests, on both tablets.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/screens/contents.h"
#include "app/screens/settings.h"
#include "cmd/reader/display.h"
#include "support/server.h"
#include "ui/geometry.h"

namespace reader {
namespace {

// Stands in for the panel's owner. Full and partial updates are logged alike, because the test
// counts pushes and not their area; mode changes are not logged.
class Server final : public FrameServer {
 public:
  // Two bytes a pixel: 1620 by 2160 needs 6,998,400. The cast comes first so that the product is
  // computed as size_t.
  Server(int pw, int ph) : shm(size_t(pw) * ph * 2) {}
  std::span<uint8_t> Shm() override { return shm; }
  void FullUpdate() override { calls.push_back("update"); }
  void PartialUpdate(int, int, int, int) override { calls.push_back("update"); }
  void SetRefreshMode(uint32_t) override {}
  void RequestFullRefresh() override { calls.push_back("deep"); }

  // What was asked since the last call.
  std::vector<std::string> Take() { return std::exchange(calls, {}); }

  std::vector<uint8_t> shm;
  std::vector<std::string> calls;
};

using Calls = std::vector<std::string>;

// Forty paragraphs make the article long enough for the page turn in the test to have a next page.
std::string article(const std::string& title) {
  std::string html =
      "<html><head><title>" + title + "</title></head><body><article><h1>" + title + "</h1>";
  for (int i = 0; i < 40; ++i) {
    html += "<p>Paragraph " + std::to_string(i) +
            " tells of the harbour, the boats that come in at dusk and the people who wait for "
            "them on the stone quay while the light goes out over the water.</p>";
  }
  return html + "</article></body></html>";
}

struct Panel {
  int w, h;
};

class Refresh : public ::testing::TestWithParam<Panel> {
 protected:
  void SetUp() override {
    const Panel p = GetParam();
    dir = std::filesystem::temp_directory_path() /
          ("refresh-test-" + std::to_string(::getpid()) + "-" + std::to_string(p.w));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    web.routes().Get(R"(/p/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
      res.set_content(article("Page " + req.matches[1].str()), "text/html");
    });
    web.start();
    std::string marks;
    for (int i = 0; i < 12; ++i) {
      marks += "Page " + std::to_string(i) + " | " + web.url("/p/" + std::to_string(i)) + "\n";
    }
    std::ofstream(dir / "bookmarks.txt") << marks;
    server = std::make_unique<Server>(p.w, p.h);
    display = std::make_unique<fbDisplay>(*server, p.w, p.h, false, nullptr);
    app::Config cfg;
    cfg.DataDir = dir.string();
    cfg.Images = false;
    cfg.Search = web.url("/p/%s");  // typed digits open a page of the site
    cfg.Geometry = display->Geometry();
    cfg.Rotate = [this](int mode) {
      display->Turn(mode);
      return display->Geometry();
    };
    a = app::App::New(std::move(cfg), *display);
    a->Start(stop.get_token());
    a->Wait();
    server->Take();
  }
  void TearDown() override {
    a->Wait();
    a.reset();
    web.stop();
    std::filesystem::remove_all(dir);
  }

  // Taps the middle of the area and waits for the App to settle, so a Take() right after sees the
  // updates of the whole action.
  void tap(const ui::Rect& r) {
    a->Tap(stop.get_token(), (r.X0 + r.X1) / 2, (r.Y0 + r.Y1) / 2);
    a->Wait();
  }
  // Looks the key up in the layout on screen now. FAIL leaves only this helper; the test itself
  // goes on.
  void key(char c) {
    for (const ui::Key& k : a->keyboard()->keysLay.Keys) {
      if (k.Value == std::string(1, c)) return tap(k.Rect);
    }
    FAIL() << "no key " << int(c);
  }

  std::filesystem::path dir;
  testing_support::WebServer web;
  std::unique_ptr<Server> server;
  std::unique_ptr<fbDisplay> display;
  std::stop_source stop;
  std::unique_ptr<app::App> a;
};

// One update per screen change, one per key; a deep refresh only where the
// policy asks for one, and after the frame it clears.
TEST_P(Refresh, UpdatesPerAction) {
  tap(a->home().Layout().Rows.at(1));
  EXPECT_EQ(server->Take(), (Calls{"update", "update"})) << "open from home: loading, the page";
  tap(a->reading().Layout().Next);
  EXPECT_EQ(server->Take(), (Calls{"update"})) << "page turn";
  // A screen change is one update; every sixth is followed by a deep
  // refresh.
  auto change = [&] {
    return a->Turns() % app::kDeepRefreshEvery == 0 ? Calls{"update", "deep"} : Calls{"update"};
  };
  tap(a->reading().Layout().Size);
  EXPECT_EQ(server->Take(), change()) << "settings open";
  auto* settings = dynamic_cast<app::SettingsScreen*>(&a->onView());
  ASSERT_NE(settings, nullptr);
  tap(settings->lay.Sizes[3]);
  EXPECT_EQ(server->Take(), (Calls{"update"})) << "a size chosen";
  tap(settings->lay.Done);
  EXPECT_EQ(server->Take(), change()) << "back on the page, at its place";
  tap(a->reading().Layout().Contents);
  EXPECT_EQ(server->Take(), change()) << "contents open";
  auto* contents = dynamic_cast<app::ContentsScreen*>(&a->onView());
  ASSERT_NE(contents, nullptr);
  tap(contents->lay.Close);
  EXPECT_EQ(server->Take(), change()) << "contents closed";
  tap(a->reading().Layout().Find);
  EXPECT_EQ(server->Take(), (Calls{"update"})) << "find opens the keyboard";
  for (char c : std::string("boat")) key(c);
  server->Take();
  key(ui::KeySubmit);
  EXPECT_EQ(server->Take(), (Calls{"update", "deep"})) << "the first match, its deep refresh";
  EXPECT_FALSE(a->reading().Finding().Matches().empty());
  tap(a->reading().Layout().FindDone);
  EXPECT_EQ(server->Take(), change()) << "finding ends";
  a->SetRotation(1);
  a->Wait();
  EXPECT_EQ(server->Take(), (Calls{"update", "deep"})) << "rotation";
  a->SetRotation(0);
  a->Wait();
  server->Take();

  tap(a->reading().Layout().Addr);
  EXPECT_EQ(server->Take(), (Calls{"update"})) << "keyboard opens";
  // The page's address, selected, is replaced by the first key, and the
  // pages offered narrow to those that hold what is typed (none here): the
  // whole frame in one update, not a band for each row that went.
  key('t');
  EXPECT_EQ(server->Take(), (Calls{"update"})) << "the address replaced, the list narrowed";
  const std::string typed = "he quiet harbour at dusk and the boats in";
  for (char c : typed) key(c);
  EXPECT_EQ(server->Take(), Calls(typed.size(), "update")) << "one update per key";
  key(ui::KeyClear);
  key('3');
  server->Take();
  key(ui::KeySubmit);
  EXPECT_EQ(server->Take(), (Calls{"update", "update", "deep"}))
      << "GO: loading, the new page, its deep refresh";
  EXPECT_EQ(a->reading().View().Page()->Title, "Page 3");
}

// The width becomes the end of the test's name, which has to differ between the two panels.
INSTANTIATE_TEST_SUITE_P(Tablets, Refresh, ::testing::Values(Panel{1620, 2160}, Panel{954, 1696}),
                         [](const auto& info) { return std::to_string(info.param.w); });

}  // namespace
}  // namespace reader
