// The saved copy's file format: a page read back as it was written, and
// damaged, cut, foreign or later files refused.
#include "app/copies.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/files.h"
#include "helpers.h"

namespace {

using apptest::AppTest;

bool sameBlocks(const std::vector<page::Block>& a, const std::vector<page::Block>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const page::Block &x = a[i], &y = b[i];
    if (x.Kind != y.Kind || x.Level != y.Level || x.Text != y.Text || x.Links != y.Links ||
        x.Image != y.Image || x.Link != y.Link || x.Alt != y.Alt || bool(x.Form) != bool(y.Form) ||
        (x.Form && *x.Form != *y.Form)) {
      return false;
    }
  }
  return true;
}

app::Copy sampleCopy() {
  app::Copy c;
  c.saved = 1797000000;
  page::Page& p = c.page;
  p.URL = "https://coastal.example/essays/x?q=1";
  p.Title = "Skerryvore \u2014 a \"tower\"";
  p.Lang = "en-GB";
  p.Info = "HTTP 200, 12 kB of HTML";
  p.Links = {"https://coastal.example/a", "https://coastal.example/b"};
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
  p.Full = {para, form, page::TextBlock(page::KindPre, 0, "06:00  Wind WSW 8\ttabbed")};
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
  EXPECT_TRUE(sameBlocks(back->page.Article, c.page.Article));
  EXPECT_TRUE(sameBlocks(back->page.Full, c.page.Full));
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
      {"no address", replace("\"url\":\"https://coastal.example/essays/x?q=1\"", "\"url\":\"\"")},
  };
  for (const Row& r : rows) EXPECT_FALSE(app::parseCopy(r.text)) << r.name;
  // Deep nesting is refused without a deep recursion.
  EXPECT_FALSE(app::parseCopy(std::string(100000, '[') + std::string(100000, ']')));
}

// Without the network a page opens from its copy, with a note; RELOAD with
// the network back shows the live page. A site's own error never does.
TEST_F(AppTest, ASavedCopyStandsInWithoutTheNetwork) {
  start();
  visit(web.url("/a"));
  a->Wait();  // the copy is written in the background
  const std::string path = a->copyPath(web.url("/a"));
  ASSERT_TRUE(std::filesystem::exists(path));
  const std::string name = "copies/" + std::filesystem::path(path).filename().string();
  ASSERT_TRUE(app::parseCopy(read(name)));
  EXPECT_TRUE(a->hasCopy(web.url("/a")));
  EXPECT_FALSE(a->hasCopy(web.url("/b")));
  a->Swipe(-100);
  a->Swipe(-100);
  const int left = a->docPage;
  tap(a->pgLay.Home);
  a->Wait();
  a.reset();

  // The site gone: the copy, at the place it was left, with its note.
  const std::string address = web.url("/a");
  web.stop();
  start();
  {
    std::lock_guard lock(a->mu);
    a->visit(stop.get_token(), address, app::Opening{.resume = true});
  }
  a->Wait();
  ASSERT_EQ(a->cur->Title, "Story A");
  EXPECT_EQ(a->docPage, left);
  EXPECT_TRUE(a->note.starts_with("Saved copy from 20")) << a->note;
  EXPECT_TRUE(a->note.ends_with(" \u2014 the page could not be reached.")) << a->note;

  // A damaged copy is removed: the error page.
  a->Wait();
  a.reset();
  write(name, "{\"tolvane-copy\": 1, \"url");
  start();
  visit(address);
  EXPECT_EQ(a->cur->Title, "Could not open the page");
  EXPECT_FALSE(std::filesystem::exists(path));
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
  tap(a->pgLay.Reload);
  EXPECT_EQ(a->cur->Title, "Could not open the page");
  EXPECT_TRUE(a->note.empty());
}

// Beyond the budget the oldest copies of pages that are only recent go
// first, a bookmark's last; a bookmark removed while its page is not a
// recent one takes its copy with it.
TEST_F(AppTest, CopiesKeepToTheirBudget) {
  write("bookmarks.txt", "One | " + web.url("/p/1") + "\n");
  start();
  visit(web.url("/p/1"));
  a->Wait();
  const uint64_t one = std::filesystem::file_size(a->copyPath(web.url("/p/1")));
  a->copiesBudget = one * 5 / 2;  // room for two copies and a half
  for (int i = 2; i <= 5; ++i) {
    visit(web.url("/p/" + std::to_string(i)));
    a->Wait();
  }
  auto kept = [&](int i) {
    return std::filesystem::exists(a->copyPath(web.url("/p/" + std::to_string(i))));
  };
  EXPECT_TRUE(kept(1));  // the bookmark, although the oldest
  EXPECT_FALSE(kept(2));
  EXPECT_FALSE(kept(3));
  EXPECT_FALSE(kept(4));
  EXPECT_TRUE(kept(5));

  // Recent pages cleared, the bookmark removed: its copy goes.
  tap(a->pgLay.Home);
  tap(a->homeLay.Clear);
  tap(a->homeLay.Clear);
  ASSERT_TRUE(a->recent.empty());
  tap(a->homeLay.Edit);
  tap(a->homeLay.Rows[0]);
  ASSERT_TRUE(a->marks.empty());
  EXPECT_FALSE(kept(1));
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
  const std::string pics = a->copyPath(web.url("/pictured"));
  const std::string list = read("copies/" + std::filesystem::path(pics).stem().string() + ".pics");
  ASSERT_EQ(list, app::nameOf(web.url("/tide.jpg")) + ".jpg\n");
  a.reset();

  std::filesystem::create_directories(dir / "img");
  const auto old = std::filesystem::file_time_type::clock::now() - std::chrono::hours(100);
  for (std::string name : {list.substr(0, list.size() - 1), std::string("other.jpg")}) {
    std::ofstream(dir / "img" / name) << "x";
    std::filesystem::last_write_time(dir / "img" / name, old);
  }
  start(cfg);
  EXPECT_TRUE(std::filesystem::exists(dir / "img" / list.substr(0, list.size() - 1)));
  EXPECT_FALSE(std::filesystem::exists(dir / "img" / "other.jpg"));
}

}  // namespace
