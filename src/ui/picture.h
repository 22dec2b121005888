// Pictures: decoding the web's formats into RGBA, reading their size from
// the header, scaling, copying into a frame, and writing JPEG and PNG.
#pragma once

#include <expected>
#include <span>
#include <string>

#include "ui/image.h"

namespace ui {

// Pictures larger than this are refused rather than decoded: the pixels in
// all, and a side longer than the formats allow.
inline constexpr int kMaxPictureSide = 65535;
inline constexpr int64_t kMaxPicturePixels = 40'000'000;

// Decodes a PNG, JPEG, GIF (first frame) or WebP picture. Transparent parts
// are laid over white, since every page background is white.
std::expected<Image, std::string> Decode(std::span<const uint8_t> data);

// Decodes a picture that is to be shown at most w x h at a reduced scale
// where the format allows, so that a large picture never lies whole in
// memory: JPEG by the decoder's own scaling, WebP by its scaled decoding, PNG
// (not interlaced) and GIF by averaging boxes of whole pixels as rows are
// read. The result is never smaller than w x h on both sides (unless the
// picture is), and has the picture's proportions; it still needs scaling to
// w x h.
std::expected<Image, std::string> DecodeShrunk(std::span<const uint8_t> data, int w, int h);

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
