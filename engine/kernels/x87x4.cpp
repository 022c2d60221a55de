// The scalar iteration on four orbits at once. One orbit's passes depend on each other, so a
// single orbit leaves the x87 unit waiting on each rounding; four independent ones fill those
// waits. Every pass is the one IterateScalar makes, so every count is the same.
#include <cstdint>

#include "engine/kernels/kernel.h"
#include "engine/kernels/step.h"

namespace kernels {

void RunX87x4(const double* x, const double* y, int n, int16_t ceiling, int16_t* counts) {
  constexpr int kChains = 4;
  x87::Orbit z[kChains];
  double cx[kChains] = {}, cy[kChains] = {};
  int16_t count[kChains] = {};
  int index[kChains];
  int next = 0;
  int busy = 0;
  // A finished chain stores its count and takes the next pixel; an idle one orbits 0 and never
  // reaches the ceiling.
  auto refill = [&](int c) {
    if (index[c] >= 0) {
      counts[index[c]] = count[c];
      --busy;
    }
    z[c] = {};
    count[c] = 0;
    if (next < n) {
      cx[c] = x[next];
      cy[c] = y[next];
      index[c] = next++;
      ++busy;
    } else {
      cx[c] = cy[c] = 0;
      index[c] = -1;
    }
  };
  for (int c = 0; c < kChains; ++c) {
    index[c] = -1;
    refill(c);
  }
  while (busy > 0) {
    bool done[kChains];
#pragma GCC unroll 4
    for (int c = 0; c < kChains; ++c) {
      const bool go = z[c].Step(cx[c], cy[c]);
      // The ceiling wins over an escape in the same pass; idle chains never finish.
      done[c] = index[c] >= 0 && (++count[c] >= ceiling || !go);
    }
    if (done[0] | done[1] | done[2] | done[3])
      for (int c = 0; c < kChains; ++c)
        if (done[c]) refill(c);
  }
}

}  // namespace kernels
