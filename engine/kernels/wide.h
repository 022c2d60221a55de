// What the kernels built for a wider instruction set share with the rest: the points they can
// iterate exactly, and their entry points. The wide kernels hand any other point to the scalar
// iteration.
#pragma once

#include <cstdint>

namespace kernels {

// The exact two-double arithmetic of the wide kernels holds for |x| and |y| in {0} and
// [2^-300, 2]; a point with x exactly 0 is left to the scalar iteration as well. NaN fails both.
// Static, so that each translation unit keeps its own copy, built for its own instruction set.
static inline bool WideExact(double x, double y) {
  const double ax = x < 0 ? -x : x;
  const double ay = y < 0 ? -y : y;
  constexpr double kLow = 0x1p-300;
  return ax >= kLow && ax <= 2.0 && (ay == 0 || (ay >= kLow && ay <= 2.0));
}

void RunAvx2(const double* x, const double* y, int n, int16_t ceiling, int16_t* counts);
void RunAvx512(const double* x, const double* y, int n, int16_t ceiling, int16_t* counts);

}  // namespace kernels
