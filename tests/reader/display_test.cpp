#include "cmd/reader/display.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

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

}  // namespace
}  // namespace reader
