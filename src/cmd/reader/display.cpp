#include "cmd/reader/display.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace reader {

// Refresh policy, in one place:
// - The first frame after start and after each rotation is copied whole and
//   shown with one full update (the panel's previous content is unknown).
// - Afterwards only rows that differ from the last frame are copied, in bands
//   that absorb gaps of fewer than kBandGapRows unchanged rows, one partial
//   update per band; when more than kFullUpdatePercent of the rows changed,
//   one full update is cheaper than many partial ones.
// - The fast waveform is used only with -fastkeys, and only while the App
//   asks for it (the keyboard); the App also asks for a deep refresh every
//   few screen changes to clear ghosting.
void fbDisplay::Present(const ui::Image& frame) {
  const size_t pixels = size_t(pw) * ph;
  if (cur.size() != pixels) cur.assign(pixels, 0);
  rotate::Frame(mode, frame.Pix, frame.Stride, pw, ph, cur);
  if (!prev) {
    copyRows(0, ph);
    prev = cur;
    fb_.FullUpdate();
    return;
  }
  bands_.clear();
  int changed = 0;
  for (int y = 0; y < ph; ++y) {
    const size_t at = size_t(y) * pw;
    if (std::memcmp(&cur[at], &(*prev)[at], size_t(pw) * 2) == 0) continue;
    ++changed;
    if (!bands_.empty() && y - bands_.back().end < kBandGapRows) {
      bands_.back().end = y + 1;
    } else {
      bands_.push_back({y, y + 1});
    }
  }
  if (changed == 0) return;
  for (const Band& b : bands_) copyRows(b.start, b.end);
  std::copy(cur.begin(), cur.end(), prev->begin());
  if (changed > ph * kFullUpdatePercent / 100) {
    fb_.FullUpdate();
    return;
  }
  for (const Band& b : bands_) fb_.PartialUpdate(0, b.start, pw, b.end - b.start);
}

void fbDisplay::copyRows(int from, int to) {
  std::span<uint8_t> shm = fb_.Shm();
  const size_t begin = size_t(from) * pw * 2, bytes = size_t(to - from) * pw * 2;
  if (begin + bytes > shm.size()) return;  // start-up checks the size; never trust it blindly
  // Panel pixels are little-endian in the shared memory.
  static_assert(std::endian::native == std::endian::little);
  std::memcpy(shm.data() + begin, reinterpret_cast<const uint8_t*>(cur.data()) + begin, bytes);
}

void fbDisplay::Fast(bool on) {
  if (!fastKeys) return;
  fb_.SetRefreshMode(on ? qtfb::kRefreshFast : qtfb::kRefreshNormal);
}

void fbDisplay::Turn(rotate::Mode m) {
  mode = m;
  rotate::Size l = rotate::Logical(mode, pw, ph);
  if (setup_) setup_(l.width, l.height);
  prev.reset();
}

}  // namespace reader
