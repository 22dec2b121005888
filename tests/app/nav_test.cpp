// Navigation: typed text, the search detour, background loads and their
// generations, the page cache, history steps and the error pages.
#include "app/defaults.h"
#include "helpers.h"

namespace apptest {
namespace {

// Each row pairs typed text with the exact address it must become. The text is trimmed first; then
// it is kept as it is, given a scheme, or made into a search. A space left inside makes it a
// search even where it begins like a host and path: "example.com/a b" turns into
// example.com%2Fa+b.
TEST(ToURL, AddressOrSearch) {
  // The %s marks where the typed words go once encoded for a query, so "two words" gives
  // q=two+words.
  const std::string search = "https://s.example/html/?q=%s";
  struct Row {
    const char* typed;
    const char* want;
  };
  // A dotted name without a scheme gets https, but localhost and a numeric address get http, with
  // port and path kept. A single word without a dot, such as mybox, is searched for, and so is a
  // bracketed IPv6 address. Letters outside ASCII are encoded byte by byte from UTF-8: the two
  // bytes c3 a9 become %C3%A9.
  const Row rows[] = {
      {"  example.com/a b ", "https://s.example/html/?q=example.com%2Fa+b"},
      {" example.com ", "https://example.com"},
      {"example.com/path?x=1", "https://example.com/path?x=1"},
      {"localhost:8080/x", "http://localhost:8080/x"},
      {"localhost", "http://localhost"},
      {"192.168.1.20:8723/p", "http://192.168.1.20:8723/p"},
      {"mybox", "https://s.example/html/?q=mybox"},
      {"[::1]:8080", "https://s.example/html/?q=%5B%3A%3A1%5D%3A8080"},
      {"two words", "https://s.example/html/?q=two+words"},
      {"a b https://x.example", "a b https://x.example"},  // "://" anywhere: only trimmed
      {"caf\xc3\xa9 & cr\xc3\xa8me", "https://s.example/html/?q=caf%C3%A9+%26+cr%C3%A8me"},
  };
  for (const Row& r : rows) EXPECT_EQ(app::ToURL(r.typed, search), r.want) << r.typed;
}

// A results address of one search engine is rewritten to the engine set up in the config, and an
// address that does not fit the pattern comes back unchanged. The template is read back through
// the running app, so its passage from the config is checked too.
TEST_F(AppTest, SearchEngineDetour) {
  app::Config cfg;
  cfg.Search = "https://s.example/?q=%s";
  start(cfg);
  struct Row {
    const char* address;
    const char* want;
  };
  // The words pass over still encoded: a%26b must not become a&b, which would cut the query in
  // two. Other parameters such as hl=en are dropped. Letter case, a port and a leading www do not
  // matter to the host match. An empty or absent q, another path, or a host that merely ends in
  // the same letters leaves the address alone.
  const Row rows[] = {
      {"https://www.google.com/search?q=tide+tables&hl=en", "https://s.example/?q=tide+tables"},
      {"https://google.co.uk/search?q=a%26b", "https://s.example/?q=a%26b"},
      {"https://www.GOOGLE.de:443/search?q=x", "https://s.example/?q=x"},
      {"https://google.com/search?q=", "https://google.com/search?q="},
      {"https://google.com/search", "https://google.com/search"},
      {"https://google.com/maps?q=x", "https://google.com/maps?q=x"},
      {"https://notgoogle.com/search?q=x", "https://notgoogle.com/search?q=x"},
      {"not an address", "not an address"},
  };
  for (const Row& r : rows) EXPECT_EQ(app::detour(r.address, a->Cfg().Search), r.want) << r.address;
}

// Follows one redirected load through the places it leaves a mark: the view, the cache, the recent
// pages with their file, and the steps. Then it asks for the same page again to see which of these
// a cached showing changes.
TEST_F(AppTest, LoadShowsCachesAndRemembers) {
  start();
  visit(web.url("/r/7"));  // redirected to /p/7
  ASSERT_TRUE(a->reading().View().Page());
  EXPECT_EQ(a->reading().View().Page()->URL, web.url("/p/7"));
  EXPECT_EQ(a->onView().Name(), "reading");
  EXPECT_FALSE(a->reading().Waiting());
  // The address asked for and the address arrived at are both keys, so a later visit by either
  // finds the page. A redirected page therefore takes up two keys, which the eviction test below
  // counts on.
  EXPECT_EQ(a->reading().Cache().cache.count(web.url("/r/7")), 1u);
  EXPECT_EQ(a->reading().Cache().cache.count(web.url("/p/7")), 1u);
  EXPECT_EQ(a->Store().recent.All(), (std::vector<app::mark>{{"Page 7", web.url("/p/7")}}));
  EXPECT_EQ(read("history.txt"), "Page 7 | " + web.url("/p/7") + "\n");
  // The redirect is no step of its own: one visit, one entry.
  EXPECT_EQ(a->reading().Steps().hist.size(), 1u);
  // The article is shown, with its closing note after the last block.
  EXPECT_FALSE(a->reading().View().Full());
  EXPECT_EQ(display.count("present"), 3);  // home, loading, page

  // Shown again from the cache: no load, not moved to the top of the recent pages.
  visit(web.url("/b"));
  // Asked for by the redirecting address, which must lead to the cached page as well.
  visit(web.url("/r/7"));
  EXPECT_EQ(a->Store().recent.All().front().URL, web.url("/b"));
  EXPECT_EQ(a->reading().View().Page()->URL, web.url("/p/7"));
  // A showing from the cache is still a step: /r/7, /b and /r/7 make three entries, though the
  // recent pages did not change their order.
  EXPECT_EQ(a->reading().Steps().hist.size(), 3u);
}

// A, then B before A arrives: A's result is dropped whole.
TEST_F(AppTest, AStaleLoadIsDropped) {
  start();
  {
    // One lock covers both visits, so the second replaces the first before another thread can take
    // the lock.
    const auto lock = a->Lock();
    a->reading().visit(stop.get_token(), web.url("/slow"));
    a->reading().visit(stop.get_token(), web.url("/b"));
  }
  // Waits up to 1000 times 5 ms, about five seconds, for /b to be on view while /slow is still
  // held back. The lock is let go before each sleep; held throughout, it would keep out the very
  // load being waited for.
  for (int i = 0; i < 1000; ++i) {
    {
      const auto lock = a->Lock();
      if (a->reading().View().Page()) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // Released after /b is on view, so that anything still coming from /slow would come last and
  // could overwrite it.
  openSlow();
  a->Wait();
  EXPECT_EQ(a->reading().View().Page()->URL, web.url("/b"));
  EXPECT_EQ(a->reading().Cache().cache.count(web.url("/slow")), 0u);
  // The single recent page and the single step both belong to /b; the visit that was overtaken
  // leaves neither.
  EXPECT_EQ(a->Store().recent.All().size(), 1u);
  EXPECT_EQ(a->reading().Steps().hist.size(), 1u);
  EXPECT_FALSE(a->reading().Waiting());
}

TEST_F(AppTest, HomeMakesAnOutstandingLoadStale) {
  start();
  {
    const auto lock = a->Lock();
    a->reading().visit(stop.get_token(), web.url("/slow"));
  }
  // HOME from the reading screen in its loading state.
  ui::Rect home = a->reading().Layout().Home;
  // The screen's name is checked straight after this call, with no wait between: HOME must not
  // depend on the load ending first.
  a->Tap(stop.get_token(), int(home.X0 + 5), int(home.Y0 + 5));
  EXPECT_EQ(a->onView().Name(), "home");
  // The load was stopped: nothing waits for the site's answer.
  a->Wait();
  // Let go only after Wait has returned, so Wait had to finish with the site still silent. The
  // checks below then show that a late answer changes nothing either.
  openSlow();
  EXPECT_EQ(a->onView().Name(), "home");
  EXPECT_FALSE(a->reading().View().Page());
  EXPECT_TRUE(a->Store().recent.All().empty());
}

// Past 24 keys the oldest go, but not the page on screen.
TEST_F(AppTest, CacheEvictionSparesThePageOnScreen) {
  start();
  // Each visit leaves two keys, /r/N and /p/N, so twelve visits fill the cache to exactly 24 with
  // nothing evicted yet.
  for (int i = 1; i <= 12; ++i) visit(web.url("/r/" + std::to_string(i)));
  EXPECT_EQ(a->reading().Cache().order.size(), 24u);
  EXPECT_EQ(a->reading().Cache().cache.size(), 24u);
  move(-11);  // page 1, from the cache
  EXPECT_EQ(a->reading().View().Page()->URL, web.url("/p/1"));
  // Two more keys would make 26, so two must go. The oldest pair, /r/1 and /p/1, belongs to the
  // page on screen and is passed over, and /r/2 and /p/2 go instead.
  visit(web.url("/r/13"));
  EXPECT_EQ(a->reading().Cache().order.size(), 24u);
  EXPECT_EQ(a->reading().Cache().cache.count(web.url("/r/1")),
            1u);  // on screen when evicted: kept
  EXPECT_EQ(a->reading().Cache().cache.count(web.url("/p/1")), 1u);
  EXPECT_EQ(a->reading().Cache().cache.count(web.url("/r/2")), 0u);
  EXPECT_EQ(a->reading().Cache().cache.count(web.url("/p/2")), 0u);
  EXPECT_EQ(a->reading().Cache().order.front(), web.url("/r/1"));  // still the oldest
  visit(web.url("/r/14"));
  // No longer on screen: it goes as the oldest.
  EXPECT_EQ(a->reading().Cache().cache.count(web.url("/r/1")), 0u);
  EXPECT_EQ(a->reading().Cache().cache.count(web.url("/p/1")), 0u);
  EXPECT_EQ(a->reading().Cache().cache.size(), 24u);
  // The list of ages and the map must stay the same size; a key left in just one of them would
  // upset later evictions.
  EXPECT_EQ(a->reading().Cache().order.size(), 24u);
}

// An article's page opens without its whole view, which is made when FULL
// PAGE asks for it (the article's link numbers staying), and is in the
// copy kept of the page all the same.
TEST_F(AppTest, TheFullViewIsMadeWhenAskedFor) {
  // Follows the page object through the switch: first with a source and an empty full view, then
  // with the view made and the source gone. The saved copy is read before FULL PAGE is tapped, so
  // its full view cannot come from that tap.
  start();
  visit(web.url("/a"));
  a->Wait();
  const std::shared_ptr<const page::Page> opened = a->reading().View().Page();
  ASSERT_NE(opened->fullSource, nullptr);
  EXPECT_TRUE(opened->Full.empty());
  const std::string copy = read(
      "copies/" + std::filesystem::path(a->Store().copies.Path(web.url("/a"))).filename().string());
  // The opening brace after the bracket matters: an empty list would not match, so at least one
  // block was written.
  EXPECT_NE(copy.find("\"full\":[{"), std::string::npos);
  EXPECT_NE(copy.find("\"" + web.url("/about") + "\""), std::string::npos) << "the menus' links";

  tap(a->reading().Layout().Mode);
  ASSERT_TRUE(a->reading().View().Full());
  const std::shared_ptr<const page::Page> whole = a->reading().View().Page();
  EXPECT_EQ(whole->fullSource, nullptr);
  EXPECT_FALSE(whole->Full.empty());
  // Equal articles mean that making the full view did not renumber the article's links.
  EXPECT_EQ(whole->Article, opened->Article);
  EXPECT_NE(DocText(*a->reading().View().Doc()).find("Home"), std::string::npos);
  tap(a->reading().Layout().Mode);  // back to the article, made once
  EXPECT_FALSE(a->reading().View().Full());
  // Compares pointers, not contents: switching back shows the same object, so no second page was
  // made.
  EXPECT_EQ(a->reading().View().Page(), whole);
}

// Each step must bring back its own page, view and place. The place is followed by a word, because
// the article and the full view are split into different screen pages and a page number would not
// carry over.
TEST_F(AppTest, BackAndForwardRestorePageAndView) {
  start();
  visit(web.url("/a"));
  ASSERT_GT(a->reading().View().Doc()->Pages(), 3);
  {
    const auto lock = a->Lock();
    a->reading().turn(+1);
    a->reading().turn(+1);
  }
  const std::string top =
      a->reading().View().Doc()->pages[size_t(a->reading().View().At())].front().words.front().s;
  tap(a->reading().Layout().Mode);  // the full view, at the same word
  EXPECT_TRUE(a->reading().View().Full());
  EXPECT_GT(a->reading().View().At(), 0);
  EXPECT_NE(DocText(*a->reading().View().Doc()).find(top), std::string::npos);
  // The word may stand anywhere on the screen page, not just at its top, since the full view
  // breaks its lines and pages differently.
  const auto& shown = a->reading().View().Doc()->pages[size_t(a->reading().View().At())];
  EXPECT_TRUE(std::any_of(shown.begin(), shown.end(), [&](const ui::pline& l) {
    return std::any_of(l.words.begin(), l.words.end(),
                       [&](const ui::pword& w) { return w.s == top; });
  }));
  const int fullPage = a->reading().View().At();
  {
    // Turns one page past where the switch landed, so that BACK has to restore the place last read
    // and not merely repeat the switch.
    const auto lock = a->Lock();
    a->reading().turn(+1);
  }
  visit(web.url("/b"));
  EXPECT_FALSE(a->reading().View().Full());
  tap(a->reading().Layout().Back);
  EXPECT_EQ(a->reading().View().Page()->URL, web.url("/a"));
  EXPECT_TRUE(a->reading().View().Full());
  EXPECT_EQ(a->reading().View().At(), fullPage + 1);
  tap(a->reading().Layout().Fwd);
  EXPECT_EQ(a->reading().View().Page()->URL, web.url("/b"));
  EXPECT_EQ(a->reading().Steps().hi, 1);
  // Beyond either end: nothing, not even a frame.
  const size_t calls = display.calls.size();
  move(+1);
  EXPECT_EQ(display.calls.size(), calls);
}

// A reload replaces the page within its step: the place survives, here two turns in, and the
// history does not grow.
TEST_F(AppTest, ReloadKeepsThePlaceAndRetriesErrors) {
  start();
  visit(web.url("/a"));
  {
    const auto lock = a->Lock();
    a->reading().turn(+1);
    a->reading().turn(+1);
  }
  tap(a->reading().Layout().Reload);
  EXPECT_EQ(a->reading().View().At(), 2);
  EXPECT_EQ(a->reading().Steps().hist.size(), 1u);

  visit(web.url("/missing"));
  EXPECT_EQ(a->reading().View().Page()->Title, "Could not open the page");
  // An error page is not cached; otherwise RELOAD could show the old failure again without asking
  // the site.
  EXPECT_EQ(a->reading().Cache().cache.count(web.url("/missing")), 0u);
  EXPECT_EQ(a->Store().recent.All().front().URL, web.url("/a"));
  tap(a->reading().Layout().Reload);
  EXPECT_EQ(a->reading().View().Page()->URL, web.url("/missing"));
  // The failed visit counts as a step and its reload adds none, so /a and /missing make two and
  // BACK reaches /a.
  EXPECT_EQ(a->reading().Steps().hist.size(), 2u);
  tap(a->reading().Layout().Back);
  EXPECT_EQ(a->reading().View().Page()->URL, web.url("/a"));
}

TEST(Explain, EveryRow) {
  using page::FetchError;
  using K = FetchError::Kind;
  struct Row {
    FetchError err;
    const char* want;
  };
  // The kind tells who answered, so one status can read differently: 429 from the service speaks
  // of a busy renderer, from the site of too many requests. A plain error gets a capital and a
  // full stop. The raw text follows in brackets for Other, but is left out for Timeout, NoSuchHost
  // and Unreachable.
  const Row rows[] = {
      {{K::Service, 429, ""},
       "The page renderer is busy (Jina Reader's free limit may have been reached). Try again "
       "in a while."},
      {{K::Service, 402, ""},
       "The page renderer is busy (Jina Reader's free limit may have been reached). Try again "
       "in a while."},
      {{K::Service, 451, ""},
       "The page renderer could not open this page (HTTP 451). Some sites block it."},
      {{K::Service, 500, ""},
       "The page renderer could not open this page (HTTP 500). If it is the renderer on your "
       "computer, check that it is running and that the token in renderer.txt matches."},
      {{K::Site, 403, ""},
       "The site refused the request (HTTP 403). Some sites turn away readers that do not run "
       "JavaScript."},
      {{K::Site, 404, ""}, "The site says this page does not exist (HTTP 404)."},
      {{K::Site, 429, ""}, "The site says too many requests (HTTP 429). Try again in a minute."},
      {{K::Site, 503, ""}, "The site answered with an error (HTTP 503)."},
      {{K::Timeout, 0, "Get \"x\": timeout after 25s"}, "The site took too long to answer."},
      {FetchError::Plain("this is a application/pdf file, which Tolvane cannot show"),
       "This is a application/pdf file, which Tolvane cannot show."},
      {{K::NoSuchHost, 0, "lookup x.invalid: no such host"},
       "No site was found at this address. Check the spelling, and that Wi-Fi is on."},
      {{K::Other, 0, "connection refused"},
       "The page could not be reached. Check that Wi-Fi is on. (connection refused)"},
      {{K::Unreachable, 0, "Failed to connect to x port 443 after 0 ms"},
       "The page could not be reached. Check that Wi-Fi is on."},
  };
  for (const Row& r : rows) EXPECT_EQ(app::explain(r.err), r.want) << r.err.Text;
}

TEST(ErrorPage, Blocks) {
  // The page keeps the prefixed address as its own, while the quote block shows the bare one to
  // the reader.
  auto p = app::errorPage("reader-via:https://x.example/",
                          page::FetchError{page::FetchError::Kind::Site, 404, ""});
  EXPECT_EQ(p->URL, "reader-via:https://x.example/");
  EXPECT_EQ(p->Title, "Could not open the page");
  EXPECT_TRUE(p->Article.empty());
  ASSERT_EQ(p->Full.size(), 4u);
  EXPECT_EQ(p->Full[0].Kind, page::KindHeading);
  EXPECT_EQ(p->Full[0].Text, "Could not open this page");
  EXPECT_EQ(p->Full[1].Text, "The site says this page does not exist (HTTP 404).");
  EXPECT_EQ(p->Full[2].Kind, page::KindQuote);
  EXPECT_EQ(p->Full[2].Text, "https://x.example/");
  EXPECT_EQ(p->Full[3].Text, "RELOAD tries again. < goes back.");

  // Out of reach, and no copy stood in: the page says so.
  p = app::errorPage("https://x.example/",
                     page::FetchError{page::FetchError::Kind::Unreachable, 0, "refused"});
  // One block more than above: the line about saving comes in after the reason and moves the
  // address from index 2 to 3.
  ASSERT_EQ(p->Full.size(), 5u);
  EXPECT_EQ(p->Full[1].Text, "The page could not be reached. Check that Wi-Fi is on.");
  EXPECT_EQ(p->Full[2].Text, "This page has not been saved for reading offline.");
  EXPECT_EQ(p->Full[3].Text, "https://x.example/");
}

TEST_F(AppTest, FailedLoadsShowAnErrorPage) {
  start();
  visit("http://127.0.0.1:1/");
  // Searching backwards from position 0 can match only at the start, so this tests a prefix. What
  // follows it may be the system's own wording and is not fixed here.
  EXPECT_EQ(a->reading().View().Page()->Full[1].Text.rfind("The page could not be reached.", 0), 0u)
      << a->reading().View().Page()->Full[1].Text;
  EXPECT_EQ(a->reading().View().Page()->Full[2].Text,
            "This page has not been saved for reading offline.");
  visit("reader-via:" + web.url("/b"));
  // No engine is set up: the page says what to set up.
  EXPECT_EQ(a->reading().View().Page()->Full[1].Text,
            "No full browser is set up, so Tolvane cannot show this page: put the address line "
            "of the renderer on your computer in renderer.txt, or start the reader with "
            "-chromium or -rescue.");
  EXPECT_EQ(a->reading().View().Page()->Full[2].Text, web.url("/b"));
  EXPECT_TRUE(a->Store().recent.All().empty());
  EXPECT_EQ(a->onView().Name(), "reading");
}

// The page's Info line is shown when the text is very short. The boundary lies between 59 and 60
// words, counted over the blocks together: 30 and 29 bring the line up, 30 and 30 do not.
TEST_F(AppTest, AlmostEmptyPagesSayWhy) {
  start();
  // Builds a page by hand and shows it without a load, under the lock, then returns the text as
  // laid out.
  auto show = [&](std::vector<page::Block> full, std::string info) {
    page::Page p;
    p.URL = "https://e.example/";
    p.Full = std::move(full);
    p.Info = std::move(info);
    const auto lock = a->Lock();
    a->reading().show(stop.get_token(), std::make_shared<const page::Page>(std::move(p)));
    return DocText(*a->reading().View().Doc());
  };
  auto words = [](int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += "w ";
    return s;
  };
  const std::vector<page::Block> fiftyNine = {page::TextBlock(page::KindPara, 0, words(30)),
                                              page::TextBlock(page::KindPara, 0, words(29))};
  // Info is passed without a full stop, so finding "HTML." shows that the line was set as a
  // sentence.
  EXPECT_NE(show(fiftyNine, "HTTP 200, 1 kB of HTML").find("HTML."), std::string::npos);
  const std::vector<page::Block> sixty = {page::TextBlock(page::KindPara, 0, words(30)),
                                          page::TextBlock(page::KindPara, 0, words(30))};
  EXPECT_EQ(show(sixty, "HTTP 200, 1 kB of HTML").find("HTML."), std::string::npos);
}

// A page whose letters no font draws says so on the reading screen; one
// that loses a stray character does not, nor does the next page shown.
TEST_F(AppTest, PagesThatLoseLettersSaySo) {
  // The pages are shown one after another in the same app, and the order counts: the second must
  // also clear the note raised by the first.
  start();
  auto show = [&](std::string text) {
    page::Page p;
    p.URL = "https://e.example/";
    p.Full = {page::TextBlock(page::KindPara, 0, std::move(text))};
    const auto lock = a->Lock();
    a->reading().show(stop.get_token(), std::make_shared<const page::Page>(std::move(p)));
    return a->reading().Note();
  };
  const std::string linearB = "\U00010000\U00010001\U00010002\U00010003 ";
  // Eight signs are lost beside the seven letters of "Tablets", a large share of the page. In the
  // next line one sign is lost among dozens of letters, and no note appears.
  EXPECT_EQ(show("Tablets: " + linearB + linearB), "Some characters on this page cannot be shown.");
  EXPECT_EQ(show("A long sentence in plain English with one stray \U00010000 sign in it."), "");
  // Japanese and Arabic text must raise no note, so being outside the Latin letters is not what
  // counts.
  EXPECT_EQ(show("\u65e5\u672c\u8a9e\u3067\u3059\u3002 \u0645\u0631\u062d\u0628\u0627"), "");
}

}  // namespace
}  // namespace apptest
