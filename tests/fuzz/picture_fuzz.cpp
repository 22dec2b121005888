// The four picture decoders behind one door, and the header reader.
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
  return 0;
}
