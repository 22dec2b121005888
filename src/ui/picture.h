// Pictures: decoding the web's formats into RGBA, reading their size from
// the header, scaling, copying into a frame, and writing JPEG and PNG.
#pragma once

#include <expected>
#include <span>
#include <string>

#include "ui/image.h"

namespace ui {

// Pictures larger than this are refused rather than decoded.
inline constexpr int kMaxPictureSide = 16384;
inline constexpr int64_t kMaxPicturePixels = 40'000'000;

// Decodes a PNG, JPEG, GIF (first frame) or WebP picture. Transparent parts
// are laid over white, since every page background is white.
std::expected<Image, std::string> Decode(std::span<const uint8_t> data);

// The width and height a picture's header declares, without decoding it.
struct PictureSize {
  int Width = 0;
  int Height = 0;
};
std::expected<PictureSize, std::string> Probe(std::span<const uint8_t> data);

// Scales an opaque picture to w x h with the Catmull-Rom cubic, stretched
// over every source pixel when shrinking so that strong reductions do not
// alias. The result is opaque.
Image ScaleCubic(const Image& src, int w, int h);

// The picture as a JPEG file's bytes (quality 1 to 100).
std::expected<std::string, std::string> EncodeJpeg(const Image& img, int quality);

// Copies a picture into an image with its top-left corner at (x, y),
// replacing the pixels there; parts outside the image are skipped.
void Blit(Image& dst, const Image& src, int x, int y);

// Writes an image as a PNG file.
std::expected<void, std::string> WritePng(const Image& img, const std::string& path);

}  // namespace ui
