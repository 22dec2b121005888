// The App's files and start: settings, the mark file format, default
// bookmarks, recent pages, the picture cache; rotation and the deep refresh.
#include <sys/stat.h>

#include <chrono>

#include "app/defaults.h"
#include "helpers.h"
#include "ui/hyphen.h"

namespace apptest {
namespace {

using app::mark;
using Marks = std::vector<mark>;

TEST(Settings, SizeLine) {
  struct Row {
    const char* text;
    int size;  // -1: none named
  };
  const Row rows[] = {
      {"size=XL\n", 3},
      {"  size=S  \r\n", 0},
      {"size=S\nsize=L\n", 2},  // the later line wins
      {"size=L\nsize=huge\n", 2},
      {"size = XL\n", -1},
      {"Size=XL\n", -1},
      {"size=xl\n", -1},
      {"# size=XL\nsize\ncolour=red\n", -1},
      {"", -1},
      {"size=M\xff\xfe\n", -1},
  };
  for (const Row& r : rows) EXPECT_EQ(app::parseSettings(r.text), r.size) << r.text;
}

TEST(MarkFile, Reading) {
  struct Row {
    const char* text;
    Marks want;
  };
  const Row rows[] = {
      {"Title | https://a.example/x\n", {{"Title", "https://a.example/x"}}},
      // Split at the last bar; no scheme gets https.
      {"A | B | c.example/p", {{"A | B", "https://c.example/p"}}},
      // A bare domain: https in front, the host as its title.
      {"www.d.example", {{"d.example", "https://www.d.example"}}},
      {"  # comment\n\n   \t\nx.example\r\n", {{"x.example", "https://x.example"}}},
      {"|", {{"", "https://"}}},
      {"Via | reader-via:https://e.example/", {{"Via", "reader-via:https://e.example/"}}},
      {"Clippings | reader:clippings", {{"Clippings", "reader:clippings"}}},
      {"", {}},
  };
  for (const Row& r : rows) EXPECT_EQ(app::parseMarks(r.text), r.want) << r.text;
}

TEST(MarkFile, WritingAndBack) {
  Marks marks = {{"Two\nlines", "https://a.example/"}, {"Plain", "http://b.example/p?q=1"}};
  std::string text = app::formatMarks(app::kBookmarksHeader, marks);
  EXPECT_EQ(text,
            "# Bookmarks: Title | address, one per line.\n"
            "Two lines | https://a.example/\n"
            "Plain | http://b.example/p?q=1\n");
  marks[0].Title = "Two lines";
  EXPECT_EQ(app::parseMarks(text), marks);

  // Titles that begin with "#" and addresses with a bar come back as entries.
  Marks odd = {{"#1 in the charts", "https://c.example/a|b"}, {"  # spaced", "https://d.example/"}};
  Marks back = app::parseMarks(app::formatMarks("", odd));
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back[0], (app::mark{"\u200B#1 in the charts", "https://c.example/a%7Cb"}));
  EXPECT_EQ(back[1].Title, "\u200B  # spaced");
  EXPECT_EQ(app::formatMarks("", back), app::formatMarks("", odd));  // stable from then on
}

TEST_F(AppTest, AFailedWriteKeepsTheOldFile) {
  const std::string path = (dir / "bookmarks.txt").string();
  app::writeMarks(path, "", {{"Old", "https://old.example/"}});
  // The temporary file cannot be written (a directory is in its place), as
  // if the program had died before the rename.
  std::filesystem::create_directory(dir / "bookmarks.txt.tmp");
  app::writeMarks(path, "", {{"New", "https://new.example/"}});
  EXPECT_EQ(read("bookmarks.txt"), "Old | https://old.example/\n");
}

TEST_F(AppTest, FirstStartSeedsTheDefaultBookmarks) {
  std::filesystem::remove_all(dir);  // not even the directory exists
  start();
  ASSERT_EQ(a->Store().marks.All().size(), app::kDefaultMarks.size());
  EXPECT_EQ(a->Store().marks.All()[0].Title, "Wikipedia");
  EXPECT_EQ(app::readMarks((dir / "bookmarks.txt").string()), a->Store().marks.All());
  struct stat st;
  ASSERT_EQ(::stat(dir.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0755u);
  ASSERT_EQ(::stat((dir / "bookmarks.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  EXPECT_EQ(display.calls, (std::vector<std::string>{"present"}));
  EXPECT_EQ(a->home().Rows().size(), app::kDefaultMarks.size());
}

TEST_F(AppTest, AnEmptyBookmarkFileStaysEmpty) {
  write("bookmarks.txt", "");
  write("history.txt",
        "Seen | https://seen.example/\nMarked | https://m.example/\nOther | https://o.example/\n");
  start();
  EXPECT_TRUE(a->Store().marks.All().empty());
  EXPECT_EQ(read("bookmarks.txt"), "");
  EXPECT_EQ(a->Store().recent.All().size(), 3u);
}

TEST_F(AppTest, HomeRowsListARecentBookmarkOnce) {
  write("bookmarks.txt", "Marked | https://m.example/\n");
  write("history.txt", "Seen | https://seen.example/\nAgain | https://m.example/\n");
  start();
  EXPECT_EQ(a->home().Rows(),
            (Marks{{"Marked", "https://m.example/"}, {"Seen", "https://seen.example/"}}));
  // While editing, only the bookmarks.
  tap(a->home().Layout().Edit);
  EXPECT_EQ(a->home().Rows(), (Marks{{"Marked", "https://m.example/"}}));
}

TEST_F(AppTest, DamagedDataFiles) {
  std::string junk(300000, '\0');
  for (size_t i = 0; i < junk.size(); ++i) junk[i] = char((i * 7919) % 251);
  write("bookmarks.txt", junk);
  write("history.txt", junk.substr(0, 5000));
  write("settings.txt", junk);
  start();  // no crash, and something to show
  EXPECT_EQ(a->Store().settings.Size(), 1);
  EXPECT_FALSE(a->Store().marks.All().empty());
  EXPECT_EQ(display.count("present"), 1);
}

TEST_F(AppTest, TextSizeIsReadAndSaved) {
  write("settings.txt", "size=XL\n");
  start();
  EXPECT_EQ(a->Store().settings.Size(), 3);
  visit(web.url("/a"));
  EXPECT_DOUBLE_EQ(a->reading().View().Doc()->faces->scale, 1.32);
  tap(a->reading().Layout().Home);
  EXPECT_EQ(chooseSize(a->home().Layout().Size, 0), "");
  EXPECT_EQ(a->onView().Name(), "home");
  EXPECT_EQ(a->Store().settings.Size(), 0);
  visit(web.url("/a"));
  EXPECT_DOUBLE_EQ(a->reading().View().Doc()->faces->scale, 0.88);
  EXPECT_EQ(read("settings.txt"), "size=S\n");
}

// The patterns of the book style cost more than a frame to load: the App
// loads them in the background, for the page a load brings and, when BOOK
// is chosen, for the page on the reading screen, before it is set again.
TEST_F(AppTest, BookPatternsLoadInTheBackground) {
  auto dutch = [](const std::string& title) {
    std::string html = "<html lang=nl><head><title>" + title + "</title></head><body><article>";
    for (int i = 0; i < 8; ++i) {
      html +=
          "<p>De vuurtorenwachters maakten de lampen schoon en schreven het weer in het "
          "logboek, elke drie uur, wat de zee ook deed. Het is een verhaal van de haven en van "
          "de mensen die op de kade wachten tot de boten binnenkomen.</p>";
    }
    return html + "</article></body></html>";
  };
  web.routes().Get("/nl", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(dutch("Haven"), "text/html");
  });
  ASSERT_FALSE(ui::Hyphenator::Loaded("nl"));
  start();
  visit(web.url("/nl"));
  EXPECT_FALSE(ui::Hyphenator::Loaded("nl"));  // the plain style splits no words
  tap(a->reading().Layout().Home);
  tap(a->home().Layout().Style);
  EXPECT_EQ(a->Store().settings.Style(), ui::Style::Book);
  // Loaded, and the page on the reading screen not yet set again.
  EXPECT_TRUE(ui::Hyphenator::Loaded("nl"));
  EXPECT_TRUE(ui::Hyphenator::Loaded("en"));
  EXPECT_EQ(a->reading().View().Doc(), nullptr);
}

// The style is kept beside the size, on a line that the size's reading
// passes over; a restart sets pages in it again.
TEST_F(AppTest, ReadingStyleIsReadSavedAndUsed) {
  struct Row {
    const char* text;
    std::optional<ui::Style> style;
  };
  const Row rows[] = {
      {"size=XL\nstyle=book\n", ui::Style::Book},
      {"style=plain\n", ui::Style::Plain},
      {"style=book\nstyle=plain\n", ui::Style::Plain},
      {"style=Book\n", std::nullopt},
      {"style = book\n", std::nullopt},
      {"size=M\n", std::nullopt},
  };
  for (const Row& r : rows) EXPECT_EQ(app::parseStyle(r.text), r.style) << r.text;
  EXPECT_EQ(app::parseSettings("size=XL\nstyle=book\n"), 3);

  write("settings.txt", "size=L\n");
  start();
  EXPECT_EQ(a->Store().settings.Style(), ui::Style::Plain);
  tap(a->home().Layout().Style);
  EXPECT_EQ(a->Store().settings.Style(), ui::Style::Book);
  EXPECT_EQ(read("settings.txt"), "size=L\nstyle=book\n");
  EXPECT_EQ(chooseSize(a->home().Layout().Size, 3), "");  // the size saved with the style
  EXPECT_EQ(read("settings.txt"), "size=XL\nstyle=book\n");
  a->Wait();
  a.reset();

  start();
  EXPECT_EQ(a->Store().settings.Style(), ui::Style::Book);
  visit(web.url("/a"));
  // Justified: a paragraph's first line ends at the margin.
  bool justified = false;
  for (const ui::pline& l : a->reading().View().Doc()->pages[0]) {
    if (l.words.size() > 3 && l.f == &a->reading().View().Doc()->faces->body) {
      justified = l.words.back().x + l.words.back().w == a->Renderer().geometry.PageWidth() - l.x;
      break;
    }
  }
  EXPECT_TRUE(justified);
  tap(a->reading().Layout().Home);
  tap(a->home().Layout().Style);
  EXPECT_EQ(read("settings.txt"), "size=XL\n");
}

TEST_F(AppTest, OldPicturesAreRemovedAtStart) {
  std::filesystem::create_directories(dir / "img");
  const auto now = std::chrono::system_clock::now();
  auto age = [&](const char* name, std::chrono::hours hours) {
    std::ofstream(dir / "img" / name) << "x";
    auto when = std::filesystem::file_time_type::clock::now() - hours;
    std::filesystem::last_write_time(dir / "img" / name, when);
  };
  age("old", std::chrono::hours(73));
  age("recent", std::chrono::hours(71));
  app::Config cfg;
  cfg.DataDir = dir.string();
  a = app::App::New(cfg, display);
  a->SetClock([now] { return now; });
  a->Start(stop.get_token());
  EXPECT_FALSE(std::filesystem::exists(dir / "img" / "old"));
  EXPECT_TRUE(std::filesystem::exists(dir / "img" / "recent"));
}

TEST_F(AppTest, Defaults) {
  app::Config cfg;
  cfg.Search = "https://search.example/?q=";  // no %s
  start(cfg);
  EXPECT_EQ(a->Cfg().Search, app::kDefaultSearch);
  EXPECT_EQ(a->Cfg().UA, page::kDefaultUserAgent);
  EXPECT_TRUE(a->Cfg().Client);
  EXPECT_EQ(a->reading().Steps().hi, -1);
}

// Every sixth screen change ends with one deep refresh.
TEST_F(AppTest, EverySixthChangeIsDeep) {
  start();
  visit(web.url("/a"));  // change 1
  for (int i = 0; i < 12; ++i) {
    const auto lock = a->Lock();
    a->reading().turn(i % 2 == 0 ? +1 : -1);  // changes 2 to 13
  }
  EXPECT_EQ(a->Turns(), 13);
  EXPECT_EQ(display.count("deep"), 2);
  // The deep refresh follows the frame of the sixth change.
  auto deep = std::find(display.calls.begin(), display.calls.end(), "deep");
  ASSERT_NE(deep, display.calls.begin());
  EXPECT_EQ(*(deep - 1), "present");
}

// Rotation keeps the block that began the screen page.
TEST_F(AppTest, RotationKeepsTheReadingPlace) {
  app::Config cfg;
  std::vector<int> modes;
  cfg.Rotate = [&](int mode) {
    modes.push_back(mode);
    return TurnScreen(mode);
  };
  start(cfg);
  visit(web.url("/a"));
  {
    const auto lock = a->Lock();
    for (int i = 0; i < 4; ++i) a->reading().turn(+1);
  }
  const int block = a->reading().View().Doc()->First(a->reading().View().At());
  const int deepBefore = display.count("deep");
  a->SetRotation(1);
  EXPECT_EQ(modes, std::vector<int>{1});
  EXPECT_EQ(display.last.Width, 2160);
  EXPECT_LE(a->reading().View().Doc()->First(a->reading().View().At()), block);
  EXPECT_EQ(a->reading().View().At(), a->reading().View().Doc()->PageOf(block));
  if (a->reading().View().At() + 1 < a->reading().View().Doc()->Pages()) {
    EXPECT_GT(a->reading().View().Doc()->First(a->reading().View().At() + 1), block);
  }
  EXPECT_EQ(display.count("deep"), deepBefore + 1);

  // The rotation already applied: nothing drawn, no refresh.
  const size_t calls = display.calls.size();
  a->SetRotation(1);
  EXPECT_EQ(display.calls.size(), calls);
}

// The word being read holds through any number of new layouts: the text
// sizes round their cycle, or the tablet turned and back, show the same
// screen page again; a page turned reads from the new page.
TEST_F(AppTest, ThePlaceDoesNotDriftWithNewLayouts) {
  app::Config cfg;
  cfg.Rotate = TurnScreen;
  start(cfg);
  for (const bool rotate : {false, true}) {
    visit(web.url("/a"));
    for (int turn = 1; turn <= 3; ++turn) {
      a->Swipe(-100);
      const int page = a->reading().View().At();
      const ui::Place word = a->reading().View().Doc()->Anchor(page);
      if (rotate) {
        a->SetRotation(1);
        a->SetRotation(0);
      } else {
        // M, L, XL, S, M
        for (int size : {2, 3, 0, 1}) EXPECT_EQ(chooseSize(a->reading().Layout().Size, size), "");
      }
      EXPECT_EQ(a->reading().View().At(), page)
          << (rotate ? "rotation" : "sizes") << " after turn " << turn;
      EXPECT_EQ(a->reading().View().Doc()->Anchor(a->reading().View().At()), word);
    }
  }
}

}  // namespace
}  // namespace apptest
