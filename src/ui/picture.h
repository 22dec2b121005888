// Pictures: decoding the web's formats into RGBA, scaling, copying into a
// frame, and writing PNG files.
#pragma once

#include <expected>
#include <span>
#include <string>

#include "ui/image.h"

namespace ui {

// Pictures larger than this are refused rather than decoded.
inline constexpr int kMaxPictureSide = 16384;
inline constexpr int64_t kMaxPicturePixels = int64_t(40) << 20;

// Decodes a PNG, JPEG, GIF (first frame) or WebP picture. Transparent parts
// are laid over white, since every page background is white.
std::expected<Image, std::string> Decode(std::span<const uint8_t> data);

// Scales a picture to w x h with bilinear interpolation.
Image Scale(const Image& src, int w, int h);

// Copies a picture into an image with its top-left corner at (x, y),
// replacing the pixels there; parts outside the image are skipped.
void Blit(Image& dst, const Image& src, int x, int y);

// Writes an image as a PNG file.
std::expected<void, std::string> WritePng(const Image& img, const std::string& path);

}  // namespace ui
