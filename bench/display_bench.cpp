// One presented frame on the Paper Pro panel (rotation and the row-band
// comparison, nothing changed so nothing sent) against a plain memcpy of the
// same RGBA frame.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "cmd/reader/display.h"

namespace {

constexpr int kPw = 1620, kPh = 2160;

void BM_Memcpy(benchmark::State& state) {
  ui::Image frame = ui::Image::New(kPw, kPh);
  for (size_t i = 0; i < frame.Pix.size(); ++i) frame.Pix[i] = static_cast<uint8_t>(i * 13);
  std::vector<uint8_t> dst(frame.Pix.size(), 1);
  for (auto _ : state) {
    std::memcpy(dst.data(), frame.Pix.data(), frame.Pix.size());
    benchmark::DoNotOptimize(dst.data());
  }
}
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond);

void BM_Present(benchmark::State& state) {
  reader::MemoryServer server(kPw, kPh);
  reader::fbDisplay d(server, kPw, kPh, false, nullptr);
  const auto mode = static_cast<rotate::Mode>(state.range(0));
  d.Turn(mode);
  rotate::Size l = rotate::Logical(mode, kPw, kPh);
  ui::Image frame = ui::Image::New(l.width, l.height);
  for (size_t i = 0; i < frame.Pix.size(); ++i) frame.Pix[i] = static_cast<uint8_t>(i * 13);
  d.Present(frame);  // the first frame is copied whole; the rest compare
  for (auto _ : state) d.Present(frame);
}
BENCHMARK(BM_Present)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

}  // namespace
