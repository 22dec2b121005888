// Frame conversion over the whole Paper Pro panel in each rotation mode.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "rotate/rotate.h"

namespace {

// The argument picks the mode. The source has the logical size for that mode at 4 bytes a pixel;
// the target is always panel-sized, with 16 bits a pixel.
void BM_Frame(benchmark::State& state) {
  const int pw = 1620, ph = 2160;
  const auto mode = static_cast<rotate::Mode>(state.range(0));
  const rotate::Size l = rotate::Logical(mode, pw, ph);
  std::vector<uint8_t> frame(size_t(l.width) * l.height * 4);
  for (size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<uint8_t>(i * 7);
  std::vector<uint16_t> dst(size_t(pw) * ph);
  for (auto _ : state) {
    rotate::Frame(mode, frame, 4 * l.width, pw, ph, dst);
    benchmark::DoNotOptimize(dst.data());
  }
  // Items are panel pixels: 1620 * 2160 = 3,499,200 for each frame.
  state.SetItemsProcessed(state.iterations() * int64_t{pw} * ph);
}
BENCHMARK(BM_Frame)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

}  // namespace
