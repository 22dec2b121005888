// The full-browser rescue: which pages offer it, the engine sentence and the
// ladder, with a fake Chromium, a loopback renderer and a loopback reading
// service.
#include <sys/stat.h>

#include "helpers.h"

namespace apptest {
namespace {

std::string words(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += "word ";
  return s;
}

class Rescue : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    auto& r = web.routes();
    // The renderer and the reading service answer with what the test sets.
    r.Get("/render", [this](const httplib::Request& req, httplib::Response& res) {
      asked.push_back("renderer " + req.get_param_value("url") + " " +
                      req.get_param_value("token"));
      res.status = rendererStatus;
      res.set_content(
          "<html><title>R</title><body><p>" + words(rendererWords) + "</p></body></html>",
          "text/html");
    });
    r.Get(R"(/jina/(.*))", [this](const httplib::Request& req, httplib::Response& res) {
      // The server splits the query off the path it matched.
      asked.push_back("jina " + req.matches[1].str() + "?a=" + req.get_param_value("a"));
      res.status = jinaStatus;
      res.set_content("Title: J\n\n" + words(jinaWords), "text/plain");
    });
    r.Get("/empty", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("<html><title>Empty</title><body><div id=app></div></body></html>",
                      "text/html");
    });
  }

  // A Chromium that prints a page of n words, or fails (n = -2), or ends
  // well having printed nothing, as it does without the network (n = -3).
  std::string chromium(int n, bool fails = false) {
    const std::string path = (dir / "chromium").string();
    std::ofstream(path) << "#!/bin/sh\n"
                        << (fails     ? "echo broken >&2; exit 3\n"
                            : n == -3 ? "echo ERR_INTERNET_DISCONNECTED >&2; exit 0\n"
                                      : "echo '<html><title>C</title><body><p>" + words(n) +
                                            "</p></body></html>'\n");
    ::chmod(path.c_str(), 0755);
    return path;
  }

  std::vector<std::string> asked;
  int rendererStatus = 200, rendererWords = 100;
  int jinaStatus = 200, jinaWords = 100;
};

TEST_F(Rescue, TheLadder) {
  struct Row {
    const char* name;
    int chromiumWords;                  // -1: no Chromium; -2: it fails; -3: prints nothing
    int rendererStatus, rendererWords;  // status 0: no renderer; -1: it cannot be reached
    int jinaStatus, jinaWords;          // status 0: no reading service
    const char* title;                  // of the page shown, or the error's start
  };
  const Row rows[] = {
      {"a good local page ends it", 80, 200, 100, 200, 100, "C"},
      {"59 words, renderer fails, Jina short: Jina's short page", 59, 500, 0, 200, 10, "J"},
      {"short pages: the later one", 10, 200, 20, 0, 0, "R"},
      {"all fail: the first error", -2, 500, 0, 0, 0, "Chromium could not load the page"},
      {"renderer fails, Jina fails: the renderer's", -1, 403, 0, 429, 0, "HTTP 403"},
      {"only the renderer", -1, 200, 100, 0, 0, "R"},
      // Without the network: an empty Chromium run did not reach the site,
      // and a short page never wins over an engine that could not reach it.
      {"Chromium prints nothing, renderer unreachable", -3, -1, 0, 0, 0, "unreachable"},
      {"Chromium prints nothing, renderer short", -3, 200, 10, 0, 0, "unreachable"},
      {"renderer unreachable, Jina short", -1, -1, 0, 200, 10, "unreachable"},
  };
  for (const Row& r : rows) {
    app::Config cfg;
    if (r.chromiumWords != -1) cfg.Chromium = chromium(r.chromiumWords, r.chromiumWords == -2);
    if (r.rendererStatus > 0) cfg.Renderer = web.url("/render?token=abc");
    if (r.rendererStatus < 0) cfg.Renderer = "http://127.0.0.1:1/render?token=abc";
    if (r.jinaStatus != 0) cfg.Rescue = web.url("/jina/");
    rendererStatus = r.rendererStatus;
    rendererWords = r.rendererWords;
    jinaStatus = r.jinaStatus;
    jinaWords = r.jinaWords;
    cfg.DataDir = dir.string();
    auto app = app::App::New(cfg, display);
    app::Engine by = app::Engine::Site;
    auto got =
        app->reading().Loading().Via().Render(stop.get_token(), "https://site.example/p?a=1", &by);
    if (std::string_view(r.title) == "unreachable") {
      ASSERT_FALSE(got) << r.name;
      EXPECT_EQ(got.error().kind, page::FetchError::Kind::Unreachable) << r.name;
    } else if (got) {
      EXPECT_EQ(got->Title, r.title) << r.name;
      EXPECT_EQ(got->URL, "reader-via:https://site.example/p?a=1") << r.name;
      // The load says which engine made the page.
      const app::Engine want = got->Title == "C"   ? app::Engine::Chromium
                               : got->Title == "R" ? app::Engine::Renderer
                                                   : app::Engine::Service;
      EXPECT_EQ(by, want) << r.name;
    } else {
      const std::string text = got.error().kind == page::FetchError::Kind::Service
                                   ? "HTTP " + std::to_string(got.error().Status)
                                   : got.error().Text;
      EXPECT_TRUE(text.starts_with(r.title)) << r.name << ": " << text;
    }
  }
  // The renderer gets the address escaped after its own query; the reading
  // service gets it unchanged.
  EXPECT_NE(std::find(asked.begin(), asked.end(), "renderer https://site.example/p?a=1 abc"),
            asked.end());
  EXPECT_NE(std::find(asked.begin(), asked.end(), "jina https://site.example/p?a=1"), asked.end());
}

TEST_F(Rescue, EngineSentence) {
  struct Row {
    bool chromium, renderer, jina;
    const char* want;
  };
  const Row rows[] = {
      {false, false, false, ""},
      {false, true, false, "on your computer's Tolvane renderer"},
      {true, false, true,
       "in Chromium on this tablet (this can take a minute), and if that fails through the Jina "
       "Reader service, which sees the address"},
      {true, true, true,
       "in Chromium on this tablet (this can take a minute), then on your computer's Tolvane "
       "renderer, and if that fails through the Jina Reader service, which sees the address"},
  };
  for (const Row& r : rows) {
    app::Config cfg;
    cfg.Chromium = r.chromium ? "/c" : "";
    cfg.Renderer = r.renderer ? "http://10.0.0.2:8723/?token=x" : "";
    cfg.Rescue = r.jina ? "https://r.example/" : "";
    EXPECT_EQ(app::App::New(cfg, display)->reading().Loading().Via().Engines(), r.want);
  }
}

TEST_F(Rescue, OfferedForNearEmptyPagesAndRoutedThroughTheLadder) {
  app::Config cfg;
  cfg.Renderer = web.url("/render");
  start(cfg);
  visit(web.url("/empty"));
  EXPECT_TRUE(a->reading().rescuable());
  EXPECT_GT(a->reading().Layout().Rescue.X1, 0);
  // The closing note names the engine.
  const std::string text = DocText(*a->reading().View().Doc());
  EXPECT_NE(text.find("OPEN IN FULL BROWSER loads it with JavaScript, on your computer's "
                      "Tolvane renderer."),
            std::string::npos)
      << text;

  tap(a->reading().Layout().Rescue);
  EXPECT_EQ(a->reading().View().Page()->URL, "reader-via:" + web.url("/empty"));
  EXPECT_EQ(a->reading().View().Page()->Title, "R");
  EXPECT_FALSE(a->reading().rescuable());  // not rescued twice
  EXPECT_EQ(a->Store().recent.All().front().URL, "reader-via:" + web.url("/empty"));
  EXPECT_EQ(a->reading().Cache().cache.count("reader-via:" + web.url("/empty")), 1u);
  EXPECT_TRUE(a->reading().View().Page()->Info.starts_with("via your computer's Chromium"));

  // A page with an article offers nothing.
  visit(web.url("/a"));
  EXPECT_FALSE(a->reading().rescuable());
  EXPECT_EQ(a->reading().Layout().Rescue.X1, 0);
}

// A page that came with an error status says so, and is not taken for a
// page built by JavaScript; the full browser is offered only where one may
// get past the answer (a login, a bot check, a busy site), never for a page
// that is not there; so on the error pages of answers without a body.
TEST_F(Rescue, ErrorStatusesSaySoAndOfferTheFullBrowserWhereItMayPass) {
  web.routes().Get(
      R"(/status/(\d+)(/bare)?)", [](const httplib::Request& req, httplib::Response& res) {
        res.status = std::stoi(req.matches[1].str());
        if (!req.matches[2].matched) {
          res.set_content("<html><title>Oops</title><body><p>Nothing here.</p></body></html>",
                          "text/html");
        }
      });
  struct Case {
    std::string path;
    bool offered;
    std::string says;  // in the closing note; empty: no status sentence
  };
  const Case cases[] = {
      {"/status/404", false, "The site answered 404: the page was not found."},
      {"/status/410", false, "The site answered 410: the page is gone for good."},
      {"/status/500", false, "The site answered 500: the site failed to make the page."},
      {"/status/401", true, "The site answered 401: the page needs a login."},
      {"/status/403", true, "The site answered 403: it refused to give the page."},
      {"/status/429", true, "The site answered 429: too many requests; try again in a minute."},
      {"/status/503", true, "The site answered 503: the site is not available at the moment."},
      {"/status/200", true, ""},
      {"/status/404/bare", false, ""},  // the error page says it
      {"/status/403/bare", true, ""},
      {"/missing", false, ""},
  };
  app::Config cfg;
  cfg.Rescue = web.url("/jina/");
  start(cfg);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    visit(web.url(c.path));
    EXPECT_EQ(a->reading().rescuable(), c.offered);
    EXPECT_EQ(a->reading().Layout().Rescue.X1 > 0, c.offered);
    const std::string text = DocText(*a->reading().View().Doc());
    if (!c.says.empty()) {
      EXPECT_NE(text.find(c.says), std::string::npos) << text;
    }
    EXPECT_EQ(text.find("The site answered") != std::string::npos, !c.says.empty()) << text;
    // Only a page sent as meant can be one that JavaScript was to build.
    EXPECT_EQ(text.find("built by JavaScript") != std::string::npos, c.path == "/status/200")
        << text;
  }
}

TEST_F(Rescue, ErrorPagesOfWebAddressesOfferIt) {
  app::Config cfg;
  cfg.Rescue = web.url("/jina/");
  start(cfg);
  visit(web.url("/missing"));
  EXPECT_FALSE(a->reading().rescuable());  // a page that is not there
  visit("http://127.0.0.1:1/");            // a site out of reach
  EXPECT_TRUE(a->reading().rescuable());
  jinaStatus = 402;
  visit("reader-via:" + web.url("/missing"));
  EXPECT_EQ(a->reading().View().Page()->Full[1].Text,
            "The page renderer is busy (Jina Reader's free limit may have been reached). Try "
            "again in a while.");
  EXPECT_FALSE(a->reading().rescuable());
}

// A page through the full browser keeps a copy as any page does: shown
// when the renderer cannot be reached, not when it answers with an error.
TEST_F(Rescue, AFullBrowserPageHasItsCopy) {
  app::Config cfg;
  cfg.Renderer = web.url("/render");
  start(cfg);
  const std::string via = "reader-via:" + web.url("/empty");
  visit(via);
  a->Wait();
  EXPECT_TRUE(a->Store().copies.Has(via));
  rendererStatus = 500;
  tap(a->reading().Layout().Reload);
  EXPECT_EQ(a->reading().View().Page()->Title, "Could not open the page");
  EXPECT_TRUE(a->reading().Note().empty());
  web.stop();
  tap(a->reading().Layout().Reload);
  EXPECT_EQ(a->reading().View().Page()->URL, via);
  EXPECT_EQ(a->reading().View().Page()->Title, "R");
  EXPECT_TRUE(a->reading().Note().starts_with("Saved copy from ")) << a->reading().Note();
}

}  // namespace
}  // namespace apptest
