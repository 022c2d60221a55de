// The scalar iteration on four orbits at once. One orbit's passes depend on each other, so a
// single orbit leaves the x87 unit waiting on each rounding; four independent ones fill those
// waits. Every pass is the one IterateScalar makes, so every count is the same.
#include <cstdint>

#include "engine/kernels/kernel.h"
#include "engine/kernels/step.h"

namespace kernels {

void RunX87x4(const double* x, const double* y, int n, int16_t ceiling, int16_t* counts) {
  constexpr int kChains = 4;
  // An idle chain orbits 0 with a count that never reaches the ceiling.
  constexpr int kIdle = -1 << 30;
  x87::Orbit z[kChains];
  double cx[kChains] = {}, cy[kChains] = {};
  int count[kChains];
  int index[kChains];
  int next = 0;
  int busy = 0;
  // A finished chain stores its count and takes the next pixel.
  auto refill = [&](int c) {
    if (index[c] >= 0) {
      counts[index[c]] = static_cast<int16_t>(count[c]);
      --busy;
    }
    z[c] = {};
    if (next < n) {
      cx[c] = x[next];
      cy[c] = y[next];
      count[c] = 0;
      index[c] = next++;
      ++busy;
    } else {
      cx[c] = cy[c] = 0;
      count[c] = kIdle;
      index[c] = -1;
    }
  };
  for (int c = 0; c < kChains; ++c) {
    index[c] = -1;
    refill(c);
  }
  while (busy > 0) {
    // No branch between the chains' passes, so the processor runs them side by side.
    bool go[kChains];
#pragma GCC unroll 4
    for (int c = 0; c < kChains; ++c) go[c] = z[c].Step(cx[c], cy[c]);
    unsigned done = 0;
#pragma GCC unroll 4
    for (int c = 0; c < kChains; ++c) {
      // The ceiling wins over an escape in the same pass.
      done |= static_cast<unsigned>((++count[c] >= ceiling) | !go[c]) << c;
    }
    if (done)
      for (int c = 0; c < kChains; ++c)
        if (done & (1u << c)) refill(c);
  }
}

}  // namespace kernels
