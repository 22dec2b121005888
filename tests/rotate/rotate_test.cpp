/*
 * Checks the conversion from RGB bytes to 16-bit pixels and the turning of a logical frame onto
 * the panel in the four modes. Pixel, Logical and the corner positions are pinned to literal
 * values first. The frame test then leans on Pixel and ToLogical to work out what Frame must have
 * written at each panel position.
 */
#include "rotate/rotate.h"

#include <gtest/gtest.h>

#include <vector>

namespace rotate {
namespace {

TEST(Rotate, Pixel) {
  EXPECT_EQ(Pixel(255, 255, 255), 0xFFFF);
  // 128 keeps its top five bits as 16 and its top six as 32, so the sum is 0x8000 + 0x0400 +
  // 0x0010.
  EXPECT_EQ(Pixel(128, 128, 128), 0x8410);
  EXPECT_EQ(Pixel(0, 0, 0), 0);
  EXPECT_EQ(Pixel(255, 0, 0), 0xF800);
  EXPECT_EQ(Pixel(0, 255, 0), 0x07E0);
  EXPECT_EQ(Pixel(0, 0, 255), 0x001F);
}

// Modes 1 and 2 are the quarter turns that swap the sides; mode 3 is the half turn, so it keeps
// them like mode 0.
TEST(Rotate, Logical) {
  EXPECT_EQ(Logical(0, 1620, 2160), (Size{1620, 2160}));
  EXPECT_EQ(Logical(1, 1620, 2160), (Size{2160, 1620}));
  EXPECT_EQ(Logical(2, 954, 1696), (Size{1696, 954}));
  EXPECT_EQ(Logical(3, 954, 1696), (Size{954, 1696}));
}

// A frame whose every pixel tells its own logical position, with padding at
// the end of each row so that the stride matters.
struct Numbered {
  int width, height, stride;
  std::vector<uint8_t> bytes;
  Numbered(int w, int h) : width(w), height(h), stride(4 * w + 12), bytes(size_t(stride) * h) {
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        uint8_t* p = &bytes[size_t(y) * stride + 4 * x];
        // 16 distinct 5-6-5 values per axis survive the conversion exactly.
        p[0] = static_cast<uint8_t>((x % 32) << 3);
        // Green has six bits, hence 64 steps and a shift of 2.
        p[1] = static_cast<uint8_t>((y % 64) << 2);
        p[2] = static_cast<uint8_t>(((x / 32 + y / 64) % 32) << 3);
        p[3] = 0x55;
      }
    }
  }
  uint16_t expected(int x, int y) const {
    const uint8_t* p = &bytes[size_t(y) * stride + 4 * x];
    return Pixel(p[0], p[1], p[2]);
  }
};

TEST(Rotate, FramePlacesEveryPixelWhereToLogicalSaysItCameFrom) {
  const int pw = 150, ph = 230;  // not multiples of the tile
  for (Mode mode = 0; mode < 4; ++mode) {
    Size l = Logical(mode, pw, ph);
    Numbered frame(l.width, l.height);
    // Blue in the frame stays below 15, the blue part of 0xBEEF, so a pixel left unwritten cannot
    // pass.
    std::vector<uint16_t> dst(size_t(pw) * ph, 0xBEEF);
    Frame(mode, frame.bytes, frame.stride, pw, ph, dst);
    for (int py = 0; py < ph; ++py) {
      for (int px = 0; px < pw; ++px) {
        Point lp = ToLogical(mode, px, py, pw, ph);
        ASSERT_EQ(ToPanel(mode, lp.x, lp.y, pw, ph), (Point{px, py}));
        ASSERT_EQ(dst[size_t(py) * pw + px], frame.expected(lp.x, lp.y))
            << "mode " << mode << " panel " << px << "," << py;
      }
    }
  }
}

TEST(Rotate, Corners) {
  const int pw = 1620, ph = 2160;
  EXPECT_EQ(ToLogical(1, 1619, 0, pw, ph), (Point{0, 0}));
  EXPECT_EQ(ToLogical(1, 0, 2159, pw, ph), (Point{2159, 1619}));
  EXPECT_EQ(ToLogical(2, 0, 2159, pw, ph), (Point{0, 0}));
  EXPECT_EQ(ToLogical(3, 1619, 2159, pw, ph), (Point{0, 0}));
}

}  // namespace
}  // namespace rotate
