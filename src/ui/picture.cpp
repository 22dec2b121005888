#include "ui/picture.h"

#include <gif_lib.h>
#include <png.h>
#include <turbojpeg.h>
#include <webp/decode.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace ui {

namespace {

std::expected<void, std::string> checkSize(int64_t w, int64_t h) {
  if (w <= 0 || h <= 0) return std::unexpected("the picture is empty");
  if (w > kMaxPictureSide || h > kMaxPictureSide || w * h > kMaxPicturePixels)
    return std::unexpected("the picture is too large");
  return {};
}

// Lays partly transparent pixels over white.
void flatten(Image& img) {
  for (size_t i = 0; i + 3 < img.Pix.size(); i += 4) {
    unsigned a = img.Pix[i + 3];
    if (a == 255) continue;
    for (int k = 0; k < 3; ++k)
      img.Pix[i + k] = uint8_t((img.Pix[i + k] * a + 255 * (255 - a) + 127) / 255);
    img.Pix[i + 3] = 255;
  }
}

std::expected<Image, std::string> decodePng(std::span<const uint8_t> data) {
  png_image p{};
  p.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&p, data.data(), data.size()))
    return std::unexpected(std::string("PNG: ") + p.message);
  auto done = std::unique_ptr<png_image, void (*)(png_image*)>(&p, png_image_free);
  if (auto ok = checkSize(p.width, p.height); !ok) return std::unexpected(ok.error());
  p.format = PNG_FORMAT_RGBA;
  Image img = Image::New(int(p.width), int(p.height));
  if (!png_image_finish_read(&p, nullptr, img.Pix.data(), img.Stride, nullptr))
    return std::unexpected(std::string("PNG: ") + p.message);
  return img;
}

struct TjFree {
  void operator()(void* h) const { tjDestroy(h); }
};

std::expected<Image, std::string> decodeJpeg(std::span<const uint8_t> data) {
  std::unique_ptr<void, TjFree> tj(tjInitDecompress());
  if (!tj) return std::unexpected("JPEG: cannot start the decoder");
  int w = 0, h = 0, sub = 0, space = 0;
  if (tjDecompressHeader3(tj.get(), data.data(), data.size(), &w, &h, &sub, &space))
    return std::unexpected(std::string("JPEG: ") + tjGetErrorStr2(tj.get()));
  if (auto ok = checkSize(w, h); !ok) return std::unexpected(ok.error());
  Image img = Image::New(w, h);
  // A damaged but partly readable picture still shows what was read.
  if (tjDecompress2(tj.get(), data.data(), data.size(), img.Pix.data(), w, img.Stride, h, TJPF_RGBA,
                    0) &&
      tjGetErrorCode(tj.get()) == TJERR_FATAL)
    return std::unexpected(std::string("JPEG: ") + tjGetErrorStr2(tj.get()));
  return img;
}

struct GifReader {
  std::span<const uint8_t> data;
  size_t at = 0;
  static int read(GifFileType* g, GifByteType* buf, int n) {
    auto* r = static_cast<GifReader*>(g->UserData);
    size_t k = std::min(size_t(std::max(n, 0)), r->data.size() - r->at);
    std::memcpy(buf, r->data.data() + r->at, k);
    r->at += k;
    return int(k);
  }
};

std::expected<Image, std::string> decodeGif(std::span<const uint8_t> data) {
  GifReader reader{data};
  int err = 0;
  GifFileType* g = DGifOpen(&reader, GifReader::read, &err);
  if (!g) return std::unexpected(std::string("GIF: ") + GifErrorString(err));
  auto done = std::unique_ptr<GifFileType, void (*)(GifFileType*)>(
      g, [](GifFileType* f) { DGifCloseFile(f, nullptr); });
  if (auto ok = checkSize(g->SWidth, g->SHeight); !ok) return std::unexpected(ok.error());
  // Only the first frame is wanted: read records up to its end.
  GifRecordType type;
  int transparent = -1;
  while (true) {
    if (DGifGetRecordType(g, &type) == GIF_ERROR) return std::unexpected("GIF: damaged");
    if (type == TERMINATE_RECORD_TYPE) return std::unexpected("GIF: no picture");
    if (type == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* ext = nullptr;
      if (DGifGetExtension(g, &code, &ext) == GIF_ERROR) return std::unexpected("GIF: damaged");
      if (code == GRAPHICS_EXT_FUNC_CODE && ext && ext[0] >= 4) {
        GraphicsControlBlock gcb;
        DGifExtensionToGCB(ext[0], ext + 1, &gcb);
        transparent = gcb.TransparentColor;
      }
      while (ext) {
        if (DGifGetExtensionNext(g, &ext) == GIF_ERROR) return std::unexpected("GIF: damaged");
      }
      continue;
    }
    if (type == IMAGE_DESC_RECORD_TYPE) break;
  }
  if (DGifGetImageDesc(g) == GIF_ERROR) return std::unexpected("GIF: damaged");
  const GifImageDesc& d = g->Image;
  const ColorMapObject* map = d.ColorMap ? d.ColorMap : g->SColorMap;
  if (!map) return std::unexpected("GIF: no colour table");
  if (d.Width <= 0 || d.Height <= 0 || d.Width > kMaxPictureSide || d.Height > kMaxPictureSide)
    return std::unexpected("GIF: damaged");
  std::vector<GifPixelType> idx(size_t(d.Width) * d.Height, 0);
  auto line = [&](int row) { return idx.data() + size_t(row) * d.Width; };
  auto readRows = [&] {
    static constexpr int start[] = {0, 4, 2, 1}, step[] = {8, 8, 4, 2};
    for (int pass = 0; pass < (d.Interlace ? 4 : 1); ++pass)
      for (int r = d.Interlace ? start[pass] : 0; r < d.Height; r += d.Interlace ? step[pass] : 1)
        if (DGifGetLine(g, line(r), d.Width) == GIF_ERROR) return false;
    return true;
  };
  readRows();  // a damaged picture still shows the rows that were read
  Image img = Image::New(g->SWidth, g->SHeight);
  std::fill(img.Pix.begin(), img.Pix.end(), uint8_t(255));
  for (int r = 0; r < d.Height; ++r) {
    int y = d.Top + r;
    if (y < 0 || y >= img.Height) continue;
    for (int c = 0; c < d.Width; ++c) {
      int x = d.Left + c;
      int v = line(r)[c];
      if (x < 0 || x >= img.Width || v == transparent || v >= map->ColorCount) continue;
      uint8_t* p = img.Pix.data() + size_t(y) * img.Stride + size_t(x) * 4;
      p[0] = map->Colors[v].Red, p[1] = map->Colors[v].Green, p[2] = map->Colors[v].Blue;
    }
  }
  return img;
}

std::expected<Image, std::string> decodeWebp(std::span<const uint8_t> data) {
  int w = 0, h = 0;
  if (!WebPGetInfo(data.data(), data.size(), &w, &h)) return std::unexpected("WebP: damaged");
  if (auto ok = checkSize(w, h); !ok) return std::unexpected(ok.error());
  Image img = Image::New(w, h);
  if (!WebPDecodeRGBAInto(data.data(), data.size(), img.Pix.data(), img.Pix.size(), img.Stride))
    return std::unexpected("WebP: damaged");
  return img;
}

bool startsWith(std::span<const uint8_t> d, std::string_view magic, size_t at = 0) {
  return d.size() >= at + magic.size() &&
         std::memcmp(d.data() + at, magic.data(), magic.size()) == 0;
}

}  // namespace

std::expected<Image, std::string> Decode(std::span<const uint8_t> data) {
  std::expected<Image, std::string> img;
  if (startsWith(data, "\x89PNG\r\n\x1a\n"))
    img = decodePng(data);
  else if (startsWith(data, "\xff\xd8\xff"))
    img = decodeJpeg(data);
  else if (startsWith(data, "GIF87a") || startsWith(data, "GIF89a"))
    img = decodeGif(data);
  else if (startsWith(data, "RIFF") && startsWith(data, "WEBP", 8))
    img = decodeWebp(data);
  else
    return std::unexpected("not a picture in a known format");
  if (img) flatten(*img);
  return img;
}

Image Scale(const Image& src, int w, int h) {
  Image out = Image::New(std::max(w, 0), std::max(h, 0));
  if (w <= 0 || h <= 0 || src.Width <= 0 || src.Height <= 0) return out;
  // Bilinear interpolation between the four source pixels around each
  // target pixel's centre, in 16.16 fixed point. Each axis's sample
  // positions and weights are worked out once.
  struct Tap {
    int i0, i1;
    uint32_t f;  // weight of i1, 0..65536
  };
  auto taps = [](int n, int n0) {
    std::vector<Tap> t(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
      int64_t pos = ((2 * int64_t(i) + 1) * n0 * 65536) / (2 * int64_t(n)) - 32768;
      pos = std::clamp<int64_t>(pos, 0, int64_t(n0 - 1) * 65536);
      int i0 = int(pos >> 16);
      t[size_t(i)] = Tap{i0, std::min(i0 + 1, n0 - 1), uint32_t(pos & 0xFFFF)};
    }
    return t;
  };
  const std::vector<Tap> xs = taps(w, src.Width), ys = taps(h, src.Height);
  for (int y = 0; y < h; ++y) {
    const Tap& ty = ys[size_t(y)];
    const uint8_t* r0 = src.Pix.data() + size_t(ty.i0) * src.Stride;
    const uint8_t* r1 = src.Pix.data() + size_t(ty.i1) * src.Stride;
    uint8_t* d = out.Pix.data() + size_t(y) * out.Stride;
    for (int x = 0; x < w; ++x) {
      const Tap& tx = xs[size_t(x)];
      const uint8_t *a = r0 + tx.i0 * 4, *b = r0 + tx.i1 * 4;
      const uint8_t *c = r1 + tx.i0 * 4, *e = r1 + tx.i1 * 4;
      for (int k = 0; k < 4; ++k) {
        uint64_t top = uint64_t(a[k]) * (65536 - tx.f) + uint64_t(b[k]) * tx.f;
        uint64_t bot = uint64_t(c[k]) * (65536 - tx.f) + uint64_t(e[k]) * tx.f;
        uint64_t v = top * (65536 - ty.f) + bot * ty.f;
        d[x * 4 + k] = uint8_t((v + (uint64_t(1) << 31)) >> 32);
      }
    }
  }
  return out;
}

void Blit(Image& dst, const Image& src, int x, int y) {
  int c0 = std::max(0, -x), r0 = std::max(0, -y);
  int c1 = std::min(src.Width, dst.Width - x), r1 = std::min(src.Height, dst.Height - y);
  if (c0 >= c1) return;
  for (int r = r0; r < r1; ++r)
    std::memcpy(dst.Pix.data() + size_t(y + r) * dst.Stride + size_t(x + c0) * 4,
                src.Pix.data() + size_t(r) * src.Stride + size_t(c0) * 4, size_t(c1 - c0) * 4);
}

std::expected<void, std::string> WritePng(const Image& img, const std::string& path) {
  png_image p{};
  p.version = PNG_IMAGE_VERSION;
  p.width = png_uint_32(img.Width);
  p.height = png_uint_32(img.Height);
  p.format = PNG_FORMAT_RGBA;
  if (!png_image_write_to_file(&p, path.c_str(), 0, img.Pix.data(), img.Stride, nullptr))
    return std::unexpected(path + ": " + p.message);
  return {};
}

}  // namespace ui
