// The command line and what start-up learns from the device.
#include "cmd/reader/options.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "app/defaults.h"

namespace reader {
namespace {

namespace fs = std::filesystem;

TEST(Options, Parsing) {
  using Args = std::vector<std::string>;
  auto parse = [](Args a) { return ParseOptions(a); };

  // Mixes the accepted spellings: a value as the next argument or after an equals sign, one dash
  // or two, and a bare boolean for true. The stray word does not end parsing, since -device after
  // it still counts, and only the first equals sign splits, so the search address keeps its own.
  auto o = parse({"-data", "/d", "-images=false", "--fastkeys=0", "-flip-rotation", "stray",
                  "-device=move", "-search=https://s.example/?q=%s"});
  ASSERT_TRUE(o);
  EXPECT_EQ(o->data, "/d");
  EXPECT_FALSE(o->images);
  EXPECT_FALSE(o->fastkeys);
  EXPECT_TRUE(o->flipRotation);
  EXPECT_EQ(o->device, "move");
  EXPECT_EQ(o->search, "https://s.example/?q=%s");
  // Options that were not given keep their defaults.
  EXPECT_EQ(o->chromium, "auto");
  EXPECT_EQ(o->rescue, app::kDefaultRescue);

  auto empty = parse({"-rescue="});
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->rescue, "");

  struct Bad {
    Args args;
    int status;
    const char* message;
  };
  // A request for help also comes back through the error side, but with status 0, so a caller can
  // exit with the status as it stands.
  const Bad bad[] = {
      {{"-nope"}, 2, "flag provided but not defined: -nope"},
      {{"-images=maybe"}, 2, "invalid boolean value \"maybe\" for -images"},
      {{"-data"}, 2, "flag needs an argument: -data"},
      {{"-h"}, 0, ""},
      {{"--help"}, 0, ""},
  };
  for (const Bad& b : bad) {
    auto got = parse(b.args);
    // Stops here when parsing succeeded, because error() may be read only on a failed result.
    ASSERT_FALSE(got) << b.args[0];
    EXPECT_EQ(got.error().status, b.status) << b.args[0];
    EXPECT_EQ(got.error().message, b.message) << b.args[0];
  }
  EXPECT_NE(Usage().find("-flip-rotation\n"), std::string::npos);
  EXPECT_NE(Usage().find("(default \"auto\")"), std::string::npos);
}

// Gives each test its own directory, named after the process and the test, so parallel runs do not
// share files.
class Files : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() /
          ("reader-options-" + std::to_string(::getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }
  // The stream is a temporary that closes at the end of its statement, so the text is on disk
  // before the mode changes. The mode is set separately because a newly created file gets its mode
  // from the umask.
  std::string file(const std::string& name, const std::string& text, mode_t mode = 0644) {
    std::string path = (dir / name).string();
    std::ofstream(path) << text;
    ::chmod(path.c_str(), mode);
    return path;
  }
  fs::path dir;
};

// The files are asked in order and the first that names a known model decides, whatever its letter
// case; if none does, the answer is "pro".
TEST_F(Files, Detect) {
  struct Row {
    std::vector<std::string> texts;  // "" for a missing file
    const char* want;
  };
  const Row rows[] = {
      {{"reMarkable Chiappa\n", "", ""}, "move"},
      {{"", "reMarkable Ferrari", ""}, "pro"},
      {{"Some Board", "Paper Pro Move", ""}, "move"},  // an undecided file: the next one
      {{"rEmArKaBlE cHiApPa", "", ""}, "move"},
      {{"Raspberry Pi", "", ""}, "pro"},
      {{"", "", ""}, "pro"},
  };
  for (const Row& r : rows) {
    std::vector<std::string> paths;
    for (size_t i = 0; i < r.texts.size(); ++i) {
      std::string name = "model" + std::to_string(i);
      // Rows reuse the same names, so a file left by the row before would otherwise stand in for a
      // missing one.
      fs::remove(dir / name);
      paths.push_back(r.texts[i].empty() ? (dir / name).string() : file(name, r.texts[i]));
    }
    EXPECT_EQ(Detect(paths), r.want) << r.texts[0] << "|" << r.texts[1];
  }
}

TEST_F(Files, FindChromium) {
  const std::string plain = file("plain", "", 0644);
  const std::string runnable = file("chrome", "", 0755);
  // Directories carry execute bits too, so a test of the mode alone would take this one for a
  // browser.
  fs::create_directories(dir / "bin" / "chromium");  // a directory, not a program
  fs::create_directories(dir / "bin2");
  std::ofstream(dir / "bin2" / "headless_shell") << "";
  ::chmod((dir / "bin2" / "headless_shell").c_str(), 0700);

  EXPECT_EQ(FindChromium("", {}, ""), "");
  EXPECT_EQ(FindChromium("off", {}, ""), "");
  // A path named outright is returned unchecked, even if nothing is there; only "auto" searches.
  EXPECT_EQ(FindChromium("/no/such/browser", {}, ""), "/no/such/browser");
  // The listed places come before the search path, and a file without an execute bit is passed
  // over.
  EXPECT_EQ(FindChromium("auto", std::vector<std::string>{plain, runnable}, ""), runnable);
  const std::string path = (dir / "bin").string() + ":" + (dir / "bin2").string();
  EXPECT_EQ(FindChromium("auto", std::vector<std::string>{plain}, path),
            (dir / "bin2" / "headless_shell").string());
  EXPECT_EQ(FindChromium("auto", std::vector<std::string>{plain}, (dir / "bin").string()), "");

  // An empty entry never means the working directory, which holds a browser here.
  const fs::path before = fs::current_path();
  // The working directory belongs to the whole process, so it is put back below, before TearDown
  // removes this one.
  fs::current_path(dir / "bin2");
  for (const std::string& p : {std::string(":"), ":" + (dir / "bin").string(), std::string("")}) {
    EXPECT_EQ(FindChromium("auto", std::vector<std::string>{plain}, p), "") << p;
  }
  fs::current_path(before);
}

TEST_F(Files, FirstLineAndDataDir) {
  // Blank and comment lines are skipped even when indented, and the line found loses the spaces at
  // both ends.
  EXPECT_EQ(FirstLine(file("r", "\n  # comment\n\t\n  http://10.0.0.2:8723/?token=x  \nnext\n")),
            "http://10.0.0.2:8723/?token=x");
  EXPECT_EQ(FirstLine(file("c", "# only\n\n")), "");
  EXPECT_EQ(FirstLine((dir / "missing").string()), "");

  // The first source that yields something wins: the given directory, the program's own, the third
  // argument, then /tmp. A relative directory is passed on as it is.
  EXPECT_EQ(DataDir("rel/dir", "/opt/reader/reader", "/t"), "rel/dir");
  EXPECT_EQ(DataDir("", "/opt/reader/reader", "/t"), "/opt/reader");
  EXPECT_EQ(DataDir("", "", "/t"), "/t");
  EXPECT_EQ(DataDir("", "", ""), "/tmp");
}

}  // namespace
}  // namespace reader
