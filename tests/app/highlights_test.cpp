// Highlights on the reading screen: made from a marked passage, drawn,
// tapped for their actions, kept across a restart and a changed page,
// written as Markdown.
#include "page/highlights.h"

#include <gtest/gtest.h>

#include "app/highlights_send.h"
#include "app/screens/contents.h"
#include "app/screens/keyboard.h"
#include "helpers.h"

namespace apptest {
namespace {

// A page whose paragraphs can change: the one the highlight is in stays
// or goes, and words may be put before it.
struct Story {
  std::mutex mu;
  bool lead = false;  // a new paragraph before the highlighted one
  bool gone = false;  // the highlighted sentence is no longer there
  std::string html() {
    std::lock_guard lock(mu);
    std::string h = "<html><head><title>Tides</title></head><body><article><h1>Tides</h1>";
    if (lead) h += "<p>A new opening paragraph the editors put in later, of a few words.</p>";
    for (int i = 0; i < 30; ++i) {
      h += "<p>";
      if (i == 1 && !gone) h += "The moon pulls the water of the sea twice a day. ";
      h += "Paragraph " + std::to_string(i) +
           " tells of the harbour, the boats that come in at dusk and the people who wait for "
           "them on the stone quay while the light goes out over the water.</p>";
    }
    return h + "</article></body></html>";
  }
};

class Highlights : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    web.routes().Get("/tides", [this](const httplib::Request&, httplib::Response& res) {
      res.set_content(story.html(), "text/html");
    });
  }
  app::ReadingScreen& reading() { return a->reading(); }
  const ui::Doc& doc() { return *reading().View().Doc(); }

  // The line and word of a word of the screen page on view; none.
  std::optional<ui::Pos> find(std::string_view word) {
    const auto& lines = doc().pages[size_t(reading().View().At())];
    for (size_t i = 0; i < lines.size(); ++i) {
      for (size_t k = 0; k < lines[i].words.size(); ++k) {
        if (lines[i].words[k].s == word) return ui::Pos{int(i), int(k)};
      }
    }
    return std::nullopt;
  }
  std::pair<int, int> point(ui::Pos p) {
    const ui::pline& l = doc().pages[size_t(reading().View().At())][size_t(p.Line)];
    const ui::pword& w = l.words[size_t(p.Word)];
    return {l.left + l.x + w.x + w.w / 2, l.y + l.h / 2};
  }
  // Marks from one word to another and taps HIGHLIGHT.
  void highlight(std::string_view from, std::string_view to) {
    const auto p = find(from), q = find(to);
    ASSERT_TRUE(p && q) << from << " " << to;
    a->Select(app::SelectPhase::Begin, point(*p).first, point(*p).second);
    a->Select(app::SelectPhase::Move, point(*q).first, point(*q).second);
    a->Select(app::SelectPhase::End, point(*q).first, point(*q).second);
    ASSERT_EQ(reading().Layout().Actions.size(), 5u);
    tap(reading().Layout().Actions[3]);
  }
  // Whether the rule under a highlighted word is drawn in the frame shown.
  bool ruled(std::string_view word) {
    const auto p = find(word);
    if (!p) return false;
    const ui::pline& l = doc().pages[size_t(reading().View().At())][size_t(p->Line)];
    const auto [x, y] = point(*p);
    return ui::At(display.last, x, l.y + l.h - 5) == ui::DarkGrey;
  }

  Story story;
};

TEST_F(Highlights, AHighlightIsKeptDrawnNotedAndWritten) {
  start();
  visit(web.url("/tides"));
  EXPECT_FALSE(ruled("moon"));
  highlight("moon", "sea");
  ASSERT_EQ(a->Store().highlights.All().size(), 1u);
  const app::Highlight& h = a->Store().highlights.All().front();
  EXPECT_EQ(h.text, "moon pulls the water of the sea");
  EXPECT_EQ(h.before, "The ");
  EXPECT_EQ(h.after, " twice a day. Paragraph 1 tells");
  EXPECT_EQ(h.title, "Tides");
  EXPECT_TRUE(ruled("moon"));
  EXPECT_TRUE(ruled("sea"));
  EXPECT_FALSE(ruled("twice"));
  EXPECT_FALSE(reading().Selected().Span());

  // A tap on it offers its actions; NOTE takes a note on the keyboard.
  const auto [x, y] = point(*find("water"));
  a->Tap(stop.get_token(), x, y);
  a->Wait();
  ASSERT_EQ(reading().Layout().Actions.size(), 4u);
  tap(reading().Layout().Actions[0]);
  ASSERT_NE(onView<app::KeyboardScreen>(), nullptr);
  type("spring tides");
  tap(key(ui::KeySubmit));
  ASSERT_EQ(&a->onView(), &reading());
  EXPECT_EQ(a->Store().highlights.All().front().note, "spring tides");

  // The file and the Markdown beside it.
  EXPECT_NE(read("highlights.json").find("\"moon pulls the water of the sea\""), std::string::npos);
  const std::string md = read("highlights.md");
  EXPECT_NE(md.find("## Tides\n\n<" + web.url("/tides") + ">  \nRead "), std::string::npos) << md;
  EXPECT_NE(md.find("\n> moon pulls the water of the sea\n\nspring tides\n"), std::string::npos)
      << md;

  // COPY, then REMOVE.
  a->Tap(stop.get_token(), x, y);
  a->Wait();
  tap(reading().Layout().Actions[1]);
  EXPECT_EQ(a->Clipboard(), "moon pulls the water of the sea");
  a->Tap(stop.get_token(), x, y);
  a->Wait();
  tap(reading().Layout().Actions[3]);
  EXPECT_TRUE(a->Store().highlights.All().empty());
  EXPECT_FALSE(ruled("moon"));
  EXPECT_EQ(read("highlights.md"), "# Highlights\n");
}

TEST_F(Highlights, FoundAgainAfterARestartAndAChangedPageOrListedAsGone) {
  start();
  visit(web.url("/tides"));
  highlight("pulls", "water");
  ASSERT_EQ(a->Store().highlights.All().size(), 1u);
  const app::Highlight kept = a->Store().highlights.All().front();
  a->Wait();
  a.reset();

  // Words put before it: its old place holds other text; it is found by
  // its text and the words around it.
  {
    std::lock_guard lock(story.mu);
    story.lead = true;
  }
  start();
  visit(web.url("/tides"));
  ASSERT_EQ(reading().Marked().Found().size(), 1u);
  EXPECT_TRUE(reading().Marked().Missing().empty());
  const auto& found = reading().Marked().Found().front();
  EXPECT_EQ(found.from.block, kept.from.block + 1);
  EXPECT_EQ(found.from.at, kept.from.at);
  EXPECT_TRUE(ruled("pulls"));
  // In the other view too.
  tap(reading().Layout().Mode);
  ASSERT_TRUE(reading().View().Full());
  EXPECT_EQ(reading().Marked().Found().size(), 1u);
  a->Wait();
  a.reset();

  // Its sentence gone: kept, listed as not found, drawn nowhere.
  {
    std::lock_guard lock(story.mu);
    story.gone = true;
  }
  start();
  visit(web.url("/tides"));
  EXPECT_TRUE(reading().Marked().Found().empty());
  EXPECT_EQ(reading().Marked().Missing(), std::vector<int64_t>{kept.id});
  EXPECT_EQ(a->Store().highlights.All().size(), 1u);
}

TEST_F(Highlights, TheListInPageOrderGoesThere) {
  start();
  visit(web.url("/tides"));
  highlight("moon", "water");
  // One on a later screen page, made first in the list's order after it.
  a->Swipe(-300);
  a->Wait();
  ASSERT_EQ(reading().View().At(), 1);
  highlight("tells", "harbour,");
  a->Swipe(300);
  a->Wait();
  ASSERT_EQ(reading().View().At(), 0);
  // A highlight kept of the page whose text is not there.
  app::Highlight gone = a->Store().highlights.All().front();
  gone.text = "words the page never had";
  ASSERT_TRUE(a->Store().highlights.Add(gone));

  tap(reading().Layout().Contents);
  auto* list = onView<app::ContentsScreen>();
  ASSERT_NE(list, nullptr);
  tap(list->lay.Switch);
  ASSERT_TRUE(list->quotes);
  ASSERT_EQ(list->rows.size(), 3u);
  EXPECT_EQ(list->rows[0].Text, "\u201cmoon pulls the water\u201d");
  EXPECT_EQ(list->rows[0].Page, 0);
  EXPECT_TRUE(list->rows[1].Text.starts_with("\u201ctells of the harbour,"));
  EXPECT_EQ(list->rows[1].Page, 1);
  EXPECT_EQ(list->rows[2].Page, -1);  // not found in the page now
  tap(list->lay.Rows[2]);             // goes nowhere
  ASSERT_EQ(onView<app::ContentsScreen>(), list);
  tap(list->lay.Rows[1]);
  ASSERT_EQ(&a->onView(), &reading());
  EXPECT_EQ(reading().View().At(), 1);
  tap(reading().Layout().Back);
  EXPECT_EQ(reading().View().At(), 0);
}

// The home row of highlights and clippings: its page lists the highlight
// with its note, opens its page at the passage, and REMOVE removes it.
TEST_F(Highlights, TheHomeRowListsOpensAndRemoves) {
  start();
  visit(web.url("/tides"));
  a->Swipe(-300);
  a->Wait();
  highlight("tells", "harbour,");
  tap(reading().Layout().Home);
  ASSERT_FALSE(a->home().Rows().empty());
  EXPECT_EQ(a->home().Rows()[1].Title, "Highlights and clippings");
  tap(homeRow("reader:clippings"));
  const page::Page& list = *reading().View().Page();
  ASSERT_EQ(list.URL, "reader:clippings");
  ASSERT_GE(list.Full.size(), 4u);
  EXPECT_EQ(list.Full[1].Text, "Tides");
  EXPECT_TRUE(list.Full[2].Text.ends_with("REMOVE"));
  EXPECT_EQ(list.Full[3].Text, "tells of the harbour,");
  ASSERT_EQ(list.Full[2].Links.size(), 2u);
  auto target = [&](int link) {
    for (const ui::hit& h : doc().hits[0]) {
      if (h.link == link) return h.rc;
    }
    return ui::Rect{};
  };
  // The page, at the passage.
  tap(target(list.Full[2].Links[0].Link));
  ASSERT_EQ(reading().View().Page()->URL, web.url("/tides"));
  EXPECT_EQ(reading().View().At(), 1);
  tap(reading().Layout().Home);
  tap(homeRow("reader:clippings"));
  tap(target(reading().View().Page()->Full[2].Links[1].Link));
  EXPECT_TRUE(a->Store().highlights.All().empty());
  EXPECT_EQ(reading().View().Page()->URL, "reader:clippings");
  EXPECT_EQ(reading().View().Page()->Full[1].Text,
            "Nothing saved yet. Select text on any page with the pen and tap HIGHLIGHT or SAVE "
            "CLIP.");
  // BACK leaves the list once, as it came.
  tap(reading().Layout().Back);
  EXPECT_EQ(reading().View().Page()->URL, web.url("/tides"));
}

// REFRESH on the home screen sends the highlights to the renderer of the
// configuration, to the address its line names, with its token.
TEST_F(Highlights, RefreshSendsThemToTheRenderer) {
  std::mutex mu;
  std::string got, token, type;
  web.routes().Post("/highlights.md", [&](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(mu);
    got = req.body;
    token = req.get_param_value("token");
    type = req.get_header_value("Content-Type");
    res.set_content("kept\n", "text/plain");
  });
  EXPECT_EQ(app::highlightsAddress("http://192.168.1.5:8765/?token=a%2Bb"),
            "http://192.168.1.5:8765/highlights.md?token=a%2Bb");
  EXPECT_EQ(app::highlightsAddress("not an address"), "");
  app::Config cfg;
  cfg.Renderer = web.url("/?token=s3cret");
  write("bookmarks.txt", "B | " + web.url("/b") + "\n");  // REFRESH refreshes this one
  start(cfg);
  visit(web.url("/tides"));
  highlight("moon", "sea");
  tap(reading().Layout().Home);
  ASSERT_NE(a->home().Layout().Refresh, ui::Rect{});
  tap(a->home().Layout().Refresh);
  a->Wait();
  std::lock_guard lock(mu);
  EXPECT_EQ(token, "s3cret");
  EXPECT_EQ(type, "text/markdown; charset=utf-8");
  EXPECT_EQ(got, read("highlights.md"));
  EXPECT_NE(got.find("> moon pulls the water of the sea"), std::string::npos);
}

// Ten thousand highlights on one page and a note of a megabyte, from a
// file: all found, drawn, listed; the note kept whole and never cut by
// the keyboard.
TEST_F(Highlights, TenThousandHighlightsAndAMegabyteNote) {
  std::vector<app::Highlight> all;
  const std::string url = web.url("/tides");
  for (int i = 0; i < 10000; ++i) {
    app::Highlight h;
    h.id = i + 1;
    h.url = url;
    h.title = "Tides";
    h.from = {2, 0};
    h.to = {2, 4};
    h.text = "The ";
    h.made = 1800014400 + i;
    all.push_back(std::move(h));
  }
  all[0].text = "The moon";
  all[0].to = {2, 8};
  all[0].note = std::string(app::kMaxNote - 10, 'n');
  write("highlights.json", page::formatHighlights(all));
  start();
  ASSERT_EQ(a->Store().highlights.All().size(), 10000u);
  visit(url);
  EXPECT_EQ(reading().Marked().Found().size(), 10000u);
  EXPECT_TRUE(ruled("moon"));

  // NOTE on the long note: said, and nothing changes.
  const auto [x, y] = point(*find("moon"));
  a->Tap(stop.get_token(), x, y);
  a->Wait();
  ASSERT_EQ(reading().Layout().Actions.size(), 4u);
  tap(reading().Layout().Actions[0]);
  EXPECT_EQ(&a->onView(), &reading());
  EXPECT_EQ(reading().Note(),
            "This note is longer than the keyboard takes; edit it in highlights.json.");
  EXPECT_EQ(a->Store().highlights.Find(1)->note.size(), app::kMaxNote - 10);

  // The list of every page: the note's first bytes only.
  visit("reader:clippings");
  size_t longest = 0;
  for (const page::Block& b : reading().View().Page()->Full)
    longest = std::max(longest, b.Text.size());
  EXPECT_LE(longest, 4000u);
  EXPECT_EQ(reading().View().Page()->Full[reading().View().Page()->Full.size() - 2].Text,
            "8000 older highlights are not shown here; highlights.md next to the app holds them "
            "all.");
}

}  // namespace
}  // namespace apptest
