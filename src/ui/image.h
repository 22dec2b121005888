// An RGBA image owned by value: the frames every screen drawing makes.
#pragma once

#include <cstdint>
#include <vector>

namespace ui {

struct Image {
  int Width = 0;
  int Height = 0;
  int Stride = 0;            // bytes from one row to the next
  std::vector<uint8_t> Pix;  // R, G, B, A per pixel

  static Image New(int width, int height) {
    return Image{width, height, 4 * width, std::vector<uint8_t>(size_t(4) * width * height)};
  }
};

}  // namespace ui
