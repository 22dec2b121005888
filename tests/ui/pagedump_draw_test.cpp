// pagedump's drawing options from the outside: the layout JSON, PNG pages,
// pictures read from beside the file, sample screens and bad options.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "support/tool.h"
#include "ui/draw.h"
#include "ui/picture.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Runs pagedump as a user would and judges it by exit status, printed text and the files it leaves
// in dir_. SetUp writes one small page and the pictures it names. layout() turns a run with
// --layout into JSON and png() decodes a written picture, so the tests can check sizes, positions
// and single pixels. Tests that need longer or fixed text read the sample pages instead.
class PagedumpDraw : public testing_support::ToolTest {
 protected:
  PagedumpDraw() : ToolTest(PAGEDUMP) {}

  // The picture is one flat colour at 2:1, so a test can tell it by any pixel and work out its
  // drawn height from its width. secret.png is a real picture one folder above the page: following
  // the escaped "../secret.png" would raise the picture count from 1 to 2.
  void SetUp() override {
    ToolTest::SetUp();
    ui::Image wide = ui::Image::New(1000, 500);
    ui::fill(wide, 0, 0, 1000, 500, ui::Color{30, 90, 160, 255});
    ASSERT_TRUE(ui::WritePng(wide, (dir_ / "wide.png").string()));
    fs::create_directories(dir_ / "in");
    fs::copy_file(dir_ / "wide.png", dir_ / "secret.png");
    html_ = write("in/a.html",
                  "<html><head><title>Pictures</title></head><body><article>"
                  "<h1>Pictures</h1><p>" +
                      std::string(50, 'x') +
                      " words <a href=/b>a link</a></p>"
                      "<img src=\"../wide.png?v=2\"><p>caption-free text</p>"
                      "<img src=\"../elsewhere/missing.png\">"
                      "<img src=\"/x/%2e%2e\"><img src=\"%2e%2e%2fsecret.png\">"
                      "<p>end</p></article></body></html>");
    // A copy beside the page itself, since the page lives in in/ and its first picture address
    // carries a folder and a query.
    fs::copy_file(dir_ / "wide.png", dir_ / "in" / "wide.png");
  }

  // Uses EXPECT because gtest's ASSERT macros need a function returning void. If the tool prints
  // no valid JSON, the parse throws and the test ends there.
  json layout(const std::string& opts) {
    testing_support::ToolResult r =
        run(opts + " --layout --url https://example.com/a " + html_.string());
    EXPECT_EQ(r.status, 0) << r.err;
    return json::parse(r.out);
  }

  // The span given to Decode points into b, which lives until the return. A file that does not
  // decode records a failure and yields an empty image.
  static ui::Image png(const fs::path& p) {
    std::string b = testing_support::Slurp(p);
    auto img = ui::Decode(std::span(reinterpret_cast<const uint8_t*>(b.data()), b.size()));
    EXPECT_TRUE(img) << p;
    return img ? *img : ui::Image{};
  }

  fs::path html_;
};

TEST_F(PagedumpDraw, LayoutJsonShapeWithPicturesFromDisk) {
  json j = layout("");
  // With no --device the screen is the larger tablet's, upright.
  EXPECT_EQ(j["screen"], json({1620, 2160}));
  ASSERT_GE(j["pages"].size(), 1u);
  int pictures = 0, linked = 0;
  for (const json& page : j["pages"]) {
    for (const json& line : page["lines"]) {
      for (const char* k : {"y", "h", "x", "before", "block", "form"})
        EXPECT_TRUE(line[k].is_number_integer()) << k;
      EXPECT_TRUE(line["keep"].is_boolean());
      if (!line["img"].is_null()) {
        ++pictures;
        // The 1000 x 500 picture is scaled to the text column: 1620 less 120 on each side is 1380,
        // and half of that is 690.
        EXPECT_EQ(line["img"], json({1380, 690}));
      }
      for (const json& w : line["words"]) {
        ASSERT_EQ(w.size(), 4u);
        EXPECT_TRUE(w[0].is_string());
        // The fourth value is nonzero for a word in a link. Words are counted, not links, so the
        // single link "a link" gives 2.
        if (w[3] != 0) ++linked;
      }
    }
    for (const json& h : page["hits"]) EXPECT_EQ(h.size(), 6u);
  }
  // Only wide.png loads: the others name no plain file beside the page.
  EXPECT_EQ(pictures, 1);
  EXPECT_EQ(linked, 2);
  EXPECT_EQ(j["pages"][0]["lines"][0]["before"], 0);
  EXPECT_EQ(j["pages"][0]["lines"][0]["y"], 236);
}

TEST_F(PagedumpDraw, DeviceOrientationAndSize) {
  EXPECT_EQ(layout("--device move")["screen"], json({954, 1696}));
  EXPECT_EQ(layout("--landscape")["screen"], json({2160, 1620}));
  json j = layout("--device move --landscape --size XL");
  EXPECT_EQ(j["screen"], json({1696, 954}));
  // 102.96, rounded to the nearest pixel.
  EXPECT_EQ(j["pages"][0]["lines"][0]["h"], 103);                  // the title at 78 x 1.32
  EXPECT_EQ(layout("--size S")["pages"][0]["lines"][0]["h"], 69);  // 78 x 0.88 = 68.64
}

TEST_F(PagedumpDraw, TurnsArePresented) {
  // The second entry carries an option of its own, as the text is pasted into one command line.
  for (const char* device : {"pro", "move --landscape"}) {
    testing_support::ToolResult r = run("--turns 5 --device " + std::string(device) + " " +
                                        std::string(SAMPLES_DIR) + "/article.html");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "presented 5 frames\n") << device;
  }
}

TEST_F(PagedumpDraw, PngPages) {
  // The layout for the same device says how many page files to expect.
  json j = layout("--device move");
  testing_support::ToolResult r =
      run("--png " + (dir_ / "pages").string() + " --device move " + html_.string());
  ASSERT_EQ(r.status, 0) << r.err;
  const size_t n = j["pages"].size();
  for (size_t i = 1; i <= n; ++i) {
    // Room for the longest name: 5 characters, up to 20 digits, 4 for the ending and the closing
    // zero make 30.
    char name[32];
    std::snprintf(name, sizeof name, "page-%03zu.png", i);
    ui::Image img = png(dir_ / "pages" / name);
    EXPECT_EQ(img.Width, 954);
    EXPECT_EQ(img.Height, 1696);
  }
  char after[32];
  std::snprintf(after, sizeof after, "page-%03zu.png", n + 1);
  // Together with the loop above, this proves that exactly n pages were written, numbered from 1
  // without a gap.
  EXPECT_FALSE(fs::exists(dir_ / "pages" / after));
  // The picture from disk is on the page, in its own colour.
  bool blue = false;
  for (size_t i = 1; i <= n && !blue; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "page-%03zu.png", i);
    ui::Image img = png(dir_ / "pages" / name);
    // Every fourth row is enough, as the picture is far taller than that; both loops stop at the
    // first match.
    for (int y = 0; y < img.Height && !blue; y += 4)
      blue = ui::At(img, 300, y) == ui::Color{30, 90, 160, 255};
  }
  EXPECT_TRUE(blue);
}

TEST_F(PagedumpDraw, PicturesAsTheViewerShowsThem) {
  for (const auto& [device, w, h] :
       {std::tuple{"pro", 1620, 2160}, {"move --landscape", 1696, 954}}) {
    // A folder for each width, so the second run cannot pass on the first one's files.
    const fs::path out = dir_ / "viewer" / std::to_string(w);
    testing_support::ToolResult r =
        run("--viewer " + out.string() + " --device " + device + " " + html_.string());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "wrote 1 pictures to " + out.string() + "\n");
    // The 2:1 picture as wide as the panel allows, centred, white around it.
    ui::Image img = png(out / "picture-001.png");
    ASSERT_EQ(img.Width, w);
    ASSERT_EQ(img.Height, h);
    // Width is the limit on both screens. Upright, min(1620, 4320) gives 1620 x 810 with its top
    // at 675; sideways, min(1696, 1908) gives 1696 x 848 with its top at 53. The probes below keep
    // 4 pixels from the edges.
    const int pw = std::min(w, 2 * h), ph = pw / 2;
    const ui::Color blue{30, 90, 160, 255};
    EXPECT_EQ(ui::At(img, w / 2, h / 2), blue) << device;
    EXPECT_EQ(ui::At(img, (w - pw) / 2 + 4, (h - ph) / 2 + 4), blue) << device;
    EXPECT_EQ(ui::At(img, w / 2, (h - ph) / 2 - 4), ui::White) << device;
    EXPECT_FALSE(fs::exists(out / "picture-002.png"));
  }
}

TEST_F(PagedumpDraw, SpacingOfJustifiedLines) {
  const std::string pages =
      std::string(SAMPLES_DIR) + "/article.html " + std::string(SAMPLES_DIR) + "/multilingual.html";
  // Ragged lines keep the natural space; justified ones widen it, some
  // beyond half as much again on the narrow tablet at a large size.
  testing_support::ToolResult plain = run("--spacing --device move --size XL " + pages);
  ASSERT_EQ(plain.status, 0) << plain.err;
  EXPECT_TRUE(plain.out.starts_with("lines ")) << plain.out;
  EXPECT_NE(plain.out.find("over 1.5 x: 0 (0.0 %), over 2 x: 0 (0.0 %)"), std::string::npos)
      << plain.out;
  testing_support::ToolResult book = run("--spacing --style book --device move --size XL " + pages);
  ASSERT_EQ(book.status, 0) << book.err;
  // The space after the 0 ends the number, so this rules out a count of exactly zero.
  EXPECT_EQ(book.out.find("over 1.5 x: 0 "), std::string::npos) << book.out;
  // The book's pages end at the foot but before a heading.
  EXPECT_NE(book.out.find("screen pages followed by another 8, ending over a line short: before a "
                          "picture 0, a heading 3, a table's row 0, text 0\n"),
            std::string::npos)
      << book.out;
  // No page named is a usage error, 2; a page that cannot be read is a failure of the work, 1.
  EXPECT_EQ(run("--spacing").status, 2);
  EXPECT_EQ(run("--spacing /nonexistent.html").status, 1);
}

TEST_F(PagedumpDraw, SampleScreens) {
  testing_support::ToolResult r = run("--screens " + (dir_ / "screens").string());
  ASSERT_EQ(r.status, 0) << r.err;
  int files = 0;
  for (const auto& e : fs::directory_iterator(dir_ / "screens")) {
    (void)e;
    ++files;
  }
  // Ten pictures for each of four screens: two tablets, each upright and sideways.
  EXPECT_EQ(files,
            40);  // home (4), keyboard (2), contents, layout, feeds and entries, on 4 screens
  EXPECT_EQ(png(dir_ / "screens" / "home-move-landscape.png").Width, 1696);
  EXPECT_EQ(png(dir_ / "screens" / "contents-pro-landscape.png").Width, 2160);
  EXPECT_EQ(png(dir_ / "screens" / "settings-move-portrait.png").Height, 1696);
  EXPECT_EQ(png(dir_ / "screens" / "keys-pro-portrait-shift.png").Height, 2160);
  EXPECT_EQ(png(dir_ / "screens" / "feeds-move-portrait.png").Height, 1696);
}

// The sample article's layout on both tablets, byte for byte as it was
// before the fallback fonts and the line breaking of other scripts: Latin
// pages must not move by a pixel.
TEST_F(PagedumpDraw, LatinLayoutUnchanged) {
  for (const char* device : {"pro", "move"}) {
    testing_support::ToolResult r =
        run(std::string("--layout --device ") + device + " " SAMPLES_DIR "/article.html");
    ASSERT_EQ(r.status, 0) << r.err;
    // Compared as text, not as parsed JSON, so even a change in key order or white space fails.
    EXPECT_EQ(r.out, testing_support::Slurp(fs::path(UI_TEST_DATA) /
                                            (std::string("article-") + device + ".layout.json")))
        << device;
  }
}

// The tablet launcher's icon: square, framed, the letter in the middle.
TEST_F(PagedumpDraw, Icon) {
  testing_support::ToolResult r = run("--icon " + (dir_ / "icon.png").string());
  ASSERT_EQ(r.status, 0) << r.err;
  ui::Image icon = png(dir_ / "icon.png");
  // The size must hold before the pixels below are read.
  ASSERT_EQ(icon.Width, 300);
  ASSERT_EQ(icon.Height, 300);
  EXPECT_EQ(ui::At(icon, 1, 1), ui::Black);
  EXPECT_EQ(ui::At(icon, 30, 30), ui::White);
  EXPECT_EQ(ui::At(icon, 150, 120), ui::Black);  // the stem of the T
}

TEST_F(PagedumpDraw, BadOptions) {
  // A plain file where --png wants a folder: "file/sub" cannot be made beneath it, which gives the
  // case with status 1.
  write("file", "x");
  struct Case {
    std::string args;
    int status;
    std::string err;
  };
  const Case cases[] = {
      {"--size XXL " + html_.string(), 2, "pagedump: unknown text size XXL"},
      {"--device kindle " + html_.string(), 2, "pagedump: unknown device kindle"},
      {"--json --layout " + html_.string(), 2, "usage: pagedump"},
      {"--png " + (dir_ / "file" / "sub").string() + " " + html_.string(), 1,
       "pagedump: cannot make"},
      {"--turns -1 " + html_.string(), 2, "pagedump: --turns takes a number of turns"},
  };
  for (const Case& c : cases) {
    testing_support::ToolResult r = run(c.args);
    EXPECT_EQ(r.status, c.status) << c.args;
    // Only the start of the message is compared, so the usage text or the path and reason may
    // follow.
    EXPECT_TRUE(r.err.starts_with(c.err)) << c.args << ": " << r.err;
  }
}

}  // namespace
