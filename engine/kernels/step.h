// One pass of the scalar iteration, shared by the kernels that run it on the x87 unit, so they
// round at exactly the same points. Never include this from a kernel compiled for a wider
// instruction set: its inline code must not be built for one.
#pragma once

#include <cstdint>

namespace kernels::x87 {

// Where the arithmetic changes precision: Extended widens a double (exactly), ToDouble rounds.
inline long double Extended(double v) { return static_cast<long double>(v); }
inline double ToDouble(long double v) { return static_cast<double>(v); }

// z = a + ib. One pass replaces z by z^2 + c and says whether the orbit goes on: |z|^2 of the
// z from before the pass, compared in extended precision.
struct Orbit {
  double a = 0;
  double b = 0;

  bool Step(double x, double y) {
    const double A = ToDouble(Extended(a) * a);
    const double B = ToDouble(Extended(b) * b);
    b = ToDouble(2.0L * a * b + y);  // uses this pass's a, before it is replaced
    a = ToDouble(Extended(A) - B + x);
    return Extended(A) + B < 4.0L;
  }
};

}  // namespace kernels::x87
