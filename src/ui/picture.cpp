#include "ui/picture.h"

#include <gif_lib.h>
#include <png.h>
#include <turbojpeg.h>
#include <webp/decode.h>

#include <algorithm>
#include <climits>
#include <cmath>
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
  // The frame's own size is bounded as the screen's is: both sides and the total.
  if (!checkSize(d.Width, d.Height)) return std::unexpected("GIF: damaged");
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

std::expected<PictureSize, std::string> Probe(std::span<const uint8_t> data) {
  int w = 0, h = 0;
  if (startsWith(data, "\x89PNG\r\n\x1a\n")) {
    png_image p{};
    p.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&p, data.data(), data.size()))
      return std::unexpected(std::string("PNG: ") + p.message);
    w = int(std::min<png_uint_32>(p.width, INT32_MAX));
    h = int(std::min<png_uint_32>(p.height, INT32_MAX));
    png_image_free(&p);
  } else if (startsWith(data, "\xff\xd8\xff")) {
    std::unique_ptr<void, TjFree> tj(tjInitDecompress());
    int sub = 0, space = 0;
    if (!tj || tjDecompressHeader3(tj.get(), data.data(), data.size(), &w, &h, &sub, &space))
      return std::unexpected("JPEG: damaged");
  } else if (startsWith(data, "GIF87a") || startsWith(data, "GIF89a")) {
    if (data.size() < 10) return std::unexpected("GIF: damaged");
    w = data[6] | data[7] << 8;  // the logical screen, little-endian
    h = data[8] | data[9] << 8;
  } else if (startsWith(data, "RIFF") && startsWith(data, "WEBP", 8)) {
    if (!WebPGetInfo(data.data(), data.size(), &w, &h)) return std::unexpected("WebP: damaged");
  } else {
    return std::unexpected("not a picture in a known format");
  }
  return PictureSize{w, h};
}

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

namespace {

// Catmull-Rom: the cubic with B = 0, C = 1/2.
double catmullRom(double t) {
  t = std::abs(t);
  if (t < 1) return (1.5 * t - 2.5) * t * t + 1;
  if (t < 2) return ((-0.5 * t + 2.5) * t - 4) * t + 2;
  return 0;
}

// The source pixels and weights of each target pixel along one axis. When
// shrinking, the kernel is stretched over the source pixels one target pixel
// covers, so that all of them count and fine detail does not alias.
struct Taps {
  std::vector<int> first;    // first source index of each target
  std::vector<int> count;    // how many source pixels
  std::vector<int32_t> wts;  // weights in 1/4096, `span` per target
  int span = 0;
};

Taps taps(int n, int n0) {
  Taps t;
  const double scale = double(n0) / n;
  const double stretch = std::max(1.0, scale);
  t.span = int(std::ceil(2 * stretch)) * 2 + 1;
  t.first.resize(size_t(n));
  t.count.resize(size_t(n));
  t.wts.assign(size_t(n) * t.span, 0);
  std::vector<double> w(size_t(t.span));
  for (int i = 0; i < n; ++i) {
    const double centre = (i + 0.5) * scale - 0.5;
    const int lo = std::max(0, int(std::floor(centre - 2 * stretch)) + 1);
    const int hi = std::min(n0 - 1, int(std::ceil(centre + 2 * stretch)) - 1);
    double sum = 0;
    int k = 0;
    for (int s = lo; s <= hi && k < t.span; ++s, ++k) {
      w[size_t(k)] = catmullRom((s - centre) / stretch);
      sum += w[size_t(k)];
    }
    if (k == 0) {  // no source pixel in reach: the nearest one
      t.first[size_t(i)] = std::clamp(int(std::lround(centre)), 0, n0 - 1);
      t.count[size_t(i)] = 1;
      t.wts[size_t(i) * t.span] = 4096;
      continue;
    }
    t.first[size_t(i)] = lo;
    t.count[size_t(i)] = k;
    for (int j = 0; j < k; ++j) {
      t.wts[size_t(i) * t.span + j] =
          int32_t(std::lround(w[size_t(j)] / (sum != 0 ? sum : 1) * 4096));
    }
  }
  return t;
}

uint8_t clampByte(int64_t v) {
  return uint8_t(std::clamp<int64_t>((v + (1 << 23)) >> 24, 0, 255));
}

}  // namespace

Image ScaleCubic(const Image& src, int w, int h) {
  Image out = Image::New(std::max(w, 0), std::max(h, 0));
  if (w <= 0 || h <= 0 || src.Width <= 0 || src.Height <= 0) return out;
  const Taps xs = taps(w, src.Width), ys = taps(h, src.Height);
  // Source rows filtered across, in 12-bit fixed point, kept in a ring of
  // as many rows as one target row needs: target rows use source rows in
  // rising order, so each is filtered once and memory stays small.
  const int ring = ys.span;
  std::vector<int32_t> rows(size_t(ring) * w * 3);
  std::vector<int> held(size_t(ring), -1);
  auto across = [&](int sy) -> const int32_t* {
    int32_t* m = rows.data() + size_t(sy % ring) * w * 3;
    if (held[size_t(sy % ring)] == sy) return m;
    held[size_t(sy % ring)] = sy;
    const uint8_t* row = src.Pix.data() + size_t(sy) * src.Stride;
    for (int x = 0; x < w; ++x) {
      const int32_t* wt = &xs.wts[size_t(x) * xs.span];
      const uint8_t* p = row + size_t(xs.first[size_t(x)]) * 4;
      int32_t acc[3] = {0, 0, 0};
      for (int k = 0; k < xs.count[size_t(x)]; ++k, p += 4) {
        acc[0] += wt[k] * p[0];
        acc[1] += wt[k] * p[1];
        acc[2] += wt[k] * p[2];
      }
      m[3 * x] = acc[0], m[3 * x + 1] = acc[1], m[3 * x + 2] = acc[2];
    }
    return m;
  };
  std::vector<const int32_t*> picked(static_cast<size_t>(ring));
  for (int y = 0; y < h; ++y) {
    const int32_t* wt = &ys.wts[size_t(y) * ys.span];
    const int n = ys.count[size_t(y)];
    for (int k = 0; k < n; ++k) picked[size_t(k)] = across(ys.first[size_t(y)] + k);
    uint8_t* d = out.Pix.data() + size_t(y) * out.Stride;
    for (int x = 0; x < w; ++x) {
      int64_t acc[3] = {0, 0, 0};
      for (int k = 0; k < n; ++k) {
        const int32_t* m = picked[size_t(k)] + 3 * x;
        acc[0] += int64_t(wt[k]) * m[0];
        acc[1] += int64_t(wt[k]) * m[1];
        acc[2] += int64_t(wt[k]) * m[2];
      }
      d[4 * x] = clampByte(acc[0]);
      d[4 * x + 1] = clampByte(acc[1]);
      d[4 * x + 2] = clampByte(acc[2]);
      d[4 * x + 3] = 255;
    }
  }
  return out;
}

std::expected<std::string, std::string> EncodeJpeg(const Image& img, int quality) {
  std::unique_ptr<void, TjFree> tj(tjInitCompress());
  if (!tj) return std::unexpected("JPEG: cannot start the encoder");
  unsigned char* buf = nullptr;
  unsigned long size = 0;
  if (tjCompress2(tj.get(), img.Pix.data(), img.Width, img.Stride, img.Height, TJPF_RGBA, &buf,
                  &size, TJSAMP_420, quality, 0) != 0) {
    tjFree(buf);
    return std::unexpected(std::string("JPEG: ") + tjGetErrorStr2(tj.get()));
  }
  std::string out(reinterpret_cast<const char*>(buf), size);
  tjFree(buf);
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
