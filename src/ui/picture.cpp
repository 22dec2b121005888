#include "ui/picture.h"

#include <gif_lib.h>
#include <png.h>
#include <turbojpeg.h>
#include <webp/decode.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <csetjmp>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "rotate/rotate.h"
#include "ui/draw.h"

namespace ui {

namespace {

// Takes 64-bit sides so that a PNG's unsigned 32-bit width keeps its value. Each side is compared
// first, so the product is formed only from bounded sides.
std::expected<void, std::string> checkSize(int64_t w, int64_t h) {
  if (w <= 0 || h <= 0) return std::unexpected("the picture is empty");
  if (w > kMaxPictureSide || h > kMaxPictureSide || w * h > kMaxPicturePixels)
    return std::unexpected("the picture is too large");
  return {};
}

// Lays partly transparent pixels over white.
void flattenPixels(uint8_t* pix, size_t bytes) {
  for (size_t i = 0; i + 3 < bytes; i += 4) {
    unsigned a = pix[i + 3];
    if (a == 255) continue;
    // Adding 127 before the division rounds to nearest: 100 at alpha 128 gives (12800 + 32385 +
    // 127) / 255 = 177, and alpha 0 gives 255 whatever the colour.
    for (int k = 0; k < 3; ++k)
      pix[i + k] = uint8_t((pix[i + k] * a + 255 * (255 - a) + 127) / 255);
    pix[i + 3] = 255;
  }
}

void flatten(Image& img) {
  flattenPixels(img.Pix.data(), img.Pix.size());
}

// Averages boxes of k x k source pixels (fewer at the right and bottom
// edges) into one, a source row at a time, so that only the shrunk picture
// and one row of sums are held. Rows are given opaque and in order.
class BoxShrink {
 public:
  // Sizes round up so that a partial box still gets a pixel: 10 columns by 4 make 3. sums_ is
  // sized from out_, which works because out_ is declared before it.
  BoxShrink(int w, int h, int k)
      : w_(w),
        k_(k),
        out_(Image::New((w + k - 1) / k, (h + k - 1) / k)),
        sums_(size_t(out_.Width) * 3),
        h_(h) {}

  // Must be called once for each of the h source rows, as the last box is written only when row h
  // arrives. Alpha is not read.
  void Row(const uint8_t* rgba) {
    for (int x = 0; x < w_; ++x) {
      uint32_t* s = &sums_[size_t(x / k_) * 3];
      s[0] += rgba[4 * x], s[1] += rgba[4 * x + 1], s[2] += rgba[4 * x + 2];
    }
    ++rows_;
    if (rows_ % k_ == 0 || rows_ == h_) emit();
  }

  Image Take() && { return std::move(out_); }

 private:
  void emit() {
    // Rows count from 1: with 10 rows and k = 4, emit runs after rows 4, 8 and 10, and the last
    // time (10 - 1) % 4 + 1 = 2 rows go into output row 2.
    const int boxRows = (rows_ - 1) % k_ + 1;
    uint8_t* d = out_.Pix.data() + size_t((rows_ - 1) / k_) * out_.Stride;
    for (int ox = 0; ox < out_.Width; ++ox) {
      // The true number of pixels in the box, smaller at the right and bottom edges, so that edge
      // pixels are not darkened; n / 2 rounds to nearest.
      const uint32_t n = uint32_t(boxRows) * uint32_t(std::min(k_, w_ - ox * k_));
      uint32_t* s = &sums_[size_t(ox) * 3];
      for (int c = 0; c < 3; ++c) d[4 * ox + c] = uint8_t((s[c] + n / 2) / n);
      d[4 * ox + 3] = 255;
      s[0] = s[1] = s[2] = 0;
    }
  }

  int w_, k_;
  Image out_;
  std::vector<uint32_t> sums_;
  int h_, rows_ = 0;
};

// The largest whole factor by which a w0 x h0 picture can shrink and still
// cover w x h.
int boxFactor(int w0, int h0, int w, int h) {
  // A wanted side of zero or less means full size. A 1000 x 600 picture wanted at 300 x 200 gives
  // min(3, 3) = 3 and shrinks to 334 x 200.
  if (w <= 0 || h <= 0) return 1;
  return std::max(1, std::min(w0 / w, h0 / h));
}

// The read position for libpng. pngRead keeps it no greater than data.size(), so the remaining
// length never wraps below zero.
struct PngInput {
  std::span<const uint8_t> data;
  size_t at = 0;
};

// libpng reports errors by a long jump back to pngShrinkRows; nothing between
// the two owns anything that needs destroying.
[[noreturn]] void pngError(png_structp png, png_const_charp) {
  png_longjmp(png, 1);
}
void pngWarning(png_structp, png_const_charp) {}
void pngRead(png_structp png, png_bytep out, size_t n) {
  auto* in = static_cast<PngInput*>(png_get_io_ptr(png));
  if (n > in->data.size() - in->at) png_error(png, "the data ends early");
  std::memcpy(out, in->data.data() + in->at, n);
  in->at += n;
}

// Reads a PNG that is not interlaced a row at a time, as opaque RGBA, into a
// box shrink by k. Rows the data does not hold (a damaged file) stay white.
// False when it cannot be read this way.
bool pngShrinkRows(std::span<const uint8_t> data, int k, Image* out) {
  PngInput in{data};
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, pngError, pngWarning);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  // Raw pointers only from here to the end: a long jump skips destructors.
  // What changes after setjmp and is read after a long jump is volatile.
  BoxShrink* volatile shrink = nullptr;
  uint8_t* volatile row = nullptr;
  volatile int rowsDone = 0;
  volatile bool ok = false;
  volatile int w = 0, h = 0;
  // setjmp returns 0 at first; a libpng error comes back here with 1 and takes the else branch. A
  // null info lands there too, but with shrink still null, so nothing is done.
  if (info != nullptr && setjmp(png_jmpbuf(png)) == 0) {
    png_set_read_fn(png, &in, pngRead);
    png_set_user_limits(png, kMaxPictureSide, kMaxPictureSide);
    png_read_info(png, info);
    w = int(png_get_image_width(png, info));
    h = int(png_get_image_height(png, info));
    // An interlaced picture spreads its rows over several passes, and BoxShrink needs finished
    // rows in order; ok stays false for it and decodePng decodes it whole.
    if (checkSize(w, h) && png_get_interlace_type(png, info) == PNG_INTERLACE_NONE) {
      // These bring palette, grey, 16-bit and alpha-less pictures to 8-bit RGBA. They must be set
      // before png_read_update_info, which makes png_get_rowbytes tell the converted length; the
      // check after it keeps png_read_row within the row buffer.
      png_set_expand(png);
      png_set_strip_16(png);
      png_set_gray_to_rgb(png);
      png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
      png_read_update_info(png, info);
      if (png_get_rowbytes(png, info) == size_t(w) * 4) {
        row = new uint8_t[size_t(w) * 4];
        shrink = new BoxShrink(w, h, k);
        while (rowsDone < h) {
          png_read_row(png, row, nullptr);
          flattenPixels(row, size_t(w) * 4);
          shrink->Row(row);
          // Counted after the row is in shrink, so that after a long jump it tells how many rows
          // shrink has had.
          rowsDone = rowsDone + 1;
        }
        ok = true;
      }
    }
  } else if (shrink != nullptr && rowsDone > 0) {
    // Damaged after some rows: the rest white, as the whole decoder leaves them.
    std::memset(row, 255, size_t(w) * 4);
    // Brings the count up to h, without which the last box would never be written.
    for (int y = rowsDone; y < h; ++y) shrink->Row(row);
    ok = true;
  }
  png_destroy_read_struct(&png, info != nullptr ? &info : nullptr, nullptr);
  if (ok) *out = std::move(*shrink).Take();
  delete shrink;
  delete[] row;
  return ok;
}

// With a wanted size, the header is read first for the shrink factor. When there is nothing to
// shrink or pngShrinkRows gives up, the picture is decoded whole, and any error message comes from
// that route.
std::expected<Image, std::string> decodePng(std::span<const uint8_t> data, int wantW = 0,
                                            int wantH = 0) {
  if (wantW > 0 && wantH > 0) {
    png_image p{};
    p.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_memory(&p, data.data(), data.size())) {
      const int k = boxFactor(int(std::min<png_uint_32>(p.width, INT32_MAX)),
                              int(std::min<png_uint_32>(p.height, INT32_MAX)), wantW, wantH);
      png_image_free(&p);
      Image shrunk;
      if (k > 1 && pngShrinkRows(data, k, &shrunk)) return shrunk;
    }
  }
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

// The decoder's smallest scaling factor that still covers w x h.
tjscalingfactor jpegScale(int w0, int h0, int w, int h) {
  tjscalingfactor best{1, 1};
  int n = 0;
  const tjscalingfactor* all = tjGetScalingFactors(&n);
  if (w <= 0 || h <= 0 || all == nullptr) return best;
  for (int i = 0; i < n; ++i) {
    const tjscalingfactor f = all[i];
    // Skips enlarging factors and those that fall short: for 1600 x 1200 wanted at 350 x 250, 1/4
    // gives 400 x 300, while 1/8 gives 200 x 150 and is passed over. Fractions are compared by
    // cross-multiplying, free of rounding.
    if (f.num > f.denom || TJSCALED(w0, f) < w || TJSCALED(h0, f) < h) continue;
    if (int64_t(f.num) * best.denom < int64_t(best.num) * f.denom) best = f;
  }
  return best;
}

std::expected<Image, std::string> decodeJpeg(std::span<const uint8_t> data, int wantW = 0,
                                             int wantH = 0) {
  std::unique_ptr<void, TjFree> tj(tjInitDecompress());
  if (!tj) return std::unexpected("JPEG: cannot start the decoder");
  int w = 0, h = 0, sub = 0, space = 0;
  if (tjDecompressHeader3(tj.get(), data.data(), data.size(), &w, &h, &sub, &space))
    return std::unexpected(std::string("JPEG: ") + tjGetErrorStr2(tj.get()));
  if (auto ok = checkSize(w, h); !ok) return std::unexpected(ok.error());
  const tjscalingfactor f = jpegScale(w, h, wantW, wantH);
  // tjDecompress2 finds its scaling factor from the size it is asked for, so the buffer and the
  // call use the same TJSCALED values.
  w = TJSCALED(w, f), h = TJSCALED(h, f);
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

std::expected<Image, std::string> decodeGif(std::span<const uint8_t> data, int wantW = 0,
                                            int wantH = 0) {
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
      // The remaining sub-blocks have to be read off before the next record type can be.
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
  // Zero filled, so rows that a damaged file lacks count as colour index 0.
  std::vector<GifPixelType> idx(size_t(d.Width) * d.Height, 0);
  auto line = [&](int row) { return idx.data() + size_t(row) * d.Width; };
  auto readRows = [&] {
    // Interlaced rows arrive in four passes: with 10 rows they are 0 and 8, then 4, then 2 and 6,
    // then the odd ones.
    static constexpr int start[] = {0, 4, 2, 1}, step[] = {8, 8, 4, 2};
    for (int pass = 0; pass < (d.Interlace ? 4 : 1); ++pass)
      for (int r = d.Interlace ? start[pass] : 0; r < d.Height; r += d.Interlace ? step[pass] : 1)
        if (DGifGetLine(g, line(r), d.Width) == GIF_ERROR) return false;
    return true;
  };
  readRows();  // a damaged picture still shows the rows that were read
  // One screen row at a time: the frame's colours over white, and the rows
  // either kept whole or averaged into a shrunk picture as they come.
  const int k = boxFactor(g->SWidth, g->SHeight, wantW, wantH);
  Image img = k == 1 ? Image::New(g->SWidth, g->SHeight) : Image();
  std::vector<uint8_t> row(k == 1 ? 0 : size_t(g->SWidth) * 4);
  std::optional<BoxShrink> shrink;
  if (k > 1) shrink.emplace(g->SWidth, g->SHeight, k);
  for (int y = 0; y < g->SHeight; ++y) {
    uint8_t* out = k == 1 ? img.Pix.data() + size_t(y) * img.Stride : row.data();
    // Sets alpha to 255 as well, so what the frame leaves out is opaque white.
    std::memset(out, 255, size_t(g->SWidth) * 4);
    const int r = y - d.Top;
    if (r >= 0 && r < d.Height) {
      for (int c = 0; c < d.Width; ++c) {
        int x = d.Left + c;
        int v = line(r)[c];
        // A frame may reach past the screen, and an index past the colour table; such pixels are
        // skipped, as transparent ones are, and the white stays.
        if (x < 0 || x >= g->SWidth || v == transparent || v >= map->ColorCount) continue;
        uint8_t* p = out + size_t(x) * 4;
        p[0] = map->Colors[v].Red, p[1] = map->Colors[v].Green, p[2] = map->Colors[v].Blue;
      }
    }
    if (shrink) shrink->Row(out);
  }
  if (shrink) return std::move(*shrink).Take();
  return img;
}

std::expected<Image, std::string> decodeWebp(std::span<const uint8_t> data, int wantW = 0,
                                             int wantH = 0) {
  int w = 0, h = 0;
  if (!WebPGetInfo(data.data(), data.size(), &w, &h)) return std::unexpected("WebP: damaged");
  if (auto ok = checkSize(w, h); !ok) return std::unexpected(ok.error());
  if (wantW <= 0 || wantH <= 0 || (wantW >= w && wantH >= h)) {
    Image img = Image::New(w, h);
    if (!WebPDecodeRGBAInto(data.data(), data.size(), img.Pix.data(), img.Pix.size(), img.Stride))
      return std::unexpected("WebP: damaged");
    return img;
  }
  // The decoder's own scaler, to the picture's proportions covering w x h.
  const double s = std::max(double(wantW) / w, double(wantH) / h);
  // The larger ratio makes both sides cover: 1000 x 500 wanted at 200 x 200 has s = 0.4 and gives
  // 400 x 200. When one wanted side exceeds the source's, s is over 1 and the clamp keeps the
  // source size.
  const int sw = std::clamp(int(std::ceil(w * s)), 1, w),
            sh = std::clamp(int(std::ceil(h * s)), 1, h);
  WebPDecoderConfig config;
  if (!WebPInitDecoderConfig(&config)) return std::unexpected("WebP: cannot start the decoder");
  Image img = Image::New(sw, sh);
  config.options.use_scaling = 1;
  config.options.scaled_width = sw;
  config.options.scaled_height = sh;
  config.output.colorspace = MODE_RGBA;
  // libwebp writes straight into img; WebPFreeDecBuffer leaves such memory alone, so it can run
  // before the status is looked at.
  config.output.is_external_memory = 1;
  config.output.u.RGBA.rgba = img.Pix.data();
  config.output.u.RGBA.stride = img.Stride;
  config.output.u.RGBA.size = img.Pix.size();
  const VP8StatusCode status = WebPDecode(data.data(), data.size(), &config);
  WebPFreeDecBuffer(&config.output);
  if (status != VP8_STATUS_OK) return std::unexpected("WebP: damaged");
  return img;
}

bool startsWith(std::span<const uint8_t> d, std::string_view magic, size_t at = 0) {
  return d.size() >= at + magic.size() &&
         std::memcmp(d.data() + at, magic.data(), magic.size()) == 0;
}

}  // namespace

// Reads headers alone and decodes no pixels. The size is as the file states it: checkSize is
// applied by the decoders, so a size given here can still be refused.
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

// w and h are the least size wanted, and zero or less means full size. The result may be larger,
// and is smaller only when the source is.
std::expected<Image, std::string> DecodeShrunk(std::span<const uint8_t> data, int w, int h) {
  std::expected<Image, std::string> img;
  if (startsWith(data, "\x89PNG\r\n\x1a\n"))
    img = decodePng(data, w, h);
  else if (startsWith(data, "\xff\xd8\xff"))
    img = decodeJpeg(data, w, h);
  else if (startsWith(data, "GIF87a") || startsWith(data, "GIF89a"))
    img = decodeGif(data, w, h);
  else if (startsWith(data, "RIFF") && startsWith(data, "WEBP", 8))
    img = decodeWebp(data, w, h);
  else
    return std::unexpected("not a picture in a known format");
  if (img) flatten(*img);
  return img;
}

std::expected<Image, std::string> Decode(std::span<const uint8_t> data) {
  return DecodeShrunk(data, 0, 0);
}

namespace {

// Catmull-Rom: the cubic with B = 0, C = 1/2.
double catmullRom(double t) {
  // Gives 1 at t = 0, 0 at 1 and 2, and values below zero between those, such as -0.0625 at 1.5.
  // The negative weights keep edges sharp and are why results need clamping.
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

// Makes n target pixels from n0 source pixels. For 100 to 50, scale and stretch are 2 and span is
// 9; target 10 has its centre at 10.5 * 2 - 0.5 = 20.5 and takes sources 17 to 24.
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
    // The kernel is zero at its two ends, so sources exactly there are left out; near a border the
    // range is cut to the picture.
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
      // Dividing by the sum makes the weights add up to about 4096 even where the border cut some
      // off, so flat areas keep their brightness.
      t.wts[size_t(i) * t.span + j] =
          int32_t(std::lround(w[size_t(j)] / (sum != 0 ? sum : 1) * 4096));
    }
  }
  return t;
}

// v carries 24 fraction bits, 12 from the weights of each direction. Half of 1 << 24 is added to
// round before the shift.
uint8_t clampByte(int64_t v) {
  return uint8_t(std::clamp<int64_t>((v + (1 << 23)) >> 24, 0, 255));
}

}  // namespace

// Filters across, then down. Alpha is not read and comes out as 255, so src should be opaque. An
// empty src gives a zeroed image, and a wanted side of zero or less an empty one.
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
    // A target row needs at most ring consecutive source rows, which fall into different slots, so
    // the pointers collected in picked stay valid until the row is written.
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
      // The second direction multiplies by 4096 again: 255 * 4096 * 4096 passes 4 billion, more
      // than the 32 bits that are enough across.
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
  // With buf null, TurboJPEG allocates the output and tjFree has to release it, on failure as
  // well; the bytes are copied into out before that.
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
  Settle(dst, x + c0, y + r0, x + c1, y + r1);
  for (int r = r0; r < r1; ++r)
    std::memcpy(dst.Pix.data() + size_t(y + r) * dst.Stride + size_t(x + c0) * 4,
                src.Pix.data() + size_t(r) * src.Stride + size_t(c0) * 4, size_t(c1 - c0) * 4);
  if (!dst.Recorded()) return;
  if (dst.PanelTurn == 0) {
    for (int r = r0; r < r1; ++r)
      rotate::Pixels(src.Pix.data() + size_t(r) * src.Stride + size_t(c0) * 4, c1 - c0,
                     dst.Panel.data() + size_t(y + r) * dst.Width + (x + c0));
  } else {
    // Panel pixels kept turned: each row converted, then laid along its
    // panel column.
    std::vector<uint16_t> row(size_t(c1 - c0));
    const ptrdiff_t sx = dst.PanelStepX();
    for (int r = r0; r < r1; ++r) {
      rotate::Pixels(src.Pix.data() + size_t(r) * src.Stride + size_t(c0) * 4, c1 - c0, row.data());
      uint16_t* q = dst.Panel.data() + dst.PanelAt(x + c0, y + r);
      for (uint16_t p : row) *q = p, q += sx;
    }
  }
  dst.Mark(x + c0, y + r0, x + c1, y + r1);
}

// Alpha is written as it stands; the error text begins with the path.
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
