// The panel display: frames become 16-bit pixels in the panel's orientation,
// only the bands of rows that changed are copied to the server's shared
// memory and updated.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "app/display.h"
#include "qtfb/client.h"
#include "rotate/rotate.h"
#include "ui/geometry.h"
#include "ui/image.h"

namespace reader {

// What the display needs of the framebuffer server.
class FrameServer {
 public:
  virtual ~FrameServer() = default;
  virtual std::span<uint8_t> Shm() = 0;
  virtual void FullUpdate() = 0;
  virtual void PartialUpdate(int x, int y, int width, int height) = 0;
  virtual void SetRefreshMode(uint32_t mode) = 0;
  virtual void RequestFullRefresh() = 0;
};

// A panel in memory, for tools and benchmarks that present frames without a
// server: the shared memory is a buffer, requests go nowhere.
class MemoryServer final : public FrameServer {
 public:
  MemoryServer(int pw, int ph) : shm(size_t(pw) * ph * 2) {}
  std::span<uint8_t> Shm() override { return shm; }
  void FullUpdate() override {}
  void PartialUpdate(int, int, int, int) override {}
  void SetRefreshMode(uint32_t) override {}
  void RequestFullRefresh() override {}
  std::vector<uint8_t> shm;
};

// The qtfb client as a frame server; request errors are ignored.
class QtfbServer final : public FrameServer {
 public:
  explicit QtfbServer(qtfb::Client& c) : c_(c) {}
  std::span<uint8_t> Shm() override { return c_.Shm(); }
  void FullUpdate() override { (void)c_.FullUpdate(); }
  void PartialUpdate(int x, int y, int w, int h) override {
    (void)c_.PartialUpdate(uint32_t(x), uint32_t(y), uint32_t(w), uint32_t(h));
  }
  void SetRefreshMode(uint32_t mode) override { (void)c_.SetRefreshMode(mode); }
  void RequestFullRefresh() override { (void)c_.RequestFullRefresh(); }

 private:
  qtfb::Client& c_;
};

// Fewer unchanged rows than this between two changed rows join their bands.
inline constexpr int kBandGapRows = 16;
// More changed rows than this percentage of the panel: one full update.
inline constexpr int kFullUpdatePercent = 55;

class fbDisplay final : public app::Display {
 public:
  // setup is called with the logical screen size after each rotation.
  fbDisplay(FrameServer& fb, int pw, int ph, bool fastKeys, std::function<void(int, int)> setup)
      : fb_(fb), pw(pw), ph(ph), fastKeys(fastKeys), setup_(std::move(setup)) {}

  void Present(const ui::Image& frame) override { show(frame, false); }
  void PresentChange(const ui::Image& frame) override { show(frame, true); }
  void DeepRefresh() override { fb_.RequestFullRefresh(); }
  void Fast(bool on) override;
  void Turn(rotate::Mode mode);
  [[nodiscard]] rotate::Point Touch(int x, int y) const {
    return rotate::ToLogical(mode, x, y, pw, ph);
  }

  [[nodiscard]] rotate::Mode Mode() const { return mode; }
  // The geometry of the frames this display takes now: the logical screen
  // of its rotation, the panel pixels lying as the panel does.
  [[nodiscard]] ui::Geometry Geometry() const;

 private:
  // Copies what changed to the shared memory and asks for its update: one
  // for a screen change (oneUpdate), one per band otherwise.
  void show(const ui::Image& frame, bool oneUpdate);

  FrameServer& fb_;
  const int pw;  // panel size, unrotated
  const int ph;
  rotate::Mode mode = 0;
  std::vector<uint16_t> cur;  // the strip of panel rows being converted
  // The shared memory holds a frame of this rotation, the last one presented:
  // it is what the next frame is compared with. Not after Turn.
  bool primed = false;
  // The columns of each logical row the last frame presented drew on: the
  // rest of the shared memory is white.
  std::vector<ui::Span> shown_;
  const bool fastKeys;
  std::function<void(int, int)> setup_;
  struct Band {
    int start, end;
  };
  std::vector<Band> bands_;  // reused from frame to frame
};

}  // namespace reader
