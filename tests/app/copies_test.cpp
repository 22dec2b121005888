// The saved copy's file format: a page read back as it was written, and
// damaged, cut, foreign or later files refused.
#include "app/stores/copies.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/files.h"
#include "helpers.h"
#include "support/tls.h"

namespace {

using apptest::AppTest;
using apptest::FullDisk;

app::Copy sampleCopy() {
  app::Copy c;
  c.saved = 1797000000;
  page::Page& p = c.page;
  p.URL = "https://coastal.example/essays/x?q=1";
  p.Title = "Skerryvore \u2014 a \"tower\"";
  p.Lang = "en-GB";
  p.Info = "HTTP 200, 12 kB of HTML";
  p.Links = {"https://coastal.example/a", "https://coastal.example/b"};
  p.Feeds = {{"https://coastal.example/feed", "Essays", "application/rss+xml"},
             {"https://coastal.example/atom", "", "application/atom+xml"}};
  page::Block para = page::TextBlock(page::KindPara, 0, "Twelve miles south\u2013west of Tiree");
  para.Links.push_back({7, 12, 1});
  page::Block pic;
  pic.Kind = page::KindImage;
  pic.Image = "https://coastal.example/tower.jpg";
  pic.Link = 2;
  pic.Alt = "The tower at dusk";
  page::Block form = page::TextBlock(page::KindForm, 0, "Search");
  form.Form = std::make_shared<page::Form>(
      page::Form{"https://coastal.example/s", "q", "Search", {{"src", "top"}, {"lang", "en"}}});
  p.Article = {page::TextBlock(page::KindHeading, 1, "Skerryvore"), para, pic};
  page::Block row = page::TextBlock(page::KindRow, 0, "Trail   6.2 km");
  row.Cells = {{0, 5, true, 1}, {8, 14, false, 2}};
  row.Table = 3;
  p.Full = {para, form, page::TextBlock(page::KindPre, 0, "06:00  Wind WSW 8\ttabbed"), row,
            page::TextBlock(page::KindRow, 0, "a row of an older page")};
  p.Anchors = {{"fn:1", {1, 7, 1}, {0, 7, 2}, page::MarkNote | page::MarkRef},
               {"tide", {}, {3, 0, 1}, 0}};
  return c;
}

TEST(CopyFile, BothWays) {
  const app::Copy c = sampleCopy();
  const std::string text = app::formatCopy(c);
  EXPECT_NE(text.find("\"tolvane-copy\":1"), std::string::npos);
  EXPECT_TRUE(text.ends_with("}\n"));
  auto back = app::parseCopy(text);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->saved, c.saved);
  EXPECT_EQ(back->page.URL, c.page.URL);
  EXPECT_EQ(back->page.Title, c.page.Title);
  EXPECT_EQ(back->page.Lang, c.page.Lang);
  EXPECT_EQ(back->page.Info, c.page.Info);
  EXPECT_EQ(back->page.Links, c.page.Links);
  EXPECT_EQ(back->page.Feeds, c.page.Feeds);
  EXPECT_EQ(back->page.Article, c.page.Article);
  EXPECT_EQ(back->page.Full, c.page.Full);
  EXPECT_EQ(back->page.Anchors, c.page.Anchors);
  // A reader that does not know the anchors (an older one) passes them over.
  std::string older = text;
  older.replace(older.find("\"anchors\""), 9, "\"anchorz\"");
  auto without = app::parseCopy(older);
  ASSERT_TRUE(without);
  EXPECT_TRUE(without->page.Anchors.empty());
  EXPECT_EQ(without->page.Full, c.page.Full);
  // Text that is not UTF-8 is written replaced, never refused.
  app::Copy bad = c;
  bad.page.Title = "caf\xe9";
  auto replaced = app::parseCopy(app::formatCopy(bad));
  ASSERT_TRUE(replaced);
  EXPECT_EQ(replaced->page.Title, "caf\uFFFD");
}

TEST(CopyFile, DamagedForeignOrLaterFilesAreRefused) {
  const std::string good = app::formatCopy(sampleCopy());
  auto replace = [&](std::string from, std::string to) {
    std::string s = good;
    const size_t at = s.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) s.replace(at, from.size(), to);
    return s;
  };
  struct Row {
    const char* name;
    std::string text;
  };
  const Row rows[] = {
      {"empty", ""},
      {"cut short", good.substr(0, good.size() / 2)},
      {"not JSON", "## 2026-12-15 14:03 | T\nhttps://a/\nText\n"},
      {"a later format", replace("\"tolvane-copy\":1", "\"tolvane-copy\":2")},
      {"no format", replace("\"tolvane-copy\":1,", "")},
      {"a foreign object", "{\"url\": \"https://a/\"}"},
      {"an array", "[1, 2, 3]"},
      {"a number for the title", replace("\"title\":\"Skerryvore", "\"title\":5,\"x\":\"")},
      {"an unknown block kind", replace("\"kind\":0", "\"kind\":99")},
      {"a negative level", replace("\"level\":1", "\"level\":-1")},
      {"a short link range", replace("[7,12,1]", "[7,12]")},
      {"a link range of text", replace("[7,12,1]", "[\"7\",12,1]")},
      {"a huge number", replace("[7,12,1]", "[7,99999999999,1]")},
      {"a hidden field of one", replace("[\"src\",\"top\"]", "[\"src\"]")},
      {"a short cell", replace("[8,14,0,2]", "[8,14,0]")},
      {"a cell object", replace("[8,14,0,2]", "{\"start\":8}")},
      {"a table of text", replace("\"table\":3", "\"table\":\"3\"")},
      {"a feed of two", replace(",\"application/atom+xml\"]", "]")},
      {"a feed object", replace("[\"https://coastal.example/atom\"", "{\"u\":\"x\"},[\"x\"")},
      {"feeds of text", replace("\"feeds\":[", "\"feeds\":\"x\",\"y\":[")},
      {"an anchor without its id", replace("{\"id\":\"fn:1\",", "{")},
      {"an anchor's id of a number", replace("\"id\":\"fn:1\"", "\"id\":1")},
      {"a short place", replace("[1,7,1]", "[1,7]")},
      {"a place object", replace("[1,7,1]", "{\"block\":1}")},
      {"a negative place", replace("[1,7,1]", "[-1,7,1]")},
      {"anchors of text", replace("\"anchors\":[", "\"anchors\":\"x\",\"y\":[")},
      {"no address", replace("\"url\":\"https://coastal.example/essays/x?q=1\"", "\"url\":\"\"")},
  };
  for (const Row& r : rows) EXPECT_FALSE(app::parseCopy(r.text)) << r.name;
  // Deep nesting is refused without a deep recursion, in a member this
  // version does not know too.
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  EXPECT_FALSE(app::parseCopy(deep));
  EXPECT_FALSE(app::parseCopy(replace("\"saved\":", "\"later\":" + deep + ",\"saved\":")));
  // Members a later version may add are passed over.
  EXPECT_TRUE(
      app::parseCopy(replace("\"saved\":", "\"later\":{\"a\":[1,2.5,{\"b\":null}]},\"saved\":")));
}

// A copy's anchors are kept only where its views have the place: a
// forged one that names a block past a view, or an offset past a block's
// text, loses that place; one left with none goes; ids come in order, the
// first of an id kept.
TEST(CopyFile, AnchorsPointOnlyIntoTheViews) {
  app::Copy c = sampleCopy();
  c.page.Anchors = {{"zeta", {}, {4, 0, 9}, 0},
                    {"past", {3, 0, 1}, {9, 0, 1}, 0},
                    {"gone", {}, {99, 0, 1}, 0},
                    {"long", {}, {0, 500, 1}, 0},
                    {"zeta", {0, 0, 1}, {}, 1}};
  auto back = app::parseCopy(app::formatCopy(c));
  ASSERT_TRUE(back);
  const std::vector<page::Anchor> want = {{"zeta", {}, {4, 0, 1}, 0}};
  EXPECT_EQ(back->page.Anchors, want);
}

// A copy is read no further than a page holds: each view up to the blocks
// the block builder makes one of (the rest passed over), and a file no
// larger than a copy is written.
TEST(CopyFile, ReadNoMoreThanAPageHolds) {
  app::Copy c = sampleCopy();
  c.page.Article.clear();
  c.page.Full.clear();
  for (size_t i = 0; i < page::kMaxAllBlocks + 3; ++i) {
    c.page.Article.push_back(page::TextBlock(page::KindPara, 0, "a" + std::to_string(i)));
    c.page.Full.push_back(page::TextBlock(page::KindPre, 0, "f" + std::to_string(i)));
  }
  const auto back = app::parseCopy(app::formatCopy(c));
  ASSERT_TRUE(back);
  ASSERT_EQ(back->page.Article.size(), page::kMaxAllBlocks);
  ASSERT_EQ(back->page.Full.size(), page::kMaxAllBlocks);
  EXPECT_EQ(back->page.Article.back().Text, "a" + std::to_string(page::kMaxAllBlocks - 1));
  EXPECT_EQ(back->page.Full.back().Text, "f" + std::to_string(page::kMaxAllBlocks - 1));
  EXPECT_EQ(back->page.Full.back().Kind, page::KindPre);

  // As many addresses as a page may name are read; one more is no copy.
  std::string named = app::formatCopy(sampleCopy());
  std::string links;  // before the copy's own, as many as make the most
  for (size_t i = sampleCopy().page.Links.size(); i < app::kMaxCopyLinks; ++i) links += R"("",)";
  const size_t at = named.find("\"links\":[") + 9;
  const auto most = app::parseCopy(std::string(named).insert(at, links));
  ASSERT_TRUE(most);
  EXPECT_EQ(most->page.Links.size(), app::kMaxCopyLinks);
  EXPECT_EQ(most->page.Links.back(), sampleCopy().page.Links.back());
  EXPECT_FALSE(app::parseCopy(named.insert(at, links + R"("",)")));

  // A file larger than a copy is written is not read, and goes (a good
  // copy padded with white space past the limit).
  const auto dir =
      std::filesystem::temp_directory_path() / ("copy-limits-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  const app::Copies copies((dir / "copies").string(), (dir / "img").string());
  const std::string address = sampleCopy().page.URL;
  std::string text = app::formatCopy(sampleCopy());
  ASSERT_TRUE(app::writeWhole(copies.Path(address), text));
  EXPECT_TRUE(copies.Saved(address));
  text.resize(app::kMaxCopyFile + 1, ' ');
  ASSERT_TRUE(app::parseCopy(text));
  ASSERT_TRUE(app::writeWhole(copies.Path(address), text));
  EXPECT_FALSE(copies.Saved(address));
  EXPECT_FALSE(std::filesystem::exists(copies.Path(address)));
  std::filesystem::remove_all(dir);
}

// Only a copy read and found damaged is removed: one whose file cannot be
// opened (too many files open: tests run as root, whom no permission
// stops) or read (a directory in its place) is kept, and says why.
TEST(CopyStore, OnlyADamagedCopyIsRemoved) {
  using What = app::CopyFault::What;
  const auto dir =
      std::filesystem::temp_directory_path() / ("copy-faults-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  const app::Copies copies((dir / "copies").string(), (dir / "img").string());
  const std::string address = sampleCopy().page.URL;
  const std::string path = copies.Path(address);
  const std::string pics = path.substr(0, path.size() - 5) + ".pics";
  auto good = [&] {
    ASSERT_TRUE(app::writeWhole(pics, "\n"));
    ASSERT_TRUE(app::writeWhole(path, app::formatCopy(sampleCopy())));
  };
  struct Row {
    const char* name;
    std::function<void()> make;
    bool noFiles;  // read while no file can be opened
    What what;
    int error;
    bool kept;
  };
  const Row rows[] = {
      {"missing", [] {}, false, What::Missing, 0, false},
      {"too many open files", good, true, What::Unopened, EMFILE, true},
      {"a directory", [&] { std::filesystem::create_directories(path); }, false, What::Unread,
       EISDIR, true},
      {"damaged", [&] { ASSERT_TRUE(app::writeWhole(path, "{\"tolvane-copy\": 1, \"url")); }, false,
       What::Damaged, 0, false},
      {"of another version",
       [&] {
         std::string text = app::formatCopy(sampleCopy());
         text.replace(text.find("\"tolvane-copy\":1"), 16, "\"tolvane-copy\":2");
         ASSERT_TRUE(app::writeWhole(path, text));
       },
       false, What::Damaged, 0, false},
  };
  for (const Row& r : rows) {
    std::filesystem::remove_all(dir);
    r.make();
    std::expected<app::Copy, app::CopyFault> copy;
    if (r.noFiles) {
      apptest::NoFreeFiles none;
      copy = copies.Saved(address);
    } else {
      copy = copies.Saved(address);
    }
    ASSERT_FALSE(copy) << r.name;
    EXPECT_EQ(copy.error().what, r.what) << r.name;
    EXPECT_EQ(copy.error().error, r.error) << r.name;
    EXPECT_EQ(std::filesystem::exists(path), r.kept) << r.name;
  }
  // The copy kept reads once the fault is mended.
  std::filesystem::remove_all(dir);
  good();
  {
    apptest::NoFreeFiles none;
    EXPECT_FALSE(copies.Saved(address));
  }
  EXPECT_TRUE(std::filesystem::exists(pics));
  auto copy = copies.Saved(address);
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->page.Title, sampleCopy().page.Title);
  std::filesystem::remove_all(dir);
}

// A copy as the previous version wrote it (one tree dumped, its members in
// the order of their names) still reads.
TEST(CopyFile, CopiesWrittenBeforeStillRead) {
  const std::string before =
      R"({"article":[{"alt":"","form":null,"image":"","kind":1,"level":1,"link":0,"links":[],)"
      R"("text":"Skerryvore"}],"full":[{"alt":"","form":{"action":"https://a.example/s",)"
      R"("field":"q","hidden":[["src","top"]],"label":"Search"},"image":"","kind":4,"level":0,)"
      R"("link":0,"links":[[0,6,1]],"text":"Search"}],"info":"HTTP 200, 1 kB of HTML",)"
      R"("lang":"en","links":["https://a.example/x"],"saved":1797000000,"title":"T",)"
      R"("tolvane-copy":1,"url":"https://a.example/"})"
      "\n";
  const auto c = app::parseCopy(before);
  ASSERT_TRUE(c);
  EXPECT_EQ(c->saved, 1797000000);
  EXPECT_EQ(c->page.URL, "https://a.example/");
  ASSERT_EQ(c->page.Article.size(), 1u);
  EXPECT_EQ(c->page.Article[0].Text, "Skerryvore");
  ASSERT_EQ(c->page.Full.size(), 1u);
  EXPECT_TRUE(c->page.Feeds.empty());
  ASSERT_TRUE(c->page.Full[0].Form);
  EXPECT_EQ(c->page.Full[0].Form->Hidden.size(), 1u);
  EXPECT_EQ(c->page.Full[0].Links.size(), 1u);
  // Written again, it reads back the same.
  const auto again = app::parseCopy(app::formatCopy(*c));
  ASSERT_TRUE(again);
  EXPECT_EQ(again->page.Full, c->page.Full);
  EXPECT_EQ(again->page.Article, c->page.Article);
}

// Without the network a page opens from its copy, with a note; RELOAD with
// the network back shows the live page. A site's own error never does.
TEST_F(AppTest, ASavedCopyStandsInWithoutTheNetwork) {
  start();
  visit(web.url("/a"));
  a->Wait();  // the copy is written in the background
  const std::string path = a->Store().copies.Path(web.url("/a"));
  ASSERT_TRUE(std::filesystem::exists(path));
  const std::string name = "copies/" + std::filesystem::path(path).filename().string();
  ASSERT_TRUE(app::parseCopy(read(name)));
  EXPECT_TRUE(a->Store().copies.Has(web.url("/a")));
  EXPECT_FALSE(a->Store().copies.Has(web.url("/b")));
  a->Swipe(-100);
  a->Swipe(-100);
  const ui::Place word = a->reading().View().Doc()->Anchor(a->reading().View().At());
  tap(a->reading().Layout().Home);
  a->Wait();
  a.reset();

  // The site gone: the copy, at the place it was left, with its note.
  const std::string address = web.url("/a");
  web.stop();
  start();
  {
    const auto lock = a->Lock();
    a->reading().visit(stop.get_token(), address, app::Opening{.resume = true});
  }
  a->Wait();
  ASSERT_EQ(a->reading().View().Page()->Title, "Story A");
  // The screen page holding the word left (the note's line makes the
  // screen pages a line shorter).
  EXPECT_GT(a->reading().View().At(), 0);
  EXPECT_EQ(a->reading().View().At(), a->reading().View().Doc()->PageOf(word));
  EXPECT_TRUE(a->reading().Note().starts_with("Saved copy from 20")) << a->reading().Note();
  EXPECT_TRUE(a->reading().Note().ends_with(" \u2014 the page could not be reached."))
      << a->reading().Note();
  // The note's line is kept free of text.
  ASSERT_GT(a->Renderer().NoteReserve(), 0);
  for (const ui::pline& l : a->reading().View().Doc()->pages[size_t(a->reading().View().At())]) {
    EXPECT_LE(l.y + l.h, a->Renderer().geometry.textBottom - a->Renderer().NoteReserve());
  }

  // A damaged copy is removed: the error page says so.
  a->Wait();
  a.reset();
  write(name, "{\"tolvane-copy\": 1, \"url");
  start();
  visit(address);
  EXPECT_EQ(a->reading().View().Page()->Title, "Could not open the page");
  ASSERT_GE(a->reading().View().Page()->Full.size(), 3u);
  EXPECT_EQ(a->reading().View().Page()->Full[2].Text,
            "The saved copy of this page was damaged or of another version, and has been "
            "removed.");
  EXPECT_FALSE(std::filesystem::exists(path));

  // A copy that cannot be read (here a directory in the file's place) is
  // kept, and the error page says why, not that there is no copy.
  a->Wait();
  a.reset();
  std::filesystem::create_directories(path);
  start();
  visit(address);
  EXPECT_EQ(a->reading().View().Page()->Title, "Could not open the page");
  ASSERT_GE(a->reading().View().Page()->Full.size(), 3u);
  EXPECT_EQ(a->reading().View().Page()->Full[2].Text,
            "The saved copy of this page could not be read (is a directory); it is kept.");
  EXPECT_TRUE(std::filesystem::is_directory(path));
}

// Writes cut short (the program killed while writing a copy, its list or a
// picture) leave temporary files: the start removes them, and nothing else.
TEST_F(AppTest, WritesCutShortAreClearedAtStart) {
  const std::string sha = app::nameOf("https://a.example/");
  std::filesystem::create_directories(dir / "copies");
  std::filesystem::create_directories(dir / "img");
  const std::vector<std::string> ours = {"copies/" + sha + ".json.Ab12Cd",
                                         "copies/" + sha + ".pics.x9Y8z7",
                                         "img/" + sha + ".jpg.QwErT0"};
  const std::vector<std::string> others = {"copies/" + sha + ".json",
                                           "copies/" + sha + ".pics",
                                           "img/" + sha + ".jpg",
                                           "copies/notes.json.Ab12Cd",
                                           "copies/" + sha + ".txt.Ab12Cd",
                                           "img/" + sha + ".jpg.tmp",
                                           "copies/" + sha + ".json.Ab12Cd.old",
                                           "bookmarks.txt.Ab12Cd"};
  for (const auto& name : ours) write(name, "half a");
  for (const auto& name : others) write(name, "x");
  start();
  a->Wait();
  for (const auto& name : ours) EXPECT_FALSE(std::filesystem::exists(dir / name)) << name;
  for (const auto& name : others) EXPECT_TRUE(std::filesystem::exists(dir / name)) << name;
}

TEST_F(AppTest, ASiteErrorShowsNoCopy) {
  bool missing = false;
  web.routes().Get("/flaky", [&missing](const httplib::Request&, httplib::Response& res) {
    if (missing) {
      res.status = 404;
      res.set_content("", "text/html");
    } else {
      res.set_content(apptest::Article("Flaky"), "text/html");
    }
  });
  start();
  visit(web.url("/flaky"));
  a->Wait();
  missing = true;
  tap(a->reading().Layout().Reload);
  EXPECT_EQ(a->reading().View().Page()->Title, "Could not open the page");
  EXPECT_TRUE(a->reading().Note().empty());
}

// A page the site sent with an error status, or a page without words, is
// shown but replaces nothing: not the copy, not the recent pages, not the
// kept place.
TEST_F(AppTest, OnlyAGoodPageIsKept) {
  int status = 200;
  web.routes().Get("/flaky", [&status](const httplib::Request&, httplib::Response& res) {
    res.status = status;
    res.set_content(apptest::Article(status == 200 ? "Flaky" : "Down for maintenance", 12),
                    "text/html");
  });
  start();
  visit(web.url("/flaky"));
  a->Wait();
  const std::string name =
      "copies/" +
      std::filesystem::path(a->Store().copies.Path(web.url("/flaky"))).filename().string();
  const std::string good = read(name);
  a->Swipe(-100);
  visit(web.url("/b"));  // the newest recent page
  tap(a->reading().Layout().Home);
  const std::string places = read("places.txt");
  ASSERT_NE(places.find(web.url("/flaky")), std::string::npos);
  // A new App each time: nothing from the page cache.
  auto restart = [&] {
    a->Wait();
    a.reset();
    start();
  };

  for (int error : {503, 403, 302 /* a captive portal's answer, not followed */}) {
    restart();
    status = error;
    visit(web.url("/flaky"));
    a->Wait();
    ASSERT_EQ(a->reading().View().Page()->Title, "Down for maintenance") << error;
    a->Swipe(-100);
    a->Swipe(-100);
    tap(a->reading().Layout().Home);
    EXPECT_EQ(read(name), good) << error;
    EXPECT_EQ(read("places.txt"), places) << error;
    EXPECT_EQ(a->Store().recent.All().front().URL, web.url("/b")) << error;
  }

  // Offline, the good copy.
  restart();
  web.stop();
  visit(web.url("/flaky"));
  EXPECT_EQ(a->reading().View().Page()->Title, "Flaky");
  EXPECT_TRUE(a->reading().Note().starts_with("Saved copy from ")) << a->reading().Note();
}

// A site whose certificate cannot be verified (a captive portal, a
// self-signed certificate) cannot be reached safely: its copy stands in,
// and the note says why.
TEST_F(AppTest, ACertificateFailureShowsTheCopy) {
  testing_support::TestAuthority ca;
  ASSERT_TRUE(ca.make(dir / "ca"));
  testing_support::WebServer tls(ca.serverCert, ca.serverKey);
  tls.routes().Get("/a", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(apptest::Article("Portal"), "text/html");
  });
  const std::string address = "https://127.0.0.1:" + std::to_string(tls.start()) + "/a";
  start();
  ASSERT_TRUE(keepCopy(address));
  visit(address);
  EXPECT_EQ(a->reading().View().Page()->Title, "Kept");
  EXPECT_TRUE(
      a->reading().Note().ends_with(" \u2014 the site's certificate could not be verified."))
      << a->reading().Note();
  tls.stop();
}

// One copy takes at most a quarter of the budget with its pictures: the
// pictures past that are no longer kept for it, and the bookmarks' copies
// stay.
TEST_F(AppTest, OneCopyTakesAQuarterAtMost) {
  web.routes().Get("/big", [](const httplib::Request&, httplib::Response& res) {
    std::string html = "<html><title>Big</title><body><article><h1>Big</h1><p>" +
                       std::string(400, 'x') + " words</p>";
    for (int i = 1; i <= 5; ++i) html += "<img src='/big" + std::to_string(i) + ".jpg'>";
    res.set_content(html + "</article></body></html>", "text/html");
  });
  constexpr uint64_t kPicture = 100'000;
  std::filesystem::create_directories(dir / "img");
  for (int i = 1; i <= 5; ++i) {
    std::ofstream(dir / "img" /
                  (app::nameOf(web.url("/big" + std::to_string(i) + ".jpg")) + ".jpg"))
        << std::string(kPicture, 'j');
  }
  write("bookmarks.txt", "One | " + web.url("/p/1") + "\nTwo | " + web.url("/p/2") + "\n");
  app::Config cfg;
  cfg.Images = false;  // the cache files are the test's
  start(cfg);
  visit(web.url("/p/1"));
  visit(web.url("/p/2"));
  a->Wait();
  const uint64_t one = std::filesystem::file_size(a->Store().copies.Path(web.url("/p/1")));
  a->Store().copies.budget =
      4 * (one + kPicture + kPicture / 2);  // a quarter: a copy and 1.5 pictures
  visit(web.url("/big"));
  a->Wait();
  EXPECT_TRUE(a->Store().copies.Has(web.url("/p/1")));
  EXPECT_TRUE(a->Store().copies.Has(web.url("/p/2")));
  ASSERT_TRUE(a->Store().copies.Has(web.url("/big")));
  const std::string path = a->Store().copies.Path(web.url("/big"));
  EXPECT_EQ(read("copies/" + std::filesystem::path(path).stem().string() + ".pics"),
            app::nameOf(web.url("/big1.jpg")) + ".jpg\n");
  // The others stay in the cache, under its rule.
  EXPECT_TRUE(std::filesystem::exists(dir / "img" / (app::nameOf(web.url("/big5.jpg")) + ".jpg")));
}

// Beyond the budget the oldest copies of pages that are only recent go
// first, a bookmark's last; a bookmark removed while its page is not a
// recent one takes its copy with it.
TEST_F(AppTest, CopiesKeepToTheirBudget) {
  write("bookmarks.txt", "One | " + web.url("/p/1") + "\n");
  start();
  visit(web.url("/p/1"));
  a->Wait();
  const uint64_t one = std::filesystem::file_size(a->Store().copies.Path(web.url("/p/1")));
  a->Store().copies.budget = one * 9 / 2;  // room for four copies and a half
  for (int i = 2; i <= 7; ++i) {
    visit(web.url("/p/" + std::to_string(i)));
    a->Wait();
  }
  auto kept = [&](int i) {
    return std::filesystem::exists(a->Store().copies.Path(web.url("/p/" + std::to_string(i))));
  };
  EXPECT_TRUE(kept(1));  // the bookmark, although the oldest
  for (int i = 2; i <= 4; ++i) EXPECT_FALSE(kept(i)) << i;
  for (int i = 5; i <= 7; ++i) EXPECT_TRUE(kept(i)) << i;

  // Recent pages cleared, the bookmark removed: its copy goes.
  tap(a->reading().Layout().Home);
  tap(a->home().Layout().Clear);
  tap(a->home().Layout().Clear);
  ASSERT_TRUE(a->Store().recent.All().empty());
  tap(a->home().Layout().Edit);
  tap(a->home().Layout().Rows[0]);
  ASSERT_TRUE(a->Store().marks.All().empty());
  EXPECT_FALSE(kept(1));
}

// The budget counts the pictures a copy lists, each once however many
// copies show it; a picture no copy lists is no longer counted.
TEST_F(AppTest, PicturesCountInTheBudgetOnce) {
  web.routes().Get(R"(/shown/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
    const std::string n = req.matches[1].str();
    res.set_content("<html><title>S" + n + "</title><body><article><h1>S" + n + "</h1><p>" +
                        std::string(400, 'x') + " words</p><img src='/harbour.jpg'><img src='/own" +
                        n + ".jpg'></article></body></html>",
                    "text/html");
  });
  // The cache files are the test's: nothing is downloaded.
  constexpr uint64_t kShared = 200'000, kOwn = 100'000;
  std::filesystem::create_directories(dir / "img");
  auto picture = [&](const std::string& path, uint64_t bytes) {
    std::ofstream(dir / "img" / (app::nameOf(web.url(path)) + ".jpg")) << std::string(bytes, 'j');
  };
  picture("/harbour.jpg", kShared);
  for (int i = 1; i <= 10; ++i) picture("/own" + std::to_string(i) + ".jpg", kOwn);
  app::Config cfg;
  cfg.Images = false;
  start(cfg);
  visit(web.url("/shown/1"));
  a->Wait();
  const std::string first = a->Store().copies.Path(web.url("/shown/1"));
  const uint64_t copy = std::filesystem::file_size(first) +
                        std::filesystem::file_size(first.substr(0, first.size() - 5) + ".pics");
  // Each copy with its pictures within a quarter of the budget; the ten
  // copies with the shared picture once just over it.
  a->Store().copies.budget = 4 * (copy + kShared + kOwn) + copy / 2;
  for (int i = 2; i <= 10; ++i) {
    visit(web.url("/shown/" + std::to_string(i)));
    a->Wait();
  }
  auto kept = [&](int i) {
    return std::filesystem::exists(a->Store().copies.Path(web.url("/shown/" + std::to_string(i))));
  };
  EXPECT_FALSE(kept(1));
  for (int i = 2; i <= 10; ++i) EXPECT_TRUE(kept(i)) << i;
  // The pictures stay in the cache, under its own rule.
  EXPECT_TRUE(std::filesystem::exists(dir / "img" / (app::nameOf(web.url("/own1.jpg")) + ".jpg")));
}

// A full disk keeps the old copy, leaves no temporary file and tells only
// the log.
TEST_F(AppTest, ACopyNotWrittenKeepsTheOldOne) {
  std::mutex logMu;
  std::vector<std::string> logged;
  app::Config cfg;
  cfg.Log = [&](const std::string& line) {
    std::lock_guard lock(logMu);
    logged.push_back(line);
  };
  start(cfg);
  visit(web.url("/a"));
  a->Wait();
  const std::filesystem::path path = a->Store().copies.Path(web.url("/a"));
  const std::string before = read("copies/" + path.filename().string());
  ASSERT_TRUE(app::parseCopy(before));
  {
    FullDisk full(8);
    tap(a->reading().Layout().Reload);
  }
  EXPECT_EQ(read("copies/" + path.filename().string()), before);
  for (const auto& f : std::filesystem::directory_iterator(dir / "copies")) {
    const std::string ext = f.path().extension().string();
    EXPECT_TRUE(ext == ".json" || ext == ".pics") << f.path();
  }
  EXPECT_EQ(a->reading().View().Page()->Title, "Story A");
  // The copy is the reader's own business, told only to the log; the
  // recent pages the user keeps are told of.
  EXPECT_EQ(a->reading().Note(), "Could not save the recent pages (is the disk full?).");
  std::lock_guard lock(logMu);
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(logged[0], "saved copy of " + web.url("/a") + " not written: File too large");
}

// The pictures of saved copies outlive the picture cache's 72 hours.
TEST_F(AppTest, PicturesOfCopiesAreKept) {
  web.routes().Get("/pictured", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("<html><title>P</title><body><article><h1>P</h1><p>" + std::string(400, 'x') +
                        " words</p><img src='/tide.jpg'></article></body></html>",
                    "text/html");
  });
  app::Config cfg;
  cfg.Images = false;  // nothing downloaded: the cache files are the test's
  start(cfg);
  visit(web.url("/pictured"));
  a->Wait();
  const std::string pics = a->Store().copies.Path(web.url("/pictured"));
  const std::string list = read("copies/" + std::filesystem::path(pics).stem().string() + ".pics");
  ASSERT_EQ(list, app::nameOf(web.url("/tide.jpg")) + ".jpg\n");
  a.reset();

  std::filesystem::create_directories(dir / "img");
  const auto old = std::filesystem::file_time_type::clock::now() - std::chrono::hours(100);
  // A list whose copy was never written (the program ended between the
  // two files) keeps nothing, and goes.
  const std::string orphan = app::nameOf("https://gone.example/p.jpg") + ".jpg";
  const auto orphanList = dir / "copies" / (app::nameOf("https://gone.example/") + ".pics");
  std::ofstream(orphanList) << orphan << "\n";
  std::filesystem::last_write_time(orphanList, old);
  for (std::string name : {list.substr(0, list.size() - 1), std::string("other.jpg"), orphan}) {
    std::ofstream(dir / "img" / name) << "x";
    std::filesystem::last_write_time(dir / "img" / name, old);
  }
  start(cfg);
  EXPECT_TRUE(std::filesystem::exists(dir / "img" / list.substr(0, list.size() - 1)));
  EXPECT_FALSE(std::filesystem::exists(dir / "img" / "other.jpg"));
  EXPECT_FALSE(std::filesystem::exists(dir / "img" / orphan));
  visit(web.url("/pictured"));  // a copy written: the store trimmed
  a->Wait();
  EXPECT_FALSE(std::filesystem::exists(orphanList));
}

}  // namespace
