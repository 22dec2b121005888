#include "cmd/reader/display.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "page/page.h"
#include "ui/draw.h"
#include "ui/geometry.h"
#include "ui/home.h"
#include "ui/keys.h"
#include "ui/reading.h"
#include "ui/renderer.h"

namespace reader {
namespace {

// Records what the display asks of the server.
class Recorder final : public FrameServer {
 public:
  Recorder(int pw, int ph) : shm(size_t(pw) * ph * 2) {}
  std::span<uint8_t> Shm() override { return shm; }
  void FullUpdate() override { calls.push_back("full"); }
  void PartialUpdate(int x, int y, int w, int h) override {
    calls.push_back("partial " + std::to_string(x) + " " + std::to_string(y) + " " +
                    std::to_string(w) + " " + std::to_string(h));
  }
  void SetRefreshMode(uint32_t mode) override { calls.push_back("mode " + std::to_string(mode)); }
  void RequestFullRefresh() override { calls.push_back("deep"); }

  std::vector<uint8_t> shm;
  std::vector<std::string> calls;
};

using Calls = std::vector<std::string>;

ui::Image white(int w, int h) {
  ui::Image img = ui::Image::New(w, h);
  std::fill(img.Pix.begin(), img.Pix.end(), 0xFF);
  return img;
}

void blackenRow(ui::Image& img, int y) {
  for (int x = 0; x < img.Width; ++x) {
    uint8_t* p = &img.Pix[size_t(y) * img.Stride + 4 * x];
    p[0] = p[1] = p[2] = 0;
  }
}

TEST(Display, Bands) {
  const int pw = 40, ph = 300;
  Recorder fb(pw, ph);
  fbDisplay d(fb, pw, ph, false, nullptr);
  ui::Image frame = white(pw, ph);
  d.Present(frame);
  EXPECT_EQ(fb.calls, (Calls{"full"}));
  EXPECT_EQ(fb.shm[0], 0xFF);
  fb.calls.clear();
  d.Present(frame);
  EXPECT_TRUE(fb.calls.empty());  // nothing changed

  // Rows 100 and 116: one band of 17 rows; rows 200 and 217: two bands.
  for (int y : {100, 116, 200, 217}) blackenRow(frame, y);
  d.Present(frame);
  EXPECT_EQ(fb.calls, (Calls{"partial 0 100 40 17", "partial 0 200 40 1", "partial 0 217 40 1"}));
  EXPECT_EQ(fb.shm[size_t(116) * pw * 2], 0);
  EXPECT_EQ(fb.shm[size_t(115) * pw * 2], 0xFF);

  // A screen change with the same bands: one update from the first to the last.
  fb.calls.clear();
  d.PresentChange(white(pw, ph));
  EXPECT_EQ(fb.calls, (Calls{"partial 0 100 40 118"}));
  fb.calls.clear();
  d.PresentChange(white(pw, ph));
  EXPECT_TRUE(fb.calls.empty());
}

TEST(Display, FullUpdateAbove55Percent) {
  const int pw = 8, ph = 2160;
  for (int rows : {1188, 1189}) {
    Recorder fb(pw, ph);
    fbDisplay d(fb, pw, ph, false, nullptr);
    ui::Image frame = white(pw, ph);
    d.Present(frame);
    fb.calls.clear();
    // Every other row, so that the changed rows fall into one band whose
    // absorbed rows do not count.
    for (int i = 0; i < rows; ++i) blackenRow(frame, 2 * i % ph + (2 * i >= ph ? 1 : 0));
    d.Present(frame);
    if (rows == 1189) {
      EXPECT_EQ(fb.calls, (Calls{"full"}));
    } else {
      ASSERT_FALSE(fb.calls.empty());
      EXPECT_TRUE(fb.calls[0].starts_with("partial")) << fb.calls[0];
    }
  }
}

TEST(Display, TurnAndModes) {
  const int pw = 1620, ph = 2160;
  Recorder fb(pw, ph);
  std::vector<std::pair<int, int>> setups;
  fbDisplay d(fb, pw, ph, true, [&](int w, int h) { setups.emplace_back(w, h); });
  d.Present(white(pw, ph));
  d.Turn(1);
  EXPECT_EQ(setups, (std::vector<std::pair<int, int>>{{2160, 1620}}));
  fb.calls.clear();
  d.Present(white(2160, 1620));  // the same pixels, but the first frame after a turn
  EXPECT_EQ(fb.calls, (Calls{"full"}));
  EXPECT_EQ(d.Touch(1619, 0), (rotate::Point{0, 0}));

  fb.calls.clear();
  d.Fast(true);
  d.Fast(false);
  d.DeepRefresh();
  EXPECT_EQ(fb.calls, (Calls{"mode 1", "mode 3", "deep"}));

  // A frame of another size is never read past its end: nothing is shown.
  fb.calls.clear();
  d.Present(white(100, 100));
  EXPECT_TRUE(fb.calls.empty());

  Recorder quiet(8, 8);
  fbDisplay slow(quiet, 8, 8, /*fastKeys=*/false, nullptr);
  slow.Fast(true);
  slow.Fast(false);
  EXPECT_TRUE(quiet.calls.empty());
}

// What a frame records of itself is true to its pixels: every row is white
// outside the columns it says were drawn, and the panel pixels are its
// pixels converted.
void expectTrueRecord(const ui::Image& f, const std::string& what) {
  ASSERT_TRUE(f.Recorded()) << what;
  int wrongPanel = 0, whiteOutside = 0;
  for (int y = 0; y < f.Height; ++y) {
    const ui::Span s = f.Drawn[size_t(y)];
    for (int x = 0; x < f.Width; ++x) {
      const ui::Color c = ui::At(f, x, y);
      if (f.Panel[size_t(f.PanelAt(x, y))] != rotate::Pixel(c.R, c.G, c.B)) ++wrongPanel;
      if ((s.Empty() || x < s.X0 || x >= s.X1) && c != ui::White) ++whiteOutside;
    }
  }
  EXPECT_EQ(wrongPanel, 0) << what;
  EXPECT_EQ(whiteOutside, 0) << what;
}

// Screens drawn one over another into one recycled frame, as the reader
// draws them (held sideways, with their panel pixels in the panel's own
// rows), reach the panel exactly as the same pixels presented whole
// without a record: the same shared memory and the same updates, in every
// rotation and on both tablets. Drawn into panel-only frames, as the
// reader draws them, the same screens have the same panel pixels, and
// their RGBA pixels, once written, are the same too: glyphs drawn over
// glyphs (kerned pairs, marks), over grey (code, a selection) and over a
// picture composite as they do on a frame that keeps both.
TEST(Display, RecordedFramesShowAsWholeOnes) {
  struct Case {
    int pw, ph;
    rotate::Mode mode;
  };
  std::vector<page::Block> blocks;
  blocks.push_back(page::TextBlock(page::KindHeading, 1, "The keepers of the light"));
  std::string para;
  for (int i = 0; i < 40; ++i) para += "The keepers trimmed the wicks and wrote the weather down. ";
  for (int i = 0; i < 6; ++i) blocks.push_back(page::TextBlock(page::KindPara, 0, para));
  page::Block link = page::TextBlock(page::KindPara, 0, "A linked start of a paragraph");
  link.Links.push_back(page::Range{0, 8, 1});
  blocks.insert(blocks.begin() + 2, link);
  blocks.insert(blocks.begin() + 1,
                page::TextBlock(page::KindPara, 0,
                                "AVATAR WAVY Tŷ fjord “quoted” Ǻ ḗ x̃̂ ffi 'T'. LTA AT VA Yo"));
  blocks.insert(blocks.begin() + 2,
                page::TextBlock(page::KindPre, 0, "int main() { return AVAWAT(0); }\n  fj();"));
  page::Block pic;
  pic.Kind = page::KindImage;
  pic.Image = "img:picture";
  blocks.insert(blocks.begin() + 3, pic);

  for (const Case c :
       {Case{1620, 2160, 0}, Case{1620, 2160, 1}, Case{954, 1696, 2}, Case{954, 1696, 3}}) {
    const std::string tablet = std::to_string(c.pw) + " mode " + std::to_string(c.mode);
    Recorder recorded(c.pw, c.ph), whole(c.pw, c.ph), panelOnly(c.pw, c.ph);
    fbDisplay a(recorded, c.pw, c.ph, false, nullptr), b(whole, c.pw, c.ph, false, nullptr),
        p(panelOnly, c.pw, c.ph, false, nullptr);
    a.Turn(c.mode);
    b.Turn(c.mode);
    p.Turn(c.mode);
    // Frames drawn for the display's geometry lie as the panel does.
    const ui::Geometry g = a.Geometry();
    EXPECT_EQ(g.panelTurn, c.mode == 1 || c.mode == 2 ? c.mode : 0) << tablet;
    const rotate::Size logical = rotate::Logical(c.mode, c.pw, c.ph);
    EXPECT_EQ(g, ui::Geometry(logical.width, logical.height, c.mode)) << tablet;
    ui::Renderer r, rp;
    rp.PanelOnly = true;
    r.Load = rp.Load = [](const std::string&) -> std::shared_ptr<const ui::Image> {
      auto img = std::make_shared<ui::Image>(ui::Image::New(300, 200));
      for (size_t i = 0; i < img->Pix.size(); i += 4) {
        img->Pix[i] = uint8_t(i % 251), img->Pix[i + 1] = 90, img->Pix[i + 2] = uint8_t(i % 13);
        img->Pix[i + 3] = 255;
      }
      return img;
    };
    const ui::Doc doc = r.NewDoc(blocks, "The end.", {.geometry = g}),
                  docP = rp.NewDoc(blocks, "The end.", {.geometry = g});
    ASSERT_GE(doc.Pages(), 3) << tablet;
    ui::PageArgs args;
    args.HostLabel = "example.com";
    args.SizeName = "M";
    args.BackOK = true;

    std::vector<std::pair<std::string, ui::Image>> screens;
    // Each screen drawn by both renderers: the panel-only frame goes aside.
    ui::Image drawnP;
    auto both = [&](const std::function<ui::Image(const ui::Renderer&, const ui::Doc&)>& draw) {
      drawnP = draw(rp, docP);
      return draw(r, doc);
    };
    auto page = [&](int index, bool selecting) {
      args.Index = index;
      args.Selection.reset();
      args.Actions.clear();
      if (selecting) {
        args.Selection = std::pair{ui::Pos{1, 2}, ui::Pos{4, 1}};
        args.Actions = {"COPY", "CLIP", "CANCEL"};
      }
      return both([&](const ui::Renderer& with, const ui::Doc& d) {
        return ui::DrawPage(with, g, d, args).Frame;
      });
    };
    for (const auto& [name, draw] : std::vector<std::pair<std::string, std::function<ui::Image()>>>{
             {"page 1", [&] { return page(0, false); }},
             {"page 2", [&] { return page(1, false); }},
             {"page 2 again", [&] { return page(1, false); }},
             {"page 2 selecting", [&] { return page(1, true); }},
             {"page 3", [&] { return page(2, false); }},
             {"home",
              [&] {
                return both([&](const ui::Renderer& with, const ui::Doc&) {
                  return ui::DrawHome(with, g,
                                      ui::HomeArgs{.Rows = {{"Clippings", "3", false, "CLIPS"}},
                                                   .SizeName = "M"})
                      .Frame;
                });
              }},
             {"keys",
              [&] {
                return both([&](const ui::Renderer& with, const ui::Doc&) {
                  ui::KeysArgs k;
                  k.Title = "GO TO", k.Text = "example.com", k.SubmitLabel = "GO";
                  return ui::DrawKeys(with, g, k).Frame;
                });
              }},
             {"page 1 after the keyboard", [&] { return page(0, false); }},
         }) {
      ui::Image frame = draw();
      EXPECT_EQ(frame.PanelTurn, g.panelTurn) << tablet << ", " << name;
      expectTrueRecord(frame, tablet + ", " + name);
      ui::Image plain = frame;
      plain.Drawn.clear();
      plain.Panel.clear();
      recorded.calls.clear();
      whole.calls.clear();
      a.Present(frame);
      b.Present(plain);
      EXPECT_EQ(recorded.calls, whole.calls) << tablet << ", " << name;
      EXPECT_TRUE(recorded.shm == whole.shm) << tablet << ", " << name;

      EXPECT_TRUE(drawnP.PanelOnly) << tablet << ", " << name;
      EXPECT_TRUE(drawnP.Panel == frame.Panel) << tablet << ", " << name;
      EXPECT_EQ(drawnP.Drawn, frame.Drawn) << tablet << ", " << name;
      panelOnly.calls.clear();
      p.Present(drawnP);
      EXPECT_EQ(panelOnly.calls, recorded.calls) << tablet << ", " << name;
      EXPECT_TRUE(panelOnly.shm == recorded.shm) << tablet << ", " << name;
      ui::Image settled = drawnP;
      ui::Settle(settled);
      EXPECT_TRUE(settled.Pix == frame.Pix) << tablet << ", " << name;
      r.Recycle(std::move(frame));
      rp.Recycle(std::move(drawnP));
    }
  }
}

}  // namespace
}  // namespace reader
