// The owners of the App's state, on their own.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/history.h"
#include "app/screens/keyboard.h"
#include "app/screens/reading.h"
#include "app/stores/pictures.h"
#include "app/stores/places.h"

namespace {

using ui::Pos;

// The selection's phases keep its two fields together, and clearing says
// whether the pen was still down.
TEST(SelectionOwner, PhasesKeepStartEndAndDoneTogether) {
  app::Selection s;
  EXPECT_FALSE(s.Extend({1, 1}));  // nothing begun
  EXPECT_FALSE(s.Finish({1, 1}));
  EXPECT_FALSE(s.Clear());

  s.Begin({2, 3});
  EXPECT_TRUE(s.Marking());
  EXPECT_FALSE(s.Extend({2, 3}));  // the same word: nothing to redraw
  EXPECT_TRUE(s.Extend({4, 0}));
  EXPECT_TRUE(s.Finish({4, 1}));
  EXPECT_EQ(s.Span(), (std::pair{Pos{2, 3}, Pos{4, 1}}));
  EXPECT_TRUE(s.Done());
  EXPECT_FALSE(s.Marking());
  EXPECT_FALSE(s.Extend({5, 0}));  // lifted: the end stays
  EXPECT_FALSE(s.Finish({5, 0}));
  EXPECT_FALSE(s.Clear());  // done: no fast waveform to end
  EXPECT_FALSE(s);
  EXPECT_FALSE(s.Done());

  s.Begin({0, 0});
  EXPECT_TRUE(s.Clear());  // cut short while marking
  EXPECT_FALSE(s);
}

// Opening a page after going back drops the entries ahead; moving past
// either end is refused and changes nothing.
TEST(HistoryOwner, PushMoveAndLeave) {
  app::History h;
  EXPECT_FALSE(h.BackOK());
  EXPECT_FALSE(h.Move(-1));
  for (const char* url : {"a", "b", "c"}) h.Push(url);
  h.Leave(ui::Place{4, 17}, true);
  EXPECT_EQ(h.Move(-2), (app::entry{"a", {}, false}));
  EXPECT_FALSE(h.Move(-1));
  EXPECT_EQ(h.hi, 0);
  EXPECT_EQ(h.hist[2], (app::entry{"c", ui::Place{4, 17}, true}));  // where the user left it
  h.Push("d");
  EXPECT_EQ(h.hist.size(), 2u);
  EXPECT_EQ(h.hi, 1);
  EXPECT_TRUE(h.BackOK());
  EXPECT_FALSE(h.FwdOK());
}

// A page of its own address, as the cache keeps it.
std::shared_ptr<const page::Page> pageAt(const std::string& url) {
  auto p = std::make_shared<page::Page>();
  p->URL = url;
  return p;
}

// Beyond kCacheKeys addresses the oldest pages go, but never the one on view.
TEST(PageCacheOwner, EvictsTheOldestButThePageOnView) {
  app::PageCache c;
  const auto first = pageAt("https://first/");
  c.Put("first", first, nullptr);  // two addresses: the one asked for and its own
  for (int i = 0; i < app::kCacheKeys / 2 - 1; ++i) {
    c.Put("p" + std::to_string(i), pageAt("https://p" + std::to_string(i) + "/"), nullptr);
  }
  EXPECT_EQ(c.Get("first"), first);
  c.Put("next", pageAt("https://next/"), first);  // first is on view
  EXPECT_EQ(c.Get("first"), first);
  EXPECT_EQ(c.Get("https://first/"), first);
  EXPECT_EQ(c.order.size(), size_t(app::kCacheKeys));
  c.Put("later", pageAt("https://later/"), nullptr);
  EXPECT_EQ(c.Get("p0"), nullptr);  // the oldest not on view went
  EXPECT_NE(c.Get("later"), nullptr);
}

// An address put again moves to the newest end of the order and stands
// there once: the older place of it cannot evict the page just stored.
TEST(PageCacheOwner, AnAddressPutAgainStaysUntilItIsTheOldest) {
  app::PageCache c;
  c.Put("https://a/", pageAt("https://a/"), nullptr);  // asked for as its own address
  const auto reloaded = pageAt("https://a/");
  c.Put("https://a/", reloaded, nullptr);
  EXPECT_EQ(c.order, std::vector<std::string>{"https://a/"});
  for (int i = 0; i < app::kCacheKeys - 1; ++i) {
    const std::string url = "https://p" + std::to_string(i) + "/";
    c.Put(url, pageAt(url), nullptr);
  }
  EXPECT_EQ(c.Get("https://a/"), reloaded);  // still within the newest kCacheKeys
  c.Put("https://last/", pageAt("https://last/"), nullptr);
  EXPECT_EQ(c.Get("https://a/"), nullptr);  // now the oldest
  EXPECT_EQ(c.order.size(), size_t(app::kCacheKeys));
}

// The page on view, passed over while it is the oldest, stays in the order:
// once another page is on view it is evicted like any other, and the cache
// never holds more than kCacheKeys addresses besides the page on view.
TEST(PageCacheOwner, ThePageOnViewIsEvictedOnceItIsNoLongerOnView) {
  app::PageCache c;
  const auto first = pageAt("https://first/");
  c.Put("https://first/", first, nullptr);
  for (int i = 0; i < app::kCacheKeys - 1; ++i) {
    const std::string url = "https://p" + std::to_string(i) + "/";
    c.Put(url, pageAt(url), nullptr);
  }
  c.Put("https://next/", pageAt("https://next/"), first);  // first, the oldest, is on view
  EXPECT_EQ(c.Get("https://first/"), first);
  for (int i = 0; i < app::kCacheKeys; ++i) {
    const std::string url = "https://q" + std::to_string(i) + "/";
    c.Put(url, pageAt(url), nullptr);
  }
  EXPECT_EQ(c.Get("https://first/"), nullptr);
  EXPECT_EQ(c.cache.size(), size_t(app::kCacheKeys));
  for (const std::string& key : c.order) EXPECT_TRUE(c.cache.contains(key)) << key;
}

// Shift lasts one key; erasing takes whole characters; nothing is typed or
// pasted past kMaxTyped bytes, and a paste is cut at a character.
TEST(KeyboardOwner, TypeShiftEraseAndPaste) {
  app::Keyboard k;
  k.Open(app::keysAddress, nullptr, {{"A", "https://a/"}});
  k.Shift();
  k.Type("a");
  k.Type("b");
  EXPECT_EQ(k.keysText, "Ab");
  EXPECT_FALSE(k.keysShift);
  k.Type("\xC3\xA9");  // é
  EXPECT_TRUE(k.Erase());
  EXPECT_EQ(k.keysText, "Ab");
  k.Clear();
  EXPECT_FALSE(k.Erase());
  k.Paste("two\n  lines");
  EXPECT_EQ(k.keysText, "two lines");

  k.Open(app::keysAddress, nullptr, {});
  EXPECT_EQ(k.keysText, "");
  EXPECT_TRUE(k.picks.empty());
  k.Paste(std::string(app::kMaxTyped - 1, 'x') + "\xC3\xA9");  // é would pass the limit
  EXPECT_EQ(k.keysText.size(), app::kMaxTyped - 1);
  k.Type("y");
  k.Type("z");
  EXPECT_EQ(k.keysText.size(), app::kMaxTyped);
}

// An address opened to edit is selected: typing or erasing replaces it
// whole; the cursor keys end the selection at its start or end; typing
// and erasing happen at the cursor, a whole character at a time.
TEST(KeyboardOwner, EditingAtTheCursor) {
  app::Keyboard k;
  k.Open(app::keysAddress, nullptr, {}, "https://caf\xC3\xA9.example/a");
  EXPECT_TRUE(k.selected);
  EXPECT_EQ(k.cursor, k.keysText.size());
  k.Type("x");
  EXPECT_EQ(k.keysText, "x");  // replaced
  EXPECT_FALSE(k.selected);

  k.Open(app::keysAddress, nullptr, {}, "caf\xC3\xA9/b");
  EXPECT_TRUE(k.Move(-1));  // the selection ends at its start
  EXPECT_EQ(k.cursor, 0u);
  EXPECT_FALSE(k.Move(-1));
  k.Type("w");
  EXPECT_EQ(k.keysText, "wcaf\xC3\xA9/b");
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(k.Move(+1));  // past "caf" and the two-byte é
  EXPECT_EQ(k.cursor, 6u);
  EXPECT_TRUE(k.Erase());  // é, whole
  EXPECT_EQ(k.keysText, "wcaf/b");
  EXPECT_EQ(k.cursor, 4u);
  k.Place(2);
  k.Paste("  two\n words ");
  EXPECT_EQ(k.keysText, "wctwo wordsaf/b");  // collapsed, its ends trimmed
  k.Place(100);                              // past the end: at the end
  EXPECT_EQ(k.cursor, k.keysText.size());
  EXPECT_TRUE(k.Move(-1));
  EXPECT_FALSE(k.Move(+1) && k.Move(+1));

  // Erasing a selection empties the text; a too long address is cut at a
  // character.
  k.Open(app::keysAddress, nullptr, {}, "abc");
  EXPECT_TRUE(k.Erase());
  EXPECT_EQ(k.keysText, "");
  k.Open(app::keysAddress, nullptr, {}, std::string(app::kMaxTyped - 1, 'x') + "\xC3\xA9");
  EXPECT_EQ(k.keysText.size(), app::kMaxTyped - 1);
  // Nothing is typed past the limit, even in the middle.
  k.Place(3);
  k.Type("yy");
  EXPECT_EQ(k.keysText.size(), app::kMaxTyped - 1);
}

ui::Image sized(int w, int h) {
  return ui::Image::New(w, h);
}

// Pictures are decoded once, and the store starts afresh when the next
// would pass its count or its bytes.
TEST(PictureStoreOwner, DecodesOnceWithinCountAndBytes) {
  app::PictureStore store;
  int decoded = 0;
  auto small = [&] {
    ++decoded;
    return std::optional<ui::Image>(sized(10, 10));
  };
  ASSERT_TRUE(store.Get("a", small));
  ASSERT_TRUE(store.Get("a", small));
  EXPECT_EQ(decoded, 1);
  ASSERT_TRUE(store.SizeOf("a"));
  EXPECT_EQ(store.SizeOf("a")->Width, 10);
  EXPECT_FALSE(store.SizeOf("b"));
  EXPECT_FALSE(store.Get("none", [] { return std::optional<ui::Image>(); }));

  for (size_t i = 1; i < app::kDecodedPictures; ++i) store.Get("p" + std::to_string(i), small);
  EXPECT_EQ(store.Addresses().size(), app::kDecodedPictures);
  store.Get("one more", small);  // past the count
  EXPECT_EQ(store.Addresses(), std::vector<std::string>{"one more"});

  // 4 MiB pictures: six fill 24 MiB exactly, the seventh starts afresh.
  app::PictureStore bytes;
  auto big = [] { return std::optional<ui::Image>(sized(1024, 1024)); };
  for (int i = 0; i < 6; ++i) bytes.Get("big" + std::to_string(i), big);
  EXPECT_EQ(bytes.Addresses().size(), 6u);
  bytes.Get("big6", big);
  EXPECT_EQ(bytes.Addresses(), std::vector<std::string>{"big6"});
}

// The places file both ways: good lines read back as written, bad ones
// cost only themselves, the last line of an address wins, and no more than
// kMaxPlaces are kept, the oldest going first.
TEST(PlacesFile, BothWaysAndBadLines) {
  app::Places p;
  p.Put({"https://a.example/x?q=1", ui::Place{3, 120}, false});
  p.Put({"https://b.example/", ui::Place{0, 0}, true});
  const std::string text = app::formatPlaces(p);
  EXPECT_EQ(text,
            "https://a.example/x?q=1\t3\t120\tarticle\n"
            "https://b.example/\t0\t0\tfull\n");
  EXPECT_EQ(app::parsePlaces(text).kept, p.kept);
  // The words left go after the progress, and read back.
  app::Places left;
  left.Put({"https://d.example/", ui::Place{2, 4}, false, 40, false, 1234});
  EXPECT_EQ(app::formatPlaces(left), "https://d.example/\t2\t4\tarticle\t40\tleft=1234\n");
  EXPECT_EQ(app::parsePlaces(app::formatPlaces(left)).kept, left.kept);

  struct Row {
    std::string line;
    bool kept;
  };
  const Row rows[] = {
      {"https://c.example/\t1\t2\tfull", true},
      {"https://c.example/\t1\t2\tfull\r", false},                     // a foreign line ending
      {"https://c.example/\t1\t2", false},                             // a field short
      {"https://c.example/\t1\t2\tfull\textra", false},                // not a percent
      {"https://c.example/\t1\t2\tfull\t42", true},                    // with its progress
      {"https://c.example/\t1\t2\tfull\t100\tread", true},             // and read
      {"https://c.example/\t1\t2\tfull\t101", false},                  // past the end
      {"https://c.example/\t1\t2\tfull\t42\tdone", false},             // not "read"
      {"https://c.example/\t1\t2\tfull\t42\tread\tx", false},          // one too many
      {"https://c.example/\t1\t2\tfull\t42\tleft=1200", true},         // the words left
      {"https://c.example/\t1\t2\tfull\t100\tread\tleft=0", true},     // read, and left
      {"https://c.example/\t1\t2\tfull\t42\tleft=12\tleft=3", false},  // twice
      {"https://c.example/\t1\t2\tfull\t42\tleft=-3", false},
      {"https://c.example/\t1\t2\tfull\t42\tleft=99999999", false},  // past any page
      {"https://c.example/\t1\t2\tfull\t42\tleft=3\tread", false},   // out of order
      {"https://c.example/\t1\t2\tfull\t42\tread\tleft=3\tx", false},
      {"https://c.example/\t-1\t2\tarticle", false},          // a negative block
      {"https://c.example/\t1\t2x\tarticle", false},          // not a number
      {"https://c.example/\t1\t9999999999\tarticle", false},  // too large
      {"https://c.example/\t1\t2\tsideways", false},          // an unknown view
      {"\t1\t2\tfull", false},                                // no address
      {"https://c.example/\xff\t1\t2\tfull", false},          // not UTF-8
      {"https://c.example/ x\t1\t2\tfull", false},            // a space in the address
      {"", false},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(app::parsePlaces(r.line + "\n").kept.size(), r.kept ? 1u : 0u) << r.line;
  }
  // Damaged lines among good ones cost only themselves; the last line of
  // an address wins.
  const app::Places mixed = app::parsePlaces(
      "https://a/\t1\t1\tfull\ngarbage\nhttps://b/\t2\t2\tarticle\nhttps://a/\t5\t6\tarticle\n");
  ASSERT_EQ(mixed.kept.size(), 2u);
  EXPECT_EQ(mixed.Get("https://a/"), (app::KeptPlace{"https://a/", ui::Place{5, 6}, false}));
  EXPECT_EQ(mixed.kept.back().url, "https://a/");

  app::Places many;
  for (size_t i = 0; i < app::kMaxPlaces + 5; ++i) {
    many.Put({"https://p" + std::to_string(i) + "/", ui::Place{}, false});
  }
  EXPECT_EQ(many.kept.size(), app::kMaxPlaces);
  EXPECT_FALSE(many.Get("https://p4/"));
  EXPECT_TRUE(many.Get("https://p5/"));
}

// How far a page was read goes with its place; a page once read stays read
// when the user goes back into it, and a line of an older file reads as a
// place of unknown progress.
TEST(PlacesFile, Progress) {
  app::Places p;
  p.Put({.url = "https://a/", .at = {2, 0}, .percent = 30});
  p.Put({.url = "https://b/", .at = {9, 0}, .percent = 100, .read = true});
  p.Put({.url = "https://b/", .at = {1, 0}, .percent = 10});
  EXPECT_TRUE(p.Get("https://b/")->read);
  EXPECT_EQ(p.Get("https://b/")->percent, 10);
  const std::string text = app::formatPlaces(p);
  EXPECT_EQ(text,
            "https://a/\t2\t0\tarticle\t30\n"
            "https://b/\t1\t0\tarticle\t10\tread\n");
  EXPECT_EQ(app::parsePlaces(text).kept, p.kept);
  const app::Places old = app::parsePlaces("https://a/\t2\t0\tfull\n");
  EXPECT_EQ(old.Get("https://a/")->percent, -1);
  EXPECT_FALSE(old.Get("https://a/")->read);
  // A clipping's source stays four fields.
  EXPECT_EQ(app::formatPlace(*p.Get("https://b/")), "https://b/\t1\t0\tarticle");
}

}  // namespace
