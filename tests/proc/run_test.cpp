/*
 * Runs real programs, mostly shell scripts through sh, and checks the output, error text and kind
 * of ending that Run reports. The later tests cover the ways a run can be cut short: a deadline, a
 * helper that keeps the pipe open, and a stop request. They bound the elapsed time or use long
 * sleeps, so a Run that waits for the wrong thing shows up.
 */
#include "proc/run.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "support/process.h"

namespace proc {
namespace {

using testing_support::gone;

using namespace std::chrono_literals;

// The script is one argument to -c, so the shell does the quoting, redirection and background
// jobs. The default timeout turns a hang into a failure.
RunResult sh(const std::string& script, std::chrono::milliseconds timeout = 10s,
             std::stop_token stop = {}) {
  std::vector<std::string> args = {"-c", script};
  RunOptions o;
  o.timeout = timeout;
  o.stop = stop;
  return Run("/bin/sh", args, o);
}

TEST(Run, OutputAndStatus) {
  struct Row {
    const char* script;
    const char* out;
    const char* error;
    End end;
  };
  // Standard error never shows in the output, and output written before a failing exit is kept. In
  // the third row the shell signals itself, so the error names the signal instead of a status.
  const Row rows[] = {
      {"printf 'a b'", "a b", "", End::Ok},
      {"printf x; echo err >&2; exit 3", "x", "exit status 3", End::Failed},
      {"kill -TERM $$", "", "signal: Terminated", End::Failed},
      {"read line; printf \"[$line]\"", "[]", "", End::Ok},  // standard input is empty
  };
  for (const auto& r : rows) {
    RunResult got = sh(r.script);
    EXPECT_EQ(got.out, r.out) << r.script;
    EXPECT_EQ(got.error, r.error) << r.script;
    EXPECT_EQ(got.end, r.end) << r.script;
  }
}

TEST(Run, LargeOutput) {
  // More than a pipe buffers by default, so Run must read while the program writes, or head would
  // block until the deadline.
  RunResult got = sh("head -c 3000000 /dev/zero");
  EXPECT_EQ(got.error, "");
  EXPECT_EQ(got.out.size(), 3000000u);
}

TEST(Run, MissingProgram) {
  RunResult got = proc::Run("/nonexistent/program", {}, {});
  EXPECT_EQ(got.error, "cannot start /nonexistent/program: No such file or directory");
  EXPECT_EQ(got.end, End::NotStarted);
}

TEST(Run, SearchPath) {
  std::vector<std::string> args = {"hi"};
  RunOptions o;
  o.searchPath = true;
  EXPECT_EQ(proc::Run("echo", args, o).out, "hi\n");
}

// The deadline kills the whole group: a helper the program started must not
// outlive it, even though it holds the output pipe open.
TEST(Run, DeadlineKillsTheGroup) {
  auto pidFile =
      std::filesystem::temp_directory_path() / ("run-test-" + std::to_string(::getpid()));
  auto start = std::chrono::steady_clock::now();
  // The sleep inherits the output pipe, and wait keeps the shell alive until the deadline. The
  // 1500 ms leave time to write the output and the helper's number.
  RunResult got = sh("printf partial; sleep 30 & echo $! > " + pidFile.string() + "; wait", 1500ms);
  auto took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(got.out, "partial");
  EXPECT_EQ(got.error, "killed at the deadline");
  EXPECT_EQ(got.end, End::Deadline);
  EXPECT_LT(took, 5s);
  pid_t helper = 0;
  std::ifstream(pidFile) >> helper;
  std::filesystem::remove(pidFile);
  ASSERT_GT(helper, 0);
  // Gives the killed helper a moment to disappear from the process table.
  std::this_thread::sleep_for(100ms);
  EXPECT_TRUE(gone(helper)) << "helper " << helper << " survived";
}

TEST(Run, ProgramEndsWhileHelperHoldsThePipe) {
  auto start = std::chrono::steady_clock::now();
  // The shell exits at once but the sleep still holds the pipe, so waiting for end of file would
  // take 30 seconds.
  RunResult got = sh("(sleep 30) & printf done", 10s);
  EXPECT_EQ(got.out, "done");
  EXPECT_EQ(got.error, "");
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
}

TEST(Run, StopRequest) {
  std::stop_source source;
  // Declared after source, so it is joined before source is destroyed.
  std::jthread stopper([&] {
    std::this_thread::sleep_for(200ms);
    source.request_stop();
  });
  RunResult got = sh("sleep 30", 30s, source.get_token());
  EXPECT_EQ(got.error, "stopped");
  EXPECT_EQ(got.end, End::Stopped);
}

}  // namespace
}  // namespace proc
