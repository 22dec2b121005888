// An App over a recording display, a data directory of its own and a
// loopback web site of sample pages.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/files.h"
#include "app/screens/contents.h"
#include "app/screens/settings.h"
#include "support/server.h"
#include "ui/geometry.h"
#include "ui/picture.h"

namespace apptest {

// Records what the App asks of the display.
class Recorder final : public app::Display {
 public:
  void DeepRefresh() override { calls.push_back("deep"); }
  void Fast(bool on) override { calls.push_back(on ? "fast" : "normal"); }
  void Present(const ui::Image& frame) override {
    calls.push_back("present");
    last = frame;
  }
  [[nodiscard]] int count(const std::string& call) const {
    return int(std::count(calls.begin(), calls.end(), call));
  }
  std::vector<std::string> calls;
  ui::Image last;
};

// An article page: a title, a heading, paragraphs enough to be read as the
// article, and a link in the first paragraph.
inline std::string Article(const std::string& title, int paragraphs = 8,
                           const std::string& link = "/b") {
  std::string html = "<html><head><title>" + title + "</title></head><body>";
  html +=
      "<nav><a href='/'>Home</a> <a href='/about'>About</a></nav><article><h1>" + title + "</h1>";
  for (int i = 0; i < paragraphs; ++i) {
    html += "<p>";
    if (i == 0) html += "<a href='" + link + "'>A linked opening sentence of this story</a>. ";
    html += "Paragraph " + std::to_string(i) +
            " tells of the harbour, the boats that come in at dusk and the people who wait "
            "for them on the stone quay while the light goes out over the water.</p>";
  }
  return html + "</article></body></html>";
}

// A JPEG file's bytes: a w x h picture of one colour.
inline std::string JpegBytes(int w, int h) {
  ui::Image img = ui::Image::New(w, h);
  for (size_t i = 0; i < img.Pix.size(); i += 4) {
    img.Pix[i] = 200, img.Pix[i + 1] = 40, img.Pix[i + 2] = 40, img.Pix[i + 3] = 255;
  }
  return *ui::EncodeJpeg(img, 90);
}

// What the shell does when the Paper Pro turns: the screen's geometry for
// the rotation mode (Config::Rotate).
inline ui::Geometry TurnScreen(int mode) {
  if (mode == 1 || mode == 2) return ui::Geometry(2160, 1620);
  return ui::Geometry(1620, 2160);
}

// Every word of a laid-out document, each followed by a space.
inline std::string DocText(const ui::Doc& d) {
  std::string text;
  for (const auto& lines : d.pages) {
    for (const auto& line : lines) {
      for (const auto& w : line.words) text += w.s + " ";
    }
  }
  return text;
}

class AppTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = std::filesystem::temp_directory_path() /
          ("app-test-" + std::to_string(::getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    auto& r = web.routes();
    r.Get("/a", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(Article("Story A", 60), "text/html");
    });
    r.Get("/b", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(Article("Story B"), "text/html");
    });
    r.Get(R"(/p/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
      res.set_content(Article("Page " + req.matches[1].str()), "text/html");
    });
    r.Get(R"(/r/(\d+))", [this](const httplib::Request& req, httplib::Response& res) {
      res.set_redirect(web.url("/p/" + req.matches[1].str()));
    });
    r.Get("/slow", [this](const httplib::Request&, httplib::Response& res) {
      std::unique_lock lock(slowMu);
      slowCv.wait(lock, [this] { return slowOpen; });
      res.set_content(Article("Slow"), "text/html");
    });
    r.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
      res.status = 404;
      res.set_content("", "text/html");
    });
    r.Get("/form", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(
          "<html><title>Search</title><body><form action='/find?old=1'>"
          "<input type=hidden name=lang value=en><input type=hidden name=q value=hidden>"
          "<input type=text name=q aria-label='Search the site'></form></body></html>",
          "text/html");
    });
    r.Get("/find", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(Article("Results"), "text/html");
    });
    web.start();
  }

  void TearDown() override {
    openSlow();
    if (a) a->Wait();
    a.reset();
    web.stop();
    std::filesystem::remove_all(dir);
  }

  // A started App; cfg.DataDir is set to the test's directory.
  app::App& start(app::Config cfg = {}) {
    cfg.DataDir = dir.string();
    a = app::App::New(std::move(cfg), display);
    a->Start(stop.get_token());
    return *a;
  }

  // Opens an address as a tapped link does, and waits for its load.
  void visit(const std::string& address) {
    {
      const auto lock = a->Lock();
      a->reading().visit(stop.get_token(), address);
    }
    a->Wait();
  }
  void move(int delta) {
    {
      const auto lock = a->Lock();
      a->reading().move(stop.get_token(), delta);
    }
    a->Wait();
  }
  void tap(const ui::Rect& r) {
    a->Tap(stop.get_token(), int((r.X0 + r.X1) / 2), int((r.Y0 + r.Y1) / 2));
    a->Wait();
  }
  // Types text on the keyboard screen, key by key.
  void type(std::string_view text) {
    for (char c : text) {
      auto k = std::find_if(a->keyboard()->keysLay.Keys.begin(), a->keyboard()->keysLay.Keys.end(),
                            [&](const ui::Key& key) { return key.Value == std::string(1, c); });
      ASSERT_NE(k, a->keyboard()->keysLay.Keys.end()) << "no key for " << c;
      tap(k->Rect);
    }
  }
  const ui::Rect& key(char command) {
    static const ui::Rect none;
    for (const ui::Key& k : a->keyboard()->keysLay.Keys) {
      if (k.Value == std::string(1, command)) return k.Rect;
    }
    return none;
  }

  // The home row last drawn that opens an address; none when no row does.
  ui::Rect homeRow(const std::string& address) {
    const auto& rows = a->home().Rows();
    for (size_t i = 0; i < rows.size() && i < a->home().Layout().Rows.size(); ++i) {
      if (rows[i].URL == address) return a->home().Layout().Rows[i];
    }
    return {};
  }

  // Chooses a text size on the layout settings, opened from the button
  // given (TEXT SIZE on the home screen, Aa on the reading screen), and goes
  // back; what the settings screen said.
  std::string chooseSize(const ui::Rect& opener, int size) {
    tap(opener);
    auto* s = dynamic_cast<app::SettingsScreen*>(&a->onView());
    if (s == nullptr) return "no settings screen";
    tap(s->lay.Sizes.at(size_t(size)));
    std::string failed = s->failed;
    tap(s->lay.Done);
    return failed;
  }

  // The screen on view as a screen of its kind, or none.
  template <typename S>
  S* onView() {
    return dynamic_cast<S*>(&a->onView());
  }

  void openSlow() {
    std::lock_guard lock(slowMu);
    slowOpen = true;
    slowCv.notify_all();
  }

  // Keeps a copy of an address as if read before: "Kept", one paragraph,
  // "The kept words.", saved 2026-12-11.
  bool keepCopy(const std::string& address) {
    app::Copy copy;
    copy.saved = 1797000000;
    copy.page.URL = address;
    copy.page.Title = "Kept";
    copy.page.Full = {page::TextBlock(page::KindPara, 0, "The kept words.")};
    return app::writeWhole(a->Store().copies.Path(address), app::formatCopy(copy));
  }

  std::string read(const std::string& name) {
    std::ifstream in(dir / name);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  void write(const std::string& name, const std::string& text) {
    std::ofstream(dir / name) << text;
  }

  std::filesystem::path dir;
  testing_support::WebServer web;
  Recorder display;
  std::stop_source stop;
  std::unique_ptr<app::App> a;

  std::mutex slowMu;
  std::condition_variable slowCv;
  bool slowOpen = false;
};

// Writes beyond a few bytes fail, as on a full disk, while it lives.
class FullDisk {
 public:
  explicit FullDisk(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &old_);
    oldSignal_ = ::signal(SIGXFSZ, SIG_IGN);  // the write fails instead of killing the process
    rlimit small{bytes, old_.rlim_max};
    ::setrlimit(RLIMIT_FSIZE, &small);
  }
  ~FullDisk() {
    ::setrlimit(RLIMIT_FSIZE, &old_);
    ::signal(SIGXFSZ, oldSignal_);
  }
  FullDisk(const FullDisk&) = delete;
  FullDisk& operator=(const FullDisk&) = delete;

 private:
  rlimit old_{};
  sighandler_t oldSignal_;
};

// Opening a file fails with EMFILE (too many open files) while it lives:
// the limit on descriptors is the lowest one free. Root is held to it too.
class NoFreeFiles {
 public:
  NoFreeFiles() {
    ::getrlimit(RLIMIT_NOFILE, &old_);
    const int lowest = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (lowest >= 0) ::close(lowest);
    rlimit none{rlim_t(std::max(lowest, 0)), old_.rlim_max};
    ::setrlimit(RLIMIT_NOFILE, &none);
  }
  ~NoFreeFiles() { ::setrlimit(RLIMIT_NOFILE, &old_); }
  NoFreeFiles(const NoFreeFiles&) = delete;
  NoFreeFiles& operator=(const NoFreeFiles&) = delete;

 private:
  rlimit old_{};
};

}  // namespace apptest
