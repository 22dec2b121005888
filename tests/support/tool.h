// Runs a command-line tool of ours in a scratch folder of its own and
// collects its exit status and output.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace testing_support {

struct ToolResult {
  // Stays -1 unless the command exits normally, so it cannot be mistaken for a real exit code,
  // which is 0 to 255.
  int status = -1;
  std::string out, err;
};

// A file that cannot be opened reads as an empty string, not an error.
inline std::string Slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// A fresh, empty folder of this process under the temporary folder.
inline std::filesystem::path ScratchDir(const std::string& name) {
  std::filesystem::path d =
      std::filesystem::temp_directory_path() / (name + "-" + std::to_string(::getpid()));
  std::filesystem::remove_all(d);
  std::filesystem::create_directories(d);
  return d;
}

class ToolTest : public ::testing::Test {
 protected:
  explicit ToolTest(std::string program) : program_(std::move(program)) {}

  void SetUp() override {
    // The process id keeps test binaries running at once apart: /bin/tool in process 42, test
    // Runs, gives tool-test-42-Runs.
    dir_ = std::filesystem::temp_directory_path() /
           (std::filesystem::path(program_).filename().string() + "-test-" +
            std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::filesystem::path write(const std::string& name, const std::string& content) {
    std::filesystem::path p = dir_ / name;
    // The temporary stream closes at the end of this statement, so the content is on disk before a
    // program is run on it. Folders within name must already exist.
    std::ofstream(p, std::ios::binary) << content;
    return p;
  }

  // Runs the program with args (a shell word list).
  ToolResult run(const std::string& args) {
    // The shell splits program_ too, so it may hold a whole command prefix, such as env with its
    // variables. Each run overwrites out and err.
    std::string cmd =
        program_ + " " + args + " >" + (dir_ / "out").string() + " 2>" + (dir_ / "err").string();
    ToolResult r;
    int raw = std::system(cmd.c_str());
    // system() returns a wait status, not the exit code: exit 3 arrives as 768 on Linux and is
    // unpacked to 3.
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.out = Slurp(dir_ / "out");
    r.err = Slurp(dir_ / "err");
    return r;
  }

  std::string program_;
  std::filesystem::path dir_;
};

}  // namespace testing_support
