// Each iteration kernel on the same points, one thread: nanoseconds per pixel-iteration (one
// pass of one pixel's orbit), the figure to compare across kernels and processors.
//
// The points are whole rows of 1920-pixel-wide views near the boundary, from the full view down
// to a zoom of 1e13, under the ceilings the tour gives them: what a frame's borders hand a
// kernel in one batch.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/kernels/kernel.h"

namespace {

struct Batch {
  std::vector<double> x, y;
  int16_t ceiling;
  int64_t passes = 0;  // the orbit passes of all its points, from the scalar iteration
};

std::vector<Batch> MakeBatches() {
  struct View {
    double cx, cy, zoom;
    int16_t ceiling;
  } views[] = {
      {-0.4, 0.0, 1.0, 100},
      {-0.743643887037151, 0.131825904205330, 1e4, 150},
      {-0.10109636384562, 0.95628651080914, 1e8, 200},
      {-1.7687788330, -0.0017389950, 1e10, 250},
      {0.001643721971153, -0.822467633298876, 1e13, 290},
  };
  std::vector<Batch> batches;
  for (const View& v : views) {
    Batch b;
    b.ceiling = v.ceiling;
    const long double step = 3.2L / v.zoom / 1920;
    const double left = v.cx - step * 960, top = v.cy - step * 540;
    for (int row = 0; row < 1080; row += 36)
      for (int i = 0; i < 1920; ++i) {
        b.x.push_back(static_cast<double>(left + step * i));
        b.y.push_back(static_cast<double>(top + step * row));
      }
    for (size_t i = 0; i < b.x.size(); ++i) b.passes += kernels::IterateScalar(b.x[i], b.y[i], b.ceiling);
    batches.push_back(std::move(b));
  }
  return batches;
}

const std::vector<Batch>& Batches() {
  static const std::vector<Batch> batches = MakeBatches();
  return batches;
}

void BM_Kernel(benchmark::State& state, const kernels::Kernel* k) {
  if (!k->supported()) {
    state.SkipWithError("this processor cannot run it");
    return;
  }
  const std::vector<Batch>& batches = Batches();
  size_t most = 0;
  for (const Batch& b : batches) most = std::max(most, b.x.size());
  std::vector<int16_t> counts(most);
  int64_t passes = 0;
  for (auto _ : state) {
    for (const Batch& b : batches) {
      k->run(b.x.data(), b.y.data(), static_cast<int>(b.x.size()), b.ceiling, counts.data());
      benchmark::DoNotOptimize(counts.data());
      passes += b.passes;
    }
  }
  // Seconds per pass (shown as, say, 4.4ns).
  state.counters["per_pixel_iteration"] =
      benchmark::Counter(static_cast<double>(passes), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

const bool registered = [] {
  for (const kernels::Kernel& k : kernels::All())
    benchmark::RegisterBenchmark((std::string("Kernel/") + k.name).c_str(), BM_Kernel, &k)
        ->Unit(benchmark::kMillisecond);
  return true;
}();

}  // namespace

BENCHMARK_MAIN();
