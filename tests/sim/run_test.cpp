// The scripts behind `make run`: what it installs, and the simulator and
// reader it starts, against stand-ins that record their calls.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "support/tool.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing_support::Slurp;
using testing_support::ToolResult;

class InstallDeps : public testing_support::ToolTest {
 protected:
  InstallDeps() : ToolTest(INSTALL_DEPS) {}
};

// `make run` asks for what building and running need: the libraries and
// fonts, none of the tests' tools, the tablet's cross build or the browser
// test's npm package.
TEST_F(InstallDeps, ForRunningOnlyWhatRunningNeeds) {
  const std::string log = (dir_ / "log").string();
  program_ = "env PATH=" + std::string(FAKES) + ":$PATH FAKE_LOG=" + log + " " + program_;
  ToolResult r = run("--run");
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string calls = Slurp(log);
  const size_t install = calls.find(" install ");
  ASSERT_NE(install, std::string::npos) << calls;
  for (const char* needed : {" cmake ", " libgumbo-dev ", " libcurl4-openssl-dev ", " fonts-go "}) {
    EXPECT_NE(calls.find(needed, install), std::string::npos) << needed << " in " << calls;
  }
  for (const char* unneeded : {"chromium", "libgtest-dev", "clang-19", ":arm64", "nodejs", "npm",
                               "crossbuild", "--add-architecture", "apt-get source"}) {
    EXPECT_EQ(calls.find(unneeded), std::string::npos) << unneeded << " in " << calls;
  }
  EXPECT_NE(run("--bogus").status, 0);
}

class RunSimulated : public testing_support::ToolTest {
 protected:
  RunSimulated() : ToolTest(RUN_SIMULATED) {}

  void SetUp() override {
    ToolTest::SetUp();
    // The build folder the script is given: the simulator and a stand-in reader.
    fs::create_directories(dir_ / "bin/tools/tablet-sim");
    fs::create_directories(dir_ / "bin/src/cmd/reader");
    fs::create_symlink(TABLET_SIM, dir_ / "bin/tools/tablet-sim/tablet-sim");
    fs::create_symlink(fs::path(FAKES) / "reader", dir_ / "bin/src/cmd/reader/reader");
    fs::create_directories(dir_ / "tmp");
  }

  // The script's command for a run named name whose reader stays seconds.
  std::string command(const std::string& name, int seconds) {
    return "env TMPDIR=" + (dir_ / "tmp").string() +
           " XDG_STATE_HOME=" + (dir_ / "state").string() +
           " TOLVANE_SIM_PORT=0 FAKE_DIR=" + dir_.string() + " FAKE_NAME=" + name +
           " FAKE_SLEEP=" + std::to_string(seconds) + " " + program_ + " " +
           (dir_ / "bin").string();
  }
  // The socket the reader of a run was given, once it has started.
  std::string socketOf(const std::string& name) {
    const fs::path said = dir_ / ("socket-" + name);
    for (int i = 0; i < 200 && !fs::exists(said); ++i) std::this_thread::sleep_for(25ms);
    std::string s = Slurp(said);
    while (!s.empty() && s.back() == '\n') s.pop_back();
    return s;
  }
};

// Two runs at once have sockets of their own: the second's end leaves the
// first's socket in place, and each run's end removes its own.
TEST_F(RunSimulated, EachRunHasItsOwnSocket) {
  const pid_t first = ::fork();
  ASSERT_GE(first, 0);
  if (first == 0) {
    ::setpgid(0, 0);
    const std::string cmd = "exec " + command("first", 60) + " >/dev/null 2>&1";
    ::execl("/bin/sh", "sh", "-c", cmd.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  const std::string one = socketOf("first");
  ASSERT_FALSE(one.empty());
  EXPECT_TRUE(fs::is_socket(one));

  const int second = std::system((command("second", 0) + " >/dev/null 2>&1").c_str());
  EXPECT_TRUE(WIFEXITED(second));
  const std::string two = socketOf("second");
  EXPECT_FALSE(two.empty());
  EXPECT_NE(one, two);
  EXPECT_FALSE(fs::exists(two));    // its run has ended
  EXPECT_TRUE(fs::is_socket(one));  // the first run's is still there

  ::kill(first, SIGTERM);  // as Ctrl+C ends it
  int status = 0;
  ASSERT_EQ(::waitpid(first, &status, 0), first);
  ::kill(-first, SIGKILL);  // anything of it still about
  EXPECT_FALSE(fs::exists(one));
}

}  // namespace
