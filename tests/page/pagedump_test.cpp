// The page tool from the outside: its output forms, its errors, its exit codes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "support/server.h"
#include "support/tool.h"

namespace {

namespace fs = std::filesystem;

using Result = testing_support::ToolResult;

// Runs the built program as a separate process and judges it by exit status, standard output and
// standard error.
class Pagedump : public testing_support::ToolTest {
 protected:
  Pagedump() : ToolTest(PAGEDUMP) {}
  Result dump(const std::string& args) { return run(args); }
};

const std::string kSample = std::string(SAMPLES_DIR) + "/article.html";

TEST_F(Pagedump, ReadingViewAsText) {
  Result r = dump(kSample);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(r.out.starts_with("# The Lighthouse Keepers of Skerryvore\n")) << r.out;
  EXPECT_NE(r.out.find("\n[picture]\n"), std::string::npos) << r.out;
  // The text view marks where a picture stands but leaves out its address, which the JSON form
  // does carry.
  EXPECT_EQ(r.out.find("skerryvore-2400.jpg"), std::string::npos);
  EXPECT_NE(r.out.find("\n## A day on the rock\n"), std::string::npos);
  EXPECT_NE(r.out.find("\n• Morning: clean the lantern glass, inside and out.\n"),
            std::string::npos);
  EXPECT_EQ(r.err, "");
}

TEST_F(Pagedump, FullViewWhenNoArticle) {
  Result r =
      dump(write("f.html", "<form><input name=q placeholder=Find></form><h3>Hi</h3>").string());
  ASSERT_EQ(r.status, 0) << r.err;
  // The form is named by its placeholder, and the three number signs come from the heading's
  // level. The page has too little text for an article, so the full view is printed.
  EXPECT_EQ(r.out, "[form: Find]\n### Hi\n");
}

TEST_F(Pagedump, JsonShape) {
  Result r = dump("--json --url https://coastal.example/essays/x " + kSample);
  ASSERT_EQ(r.status, 0) << r.err;
  auto j = nlohmann::ordered_json::parse(r.out);
  std::vector<std::string> keys;
  for (const auto& [k, v] : j.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"url", "title", "lang", "info", "links", "anchors",
                                            "article", "full"}));
  EXPECT_EQ(j["url"], "https://coastal.example/essays/x");
  EXPECT_EQ(j["lang"], "en");
  EXPECT_EQ(j["links"][0], "https://coastal.example/archive/logbooks");
  ASSERT_FALSE(j["article"].empty());
  keys.clear();
  for (const auto& [k, v] : j["article"][0].items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"kind", "level", "text", "links", "image", "link",
                                            "alt", "form"}));
  bool sawForm = false;
  for (const auto& b : j["full"]) {
    if (b["kind"] == 7) {
      sawForm = true;
      EXPECT_EQ(b["form"]["action"], "https://coastal.example/search");
      EXPECT_EQ(b["form"]["field"], "q");
      EXPECT_EQ(b["form"]["hidden"], nlohmann::json::parse(R"([["src","top"]])"));
    } else {
      EXPECT_TRUE(b["form"].is_null());
    }
  }
  EXPECT_TRUE(sawForm);
  // The picture's address, which the text view leaves out.
  bool sawPicture = false;
  for (const auto& b : j["article"]) {
    if (b["image"] == "https://coastal.example/images/skerryvore-2400.jpg") sawPicture = true;
  }
  EXPECT_TRUE(sawPicture);
  // A link span is [start, end, link].
  for (const auto& b : j["article"]) {
    for (const auto& span : b["links"]) EXPECT_EQ(span.size(), 3u);
  }
}

// An anchor is its id and, in each view, [block, offset, blocks] or null.
TEST_F(Pagedump, JsonAnchors) {
  Result r = dump("--json " + write("a.html",
                                    "<p>See <a href=#n1>1</a> and <a href=#none>none</a>.</p>"
                                    "<ol><li id=n1>The note.</li></ol>")
                                  .string());
  ASSERT_EQ(r.status, 0) << r.err;
  auto j = nlohmann::json::parse(r.out);
  EXPECT_EQ(j["anchors"], nlohmann::json::parse(
                              R"([{"id": "n1", "article": null, "full": [1, 0, 1], "marks": 6}])"));
}

TEST_F(Pagedump, EmptyOrBrokenFileIsAnEmptyPage) {
  // One file has no content and the other ends inside a tag. Both count as success with nothing to
  // print.
  for (const char* html : {"", "<div><span class="}) {
    fs::path f = write("e.html", html);
    Result r = dump(f.string());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    r = dump("--json " + f.string());
    EXPECT_EQ(r.status, 0);
    auto j = nlohmann::json::parse(r.out);
    EXPECT_TRUE(j["full"].empty());
    // No --url is given here, so the title falls back to the host of the default address.
    EXPECT_EQ(j["title"], "example.com");
  }
}

TEST_F(Pagedump, FetchesAddresses) {
  testing_support::WebServer web;
  web.routes().Get("/page", [](const httplib::Request& req, httplib::Response& res) {
    // Sends the User-Agent back as the title, so that the output shows which one the tool used.
    res.set_content("<title>" + req.get_header_value("User-Agent") + "</title><p>x</p>",
                    "text/html");
  });
  web.routes().Get("/gone", [](const httplib::Request&, httplib::Response& res) {
    res.status = 410;
    res.set_content("<title>Gone</title>", "text/html");
  });
  web.start();
  Result r = dump("--json " + web.url("/page"));
  ASSERT_EQ(r.status, 0) << r.err;
  auto j = nlohmann::json::parse(r.out);
  EXPECT_EQ(j["url"], web.url("/page"));
  // The body is far below 512 bytes and rounds down to 0 kB.
  EXPECT_EQ(j["info"], "HTTP 200, 0 kB of HTML");
  EXPECT_TRUE(j["title"].get<std::string>().find("Tolvane/") != std::string::npos) << j["title"];

  // This page has a title but no text, so its status becomes an error. The message goes to
  // standard error behind the program's name, and the exit status is 1.
  r = dump(web.url("/gone"));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "pagedump: HTTP 410\n");
}

TEST_F(Pagedump, Errors) {
  struct Row {
    std::string args;
    int status;
    std::string errStart;
  };
  // Exit status 1 stands for input that cannot be read, 2 for a wrong command line. A directory
  // can be opened but not read, which gives it a message of its own.
  const Row rows[] = {
      {(dir_ / "missing.html").string(), 1, "pagedump: cannot open "},
      {dir_.string(), 1, "pagedump: cannot read "},
      {"--bogus x.html", 2, "pagedump: unknown option --bogus"},
      {"", 2, "usage: pagedump"},
  };
  for (const auto& row : rows) {
    Result r = dump(row.args);
    EXPECT_EQ(r.status, row.status) << row.args;
    EXPECT_TRUE(r.err.starts_with(row.errStart)) << row.args << ": " << r.err;
    // Failures leave standard output empty, so a script that reads it does not take an error for
    // page text.
    EXPECT_EQ(r.out, "");
  }
}

}  // namespace

namespace {

TEST_F(Pagedump, ExportsTheHighlightsOfAFolder) {
  fs::create_directories(dir_ / "copy");
  fs::create_directories(dir_ / "bad");
  write("copy/highlights.json",
        R"({"highlights": [{"id": 1, "url": "https://a.example/", "title": "A", "view": "article",
            "from": [0, 0], "to": [0, 5], "text": "Words", "note": "mine", "made": 1800014400}]})");
  const fs::path out = dir_ / "out.md";
  Result r = dump("--export-highlights " + out.string() + " --data " + (dir_ / "copy").string());
  ASSERT_EQ(r.status, 0) << r.err;
  std::ifstream in(out);
  const std::string md((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(md,
            "# Highlights\n\n## A\n\n<https://a.example/>  \nRead 2027-01-15\n\n> Words\n\nmine\n");
  // No such folder, or not a highlights file: said, and status 1.
  r = dump("--export-highlights " + out.string() + " --data " + (dir_ / "none").string());
  EXPECT_EQ(r.status, 1);
  write("bad/highlights.json", "[1, 2");
  r = dump("--export-highlights " + out.string() + " --data " + (dir_ / "bad").string());
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("is not a highlights file"), std::string::npos) << r.err;
}

}  // namespace
