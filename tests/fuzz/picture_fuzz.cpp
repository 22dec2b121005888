// The four picture decoders behind one door, whole and shrunk, and the header reader.
#include <cstddef>
#include <cstdint>
#include <span>

#include "ui/picture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::span<const uint8_t> bytes(data, size);
  (void)ui::Probe(bytes);
  if (auto img = ui::Decode(bytes)) {
    if (img->Width <= 0 || img->Height <= 0 || img->Width > ui::kMaxPictureSide ||
        int64_t(img->Width) * img->Height > ui::kMaxPicturePixels) {
      __builtin_trap();  // past the limits that bound a picture's memory
    }
  }
  // Shrunk while decoding, to a target the input picks.
  if (size > 2) {
    const int w = 1 + data[size - 1] * 4, h = 1 + data[size - 2] * 4;
    if (auto img = ui::DecodeShrunk(bytes.first(size - 2), w, h)) {
      if (img->Width <= 0 || img->Height <= 0 ||
          img->Pix.size() != size_t(img->Stride) * img->Height) {
        __builtin_trap();
      }
    }
  }
  return 0;
}
