/*
 * Checks how pictures are decoded, probed, shrunk, scaled, copied and encoded. Small helpers build
 * a picture in memory, encode it as PNG, JPEG, WebP or GIF, and the tests feed the bytes to
 * ui::Decode, ui::DecodeShrunk or ui::Probe and look at sizes and single pixels. Damaged and
 * oversized data take the same path. JPEG is lossy, so its colours are compared with some
 * tolerance, while the other formats can be checked exactly.
 */
#include "ui/picture.h"

#include <gif_lib.h>
#include <gtest/gtest.h>
#include <turbojpeg.h>
#include <unistd.h>
#include <webp/encode.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "ui/draw.h"

namespace {

std::vector<uint8_t> bytes(std::string_view s) {
  return {s.begin(), s.end()};
}

// A 4 x 2 picture: red, green, blue, white on top; half-transparent black below.
ui::Image sample() {
  ui::Image img = ui::Image::New(4, 2);
  const uint8_t px[8][4] = {{255, 0, 0, 255},     {0, 255, 0, 255}, {0, 0, 255, 255},
                            {255, 255, 255, 255}, {0, 0, 0, 128},   {0, 0, 0, 128},
                            {0, 0, 0, 0},         {0, 0, 0, 255}};
  // Pixels are copied one after another, four bytes each, row by row; this relies on rows without
  // padding between them.
  for (int i = 0; i < 8; ++i) std::copy(px[i], px[i] + 4, img.Pix.begin() + 4 * i);
  return img;
}

// WritePng takes a path, so the bytes go through a temporary file. The process id in its name
// keeps test processes running side by side apart; within one process the name is reused, as each
// call removes the file before returning.
std::vector<uint8_t> pngOf(const ui::Image& img) {
  auto path =
      std::filesystem::temp_directory_path() / ("ui-test-" + std::to_string(::getpid()) + ".png");
  EXPECT_TRUE(ui::WritePng(img, path.string()));
  std::ifstream in(path, std::ios::binary);
  // The extra parentheses around the first iterator keep this from being parsed as a function
  // declaration.
  std::vector<uint8_t> out((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::filesystem::remove(path);
  return out;
}

TEST(Decode, PngRoundTripLaysTransparencyOverWhite) {
  auto img = ui::Decode(pngOf(sample()));
  ASSERT_TRUE(img) << img.error();
  ASSERT_EQ(img->Width, 4);
  ASSERT_EQ(img->Height, 2);
  EXPECT_EQ(ui::At(*img, 0, 0), (ui::Color{255, 0, 0, 255}));
  EXPECT_EQ(ui::At(*img, 2, 0), (ui::Color{0, 0, 255, 255}));
  // Black at alpha 128 over white leaves 255 - 128 = 127 in each channel, and the result is
  // opaque.
  EXPECT_EQ(ui::At(*img, 0, 1), (ui::Color{127, 127, 127, 255}));
  EXPECT_EQ(ui::At(*img, 2, 1), ui::White);
  EXPECT_EQ(ui::At(*img, 3, 1), ui::Black);
}

TEST(Decode, JpegWebpAndGif) {
  ui::Image src = ui::Image::New(16, 16);
  ui::fill(src, 0, 0, 16, 16, ui::Color{200, 30, 30, 255});
  // JPEG
  tjhandle tj = tjInitCompress();
  unsigned char* jpeg = nullptr;
  unsigned long jpegSize = 0;
  ASSERT_EQ(tjCompress2(tj, src.Pix.data(), 16, src.Stride, 16, TJPF_RGBA, &jpeg, &jpegSize,
                        TJSAMP_444, 95, 0),
            0);
  // Copied out before tjFree, because the buffer belongs to the TurboJPEG library.
  std::vector<uint8_t> jpg(jpeg, jpeg + jpegSize);
  tjFree(jpeg);
  tjDestroy(tj);
  // WebP, lossless
  uint8_t* webp = nullptr;
  size_t webpSize = WebPEncodeLosslessRGBA(src.Pix.data(), 16, 16, src.Stride, &webp);
  ASSERT_GT(webpSize, 0u);
  std::vector<uint8_t> wp(webp, webp + webpSize);
  WebPFree(webp);

  for (const auto& data : {jpg, wp}) {
    auto img = ui::Decode(data);
    ASSERT_TRUE(img) << img.error();
    EXPECT_EQ(img->Width, 16);
    ui::Color c = ui::At(*img, 8, 8);
    // The tolerance is for JPEG, which does not keep colours exactly; the lossless WebP passes
    // through the same check.
    EXPECT_NEAR(c.R, 200, 4);
    EXPECT_NEAR(c.G, 30, 4);
    EXPECT_EQ(c.A, 255);
  }

  // GIF: 2 x 1, red then blue, from a two-colour table.
  const uint8_t gif[] = {'G', 'I', 'F', '8', '9', 'a', 2,   0,    1,    0, 0x80, 0,
                         0,   255, 0,   0,   0,   0,   255, 0x2C, 0,    0, 0,    0,
                         2,   0,   1,   0,   0,   2,   2,   0x44, 0x0A, 0, 0x3B};
  auto img = ui::Decode(std::span(gif, sizeof gif));
  ASSERT_TRUE(img) << img.error();
  EXPECT_EQ(ui::At(*img, 0, 0), (ui::Color{255, 0, 0, 255}));
  EXPECT_EQ(ui::At(*img, 1, 0), (ui::Color{0, 0, 255, 255}));
}

TEST(Decode, BadInputIsAnErrorNotACrash) {
  std::vector<uint8_t> png = pngOf(sample());
  std::vector<std::vector<uint8_t>> cases = {
      {},
      bytes("hello"),
      bytes("\x89PNG\r\n\x1a\n"),
      std::vector<uint8_t>(png.begin(), png.begin() + png.size() / 2),
      bytes("\xff\xd8\xff\xe0garbage"),
      bytes("GIF89a\x01"),
      bytes("RIFF\x10\0\0\0WEBPVP8 "),
  };
  // A PNG header that claims 100000 x 100000 pixels.
  std::vector<uint8_t> huge = png;
  // In a PNG the width starts at byte 16 and the height at byte 20, high byte first: 0x000186A0 is
  // 100000.
  huge[16] = 0, huge[17] = 1, huge[18] = 0x86, huge[19] = 0xA0;
  huge[20] = 0, huge[21] = 1, huge[22] = 0x86, huge[23] = 0xA0;
  cases.push_back(huge);
  for (const auto& c : cases) EXPECT_FALSE(ui::Decode(c)) << c.size() << " bytes";
  // A GIF screen of 6400 x 6500: 41.6 million pixels, over the limit of 40 million.
  auto over = ui::Decode(bytes(std::string_view("GIF89a\x00\x19\x64\x19\x00\x00\x00;", 14)));
  // The length of 14 is spelled out because the data holds zero bytes, where a plain literal would
  // end. The message is compared too, so that a failure for some other reason does not pass as the
  // size limit.
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error(), "the picture is too large");
}

// Damaged pictures of every format, made by flipping and cutting bytes of
// good ones: each decodes or fails, and never reads out of bounds (the
// tests run under AddressSanitizer).
TEST(Decode, SurvivesDamagedPictures) {
  ui::Image src = ui::Image::New(24, 16);
  for (size_t i = 0; i < src.Pix.size(); ++i) src.Pix[i] = uint8_t(i * 37);
  std::vector<std::vector<uint8_t>> good;
  good.push_back(pngOf(src));
  tjhandle tj = tjInitCompress();
  unsigned char* jpeg = nullptr;
  unsigned long jpegSize = 0;
  // Progressive with reduced colour resolution, unlike the JPEG in the test above, so the damage
  // also reaches those parts of the decoder.
  ASSERT_EQ(tjCompress2(tj, src.Pix.data(), 24, src.Stride, 16, TJPF_RGBA, &jpeg, &jpegSize,
                        TJSAMP_420, 80, TJFLAG_PROGRESSIVE),
            0);
  good.emplace_back(jpeg, jpeg + jpegSize);
  tjFree(jpeg);
  tjDestroy(tj);
  uint8_t* webp = nullptr;
  size_t webpSize = WebPEncodeRGBA(src.Pix.data(), 24, 16, src.Stride, 70, &webp);
  good.emplace_back(webp, webp + webpSize);
  WebPFree(webp);
  const uint8_t gif[] = {'G', 'I', 'F', '8', '9',  'a',  2,    0, 1, 0,    0x80, 0, 0,    255, 0,
                         0,   0,   0,   255, 0x21, 0xF9, 4,    1, 0, 0,    1,    0, 0x2C, 0,   0,
                         0,   0,   2,   0,   1,    0,    0x40, 2, 2, 0x44, 0x0A, 0, 0x3B};
  good.emplace_back(gif, gif + sizeof gif);

  // A fixed seed makes the same damage on every run, so a failure can be repeated. The unsigned
  // arithmetic wraps by definition.
  uint32_t seed = 12345;
  auto next = [&seed] { return seed = seed * 1664525 + 1013904223; };
  int decoded = 0;
  for (const auto& g : good) {
    // The undamaged picture must decode first; otherwise the rounds below would exercise nothing
    // but early refusals.
    ASSERT_TRUE(ui::Decode(g)) << g.size();
    for (int round = 0; round < 300; ++round) {
      std::vector<uint8_t> bad = g;
      // One to four bytes are changed, never among the first eight, so the PNG signature and the
      // GIF version stay whole and the damage gets past the recognition of the format.
      for (int flips = 1 + next() % 4; flips > 0; --flips)
        bad[8 + next() % (bad.size() - 8)] ^= uint8_t(next());
      // Every third round also cuts the data, to at least 8 bytes and at most one less than its
      // full size.
      if (round % 3 == 0) bad.resize(8 + next() % (bad.size() - 8));
      auto img = ui::Decode(bad);
      if (img) {
        ++decoded;
        // Whatever still decodes must have a buffer that fits its stated size, four bytes to a
        // pixel.
        EXPECT_EQ(img->Pix.size(), size_t(img->Width) * img->Height * 4);
      }
    }
  }
  EXPECT_GT(decoded, 0);  // some damage is survivable: those still decode
}

TEST(Picture, ScaleAndBlit) {
  ui::Image src = ui::Image::New(2, 1);
  ui::fill(src, 0, 0, 1, 1, ui::Black);
  ui::fill(src, 1, 0, 2, 1, ui::White);
  ui::Image big = ui::ScaleCubic(src, 8, 2);
  ASSERT_EQ(big.Width, 8);
  EXPECT_EQ(ui::At(big, 0, 0), ui::Black);
  EXPECT_EQ(ui::At(big, 7, 1), ui::White);
  // Column 4 is just right of the middle, where taking the nearest source pixel would give a plain
  // 255.
  ui::Color mid = ui::At(big, 4, 0);
  EXPECT_GT(mid.R, 60);  // blended, not nearest
  EXPECT_LT(mid.R, 200);
  // A target without width gives an empty picture.
  EXPECT_EQ(ui::ScaleCubic(src, 0, 5).Pix.size(), 0u);

  ui::Image dst = ui::Image::New(4, 4);
  // Of the 8 x 2 picture, just columns 0 and 1 of its top row fall inside, at (2, 3) and (3, 3).
  // The pixel to their left keeps the zeros of a new image.
  ui::Blit(dst, big, 2, 3);  // runs off two edges
  EXPECT_EQ(ui::At(dst, 2, 3), ui::Black);
  EXPECT_EQ(ui::At(dst, 1, 3), (ui::Color{0, 0, 0, 0}));
  // Negative offsets cut the start of the source: (1, 0) receives its pixel (7, 1), the white end.
  ui::Blit(dst, big, -6, -1);
  EXPECT_EQ(ui::At(dst, 1, 0), ui::White);
}

// A strong reduction of one-pixel stripes is an even grey: every source
// pixel counts, none is skipped (plain bilinear would keep stripes).
TEST(Picture, ShrinkingDoesNotAlias) {
  ui::Image stripes = ui::Image::New(999, 30);
  std::fill(stripes.Pix.begin(), stripes.Pix.end(), uint8_t(255));
  // Even columns turn black and odd ones stay white. About ten of them fall into each result
  // pixel, so a true average is near 127, and the bounds of 110 and 145 lie around that.
  for (int x = 0; x < 999; x += 2) ui::fill(stripes, x, 0, x + 1, 30, ui::Black);
  ui::Image small = ui::ScaleCubic(stripes, 100, 3);
  int lo = 255, hi = 0;
  // The two columns at either end are left out, as the filter has fewer neighbours there.
  for (int x = 2; x < 98; ++x) {
    lo = std::min<int>(lo, ui::At(small, x, 1).R);
    hi = std::max<int>(hi, ui::At(small, x, 1).R);
  }
  EXPECT_GT(lo, 110);
  EXPECT_LT(hi, 145);
  EXPECT_EQ(ui::At(small, 50, 1).A, 255);
}

TEST(Picture, ProbeAndJpeg) {
  ui::Image img = ui::Image::New(300, 200);
  std::fill(img.Pix.begin(), img.Pix.end(), uint8_t(255));
  ui::fill(img, 0, 0, 150, 200, ui::Black);
  auto jpeg = ui::EncodeJpeg(img, 85);
  ASSERT_TRUE(jpeg);
  // A view into the string held by jpeg, which has to outlive it. The name hides the helper
  // function bytes within this test.
  auto bytes = std::span(reinterpret_cast<const uint8_t*>(jpeg->data()), jpeg->size());
  auto size = ui::Probe(bytes);
  ASSERT_TRUE(size) << size.error();
  EXPECT_EQ(size->Width, 300);
  EXPECT_EQ(size->Height, 200);
  auto back = ui::Decode(bytes);
  ASSERT_TRUE(back);
  EXPECT_LT(ui::At(*back, 10, 10).R, 20);
  EXPECT_GT(ui::At(*back, 290, 10).R, 235);

  // A header that claims a size, whatever follows.
  const uint8_t gif[] = {'G', 'I', 'F', '8', '9', 'a', 0x01, 0x00, 0xA0, 0x86};
  auto claimed = ui::Probe(gif);
  ASSERT_TRUE(claimed);
  EXPECT_EQ(claimed->Width, 1);
  // GIF stores each side in 16 bits, so the height comes back as 100000 - 65536 = 34464. The ten
  // bytes given end right after the size, which is enough for Probe but holds no picture.
  EXPECT_EQ(claimed->Height, 100000 & 0xFFFF);
  EXPECT_FALSE(ui::Probe(std::span<const uint8_t>()));
  const uint8_t junk[] = {1, 2, 3};
  EXPECT_FALSE(ui::Probe(junk));
}

}  // namespace

namespace shrunk {

// A w x h picture: red on the left half, blue on the right, a transparent
// band along the bottom row.
ui::Image halves(int w, int h) {
  ui::Image img = ui::Image::New(w, h);
  ui::fill(img, 0, 0, w / 2, h, ui::Color{255, 0, 0, 255});
  ui::fill(img, w / 2, 0, w, h, ui::Color{0, 0, 255, 255});
  // Clears the alpha and leaves the colour, so the row turns white only where transparency is
  // honoured.
  for (int x = 0; x < w; ++x) img.Pix[size_t(h - 1) * img.Stride + size_t(x) * 4 + 3] = 0;
  return img;
}

std::vector<uint8_t> jpegOf(const ui::Image& img, bool progressive) {
  tjhandle tj = tjInitCompress();
  unsigned char* out = nullptr;
  unsigned long size = 0;
  // JPEG has no alpha, so the transparent row is stored in its plain red and blue.
  EXPECT_EQ(tjCompress2(tj, img.Pix.data(), img.Width, img.Stride, img.Height, TJPF_RGBA, &out,
                        &size, TJSAMP_444, 90, progressive ? TJFLAG_PROGRESSIVE : 0),
            0);
  std::vector<uint8_t> v(out, out + size);
  tjFree(out);
  tjDestroy(tj);
  return v;
}

std::vector<uint8_t> webpOf(const ui::Image& img) {
  uint8_t* out = nullptr;
  size_t n = WebPEncodeLosslessRGBA(img.Pix.data(), img.Width, img.Height, img.Stride, &out);
  std::vector<uint8_t> v(out, out + n);
  WebPFree(out);
  return v;
}

// A GIF of the same halves: a three-colour table, the last transparent.
std::vector<uint8_t> gifOf(int w, int h) {
  std::vector<uint8_t> out;
  // giflib hands its output to this function piece by piece; UserData is the &out given to
  // EGifOpen. Returning less than n would count as a failed write.
  auto write = [](GifFileType* g, const GifByteType* b, int n) {
    auto* v = static_cast<std::vector<uint8_t>*>(g->UserData);
    v->insert(v->end(), b, b + n);
    return n;
  };
  int err = 0;
  GifFileType* g = EGifOpen(&out, write, &err);
  // Four entries for three colours, because a GIF colour table has a power of two as its size and
  // GifMakeMapObject refuses others.
  GifColorType colours[4] = {{255, 0, 0}, {0, 0, 255}, {0, 0, 0}, {0, 0, 0}};
  ColorMapObject* map = GifMakeMapObject(4, colours);
  // Transparency needs version 89a, and the version is written together with the screen
  // description, so it is set before that.
  EGifSetGifVersion(g, true);
  EGifPutScreenDesc(g, w, h, 2, 0, map);
  GraphicsControlBlock gcb{};
  gcb.TransparentColor = 2;
  GifByteType ext[4];
  size_t n = EGifGCBToExtension(&gcb, ext);
  // The extension applies to the image after it, so it goes out before the image description.
  EGifPutExtension(g, GRAPHICS_EXT_FUNC_CODE, int(n), ext);
  EGifPutImageDesc(g, 0, 0, w, h, false, nullptr);
  std::vector<GifPixelType> line(static_cast<size_t>(w));
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) line[size_t(x)] = y == h - 1 ? 2 : (x < w / 2 ? 0 : 1);
    EGifPutLine(g, line.data(), w);
  }
  // Closing writes the end mark through the callback, so out is complete only from here on. The
  // colour map is freed separately, since giflib works on a copy of its own.
  EGifCloseFile(g, &err);
  GifFreeMapObject(map);
  return out;
}

TEST(DecodeShrunk, EveryFormatCoversTheTargetWithLessMemory) {
  const int w = 1000, h = 600;
  const ui::Image src = halves(w, h);
  struct Row {
    const char* name;
    std::vector<uint8_t> data;
    int maxW;  // the result is at most this wide
  };
  const Row rows[] = {
      {"PNG", pngOf(src), 200},           // boxes of 5 x 5
      {"JPEG", jpegOf(src, false), 250},  // the decoder's 1/4
      {"progressive JPEG", jpegOf(src, true), 250},
      {"WebP", webpOf(src), 200},  // the decoder's own scaler, exactly
      {"GIF", gifOf(w, h), 200},
  };
  for (const Row& r : rows) {
    // The picture is five times the target each way. PNG can average 5 x 5 boxes down to 200 x
    // 120, but the JPEG decoder scales in eighths: 1/8 gives 125 x 75, too small, so it takes 2/8
    // and returns 250 x 150.
    auto img = ui::DecodeShrunk(r.data, 200, 120);
    ASSERT_TRUE(img) << r.name << ": " << img.error();
    EXPECT_GE(img->Width, 200) << r.name;
    EXPECT_GE(img->Height, 120) << r.name;
    EXPECT_LE(img->Width, r.maxW) << r.name;
    EXPECT_EQ(img->Width * 3, img->Height * 5) << r.name;  // the proportions kept
    // The points are a quarter of the width in from either side at half height, far from the seam
    // between the colours and from the bottom row.
    const ui::Color left = ui::At(*img, img->Width / 4, img->Height / 2);
    const ui::Color right = ui::At(*img, img->Width * 3 / 4, img->Height / 2);
    EXPECT_GT(left.R, 220) << r.name;
    EXPECT_LT(left.B, 35) << r.name;
    EXPECT_GT(right.B, 220) << r.name;
    EXPECT_LT(right.R, 35) << r.name;
    EXPECT_EQ(left.A, 255) << r.name;
    // Without a target, or with one larger than the picture: the whole picture.
    for (int big : {0, 5000}) {
      auto whole = ui::DecodeShrunk(r.data, big, big);
      ASSERT_TRUE(whole) << r.name;
      EXPECT_EQ(whole->Width, w) << r.name;
      EXPECT_EQ(whole->Height, h) << r.name;
      EXPECT_EQ(ui::At(*whole, 10, h - 1).A, 255) << r.name;  // laid over white
    }
  }
}

TEST(DecodeShrunk, LongSidesWithinThePixelLimit) {
  // An infographic longer than 16,384 pixels: 3.4 megapixels, kept.
  ui::Image tall = halves(200, 17000);
  auto img = ui::DecodeShrunk(pngOf(tall), 16, 1400);
  ASSERT_TRUE(img) << img.error();
  // The result must cover the target, so the height may shrink by at most 17000 / 1400, about 12.1
  // times.
  EXPECT_GE(img->Height, 1400);
  auto probed = ui::Probe(gifOf(200, 17000));
  ASSERT_TRUE(probed);
  EXPECT_EQ(probed->Height, 17000);
  EXPECT_TRUE(ui::DecodeShrunk(gifOf(200, 17000), 16, 1400));
}

TEST(DecodeShrunk, DamagedPngKeepsWhatWasRead) {
  // Noise in the green keeps the compressed rows long, so the cut falls among them.
  ui::Image noisy = halves(800, 800);
  // Starting at 1 in steps of 4 changes green alone, which leaves red usable for the check below.
  // The values follow from the index, so the file and the place of the cut are the same on every
  // run.
  for (size_t i = 1; i < noisy.Pix.size(); i += 4) noisy.Pix[i] = uint8_t((i * 2654435761u) >> 27);
  std::vector<uint8_t> png = pngOf(noisy);
  png.resize(png.size() / 2);
  // The rows read are shown, the rest white, as the whole decoder leaves them.
  auto img = ui::DecodeShrunk(png, 100, 100);
  ASSERT_TRUE(img) << img.error();
  EXPECT_EQ(img->Width, 100);
  EXPECT_GT(ui::At(*img, 10, 10).R, 220);
  // Each result row stands for 800 / 100 = 8 source rows; row 99 covers rows 792 to 799, which lie
  // beyond the cut.
  EXPECT_EQ(ui::At(*img, 10, 99), ui::White);
}

}  // namespace shrunk
