// The subscriptions store: feeds.txt both ways, changes written whole,
// files it must not write back, and OPML in and out.
#include "app/stores/feeds.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "helpers.h"

namespace apptest {
namespace {

namespace fs = std::filesystem;
using app::Subscription;
using Subs = std::vector<Subscription>;

// Ten lines go in and seven feeds come out: the comment, the second line for an address already
// listed, and the line with neither title nor address give nothing.
TEST(FeedsFile, ReadsWhatPeopleWrite) {
  const Subs got = app::parseFeeds(
      "# comment\n"
      "Blog | https://example.com/feed.xml | 50\n"
      "  No count | https://b.example/rss  \n"
      "bare.example/atom.xml\n"
      "A | B | https://c.example/feed | 5\n"
      "Top 10 | https://d.example/feed | 0\n"
      "Many | https://e.example/feed | 99999\n"
      "Again | https://example.com/feed.xml | 3\n"
      "https://f.example/feed | 7\n"
      " | \n");
  // A missing count becomes 20, and counts are held to a range: 0 becomes 1 and 99999 becomes
  // kMaxKept. The title "A | B" keeps its bar, so address and count are found from the end of the
  // line. Blog keeps its 50, as the first line for an address wins over the later 3.
  EXPECT_EQ(got, (Subs{{"Blog", "https://example.com/feed.xml", 50},
                       {"No count", "https://b.example/rss", 20},
                       {"", "https://bare.example/atom.xml", 20},
                       {"A | B", "https://c.example/feed", 5},
                       {"Top 10", "https://d.example/feed", 1},
                       {"Many", "https://e.example/feed", app::kMaxKept},
                       {"", "https://f.example/feed", 7}}));
}

TEST(FeedsFile, WrittenAsItReadsBack) {
  // Each entry could be misread once it is a line of text: a title that looks like a comment, a
  // bar inside an address, a title ending in a number, and no title at all.
  const Subs feeds = {{"# Not a comment", "https://a.example/feed?a=1|2", 20},
                      {"Ends in 42", "https://b.example/rss", 3},
                      {"", "https://c.example/x", 1000}};
  const std::string text = app::formatFeeds(feeds);
  EXPECT_TRUE(text.starts_with(app::kFeedsHeader));
  const Subs back = app::parseFeeds(text);
  // Stops the test here on a wrong size, since the lines below index into the list.
  ASSERT_EQ(back.size(), 3u);
  // A zero width space now stands before the #, so the line no longer starts as a comment. The
  // title therefore comes back one character longer than it went in.
  EXPECT_EQ(back[0].Title, "\u200B# Not a comment");
  // The bar would split the line into fields, so it is written percent-encoded.
  EXPECT_EQ(back[0].URL, "https://a.example/feed?a=1%7C2");
  EXPECT_EQ(back[1], feeds[1]);
  EXPECT_EQ(back[2], feeds[2]);
}

class FeedsStore : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id and test name together keep tests that run at the same time out of each other's
    // files.
    dir = fs::temp_directory_path() /
          ("feeds-test-" + std::to_string(::getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }
  std::string path(const char* name) const { return (dir / name).string(); }
  void write(const char* name, const std::string& text) const {
    // The stream is a temporary, closed at the end of this statement, so the text is on file
    // before a store loads it.
    std::ofstream(dir / name, std::ios::binary) << text;
  }
  // A file that cannot be opened reads as an empty string, not as an error.
  std::string read(const char* name) const {
    std::ifstream in(dir / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }

  fs::path dir;
};

TEST_F(FeedsStore, ChangesAreWrittenWhole) {
  app::Subscriptions s(path("feeds.txt"));
  EXPECT_EQ(s.Load().state, app::Read::Missing);
  EXPECT_FALSE(fs::exists(dir / "feeds.txt"));  // nothing to write until there is a feed
  EXPECT_TRUE(s.Add({"A", "https://a.example/feed"}));
  EXPECT_TRUE(s.Add({"B", "https://b.example/feed", 5}));
  // Adding an address already listed succeeds but changes nothing: below, the title is still A and
  // the count 20.
  EXPECT_TRUE(s.Add({"A twice", "https://a.example/feed"}));
  EXPECT_TRUE(s.SetKept("https://b.example/feed", 7));
  EXPECT_EQ(read("feeds.txt"), std::string(app::kFeedsHeader) +
                                   "A | https://a.example/feed | 20\n"
                                   "B | https://b.example/feed | 7\n");
  EXPECT_TRUE(s.Remove("https://a.example/feed"));
  // Removing an address that is not listed also counts as success.
  EXPECT_TRUE(s.Remove("https://none.example/"));

  // A second store on the same path sees only what reached the file.
  app::Subscriptions again(path("feeds.txt"));
  EXPECT_EQ(again.Load().state, app::Read::Whole);
  EXPECT_EQ(again.All(), (Subs{{"B", "https://b.example/feed", 7}}));
  EXPECT_FALSE(fs::exists(dir / "feeds.txt.tmp"));
}

TEST_F(FeedsStore, AFileNotReadWholeIsNeverWrittenBack) {
  // Larger than the store reads: used as far as read, never written.
  std::string big(app::kMaxFeedsFile + 10, '#');
  // 38 characters replace 40, so the file is still 8 bytes over the limit. The closing # turns all
  // the rest into one comment line, which leaves a single feed.
  big.replace(0, 40, "Kept | https://kept.example/feed | 3\n#");
  write("feeds.txt", big);
  app::Subscriptions cut(path("feeds.txt"));
  EXPECT_EQ(cut.Load().state, app::Read::Cut);
  EXPECT_EQ(cut.All().size(), 1u);
  EXPECT_EQ(app::told(cut.Add({"New", "https://new.example/feed"})),
            "feeds.txt is too large to change here.");
  EXPECT_EQ(cut.All().size(), 1u);
  EXPECT_EQ(read("feeds.txt"), big);

  // A folder in its place cannot be read.
  fs::remove(dir / "feeds.txt");
  // Reading a folder as a file fails for root too, which file permissions would not ensure.
  fs::create_directory(dir / "feeds.txt");
  app::Subscriptions unreadable(path("feeds.txt"));
  EXPECT_EQ(unreadable.Load().state, app::Read::Unreadable);
  EXPECT_EQ(app::told(unreadable.Add({"New", "https://new.example/feed"})),
            "feeds.txt could not be read, so it is not changed.");
  EXPECT_TRUE(unreadable.All().empty());
}

TEST_F(FeedsStore, AFailedWriteLeavesListAndFileAsTheyWere) {
  app::Subscriptions s(path("feeds.txt"));
  (void)s.Load();
  ASSERT_TRUE(s.Add({"A", "https://a.example/feed"}));
  const std::string before = read("feeds.txt");
  {
    // The one feed line alone takes 32 bytes, so no rewrite fits in 16. The limit holds for the
    // whole process and ends with this block.
    FullDisk full(16);
    EXPECT_EQ(app::told(s.Add({"B", "https://b.example/feed"})),
              "Could not save the feeds (is the disk full?).");
    auto imported = s.Import({{"C", "https://c.example/feed", ""}});
    EXPECT_EQ(imported.added, 0);
    EXPECT_FALSE(imported.failed.empty());
  }
  // The list in memory must match the file again, or the next successful save would write the
  // feeds reported as failed.
  EXPECT_EQ(s.All(), (Subs{{"A", "https://a.example/feed", 20}}));
  EXPECT_EQ(read("feeds.txt"), before);
}

TEST_F(FeedsStore, OpmlInAndOut) {
  app::Subscriptions s(path("feeds.txt"));
  (void)s.Load();
  ASSERT_TRUE(s.Add({"Had", "https://had.example/feed", 4}));
  write(
      "feeds.opml",
      "<?xml version=\"1.0\"?><opml version=\"2.0\"><head/><body>"
      "<outline text=\"Tech\"><outline text=\"New\" xmlUrl=\"https://new.example/rss\"/></outline>"
      "<outline text=\"Had again\" xmlUrl=\"https://had.example/feed\"/></body></opml>");
  auto imported = s.ImportFile(path("feeds.opml"));
  // Only "New" counts: "Tech" is a group without an address, and the other address is already
  // listed.
  EXPECT_EQ(imported.added, 1);
  EXPECT_EQ(imported.failed, "");
  // The import leaves the title and count of a listed feed alone and puts the new one at the end.
  EXPECT_EQ(s.All(), (Subs{{"Had", "https://had.example/feed", 4},
                           {"New", "https://new.example/rss", app::kDefaultKept}}));
  EXPECT_EQ(app::Subscriptions(path("feeds.txt")).Load().state, app::Read::Whole);

  ASSERT_TRUE(s.ExportFile(path("out.opml")));
  auto back = feed::ParseOpml(read("out.opml"));
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(*back, s.Outlines());

  // A missing file is no failure, unlike a page that is not OPML or a file cut off midway.
  EXPECT_EQ(s.ImportFile(path("missing.opml")).failed, "");
  write("page.opml", "<html><body>Not found</body></html>");
  EXPECT_EQ(s.ImportFile(path("page.opml")).failed, "page.opml is not a list of feeds.");
  write("cut.opml", "<?xml version=\"1.0\"?><opml version=\"2.0\"><body><outline text=");
  EXPECT_EQ(s.ImportFile(path("cut.opml")).failed, "cut.opml is damaged.");
  EXPECT_EQ(s.All().size(), 2u);
}

}  // namespace
}  // namespace apptest
