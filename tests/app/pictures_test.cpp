// Pictures: what is stored and how, the decoded cache, and the page task
// with its three downloads at a time.
#include <atomic>
#include <thread>

#include "helpers.h"
#include "support/tool.h"
#include "ui/picture.h"

namespace apptest {
namespace {

// A picture file's bytes: JPEG, or PNG with an alpha channel.
std::string pictureBytes(int w, int h, bool transparentPng = false) {
  if (!transparentPng) return JpegBytes(w, h);
  ui::Image img = ui::Image::New(w, h);
  for (size_t i = 0; i < img.Pix.size(); i += 4) {
    img.Pix[i] = 200, img.Pix[i + 1] = 40, img.Pix[i + 2] = 40;
    img.Pix[i + 3] = 0;
  }
  const std::string path = std::filesystem::temp_directory_path() /
                           ("pictures-test-" + std::to_string(::getpid()) + ".png");
  (void)ui::WritePng(img, path);
  std::ifstream in(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::filesystem::remove(path);
  return bytes;
}

class Pictures : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    web.routes().Get(R"(/pic/(\d+)x(\d+)(t?)(?:-\d+)?\.(?:jpg|png))",
                     [this](const httplib::Request& req, httplib::Response& res) {
                       const int now = ++running;
                       int seen = most.load();
                       while (now > seen && !most.compare_exchange_weak(seen, now)) {
                       }
                       {
                         std::lock_guard lock(referersMu);
                         referers.push_back(req.get_header_value("Referer"));
                       }
                       std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
                       res.set_content(
                           pictureBytes(std::stoi(req.matches[1]), std::stoi(req.matches[2]),
                                        req.matches[3] == "t"),
                           "image/jpeg");
                       --running;
                     });
    // A header that claims one pixel by 100,000 (16 bits keep 34,464), and
    // nothing after it.
    web.routes().Get("/lie.gif", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(std::string("GIF89a\x01\x00\xA0\x86", 10), "image/gif");
    });
    web.routes().Get("/gallery", [this](const httplib::Request&, httplib::Response& res) {
      std::string html = "<html><title>Gallery</title><body>";
      for (int i = 0; i < 7; ++i) {
        html += "<p>A picture of the harbour, number " + std::to_string(i) +
                ", taken at dawn from the end of the pier.</p><img src='/pic/400x300-" +
                std::to_string(i) + ".jpg'>";
      }
      res.set_content(html + "</body></html>", "text/html");
    });
  }

  ui::Image cached(const std::string& address) {
    auto bytes = testing_support::Slurp(a->Store().pictures.Path(address));
    auto img = ui::Decode(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    return img ? *img : ui::Image{};
  }

  std::atomic<int> running{0}, most{0};
  int delayMs = 0;
  std::mutex referersMu;
  std::vector<std::string> referers;  // one per picture request
};

TEST_F(Pictures, WhatIsStored) {
  start();
  struct Row {
    const char* path;
    bool stored;
    int w, h;
  };
  const Row rows[] = {
      {"/pic/139x1000.jpg", false, 0, 0},
      {"/pic/1000x89.jpg", false, 0, 0},
      {"/pic/140x90.jpg", true, 140, 90},
      {"/pic/600x400.jpg", true, 600, 400},     // its own size
      {"/pic/2000x3000.jpg", true, 933, 1400},  // 1000 wide, then 1400 high
      {"/pic/missing.jpg", false, 0, 0},
      {"/lie.gif", false, 0, 0},
  };
  for (const Row& r : rows) {
    const std::string address = web.url(r.path);
    EXPECT_EQ(a->Store().pictures.Store(stop.get_token(), address, "https://page.example/", 1000),
              r.stored)
        << r.path;
    if (!r.stored) {
      EXPECT_FALSE(std::filesystem::exists(a->Store().pictures.Path(address))) << r.path;
      continue;
    }
    ui::Image img = cached(address);
    EXPECT_EQ(img.Width, r.w) << r.path;
    EXPECT_EQ(img.Height, r.h) << r.path;
  }
  EXPECT_EQ(referers.front(), "https://page.example/");
  // The name is the SHA-1 of the address.
  EXPECT_EQ(a->Store().pictures.Path("abc"),
            (dir / "img" / "a9993e364706816aba3e25717850c26c9cd0d89d.jpg").string());

  // A transparent PNG is stored on white.
  const std::string clear = web.url("/pic/300x200t.png");
  ASSERT_TRUE(a->Store().pictures.Store(stop.get_token(), clear, "", 1000));
  ui::Color c = ui::At(cached(clear), 150, 100);
  EXPECT_GT(c.R, 245);
  EXPECT_GT(c.G, 245);
  // Stored already: no request.
  const size_t requests = referers.size();
  EXPECT_TRUE(a->Store().pictures.Store(stop.get_token(), clear, "", 1000));
  EXPECT_EQ(referers.size(), requests);
}

// Two writers of one picture never leave a broken file or a stray one.
TEST_F(Pictures, ConcurrentStoresOfOnePicture) {
  start();
  const std::string address = web.url("/pic/800x600.jpg");
  for (int round = 0; round < 5; ++round) {
    std::filesystem::remove(a->Store().pictures.Path(address));
    std::vector<std::thread> writers;
    for (int i = 0; i < 4; ++i) {
      writers.emplace_back([&] { a->Store().pictures.Store(stop.get_token(), address, "", 1000); });
    }
    for (auto& t : writers) t.join();
    EXPECT_EQ(cached(address).Width, 800);
  }
  int files = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir / "img")) {
    ++files;
    EXPECT_EQ(e.path().extension(), ".jpg") << e.path();
  }
  EXPECT_EQ(files, 1);
}

TEST_F(Pictures, AtMostThreeDownloadsThenOneRelayout) {
  delayMs = 150;
  start();
  visit(web.url("/gallery"));
  ASSERT_EQ(a->reading().View().Page()->Title, "Gallery");
  // visit() waited for the page task and its downloads too.
  EXPECT_EQ(most.load(), 3);
  EXPECT_EQ(referers.size(), 7u);
  // Home, loading, the page, and one re-layout after all seven.
  EXPECT_EQ(display.count("present"), 4);
  int pictures = 0;
  for (const auto& lines : a->reading().View().Doc()->pages) {
    for (const auto& l : lines) pictures += l.pic.empty() ? 0 : 1;
  }
  EXPECT_EQ(pictures, 7);
  // Shown again: nothing to download.
  visit(web.url("/b"));
  visit(web.url("/gallery"));
  a->Wait();
  EXPECT_EQ(referers.size(), 7u);
}

TEST_F(Pictures, NoRelayoutAfterTheViewChanged) {
  delayMs = 300;
  start();
  {
    const auto lock = a->Lock();
    a->reading().visit(stop.get_token(), web.url("/gallery"));
  }
  // Wait for the page (not for its pictures), then leave for another page.
  for (int i = 0; i < 1000; ++i) {
    {
      const auto lock = a->Lock();
      if (a->reading().View().Page()) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  visit(web.url("/b"));
  const int presents = display.count("present");
  a->Wait();
  EXPECT_EQ(display.count("present"), presents);
  EXPECT_EQ(a->reading().View().Page()->URL, web.url("/b"));
}

// The cache keeps to its budget in bytes: the oldest pictures go first,
// never one a saved copy shows, nor the page's own new ones.
TEST_F(Pictures, TheCacheKeepsToItsBudget) {
  namespace fs = std::filesystem;
  fs::create_directories(dir / "img");
  fs::create_directories(dir / "copies");
  std::vector<fs::path> old;
  const auto now = fs::file_time_type::clock::now();
  for (int i = 0; i < 5; ++i) {
    old.push_back(dir / "img" / (app::nameOf("https://old.example/" + std::to_string(i)) + ".jpg"));
    std::ofstream(old.back()) << std::string(100'000, 'j');
    fs::last_write_time(old.back(), now - std::chrono::hours(10 - i));  // old[0] the oldest
  }
  // A saved copy shows the oldest.
  std::ofstream(dir / "copies" / "c.json") << "{}";
  std::ofstream(dir / "copies" / "c.pics") << old[0].filename().string() << "\n";
  start();
  a->Store().pictures.budget = 380'000;
  visit(web.url("/gallery"));
  a->Wait();
  uint64_t total = 0;
  for (const auto& f : fs::directory_iterator(dir / "img")) total += f.file_size();
  EXPECT_LE(total, a->Store().pictures.budget);
  EXPECT_TRUE(fs::exists(old[0]));
  EXPECT_FALSE(fs::exists(old[1]));
  for (int i = 0; i < 7; ++i) {
    EXPECT_TRUE(
        fs::exists(a->Store().pictures.Path(web.url("/pic/400x300-" + std::to_string(i) + ".jpg"))))
        << i;
  }
  // The oldest went first: what is left of the rest is the newest.
  for (int i = 2; i < 4; ++i) {
    if (fs::exists(old[size_t(i)])) {
      EXPECT_TRUE(fs::exists(old[size_t(i) + 1])) << i;
    }
  }
}

TEST_F(Pictures, SwitchedOff) {
  app::Config cfg;
  cfg.Images = false;
  start(cfg);
  visit(web.url("/gallery"));
  a->Wait();
  EXPECT_TRUE(referers.empty());
}

TEST_F(Pictures, SixteenDecodedAtMost) {
  start();
  for (int i = 0; i < 17; ++i) {
    const std::string address = web.url("/pic/200x100-" + std::to_string(i) + ".jpg");
    ASSERT_TRUE(a->Store().pictures.Store(stop.get_token(), address, "", 1000));
    const auto lock = a->Lock();
    ASSERT_TRUE(a->Store().pictures.Picture(address));
  }
  EXPECT_EQ(a->Store().pictures.decoded.Addresses(),
            std::vector<std::string>{web.url("/pic/200x100-16.jpg")});
}

}  // namespace
}  // namespace apptest

namespace apptest {
namespace {

// A picture that is no link opens on a screen of its own, fitted to the
// whole panel; a tap brings the page back as it was. A linked picture
// follows its link; a long press opens it.
TEST_F(Pictures, APictureSeenWhole) {
  web.routes().Get("/figures", [](const httplib::Request&, httplib::Response& res) {
    std::string html = "<html><title>Figures</title><body><article><h1>Figures</h1>";
    for (int i = 0; i < 6; ++i) {
      html += "<p>The tower drawn from the sea, plate " + std::to_string(i) +
              ", as the keepers saw it on the long evenings of the winter watch.</p>";
    }
    html +=
        "<img src='/pic/400x1200.jpg' alt='A tall plate'><p>Between the plates.</p>"
        "<a href='/b'><img src='/pic/600x400-2.jpg'></a></article></body></html>";
    res.set_content(html, "text/html");
  });
  app::Config cfg;
  cfg.Rotate = [](int mode) { return TurnScreen(mode); };
  start(cfg);
  visit(web.url("/figures"));
  a->Wait();
  auto find = [&](bool linked) -> const ui::pline* {
    for (int p = 0; p < a->reading().View().Doc()->Pages(); ++p) {
      for (const ui::pline& l : a->reading().View().Doc()->pages[size_t(p)]) {
        if (!l.pic.empty() && (l.link != 0) == linked) {
          const auto lock = a->Lock();
          while (a->reading().View().At() < p) a->reading().turn(+1);
          return &l;
        }
      }
    }
    return nullptr;
  };
  const ui::pline* plate = find(false);
  ASSERT_NE(plate, nullptr);
  const int page = a->reading().View().At();
  const ui::Rect drawn{a->Renderer().geometry.textLeft + plate->x, plate->y,
                       a->Renderer().geometry.textLeft + plate->x + plate->iw,
                       plate->y + plate->ih};
  a->draw();
  tap(drawn);
  EXPECT_EQ(a->Stack(), (std::vector<std::string_view>{"home", "reading", "picture"}));
  // Fitted to the panel: as high as the screen, centred, white beside it.
  const ui::Image& shown = display.last;
  auto dark = [&](int x, int y) {
    return shown.Pix[size_t(y) * shown.Stride + 4 * size_t(x)] < 250;
  };
  EXPECT_TRUE(dark(a->Renderer().geometry.screenW / 2, 5));
  EXPECT_TRUE(dark(a->Renderer().geometry.screenW / 2, a->Renderer().geometry.screenH - 5));
  EXPECT_FALSE(dark(5, a->Renderer().geometry.screenH / 2));
  EXPECT_GT(drawn.Y1 - drawn.Y0, 0);
  EXPECT_LT(drawn.Y1 - drawn.Y0, a->Renderer().geometry.screenH / 2);  // small on the page

  // Turned with the tablet: as high as the landscape screen.
  a->SetRotation(1);
  EXPECT_EQ(display.last.Width, 2160);
  EXPECT_TRUE(dark(a->Renderer().geometry.screenW / 2, 5));
  EXPECT_FALSE(dark(a->Renderer().geometry.screenW / 4, a->Renderer().geometry.screenH / 2));
  a->SetRotation(0);
  a->Swipe(-300);
  EXPECT_EQ(a->Stack(), (std::vector<std::string_view>{"home", "reading"}));
  EXPECT_EQ(a->reading().View().At(), page);  // the same screen page

  const ui::pline* linked = find(true);
  ASSERT_NE(linked, nullptr);
  const int lx = a->Renderer().geometry.textLeft + linked->x + linked->iw / 2,
            ly = linked->y + linked->ih / 2;
  a->draw();
  a->Select(app::SelectPhase::Begin, lx, ly);  // a long press
  EXPECT_EQ(a->onView().Name(), "picture");
  a->Select(app::SelectPhase::End, lx, ly);
  a->Tap(stop.get_token(), lx, ly);
  EXPECT_EQ(a->onView().Name(), "reading");
  a->Tap(stop.get_token(), lx, ly);  // its tap follows the link
  a->Wait();
  EXPECT_EQ(a->reading().View().Page()->URL, web.url("/b"));
}

// Over a picture as wide as the page, a tap on either side turns the page
// as over text; one in the middle opens the picture. On both tablets.
TEST_F(Pictures, TheSidesOfAWidePictureTurnThePage) {
  web.routes().Get("/wide", [](const httplib::Request&, httplib::Response& res) {
    std::string html = "<html><title>Wide</title><body><article><h1>Wide</h1>";
    for (int i = 0; i < 24; ++i) {
      html += "<p>The coast seen from the lighthouse gallery, sheet " + std::to_string(i) +
              ", drawn by the keepers over the long evenings of the winter watch.</p>";
      if (i == 8) html += "<img src='/pic/3000x1500.jpg' alt='The coast'>";
    }
    res.set_content(html + "</article></body></html>", "text/html");
  });
  for (const auto& [w, h] : {std::pair{1620, 2160}, std::pair{954, 1696}}) {
    SCOPED_TRACE(w);
    if (a) a->Wait();
    a.reset();
    app::Config cfg;
    cfg.Geometry = ui::Geometry(w, h);
    start(cfg);
    visit(web.url("/wide"));
    const ui::pline* wide = nullptr;
    int page = 0;
    for (int p = 0; p < a->reading().View().Doc()->Pages() && !wide; ++p) {
      for (const ui::pline& l : a->reading().View().Doc()->pages[size_t(p)]) {
        if (!l.pic.empty()) wide = &l, page = p;
      }
    }
    ASSERT_NE(wide, nullptr);
    ASSERT_GT(page, 0);
    ASSERT_LT(page, a->reading().View().Doc()->Pages() - 1);
    ASSERT_GE(wide->iw, a->Renderer().geometry.PageWidth() - 2);
    const int y = wide->y + wide->ih / 2;
    struct Case {
      int x;
      int page;  // the screen page after the tap; -1: the picture is on view
    };
    const Case cases[] = {
        {a->Renderer().geometry.textLeft + 10, page - 1},
        {a->Renderer().geometry.screenW - a->Renderer().geometry.textLeft - 10, page + 1},
        {a->Renderer().geometry.screenW / 2, -1},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.x);
      {
        const auto lock = a->Lock();
        while (a->reading().View().At() < page) a->reading().turn(+1);
        while (a->reading().View().At() > page) a->reading().turn(-1);
      }
      a->draw();
      a->Tap(stop.get_token(), c.x, y);
      a->Wait();
      if (c.page < 0) {
        EXPECT_EQ(a->onView().Name(), "picture");
        a->Tap(stop.get_token(), c.x, y);  // back to the page
      } else {
        EXPECT_EQ(a->onView().Name(), "reading");
        EXPECT_EQ(a->reading().View().At(), c.page);
      }
    }
  }
}

}  // namespace
}  // namespace apptest
