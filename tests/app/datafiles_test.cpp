// The data files at their limits: larger than real use makes them, or
// written to a disk that is full.
#include <filesystem>

#include "helpers.h"

namespace apptest {
namespace {

namespace fs = std::filesystem;

std::string clippingRecord(int i, size_t bytes) {
  return app::formatClipping({"2026-12-15 14:03", "Title " + std::to_string(i),
                              "https://c.example/" + std::to_string(i),
                              "Passage " + std::to_string(i) + " " + std::string(bytes, 'x')});
}

TEST_F(AppTest, AFullDiskSaysSoAndLosesNothing) {
  write("bookmarks.txt", "Kept | https://kept.example/\n");
  start();
  visit(web.url("/a"));
  const std::string before = read("bookmarks.txt");
  {
    FullDisk full(8);
    tap(a->reading().Layout().Save);
    EXPECT_EQ(a->reading().Note(), "Could not save the bookmarks (is the disk full?).");
    EXPECT_LT(a->Store().marks.Find(web.url("/a")), 0);  // the button stays unsaved
    EXPECT_FALSE(fs::exists(dir / "bookmarks.txt.tmp"));

    // A clipping cut short is undone: the file is as it was.
    const auto lock = a->Lock();
    EXPECT_FALSE(a->reading().saveClip(std::string(200, 'p')));
  }
  EXPECT_EQ(read("bookmarks.txt"), before);
  EXPECT_EQ(fs::file_size(dir / "clippings.txt"), 0u);
  // The disk has room again: the same taps work.
  tap(a->reading().Layout().Save);
  EXPECT_GE(a->Store().marks.Find(web.url("/a")), 0);
  EXPECT_EQ(app::readMarks((dir / "bookmarks.txt").string()).size(), 2u);

  // Removing a bookmark on the home screen that cannot be written back keeps it.
  tap(a->reading().Layout().Home);
  tap(a->home().Layout().Edit);
  {
    FullDisk full(8);
    tap(a->home().Layout().Rows[0]);
  }
  EXPECT_EQ(a->home().Status(), "Could not save the bookmarks (is the disk full?).");
  EXPECT_EQ(a->Store().marks.All().size(), 2u);

  // A size or style that cannot be kept says so, on either screen.
  tap(a->home().Layout().Edit);
  const std::string settings = read("settings.txt");
  {
    FullDisk full(4);
    EXPECT_EQ(chooseSize(a->home().Layout().Size, 2),
              "Could not save the settings (is the disk full?).");
    tap(a->home().Layout().Style);
    EXPECT_EQ(a->home().Status(), "Could not save the settings (is the disk full?).");
    visit(web.url("/a"));
    EXPECT_EQ(chooseSize(a->reading().Layout().Size, 0),
              "Could not save the settings (is the disk full?).");
  }
  EXPECT_EQ(read("settings.txt"), settings);
}

// No write is dropped: the recent pages and the reading places that could
// not be kept are told, on the screen that comes next.
TEST_F(AppTest, TheListsKeptAsOneReadsSayWhenTheyCannotBeWritten) {
  start();
  visit(web.url("/a"));
  const std::string places = read("places.txt");
  {
    FullDisk full(8);
    tap(a->reading().Layout().Next);
    tap(a->reading().Layout().Home);  // the place on /a is kept as the page is left
    EXPECT_EQ(a->home().Status(), "Could not save the reading places (is the disk full?).");
    visit(web.url("/b"));
    EXPECT_EQ(a->reading().Note(), "Could not save the recent pages (is the disk full?).");
  }
  EXPECT_EQ(read("places.txt"), places);
  // With room again, the place not written comes with the next page left.
  visit(web.url("/a"));
  const std::string now = read("places.txt");
  EXPECT_NE(now.find(web.url("/a") + "\t"), std::string::npos);
  EXPECT_NE(now.find(web.url("/b") + "\t"), std::string::npos);
}

// CLEAR RECENT that cannot empty its file keeps the list, and what goes
// with it (the places, the copies), as a bookmark that cannot be removed
// stays. (The file is emptied through a temporary file beside it, here a
// folder in its way.)
TEST_F(AppTest, ClearRecentThatCannotBeWrittenKeepsTheList) {
  write("bookmarks.txt", "");
  write("history.txt", "One | " + web.url("/p/1") + "\nTwo | " + web.url("/p/2") + "\n");
  write("places.txt", web.url("/p/1") + "\t0\t0\tarticle\n");
  start();
  ASSERT_TRUE(keepCopy(web.url("/p/1")));
  const std::string places = read("places.txt");
  tap(a->home().Layout().Clear);
  fs::create_directory(dir / "history.txt.tmp");
  tap(a->home().Layout().Clear);
  EXPECT_EQ(a->home().Status(), "Could not clear the recent pages (is the disk full?).");
  EXPECT_EQ(a->Store().recent.All().size(), 2u);
  EXPECT_GT(homeRow(web.url("/p/2")).Y1, 0);  // still on the home screen
  EXPECT_EQ(read("places.txt"), places);
  EXPECT_TRUE(a->Store().copies.Has(web.url("/p/1")));
  EXPECT_EQ(a->Store().recent.Clear().error(),
            (app::StoreFault{"history.txt", app::StoreFault::What::Uncleared, EISDIR}));
}

// A store's failure is a value: the file, what failed and the errno.
TEST_F(AppTest, AStoresFailureSaysWhatFailedAndWhy) {
  start();
  using What = app::StoreFault::What;
  FullDisk full(0);
  const app::Stored toggled = a->Store().marks.Toggle({"T", "https://t.example/"});
  ASSERT_FALSE(toggled);
  EXPECT_EQ(toggled.error(), (app::StoreFault{"bookmarks.txt", What::Unwritten, EFBIG}));
  const app::Stored clip = a->Store().clips.Append({"2026-12-15 14:03", "T", "", "Text"});
  ASSERT_FALSE(clip);
  EXPECT_EQ(clip.error().file, "clippings.txt");
  EXPECT_EQ(clip.error().error, EFBIG);
  // The user's words, from one place.
  struct Case {
    app::StoreFault fault;
    const char* told;
  };
  const Case cases[] = {
      {{"bookmarks.txt", What::TooLarge}, "bookmarks.txt is too large to change here."},
      {{"settings.txt", What::Unread}, "settings.txt could not be read, so it is not changed."},
      {{"places.txt", What::Unwritten, ENOSPC},
       "Could not save the reading places (is the disk full?)."},
      {{"clippings.txt", What::Unwritten, EFBIG}, "Could not save the clipping."},
  };
  for (const Case& c : cases) EXPECT_EQ(app::told(c.fault), c.told) << c.told;
}

// A data file that exists but cannot be read (here a link to a folder,
// which fails even for root) is not taken for an empty one: it is never
// written back, and the home screen says so once.
TEST_F(AppTest, AFileThatCannotBeReadIsNeverWrittenBack) {
  fs::create_directories(dir / "elsewhere");
  const char* names[] = {"bookmarks.txt", "history.txt", "places.txt", "settings.txt",
                         "clippings.txt"};
  for (const char* name : names) fs::create_directory_symlink(dir / "elsewhere", dir / name);
  start();
  EXPECT_EQ(a->home().Status(),
            "bookmarks.txt, history.txt, places.txt, settings.txt and clippings.txt could not be "
            "read (Is a directory); they are left as they are.");
  EXPECT_TRUE(a->Store().marks.All().empty());  // no default bookmarks over the user's own
  visit(web.url("/a"));
  tap(a->reading().Layout().Save);
  EXPECT_EQ(a->reading().Note(), "bookmarks.txt could not be read, so it is not changed.");
  EXPECT_LT(a->Store().marks.Find(web.url("/a")), 0);
  a->Swipe(-100);
  tap(a->reading().Layout().Size);
  tap(onView<app::SettingsScreen>()->lay.FullOff);
  EXPECT_EQ(onView<app::SettingsScreen>()->failed,
            "settings.txt could not be read, so it is not changed.");
  tap(onView<app::SettingsScreen>()->lay.Done);
  visit(web.url("/b"));
  tap(a->reading().Layout().Home);
  EXPECT_FALSE(a->home().Status().empty());  // on the home screen until the user acts there
  tap(a->home().Layout().Edit);
  EXPECT_TRUE(a->home().Status().empty());  // told once
  for (const char* name : names) EXPECT_TRUE(fs::is_symlink(dir / name)) << name;

  // One file alone is named alone; the others are kept as usual.
  for (const char* name : names) fs::remove(dir / name);
  a->Wait();
  a.reset();
  fs::create_directory_symlink(dir / "elsewhere", dir / "places.txt");
  start();
  EXPECT_EQ(a->home().Status(),
            "places.txt could not be read (Is a directory); it is left as it is.");
  visit(web.url("/a"));
  tap(a->reading().Layout().Save);
  EXPECT_GE(a->Store().marks.Find(web.url("/a")), 0);
  EXPECT_TRUE(fs::is_symlink(dir / "places.txt"));
}

// Places of long addresses, three hundred of them, are read whole and
// written back whole: none is lost to a limit on the file.
TEST_F(AppTest, APlacesFileOfLongAddressesIsKeptWhole) {
  app::Places kept;
  for (int i = 0; i < int(app::kMaxPlaces); ++i) {
    kept.Put({"https://p.example/" + std::to_string(i) + "?" + std::string(8000, 'q'),
              ui::Place{i, 0}, false});
  }
  write("places.txt", app::formatPlaces(kept));
  ASSERT_GT(fs::file_size(dir / "places.txt"), 2u << 20);
  start();
  EXPECT_EQ(a->Store().places.All().kept, kept.kept);
  visit(web.url("/a"));
  a->Swipe(-100);
  tap(a->reading().Layout().Home);
  const app::Places back = app::parsePlaces(read("places.txt"));
  ASSERT_EQ(back.kept.size(), app::kMaxPlaces);
  EXPECT_EQ(back.kept.front(), kept.kept[1]);  // the oldest made room for the newest
  EXPECT_EQ(back.kept.back().url, web.url("/a"));
}

// A places file that cannot be written keeps the old one whole; the place
// is written with the next page left.
TEST_F(AppTest, APlaceNotWrittenKeepsTheOldFile) {
  start();
  visit(web.url("/a"));
  a->Swipe(-100);
  visit(web.url("/b"));
  const std::string before = read("places.txt");
  ASSERT_NE(before.find(web.url("/a")), std::string::npos);
  {
    FullDisk full(8);
    tap(a->reading().Layout().Home);
  }
  EXPECT_EQ(read("places.txt"), before);
  EXPECT_FALSE(fs::exists(dir / "places.txt.tmp"));
  visit(web.url("/a"));
  tap(a->reading().Layout().Home);
  EXPECT_NE(read("places.txt").find(web.url("/b")), std::string::npos);
}

TEST_F(AppTest, AClippingNeverGluesToAHalfRecord) {
  write("clippings.txt", "## 2026-12-15 14:03 | Old\nhttps://o.example/\n...the granite t");
  start();
  visit(web.url("/a"));
  {
    const auto lock = a->Lock();
    ASSERT_TRUE(a->reading().saveClip("The new passage."));
  }
  auto all = a->Store().clips.Newest();
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].text, "...the granite t");
  EXPECT_EQ(all[1].text, "The new passage.");
  EXPECT_EQ(all[1].title, "Story A");
}

TEST_F(AppTest, ABookmarkFileTooLargeIsNeverWrittenBack) {
  std::string text = "First | https://first.example/\n";
  const std::string filler = "# " + std::string(1000, '-') + "\n";
  while (text.size() <= app::kMaxMarksFile) text += filler;
  text += "Last | https://last.example/\n";
  write("bookmarks.txt", text);
  start();
  EXPECT_EQ(a->Store().marks.State(), app::Read::Cut);
  ASSERT_EQ(a->Store().marks.All().size(), 1u);
  visit(web.url("/a"));
  tap(a->reading().Layout().Save);
  EXPECT_EQ(a->reading().Note(), "bookmarks.txt is too large to change here.");
  EXPECT_LT(a->Store().marks.Find(web.url("/a")), 0);
  EXPECT_EQ(fs::file_size(dir / "bookmarks.txt"), text.size());
}

TEST_F(AppTest, TheClippingsPageOfALargeFile) {
  // Clippings beyond what one page shows; the count stays exact.
  const int kClips = 3000;
  std::string text;
  for (int i = 0; i < kClips; ++i) text += clippingRecord(i, 900);
  write("clippings.txt", text);
  // A history far longer than the App keeps.
  std::string history;
  for (int i = 0; i < 2000; ++i) history += "P | https://h.example/" + std::to_string(i) + "\n";
  write("history.txt", history);
  start();
  EXPECT_EQ(a->Store().recent.All().size(), size_t(app::kMaxRecent));
  ASSERT_FALSE(a->home().Rows().empty());
  EXPECT_EQ(a->home().Rows()[0].URL, "reader:clippings");
  EXPECT_EQ(a->Store().clips.Count(), kClips);

  visit("reader:clippings");
  const auto& full = a->reading().View().Page()->Full;
  ASSERT_GT(full.size(), 3u);
  EXPECT_EQ(full[1].Text, "Title " + std::to_string(kClips - 1));  // newest first
  const int shown = int(a->Store().clips.Newest().size());
  EXPECT_GT(shown, 100);
  EXPECT_LT(shown, kClips);
  EXPECT_EQ(full[full.size() - 2].Text,
            std::to_string(kClips - shown) +
                " older clippings are not shown here. They are kept in clippings.txt next to the "
                "app; open it on a computer to read them.");

  // A new clipping is counted and shown without reading the file again.
  {
    const auto lock = a->Lock();
    ASSERT_TRUE(a->reading().saveClip("Newest"));
  }
  EXPECT_EQ(a->Store().clips.Counted(), kClips + 1);
  EXPECT_EQ(a->Store().clips.Newest().back().text, "Newest");
  EXPECT_EQ(int(a->Store().clips.Newest(true).size()), kClips + 1);
}

TEST_F(AppTest, TheClippingsPageCanBeBookmarked) {
  write("clippings.txt", clippingRecord(1, 10));
  start();
  visit("reader:clippings");
  tap(a->reading().Layout().Save);
  EXPECT_EQ(app::readMarks((dir / "bookmarks.txt").string()).back().URL, "reader:clippings");
  a->Wait();
  a.reset();
  start();
  ASSERT_EQ(a->Store().marks.All().back().URL, "reader:clippings");
  visit(a->Store().marks.All().back().URL);
  EXPECT_EQ(a->reading().View().Page()->URL, "reader:clippings");
  EXPECT_EQ(a->reading().View().Page()->Title, "Highlights and clippings");
}

}  // namespace
}  // namespace apptest
