// The tablet build proven under emulation: the static aarch64 pagedump runs
// in a root that holds only qemu, the program, a page and a test authority
// in the system's certificate place. Everything else it needs (ICU's
// converters, fonts, public roots, a resolver) must be inside the program.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "support/dns.h"
#include "support/server.h"
#include "support/tls.h"
#include "support/tool.h"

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

  fs::path root_;
  testing_support::TestAuthority ca_;
};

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
