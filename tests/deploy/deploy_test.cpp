// The install script against stand-ins for ssh and scp that play the tablet
// on this machine: they record their calls and run the commands here, with
// the launcher's folder in a scratch directory.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/tool.h"

namespace {

namespace fs = std::filesystem;
using testing_support::Slurp;
using testing_support::ToolResult;

// Lays out a package whose files read "new ..." beside an installed copy with old content, so a
// file's text tells which side it came from. The bookmarks and the picture stand for what the user
// owns and must survive an install.
class Deploy : public testing_support::ToolTest {
 protected:
  Deploy() : ToolTest(DEPLOY) {}

  void SetUp() override {
    ToolTest::SetUp();
    fs::create_directories(dir_ / "package");
    for (const char* f : {"reader", "external.manifest.json", "icon.png", "README.txt"}) {
      write(std::string("package/") + f, std::string("new ") + f);
    }
    fs::create_directories(dir_ / "package" / "fonts");
    write("package/fonts/Script.ttf", "new font");
    fs::create_directories(dir_ / "apps" / "tolvane" / "img");
    write("apps/tolvane/reader", "old reader");
    fs::create_directories(dir_ / "apps" / "tolvane" / "fonts");
    write("apps/tolvane/fonts/Dropped.ttf", "a font the new package no longer has");
    write("apps/tolvane/bookmarks.txt", "Mine | https://mine.example/\n");
    write("apps/tolvane/img/a.jpg", "picture");
  }

  ToolResult deploy(const std::string& args, const std::string& env = "") {
    const std::string saved = program_;
    program_ = "env PATH=" + std::string(FAKES) + ":$PATH FAKE_LOG=" + (dir_ / "log").string() +
               " TOLVANE_PACKAGE=" + (dir_ / "package").string() +
               " TOLVANE_APPS=" + (dir_ / "apps").string() + " " + env + " " + saved;
    ToolResult r = run(args);
    program_ = saved;
    return r;
  }
  std::string installed(const std::string& name) { return Slurp(dir_ / "apps" / "tolvane" / name); }
};

TEST_F(Deploy, InstallsAndKeepsTheUsersFiles) {
  // A line that a shell would run if it were ever put in a command.
  const std::string line =
      "http://192.168.1.20:8723/?token=ab'$(touch " + (dir_ / "ran").string() + ")";
  std::string quoted = "'";  // one word for the shell that starts the script
  // Nothing can be escaped inside single quotes, so each quote in the line closes the string, adds
  // an escaped quote and opens it again: ab'$( becomes ab'\''$( within the outer quotes.
  for (char c : line) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  quoted += "'";
  ToolResult r = deploy("--renderer " + quoted + " tablet.example");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(installed("reader"), "new reader");
  EXPECT_EQ(installed("external.manifest.json"), "new external.manifest.json");
  // The fonts folder is replaced whole.
  EXPECT_EQ(installed("fonts/Script.ttf"), "new font");
  // Copying over the old folder would have left this font behind.
  EXPECT_FALSE(fs::exists(dir_ / "apps" / "tolvane" / "fonts" / "Dropped.ttf"));
  EXPECT_EQ(installed("bookmarks.txt"), "Mine | https://mine.example/\n");
  EXPECT_EQ(installed("img/a.jpg"), "picture");
  // The line has to arrive byte for byte, quote and dollar sign included. The check for the file
  // "ran" then shows that no shell on the way carried out the touch.
  EXPECT_EQ(installed("renderer.txt"), line + "\n");
  EXPECT_FALSE(fs::exists(dir_ / "ran"));
  EXPECT_FALSE(fs::exists(dir_ / "apps" / ".tolvane-staging"));
  EXPECT_NE(Slurp(dir_ / "log").find("ssh -o ConnectTimeout=10 -- tablet.example"),
            std::string::npos);
  // Without --renderer the user's renderer.txt stays as it is.
  write("apps/tolvane/renderer.txt", "my line\n");
  ASSERT_EQ(deploy("").status, 0);
  EXPECT_EQ(installed("renderer.txt"), "my line\n");
  EXPECT_NE(Slurp(dir_ / "log").find("root@10.11.99.1"), std::string::npos);
}

// Status 2 stands for a command line the script does not accept, status 1 for a tablet it cannot
// install on. A host that begins with a dash must be refused as an option, since ssh would read it
// as one of its own.
TEST_F(Deploy, RefusesWithAClearMessage) {
  struct Row {
    const char* args;
    const char* env;
    int status;
    const char* message;
  };
  const Row rows[] = {
      {"t", "FAKE_UNREACHABLE=1", 1, "cannot reach t over SSH"},
      {"t", "FAKE_ARCH=x86_64", 1, "is a x86_64 system, not aarch64"},
      {"-oProxyCommand=x", "", 2, "unknown option"},
      {"--renderer", "", 2, "usage"},
  };
  for (const Row& row : rows) {
    ToolResult r = deploy(row.args, row.env);
    EXPECT_EQ(r.status, row.status) << row.args;
    EXPECT_NE(r.err.find(row.message), std::string::npos) << row.args << ": " << r.err;
  }
  // This comes after the rows because it takes away the launcher's folder that the fixture made.
  fs::remove_all(dir_ / "apps");
  ToolResult r = deploy("t");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("has no launcher folder"), std::string::npos) << r.err;
}

// The new files are gathered in .tolvane-staging before they replace anything, so a failed scp
// costs only that folder. Both halves are checked: the old reader is still there and the staging
// folder is gone.
TEST_F(Deploy, ACopyCutShortLeavesTheOldProgram) {
  ToolResult r = deploy("t", "FAKE_SCP_FAIL=1");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("the installed Tolvane is unchanged"), std::string::npos) << r.err;
  EXPECT_EQ(installed("reader"), "old reader");
  EXPECT_FALSE(fs::exists(dir_ / "apps" / ".tolvane-staging"));
}

// The copy in the package (deploy.sh) installs its own folder, and the line
// the renderer asked for in renderer.txt beside it.
TEST_F(Deploy, RunsFromThePackageWithItsRendererTxt) {
  fs::copy_file(DEPLOY, dir_ / "package" / "deploy.sh");
  // Adds the execute bit to whatever the copy has, since the script is started directly by its
  // path.
  fs::permissions(dir_ / "package" / "deploy.sh", fs::perms::owner_exec, fs::perm_options::add);
  write("package/renderer.txt", "http://192.168.1.20:8723/?token=t\r\nsecond line\n");
  write("apps/tolvane/renderer.txt", "old line\n");
  const std::string saved = program_;
  program_ = (dir_ / "package" / "deploy.sh").string();
  // The empty TOLVANE_PACKAGE overrides the one deploy sets, so the script has to find the package
  // from its own place. deploy restores program_ to the packaged script, and the line after
  // restores the fixture's.
  ToolResult r = deploy("", "TOLVANE_PACKAGE=");
  program_ = saved;
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(installed("reader"), "new reader");
  // Only the first line is taken and its carriage return is dropped: "...token=t\r\nsecond line\n"
  // is installed as "...token=t\n". It also replaces the old line, although no --renderer was
  // given.
  EXPECT_EQ(installed("renderer.txt"), "http://192.168.1.20:8723/?token=t\n");
  EXPECT_FALSE(fs::exists(dir_ / "apps" / "tolvane" / "deploy.sh"));
}

// The package folder and its other files are still there, so the absence of the reader alone must
// stop the install.
TEST_F(Deploy, NeedsThePackage) {
  fs::remove(dir_ / "package" / "reader");
  ToolResult r = deploy("t");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("run make tablet first"), std::string::npos) << r.err;
}

}  // namespace

namespace {

// --dict copies the dictionaries named from where Debian puts them into the
// dict folder beside the program, WordNet's lists of irregular forms with
// WordNet, and Hunspell's dictionaries of their languages into the hunspell
// folder; the program and the user's files stay as they are.
TEST_F(Deploy, CopiesDictionaries) {
  fs::create_directories(dir_ / "share" / "dictd");
  fs::create_directories(dir_ / "share" / "wordnet");
  fs::create_directories(dir_ / "share" / "stardict" / "dic");
  fs::create_directories(dir_ / "share" / "hunspell");
  for (const char* f :
       {"hunspell/en_US.aff", "hunspell/en_US.dic", "hunspell/de_DE.aff", "hunspell/de_DE.dic",
        "hunspell/fr.aff", "hunspell/fr.dic", "dictd/wn.index", "dictd/wn.dict.dz",
        "dictd/freedict-deu-eng.index", "dictd/freedict-deu-eng.dict.dz", "wordnet/noun.exc",
        "wordnet/verb.exc", "stardict/dic/tiny.ifo", "stardict/dic/tiny.idx",
        "stardict/dic/tiny.dict"}) {
    write(std::string("share/") + f, std::string("data of ") + f);
  }
  const std::string share = "TOLVANE_SHARE=" + (dir_ / "share").string();
  ToolResult r = deploy("--dict dict-wn dict-freedict-deu-eng tiny tablet.example", share);
  ASSERT_EQ(r.status, 0) << r.err;
  for (const char* f : {"wn.index", "wn.dict.dz", "noun.exc", "verb.exc", "freedict-deu-eng.index",
                        "freedict-deu-eng.dict.dz", "tiny.ifo", "tiny.idx", "tiny.dict"}) {
    EXPECT_TRUE(fs::exists(dir_ / "apps" / "tolvane" / "dict" / f)) << f;
  }
  EXPECT_EQ(installed("dict/wn.index"), "data of dictd/wn.index");
  // Hunspell's dictionaries of their languages, English and German, each
  // once; none of a language no dictionary is in.
  for (const char* f : {"en_US.aff", "en_US.dic", "de_DE.aff", "de_DE.dic"}) {
    EXPECT_TRUE(fs::exists(dir_ / "apps" / "tolvane" / "hunspell" / f)) << f;
  }
  EXPECT_FALSE(fs::exists(dir_ / "apps" / "tolvane" / "hunspell" / "fr.aff"));
  EXPECT_EQ(installed("reader"), "old reader");
  EXPECT_EQ(installed("bookmarks.txt"), "Mine | https://mine.example/\n");
  EXPECT_FALSE(fs::exists(dir_ / "apps" / ".tolvane-dict-staging"));
  EXPECT_NE(Slurp(dir_ / "log").find("-- tablet.example"), std::string::npos);

  struct Row {
    const char* args;
    int status;
    const char* message;
  };
  const Row rows[] = {
      {"--dict dict-gcide", 1, "no dictionary dict-gcide on this computer"},
      {"--dict ../wn", 2, "usage"},  // a path is taken for the host, and no name is left
      {"--dict 'w$(id)n'", 2, "not a dictionary's name"},
      {"--dict", 2, "usage"},
  };
  for (const Row& row : rows) {
    ToolResult bad = deploy(row.args, share);
    EXPECT_EQ(bad.status, row.status) << row.args;
    EXPECT_NE(bad.err.find(row.message), std::string::npos) << row.args << ": " << bad.err;
  }
}

}  // namespace
