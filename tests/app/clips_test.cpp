// Selecting a passage, its actions, the clippings file and the Clippings page.
#include <sys/stat.h>

#include "helpers.h"
#include "page/url.h"

namespace apptest {
namespace {

using app::clipping;
using Clips = std::vector<clipping>;

TEST(ClippingsFile, ReadingBack) {
  struct Row {
    const char* name;
    std::string text;
    Clips want;
  };
  const Row rows[] = {
      {"one record",
       "## 2026-12-15 14:03 | Title\nhttps://a.example/\nThe passage.\n\n",
       {{"2026-12-15 14:03", "Title", "https://a.example/", "The passage."}}},
      {"a title with a bar",
       "## 2026-12-15 14:03 | A | B\n\nText\nmore\n\n",
       {{"2026-12-15 14:03", "A | B", "", "Text\nmore"}}},
      {"text before the first record, a damaged record",
       "notes of my own\n## 2026-01-01 00:00 | T\nsrc\n## broken\n",
       {}},  // "src" has no passage line; "broken" has one line only
      {"a passage holding a record mark",
       "## 2026-01-01 00:00 | T\nhttps://x.example/\nfirst\n## not a header\nsecond\nthird\n\n",
       {{"2026-01-01 00:00", "T", "https://x.example/", "first"},
        {"not a header", "", "second", "third"}}},
      {"no header bar", "## when only\nsrc\ntext\n", {{"when only", "", "src", "text"}}},
      {"the passage's place",
       "## 2026-12-15 14:03 | T\nhttps://a.example/?q=1\t12\t340\tfull\nText\n\n",
       {{"2026-12-15 14:03", "T", "https://a.example/?q=1", "Text", ui::Place{12, 340}, true}}},
      {"a damaged place keeps its address",
       "## 2026-12-15 14:03 | T\nhttps://a.example/\t12\tx\tfull\nText\n\n",
       {{"2026-12-15 14:03", "T", "https://a.example/", "Text"}}},
      {"empty", "", {}},
  };
  for (const Row& r : rows) EXPECT_EQ(app::parseClippings(r.text), r.want) << r.name;

  // A passage whose lines look like a record's (a page can hold them) reads
  // back as written: it neither ends early nor plants a clipping.
  for (const std::string passage : {
           "Line one\n## looks like a header\nLine three",
           "Quoted:\n## 2026-01-01 00:00 | A clipping nobody saved\nhttps://evil.example/\nBuy.",
           "\\## already escaped\n\\\\##twice\n\\plain backslash\n##",
       }) {
    const clipping c{"2026-12-15 14:03", "Two\nlines | and a bar", "https://a.example/", passage};
    const std::string written = app::formatClipping(c);
    EXPECT_TRUE(
        written.starts_with("## 2026-12-15 14:03 | Two lines | and a bar\nhttps://a.example/\n"));
    EXPECT_EQ(written.find("\n## ", 1), std::string::npos) << written;
    const Clips back = app::parseClippings(written + app::formatClipping({"w", "t", "s", "next"}));
    ASSERT_EQ(back.size(), 2u) << written;
    EXPECT_EQ(back[0].title, "Two lines | and a bar");
    EXPECT_EQ(back[0].text, passage);
    EXPECT_EQ(back[1].text, "next");
  }

  // With its place, the record reads back whole.
  const clipping placed{"2026-12-15 14:03", "T",  "https://a.example/", "Text",
                        ui::Place{3, 17},   false};
  EXPECT_EQ(app::formatClipping(placed),
            "## 2026-12-15 14:03 | T\nhttps://a.example/\t3\t17\tarticle\nText\n\n");
  EXPECT_EQ(app::parseClippings(app::formatClipping(placed)), Clips{placed});
}

class Selection : public AppTest {
 protected:
  // The article on screen, and the position of a word's middle.
  void SetUp() override {
    AppTest::SetUp();
    app::Config cfg;
    cfg.Search = web.url("/find?q=%s");
    cfg.Rotate = TurnScreen;
    start(cfg);
    visit(web.url("/a"));
  }
  std::pair<int, int> wordPoint(int line, int word) {
    const ui::pline& l =
        a->reading().View().Doc()->pages[size_t(a->reading().View().At())][size_t(line)];
    const ui::pword& w = l.words[size_t(word)];
    return {a->Renderer().geometry.textLeft + l.x + w.x + w.w / 2, l.y + l.h / 2};
  }
  // The first line of the screen page with at least n words, from line `from`.
  int lineWithWords(size_t n, int from = 0) {
    const auto& lines = a->reading().View().Doc()->pages[size_t(a->reading().View().At())];
    for (size_t i = size_t(from); i < lines.size(); ++i) {
      if (lines[i].words.size() >= n) return int(i);
    }
    return -1;
  }
  void select(std::pair<int, int> from, std::pair<int, int> to) {
    a->Select(app::SelectPhase::Begin, from.first, from.second);
    a->Select(app::SelectPhase::Move, to.first, to.second);
    a->Select(app::SelectPhase::End, to.first, to.second);
  }
};

TEST_F(Selection, PhasesAndTheirConditions) {
  const int line = lineWithWords(4);
  ASSERT_GE(line, 0);
  // Not in the toolbar or the pager band.
  a->Select(app::SelectPhase::Begin, 300, a->Renderer().geometry.toolbarBottom - 1);
  a->Select(app::SelectPhase::Begin, 300, a->Renderer().geometry.pagerTop + 1);
  EXPECT_FALSE(a->reading().Selected().Span());
  // Moves and releases without a selection in progress are ignored.
  a->Select(app::SelectPhase::Move, wordPoint(line, 1).first, wordPoint(line, 1).second);
  EXPECT_FALSE(a->reading().Selected().Span());

  const int fast = display.count("fast");
  a->Select(app::SelectPhase::Begin, wordPoint(line, 3).first, wordPoint(line, 3).second);
  ASSERT_TRUE(a->reading().Selected().Span());
  EXPECT_EQ(display.count("fast"), fast + 1);
  a->Select(app::SelectPhase::Move, wordPoint(line, 1).first, wordPoint(line, 1).second);
  EXPECT_EQ(a->reading().Selected().Span()->second, (ui::Pos{line, 1}));
  a->Select(app::SelectPhase::End, wordPoint(line, 1).first, wordPoint(line, 1).second);
  EXPECT_TRUE(a->reading().Selected().Done());
  EXPECT_EQ(display.count("normal"), 1);
  ASSERT_EQ(a->reading().Layout().Actions.size(), 5u);

  // Backwards from word 3 to word 1: the words in reading order.
  const auto& words =
      a->reading().View().Doc()->pages[size_t(a->reading().View().At())][size_t(line)].words;
  tap(a->reading().Layout().Actions[0]);  // COPY
  EXPECT_EQ(a->Clipboard(), words[1].s + " " + words[2].s + " " + words[3].s);
  EXPECT_EQ(a->reading().Note(), "Copied. Tap PASTE on the keyboard to use it.");
  EXPECT_FALSE(a->reading().Selected().Span());

  // A tap off the actions cancels and follows nothing.
  select(wordPoint(line, 0), wordPoint(line, 1));
  const std::string url = a->reading().View().Page()->URL;
  a->Tap(stop.get_token(), wordPoint(line, 0).first, wordPoint(line, 0).second);
  EXPECT_FALSE(a->reading().Selected().Span());
  EXPECT_EQ(a->reading().View().Page()->URL, url);
  // So does a swipe, without turning the page.
  select(wordPoint(line, 0), wordPoint(line, 1));
  a->Swipe(-300);
  EXPECT_FALSE(a->reading().Selected().Span());
  EXPECT_EQ(a->reading().View().At(), 0);
}

// A screen opened over a passage being marked ends the marking and its
// fast waveform.
TEST_F(Selection, AScreenOverAPassageBeingMarkedEndsIt) {
  const int line = lineWithWords(2);
  ASSERT_GE(line, 0);
  a->Select(app::SelectPhase::Begin, wordPoint(line, 0).first, wordPoint(line, 0).second);
  ASSERT_TRUE(a->reading().Selected().Marking());
  display.calls.clear();
  {
    const auto lock = a->Lock();
    app::OpenSettings(*a);
  }
  EXPECT_FALSE(a->reading().Selected());
  EXPECT_EQ(display.calls, (std::vector<std::string>{"normal", "present"}));
}

// Turning the tablet while a passage is being marked ends the selection,
// and the fast waveform with it, before the turned screen's frame.
TEST_F(Selection, RotationWhileMarkingEndsTheFastWaveform) {
  const int line = lineWithWords(2);
  ASSERT_GE(line, 0);
  a->Select(app::SelectPhase::Begin, wordPoint(line, 0).first, wordPoint(line, 0).second);
  ASSERT_TRUE(a->reading().Selected().Span());
  ASSERT_FALSE(a->reading().Selected().Done());
  display.calls.clear();
  a->SetRotation(1);
  EXPECT_FALSE(a->reading().Selected().Span());
  EXPECT_EQ(display.calls, (std::vector<std::string>{"normal", "present", "deep"}));
  // The pen's release after the turn marks nothing.
  display.calls.clear();
  a->Select(app::SelectPhase::End, 500, 600);
  EXPECT_FALSE(a->reading().Selected().Span());
  EXPECT_TRUE(display.calls.empty());
}

TEST_F(Selection, SearchTakesTheFirst200Bytes) {
  // From the first word of the page to the last.
  const auto& lines = a->reading().View().Doc()->pages[0];
  const int last = int(lines.size()) - 1;
  const int first = lineWithWords(1);
  select(wordPoint(first, 0), wordPoint(last, int(lines[size_t(last)].words.size()) - 1));
  ASSERT_TRUE(a->reading().Selected().Done());
  tap(a->reading().Layout().Actions[1]);
  auto u = page::Url::Parse(a->reading().View().Page()->URL);
  ASSERT_TRUE(u);
  EXPECT_EQ(u->Path(), "/find");
  const std::string q = *u->QueryValue("q");
  EXPECT_LE(q.size(), 200u);
  EXPECT_GE(q.size(), 190u);
  EXPECT_TRUE(q.starts_with("Story A"));
}

TEST_F(Selection, SaveClipAndTheClippingsPage) {
  const int line = lineWithWords(3);
  select(wordPoint(line, 0), wordPoint(line, 1));
  tap(a->reading().Layout().Actions[2]);
  EXPECT_EQ(a->reading().Note(), "Saved to Clippings, on the home screen.");
  select(wordPoint(line, 1), wordPoint(line, 2));
  tap(a->reading().Layout().Actions[2]);
  Clips saved = a->Store().clips.Newest();
  ASSERT_EQ(saved.size(), 2u);
  EXPECT_EQ(saved[0].title, "Story A");
  EXPECT_EQ(saved[0].src, web.url("/a"));
  struct stat st;
  ASSERT_EQ(::stat((dir / "clippings.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);

  // Home: the Clippings row first, under the page to continue.
  tap(a->reading().Layout().Home);
  ASSERT_GE(a->home().Rows().size(), 2u);
  EXPECT_EQ(a->home().Rows()[0].URL, web.url("/a"));
  EXPECT_EQ(a->home().Rows()[1], (app::mark{"Highlights and clippings", "reader:clippings"}));
  tap(a->home().Layout().Rows[1]);
  ASSERT_EQ(a->reading().View().Page()->URL, "reader:clippings");
  EXPECT_EQ(a->reading().Cache().cache.count("reader:clippings"), 0u);
  EXPECT_EQ(a->Store().recent.All().front().URL, web.url("/a"));
  const auto& full = a->reading().View().Page()->Full;
  // Heading, then newest first: title, caption with its link and REMOVE,
  // the passage.
  ASSERT_GE(full.size(), 8u);
  EXPECT_EQ(full[1].Text, "Story A");
  EXPECT_EQ(full[3].Text, saved[1].text);
  const page::Block& caption = full[2];
  EXPECT_EQ(caption.Kind, page::KindCaption);
  const std::string host = "127.0.0.1:" + std::to_string(web.port()) + "/a";
  EXPECT_EQ(caption.Text, saved[1].when + "  \u00b7  " + host + "  \u00b7  REMOVE");
  ASSERT_EQ(caption.Links.size(), 2u);
  EXPECT_EQ(caption.Links[0].Start, int(saved[1].when.size()) + 6);
  EXPECT_EQ(caption.Links[0].End, caption.Links[0].Start + int(host.size()));
  EXPECT_EQ(caption.Links[1].End, int(caption.Text.size()));
  EXPECT_EQ(a->reading().View().Page()->Links[size_t(caption.Links[0].Link - 1)], web.url("/a"));

  // REMOVE: the clipping goes from the file, the page is made again.
  const auto& hits = a->reading().View().Doc()->hits[0];
  auto remove = std::find_if(hits.begin(), hits.end(),
                             [&](const ui::hit& x) { return x.link == caption.Links[1].Link; });
  ASSERT_NE(remove, hits.end());
  tap(remove->rc);
  ASSERT_EQ(a->reading().View().Page()->URL, "reader:clippings");
  saved = a->Store().clips.Newest();
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_EQ(saved[0].text, "A linked");
  EXPECT_EQ(a->Store().clips.Count(), 1);
  EXPECT_EQ(a->reading().View().Page()->Full[3].Text, "A linked");

  // A passage saved from the Clippings page has no source.
  {
    const auto lock = a->Lock();
    EXPECT_TRUE(a->reading().saveClip("again"));
  }
  EXPECT_EQ(a->Store().clips.Newest().back().src, "");
}

// A clipping's link opens its page at the passage; one saved before
// passages had places opens at the top.
TEST_F(Selection, AClippingsLinkOpensAtThePassage) {
  a->Swipe(-100);
  a->Swipe(-100);
  ASSERT_EQ(a->reading().View().At(), 2);
  const int line = lineWithWords(3, 4);
  ASSERT_GE(line, 0);
  // Marked backwards: the passage starts at the earlier word.
  select(wordPoint(line, 2), wordPoint(line, 1));
  tap(a->reading().Layout().Actions[2]);
  ASSERT_EQ(a->reading().Note(), "Saved to Clippings, on the home screen.");
  const ui::pline& l = a->reading().View().Doc()->pages[2][size_t(line)];
  EXPECT_EQ(a->Store().clips.Newest().back().at, (ui::Place{l.block, l.words[1].at}));
  std::ofstream(dir / "clippings.txt", std::ios::app) << "## 2026-01-01 00:00 | Older\n"
                                                      << web.url("/a") << "\nAn older passage.\n\n";

  // Newest first: the old clipping's link, then the new one's.
  auto follow = [&](int link) {
    tap(a->reading().Layout().Home);
    tap(homeRow("reader:clippings"));
    ASSERT_EQ(a->reading().View().Page()->URL, "reader:clippings");
    const auto& hits = a->reading().View().Doc()->hits[size_t(a->reading().View().At())];
    auto h =
        std::find_if(hits.begin(), hits.end(), [&](const ui::hit& x) { return x.link == link; });
    ASSERT_NE(h, hits.end());
    tap(h->rc);
    ASSERT_EQ(a->reading().View().Page()->URL, web.url("/a"));
  };
  follow(1);
  EXPECT_EQ(a->reading().View().At(), 0);
  follow(3);  // (2 is the first one's REMOVE)
  EXPECT_EQ(a->reading().View().At(), 2);
}

TEST_F(Selection, AFailedSaveSaysSo) {
  std::filesystem::create_directory(dir / "clippings.txt");
  const int line = lineWithWords(2);
  select(wordPoint(line, 0), wordPoint(line, 1));
  tap(a->reading().Layout().Actions[2]);
  EXPECT_EQ(a->reading().Note(), "Could not save the clipping.");
}

TEST_F(AppTest, AnEmptyClippingsPage) {
  start();
  visit("reader:clippings");
  ASSERT_EQ(a->reading().View().Page()->Full.size(), 3u);
  EXPECT_EQ(a->reading().View().Page()->Full[1].Text,
            "Nothing saved yet. Select text on any page with the pen and tap HIGHLIGHT or SAVE "
            "CLIP.");
  EXPECT_TRUE(a->home().Rows().empty() || a->home().Rows()[0].URL != "reader:clippings");
}

}  // namespace
}  // namespace apptest
