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
  const rotate::Size l = rotate::Logical(mode, pw, ph);
  if (frame.Width < l.width || frame.Height < l.height || frame.Stride < 4 * l.width ||
      frame.Pix.size() < size_t(frame.Stride) * (l.height - 1) + 4 * size_t(l.width)) {
    return;  // not a frame of this screen: never read past it
  }
  const size_t rowBytes = size_t(pw) * 2;
  std::span<uint8_t> shm = fb_.Shm();
  // Start-up checks the size; never trust it blindly. Nothing can be shown
  // in shared memory too small for the panel.
  if (shm.size() < rowBytes * ph) return;
  if (cur.size() != size_t(rotate::kStripRows) * pw) cur.assign(size_t(rotate::kStripRows) * pw, 0);
  const bool whole = !primed;
  primed = true;
  bands_.clear();
  int changed = 0;
  // A strip of panel rows at a time, compared with what the shared memory
  // holds (the last frame: only this display writes it) and copied where it
  // differs, while the strip is still in the cache.
  for (int first = 0; first < ph; first += rotate::kStripRows) {
    const int rows = std::min(rotate::kStripRows, ph - first);
    rotate::FrameRows(mode, frame.Pix, frame.Stride, pw, ph, first, rows, cur);
    for (int i = 0; i < rows; ++i) {
      const int y = first + i;
      const uint16_t* row = &cur[size_t(i) * pw];
      uint8_t* held = shm.data() + rowBytes * y;
      // Panel pixels are little-endian in the shared memory.
      static_assert(std::endian::native == std::endian::little);
      if (!whole) {
        if (std::memcmp(row, held, rowBytes) == 0) continue;
        ++changed;
        if (!bands_.empty() && y - bands_.back().end < kBandGapRows) {
          bands_.back().end = y + 1;
        } else {
          bands_.push_back({y, y + 1});
        }
      }
      std::memcpy(held, row, rowBytes);
    }
  }
  if (whole) {
    fb_.FullUpdate();
    return;
  }
  if (changed == 0) return;
  if (changed > ph * kFullUpdatePercent / 100) {
    fb_.FullUpdate();
    return;
  }
  for (const Band& b : bands_) fb_.PartialUpdate(0, b.start, pw, b.end - b.start);
}

void fbDisplay::Fast(bool on) {
  if (!fastKeys) return;
  fb_.SetRefreshMode(on ? qtfb::kRefreshFast : qtfb::kRefreshNormal);
}

void fbDisplay::Turn(rotate::Mode m) {
  mode = m;
  rotate::Size l = rotate::Logical(mode, pw, ph);
  if (setup_) setup_(l.width, l.height);
  primed = false;
}

}  // namespace reader
