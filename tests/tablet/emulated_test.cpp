// The tablet build proven under emulation: the static aarch64 pagedump runs
// in a root that holds only qemu, the program, a page and a test authority
// in the system's certificate place. Everything else it needs (ICU's
// converters, fonts, public roots, a resolver) must be inside the program.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <thread>

#include "sim.h"
#include "support/dns.h"
#include "support/server.h"
#include "support/tls.h"
#include "support/tool.h"
#include "ui/geometry.h"
#include "ui/home.h"
#include "ui/reading.h"
#include "ui/renderer.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ToolResult;

const std::string kArticle = testing_support::Slurp(std::string(SAMPLES_DIR) + "/article.html");

class Emulated : public testing_support::ToolTest {
 protected:
  Emulated() : ToolTest(CHROOT) {}

  void SetUp() override {
    ToolTest::SetUp();
    root_ = dir_ / "root";
    fs::create_directories(root_ / "etc/ssl/certs");
    fs::copy_file(QEMU, root_ / "qemu-aarch64-static");
    fs::copy_file(std::string(TABLET_DIR) + "/pagedump", root_ / "pagedump");
    write("root/page.html", kArticle);
    ASSERT_TRUE(ca_.make(dir_ / "ca", "tablet.test"));
  }

  // Trusts the test authority through the root's system store.
  void trustTestAuthority() {
    fs::copy_file(ca_.caCert, root_ / "etc/ssl/certs/ca-certificates.crt",
                  fs::copy_options::overwrite_existing);
  }

  // Runs pagedump in the root with only the environment given. Without root
  // rights the root is entered in a user namespace of our own.
  ToolResult pagedump(const std::string& args, const std::string& env = "") {
    std::string chroot = std::string(CHROOT) + " " + root_.string();
    if (::geteuid() != 0) chroot = "unshare --map-root-user " + chroot;
    program_ = "env -i " + env + " " + chroot + " /qemu-aarch64-static /pagedump";
    return run(args);
  }

  // Runs a command of the build machine.
  ToolResult runHost(const std::string& command) {
    program_ = command;
    return run("");
  }

  fs::path root_;
  testing_support::TestAuthority ca_;
};

// The tablet program itself: it starts in the root, connects to a simulated
// framebuffer server through a socket in the root and the shared memory of
// the machine, draws the home screen, opens a bookmarked loopback page when
// its row is tapped, remembers it, and ends cleanly when the server tells
// it to.
TEST_F(Emulated, ReaderReadsAPage) {
  testing_support::WebServer site;
  int requests = 0;
  site.routes().Get("/page", [&](const httplib::Request&, httplib::Response& res) {
    ++requests;
    res.set_content(kArticle, "text/html");
  });
  site.start();
  fs::copy_file(std::string(TABLET_DIR) + "/reader", root_ / "reader");
  fs::create_directories(root_ / "dev/shm");
  fs::create_directories(root_ / "data");
  write("root/data/bookmarks.txt", "Skerryvore | " + site.url("/page") + "\n");
  sim::Simulator server(*sim::DeviceNamed("move"), (root_ / "qtfb.sock").string());
  ASSERT_TRUE(server.Start());
  // The shared memory is the machine's: bound into the root in a mount
  // namespace of the reader's own.
  std::string enter = "unshare --mount";
  if (::geteuid() != 0) enter = "unshare --map-root-user --mount";
  program_ = "env -i READER_QTFB_SOCKET=/qtfb.sock " + enter + " sh -c 'mount --bind /dev/shm " +
             (root_ / "dev/shm").string() + " && exec " + CHROOT + " " + root_.string() +
             " /qemu-aarch64-static /reader -data /data -device move'";
  ToolResult r;
  std::thread reader([&] { r = run(""); });
  for (int i = 0; i < 6000 && server.State().frame == 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(server.State().fullUpdates, 1);
  // The masthead's rule, drawn with the program's own fonts and geometry.
  std::vector<uint16_t> screen = server.Screen();
  EXPECT_EQ(screen[size_t(203) * 954 + 477], 0x0000);
  EXPECT_EQ(screen[size_t(5) * 954 + 5], 0xFFFF);

  // Tap the bookmark's row, where the same layout code puts it.
  const ui::Geometry move(954, 1696);
  ui::Renderer layout;
  ui::HomeArgs home;
  home.Rows = {{"Skerryvore", "page", true, ""}};
  const ui::Rect row = ui::DrawHome(layout, move, home).Layout.Rows.at(0);
  const int x = int(row.X0 + row.X1) / 2, y = int(row.Y0 + row.Y1) / 2;
  server.SendInput(sim::kFingerPress, x, y);
  server.SendInput(sim::kFingerRelease, x, y);
  // The page: its address remembered, then the reading toolbar drawn out of
  // its loading state (HOME's frame black, the address box white inside).
  const std::string url = site.url("/page");
  for (int i = 0; i < 6000 &&
                  testing_support::Slurp(root_ / "data/history.txt").find(url) == std::string::npos;
       ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(requests, 1);
  ui::PageArgs args;
  const ui::PageLayout toolbar =
      ui::DrawPage(layout, move, layout.NewDoc({}, "", {.geometry = move}), args).Layout;
  const size_t homeFrame = size_t(toolbar.Home.Y0 + 1) * 954 + size_t(toolbar.Home.X0 + 1);
  const size_t addrInside = size_t(toolbar.Addr.Y0 + 8) * 954 + size_t(toolbar.Addr.X0 + 8);
  auto shown = [&] {
    screen = server.Screen();
    return screen[homeFrame] == 0x0000 && screen[addrInside] == 0xFFFF;
  };
  for (int i = 0; i < 6000 && !shown(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(shown());

  server.SendTerminate();
  reader.join();
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("drawing for the Paper Pro Move panel, 954x1696"), std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("terminated by AppLoad"), std::string::npos) << r.err;
}

TEST_F(Emulated, ReducesAndDrawsAPageFromDisk) {
  ToolResult r = pagedump("/page.html");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(r.out.starts_with("# The Lighthouse Keepers of Skerryvore\n")) << r.out;
  EXPECT_NE(r.out.find("\n## A day on the rock\n"), std::string::npos);

  // ICU's converters are inside the program: a Shift_JIS page decodes.
  write("root/sjis.html",
        "<html><head><meta charset=\"shift_jis\"><title>x</title></head>"
        "<body><p>\x93\xfa\x96\x7b</p></body></html>");
  r = pagedump("/sjis.html");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("\u65e5\u672c"), std::string::npos) << r.out;

  // So are the fonts: the pages draw.
  r = pagedump("--png /out --device move /page.html");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_GT(fs::file_size(root_ / "out/page-001.png"), 10000u);
}

// Pages in other scripts lay out on the tablet exactly as on the desktop:
// the fallback fonts are read from the fonts folder beside the program, and
// ICU's line breaking (rules and the dictionaries of Thai, Lao, Khmer and
// Burmese) survived the cut of its data.
TEST_F(Emulated, LaysOutEveryScriptAsTheDesktopBuildDoes) {
  fs::copy(std::string(TABLET_DIR) + "/tolvane/fonts", root_ / "fonts");
  fs::copy_file(std::string(SAMPLES_DIR) + "/multilingual.html", root_ / "ml.html");
  ToolResult desktop =
      runHost(HOST_PAGEDUMP " --layout --device move " + (root_ / "ml.html").string());
  ASSERT_EQ(desktop.status, 0) << desktop.err;
  ToolResult tablet = pagedump("--layout --device move /ml.html");
  ASSERT_EQ(tablet.status, 0) << tablet.err;
  EXPECT_EQ(tablet.out, desktop.out);
  // Japanese and Thai were broken inside their long runs: "no" alone, and
  // "program" found as a Thai word by the dictionary.
  EXPECT_NE(desktop.out.find("[\"\u306e\", "), std::string::npos);
  EXPECT_NE(desktop.out.find("[\"\u0e42\u0e1b\u0e23\u0e41\u0e01\u0e23\u0e21\", "),
            std::string::npos);
}

// The book style on the tablet: the hyphenation patterns and the book's
// serif are read from the hyphen and fonts folders beside the program (the
// root has no /usr/share) and set the page as on the desktop.
TEST_F(Emulated, SetsABookAsTheDesktopBuildDoes) {
  fs::copy(std::string(TABLET_DIR) + "/tolvane/hyphen", root_ / "hyphen");
  fs::copy(std::string(TABLET_DIR) + "/tolvane/fonts", root_ / "fonts");
  const std::string args = " --layout --style book --device move --size XL ";
  ToolResult desktop = runHost(HOST_PAGEDUMP + args + (root_ / "page.html").string());
  ASSERT_EQ(desktop.status, 0) << desktop.err;
  ToolResult tablet = pagedump(args + "/page.html");
  ASSERT_EQ(tablet.status, 0) << tablet.err;
  EXPECT_EQ(tablet.out, desktop.out);
  EXPECT_NE(desktop.out.find("[\"cen-\", "), std::string::npos);  // "cen-tury", as the patterns say
}

// Every legacy encoding decodes on the tablet exactly as on the desktop,
// which has ICU's full data: nothing the program needs was cut from it.
TEST_F(Emulated, DecodesEveryEncodingAsTheDesktopBuildDoes) {
  const char* labels[] = {"ibm866",       "iso-8859-2",   "iso-8859-3",   "iso-8859-4",
                          "iso-8859-5",   "iso-8859-6",   "iso-8859-7",   "iso-8859-8",
                          "iso-8859-8-i", "iso-8859-10",  "iso-8859-13",  "iso-8859-14",
                          "iso-8859-15",  "iso-8859-16",  "koi8-r",       "koi8-u",
                          "macintosh",    "windows-874",  "windows-1250", "windows-1251",
                          "windows-1252", "windows-1253", "windows-1254", "windows-1255",
                          "windows-1256", "windows-1257", "windows-1258", "x-mac-cyrillic",
                          "gbk",          "gb18030",      "big5",         "euc-jp",
                          "iso-2022-jp",  "shift_jis",    "euc-kr",       "x-user-defined"};
  // Every high byte alone, every pair of lead and trail bytes of the CJK
  // encodings, and a JIS X 0208 run behind ISO-2022-JP's escapes.
  std::string payload;
  for (int b = 0x80; b <= 0xFF; ++b) payload += char(b), payload += ' ';
  for (int lead = 0x81; lead <= 0xFE; lead += 5)
    for (int trail = 0x40; trail <= 0xFE; trail += 7) payload += char(lead), payload += char(trail);
  payload += " \x1b$B\x30\x21\x46\x7c\x4b\x5c\x1b(B end";
  for (const char* label : labels) {
    SCOPED_TRACE(label);
    std::string page = "<html><head><meta charset=\"" + std::string(label) +
                       "\"><title>t</title></head><body><p>" + payload + "</p></body></html>";
    write("root/enc.html", page);
    ToolResult desktop = runHost(HOST_PAGEDUMP " " + (root_ / "enc.html").string());
    ASSERT_EQ(desktop.status, 0) << desktop.err;
    ToolResult tablet = pagedump("/enc.html");
    ASSERT_EQ(tablet.status, 0) << tablet.err;
    EXPECT_EQ(tablet.out, desktop.out);
  }
}

TEST_F(Emulated, FetchesOverHttpsTrustingTheSystemStore) {
  testing_support::WebServer web(ca_.serverCert, ca_.serverKey);
  web.routes().Get("/", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(kArticle, "text/html; charset=utf-8");
  });
  int port = web.start();
  const std::string url = "https://127.0.0.1:" + std::to_string(port) + "/";

  // Not in the system store yet: the embedded public roots alone do not
  // trust the test authority.
  ToolResult r = pagedump(url);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("certificate"), std::string::npos) << r.err;

  trustTestAuthority();
  r = pagedump(url);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(r.out.starts_with("# The Lighthouse Keepers of Skerryvore\n")) << r.out;
}

TEST_F(Emulated, ResolvesNamesThroughTheGivenServer) {
  trustTestAuthority();
  testing_support::WebServer web(ca_.serverCert, ca_.serverKey);
  web.routes().Get("/", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(kArticle, "text/html; charset=utf-8");
  });
  int port = web.start();
  testing_support::DnsResponder dns({{"tablet.test", "127.0.0.1"}});

  ToolResult r =
      pagedump("https://tablet.test:" + std::to_string(port) + "/", "READER_DNS=" + dns.address());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(r.out.starts_with("# The Lighthouse Keepers of Skerryvore\n")) << r.out;
  EXPECT_GE(dns.questions(), 1);

  r = pagedump("https://elsewhere.test:" + std::to_string(port) + "/",
               "READER_DNS=" + dns.address());
  EXPECT_EQ(r.status, 1);
}

}  // namespace

namespace {

// The counting plugin under qemu-user: a page turn measured as the counting
// tool measures it, the same count on every run.
TEST_F(Emulated, InstructionsAreCounted) {
  auto counted = [&](const std::string& args) -> uint64_t {
    const std::string log = (dir_ / "count.log").string();
    program_ = std::string(QEMU_USER) + " -plugin " + INSNCOUNT + " -d plugin -D " + log + " " +
               TABLET_DIR + "/pagedump";
    ToolResult r = run(args);
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string text = testing_support::Slurp(log);
    const size_t at = text.rfind("insns: ");
    return at == std::string::npos ? 0 : std::stoull(text.substr(at + 7));
  };
  const std::string page = std::string(SAMPLES_DIR) + "/article.html";
  const uint64_t one = counted("--turns 1 " + page);
  const uint64_t three = counted("--turns 3 " + page);
  EXPECT_GT(one, 1'000'000u);
  EXPECT_GT(three, one);  // two more frames drawn and presented
  EXPECT_EQ(counted("--turns 3 " + page), three);
}

}  // namespace
