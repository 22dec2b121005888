#include "cmd/reader/display.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "ui/draw.h"
#include "ui/geometry.h"

namespace reader {

// Refresh policy, in one place:
// - The first frame after start and after each rotation is copied whole and
//   shown with one full update (the panel's previous content is unknown).
// - Afterwards only rows that differ from the last frame are copied, in bands
//   that absorb gaps of fewer than kBandGapRows unchanged rows. A frame
//   changed in places (a key typed, a passage marked) gets one partial
//   update per band; a screen change one update, of the rows from its first
//   band to its last: a new screen or page drawn over the last one must not
//   reach the panel as dozens of strips, each a refresh of its own. When
//   more than kFullUpdatePercent of the rows changed, one full update is
//   cheaper than a large partial one.
// - The fast waveform is used only with -fastkeys, and only while the App
//   asks for it (the keyboard); the App also asks for a deep refresh every
//   few screen changes to clear ghosting.
void fbDisplay::show(const ui::Image& frame, bool oneUpdate) {
  const rotate::Size l = rotate::Logical(mode, pw, ph);
  // A panel-only frame whose panel pixels do not lie as this panel's do is
  // presented from its RGBA pixels, all written first.
  if (!frame.Later.empty() && frame.Recorded() &&
      (frame.PanelTurn != 0 ? frame.PanelTurn != mode : mode != 0 && mode != 3)) {
    ui::Image settled = frame;
    ui::Settle(settled);
    show(settled, oneUpdate);
    return;
  }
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
  auto rowChanged = [&](int y) {
    ++changed;
    if (!bands_.empty() && y - bands_.back().end < kBandGapRows) {
      bands_.back().end = y + 1;
    } else {
      bands_.push_back({y, y + 1});
    }
  };
  // Panel pixels are little-endian in the shared memory.
  static_assert(std::endian::native == std::endian::little);
  const bool recorded = frame.Drawn.size() >= size_t(l.height) &&
                        frame.Panel.size() >= size_t(frame.Width) * l.height;
  // Outside what this frame and the last one drew, both are white.
  const bool known = recorded && !whole && shown_.size() == size_t(l.height);
  // The columns of logical row ly that this frame or the last one drew, clipped.
  auto either = [&](int ly) {
    const ui::Span a = frame.Drawn[size_t(ly)], b = shown_[size_t(ly)];
    const ui::Span u = a.Empty()   ? b
                       : b.Empty() ? a
                                   : ui::Span{std::min(a.X0, b.X0), std::max(a.X1, b.X1)};
    return ui::Span{std::max(0, u.X0), std::min(l.width, u.X1)};
  };
  // Panel pixels kept in the panel's own rows (a frame drawn for the panel
  // held sideways): presented as they are, transposing nothing.
  const bool turned = recorded && frame.PanelTurn != 0;
  if (turned && frame.PanelTurn == mode) {
    // Only the logical rows either frame drew (the panel columns) of the
    // logical columns either drew (the panel rows) can differ from white.
    int ya = 0, yb = l.height, xa = 0, xb = l.width;
    if (known) {
      ya = l.height, yb = 0, xa = l.width, xb = 0;
      for (int ly = 0; ly < l.height; ++ly) {
        const ui::Span u = either(ly);
        if (u.Empty()) continue;
        ya = std::min(ya, ly), yb = ly + 1;
        xa = std::min(xa, u.X0), xb = std::max(xb, u.X1);
      }
    }
    const int c0 = mode == 1 ? pw - yb : ya, c1 = mode == 1 ? pw - ya : yb;
    const int r0 = mode == 1 ? xa : l.width - xb, r1 = mode == 1 ? xb : l.width - xa;
    const size_t n = c1 > c0 ? size_t(c1 - c0) : 0;
    for (int y = r0; y < r1 && n > 0; ++y) {
      const uint16_t* row = frame.Panel.data() + size_t(y) * pw + c0;
      uint8_t* held = shm.data() + rowBytes * y + 2 * size_t(c0);
      if (!whole) {
        if (std::memcmp(row, held, 2 * n) == 0) continue;
        rowChanged(y);
      }
      std::memcpy(held, row, 2 * n);
    }
  } else if (recorded && !turned && (mode == 0 || mode == 3)) {
    // A logical row is a panel row, and the frame holds it as panel pixels:
    // only the columns either frame drew are compared with the shared
    // memory and copied where they differ.
    for (int y = 0; y < ph; ++y) {
      const int ly = mode == 0 ? y : ph - 1 - y;
      int x0 = 0, x1 = l.width;
      if (known) {
        const ui::Span u = either(ly);
        if (u.Empty()) continue;
        x0 = u.X0, x1 = u.X1;
      }
      const size_t n = size_t(x1 - x0);
      const uint16_t* row = frame.Panel.data() + size_t(ly) * frame.Width + x0;
      if (mode == 3) {  // the row reversed: panel column pw - 1 - x
        std::reverse_copy(row, row + n, cur.data());
        row = cur.data();
      }
      uint8_t* held = shm.data() + rowBytes * y + 2 * size_t(mode == 0 ? x0 : pw - x1);
      if (!whole) {
        if (std::memcmp(row, held, 2 * n) == 0) continue;
        rowChanged(y);
      }
      std::memcpy(held, row, 2 * n);
    }
  } else {
    // A strip of panel rows at a time, compared with what the shared memory
    // holds (the last frame: only this display writes it) and copied where
    // it differs, while the strip is still in the cache. From the frame's
    // panel pixels when it has them: then only the logical rows either
    // frame drew in the strip's columns are placed and compared.
    for (int first = 0; first < ph; first += rotate::kStripRows) {
      const int rows = std::min(rotate::kStripRows, ph - first);
      int ya = 0, yb = l.height;
      if (known && (mode == 1 || mode == 2)) {
        const int c0 = mode == 1 ? first : ph - first - rows;
        auto meets = [&](ui::Span s) { return !s.Empty() && s.X0 < c0 + rows && c0 < s.X1; };
        ya = l.height, yb = 0;
        for (int ly = 0; ly < l.height; ++ly) {
          if (meets(frame.Drawn[size_t(ly)]) || meets(shown_[size_t(ly)])) {
            ya = std::min(ya, ly), yb = ly + 1;
          }
        }
        if (ya >= yb) continue;  // white in both
      }
      if (recorded && !turned) {
        rotate::PanelRows(mode, frame.Panel, frame.Width, pw, ph, first, rows, cur, ya, yb);
      } else {
        rotate::FrameRows(mode, frame.Pix, frame.Stride, pw, ph, first, rows, cur);
      }
      // The panel columns of logical rows [ya, yb).
      const int x0 = mode == 1 ? pw - yb : mode == 2 ? ya : 0;
      const int x1 = mode == 1 ? pw - ya : mode == 2 ? yb : pw;
      const size_t n = size_t(x1 - x0);
      for (int i = 0; i < rows; ++i) {
        const int y = first + i;
        const uint16_t* row = &cur[size_t(i) * pw + x0];
        uint8_t* held = shm.data() + rowBytes * y + 2 * size_t(x0);
        if (!whole) {
          if (std::memcmp(row, held, 2 * n) == 0) continue;
          rowChanged(y);
        }
        std::memcpy(held, row, 2 * n);
      }
    }
  }
  // What the shared memory now holds beyond white, for the next frame.
  if (recorded) {
    shown_.assign(frame.Drawn.begin(), frame.Drawn.begin() + l.height);
  } else {
    shown_.assign(size_t(l.height), ui::Span{0, l.width});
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
  if (oneUpdate) {
    fb_.PartialUpdate(0, bands_.front().start, pw, bands_.back().end - bands_.front().start);
    return;
  }
  for (const Band& b : bands_) fb_.PartialUpdate(0, b.start, pw, b.end - b.start);
}

void fbDisplay::Fast(bool on) {
  if (!fastKeys) return;
  fb_.SetRefreshMode(on ? qtfb::kRefreshFast : qtfb::kRefreshNormal);
}

ui::Geometry fbDisplay::Geometry() const {
  const rotate::Size l = rotate::Logical(mode, pw, ph);
  // Frames drawn for it keep their panel pixels as the panel lies.
  return ui::Geometry(l.width, l.height, mode);
}

void fbDisplay::Turn(rotate::Mode m) {
  mode = m;
  rotate::Size l = rotate::Logical(mode, pw, ph);
  if (setup_) setup_(l.width, l.height);
  primed = false;
}

}  // namespace reader
