// What turning one 1920 x 1080 frame into terminal output costs in each of the terminal
// driver's modes (chafa's scaling and encoding; the terminal's own drawing is not counted).
// Measures only; the output size is reported as a counter.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "render.h"

extern char** environ;

namespace {

using platform::terminal::Mode;

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

// A tour-like frame: bands of palette colours with fine detail, so no mode gets an easy picture.
const std::vector<uint32_t>& Frame() {
  static std::vector<uint32_t> pixels = [] {
    std::vector<uint32_t> p(static_cast<size_t>(kWidth) * kHeight);
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        const unsigned v = static_cast<unsigned>((x * x + y * 3 * y) / 97 + (x ^ y) % 7);
        p[static_cast<size_t>(y) * kWidth + x] = (v * 0x2040A0u) & 0x00FFFFFFu;
      }
    return p;
  }();
  return pixels;
}

void BM_Render(benchmark::State& state) {
  const Mode mode = static_cast<Mode>(state.range(0));
  platform::terminal::Renderer renderer(mode, environ);
  // A 1920 x 1080 window of 10 x 20 pixel cells.
  const int cols = 192;
  const int rows = 54;
  size_t bytes = 0;
  for (auto _ : state) {
    std::string out = renderer.Render(Frame().data(), kWidth, kHeight, cols, rows, 10, 20);
    bytes = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["bytes"] = static_cast<double>(bytes);
  state.SetLabel(platform::terminal::ModeName(mode));
}

BENCHMARK(BM_Render)
    ->Arg(static_cast<int>(Mode::Kitty))
    ->Arg(static_cast<int>(Mode::Iterm2))
    ->Arg(static_cast<int>(Mode::Sixels))
    ->Arg(static_cast<int>(Mode::Truecolor))
    ->Arg(static_cast<int>(Mode::Colors256))
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
