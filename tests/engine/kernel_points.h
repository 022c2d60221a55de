// Points that each tell something about an iteration kernel, shared by the kernel tests and the
// check that runs the AVX-512 kernel on an emulated processor (scripts/bochs). Header-only and
// free of the standard library, so it builds for a bare machine too.
#pragma once

#include <cstdint>

namespace kernel_points {

// Points that each tell one thing. `count` is the scalar count where it is known by hand (0
// where it is not), so the table stays telling if the definition ever changed.
struct Telling {
  double x, y;
  int16_t ceiling;
  int16_t count;
  const char* what;
};

inline constexpr Telling kTelling[] = {
    // The extended intermediates decide these (see iterate_test.cpp).
    {-1.92, 0.56, 100, 3, "|c|^2 is 4 in double, just below 4 in extended"},
    {-0.325, -0.625, 999, 510, "last bits of the updates"},
    {0.064, -0.618, 999, 518, "squares rounded twice (b)"},
    {-0.5504, -0.4928, 999, 717, "squares rounded twice (a)"},
    // Counts at exactly the ceiling.
    {-1.0, 0.0, 100, 100, "inside, on the axis"},
    {0.25, 0.0, 100, 100, "inside, the cusp"},
    {-0.1, 0.1, 999, 999, "inside, deep ceiling"},
    {0.5, 0.0, 6, 6, "would escape in the ceiling's own pass"},
    {0.5, 0.0, 5, 5, "ceiling one pass earlier"},
    {0.5, 0.0, 7, 6, "escapes one pass before the ceiling"},
    {-1.0, 0.0, 2, 2, "lowest ceiling the settings reach"},
    // |z|^2 on exactly 4.
    {1.0, 0.0, 100, 3, "|z2|^2 is exactly 4"},
    {-2.0, 0.0, 100, 2, "|z1|^2 is exactly 4, orbit bounded"},
    {2.0, 0.0, 100, 2, "|c| = 2 on the axis"},
    {-2.0, -1.2, 100, 2, "full view's corner"},
    // A = 4 - 2^-50 and B just below 2^-50: A + B in double is 4, in extended it is
    // 4 - 2^-63 (a tie that rounds to 4: escaped), or just below that (goes on).
    {0x1.fffffffffffffp0, 0x1.fff7ffefffcp-26, 100, 2, "A + B rounds to 4 at a tie"},
    {0x1.fffffffffffffp0, 0x1.fff7ffefffbfep-26, 100, 3, "A + B just below the tie"},
    {0x1.fffffffffffffp0, 0x1.fff7ffefffc02p-26, 100, 2, "A + B just above the tie"},
    // Near the Misiurewicz point i, where a last-bit difference early in the orbit changes the
    // count. Pass 2's b: RN64(2xy) lies a hair above half an ulp of y plus half the 64-bit
    // grid, and y's last bit is even, so a low part rounded to nearest rather than to odd
    // lands on a tie twice and rounds b down where the x87 rounds it up.
    {0x1.001fffffffffep-54, 0x1.0000000000002p+0, 999, 54, "low part rounded to odd (above i)"},
    {0x1.0020000001e3cp-55, 0x1.fffffffffc39p-1, 999, 39, "low part rounded to odd (below i)"},
    // Pass 2's a: x sits on a tie of the 64-bit grid next to a midpoint of y^2's doubles, and
    // x^2 is far below that grid. RN64(A - B) drops x^2, so the sum is a tie and goes to even;
    // a difference kept exact would break the tie upwards.
    {0x1.002p-54, 0x1.fffffffffff9cp-1, 999, 41, "difference rounded to 64 bits"},
    {0x1.002p-54, 0x1.fffffffffee64p-1, 999, 43, "difference rounded to 64 bits"},
    // Points the wide kernels leave to the scalar iteration, and their edges.
    {0.0, 0.0, 100, 100, "x = 0"},
    {0.0, 1.0, 100, 100, "x = 0, c = i"},
    {0.0, 0.7, 300, 0, "x = 0, escapes"},
    {-0.0, 0.3, 300, 0, "x = -0"},
    {0x1p-300, 0.3, 300, 0, "|x| at the low edge"},
    {0x1.fffffffffffffp-301, 0.3, 300, 0, "|x| just below the low edge"},
    {-0x1p-1074, 0.3, 300, 0, "x subnormal"},
    {-0.75, 0x1p-300, 300, 0, "|y| at the low edge"},
    {-0.75, -0x1p-310, 300, 0, "|y| below the low edge"},
    {-0.75, 0x1p-1060, 300, 0, "y subnormal"},
    {0.3, 0.0, 300, 0, "y = 0"},
    {-1.5, -0.0, 300, 0, "y = -0"},
    {-2.0, 0x1p-60, 300, 0, "x = -2, y tiny"},
    {0x1.0000000000001p1, 0.0, 100, 2, "|x| just above 2"},
    {-0.5, 2.0, 100, 2, "|y| = 2"},
    {-0.5, -0x1.0000000000001p1, 100, 2, "|y| just above 2"},
    {-3.0, 5.0, 100, 2, "far outside"},
    {1e300, -1e300, 100, 0, "huge"},
    {__builtin_inf(), 0.0, 100, 0, "infinite"},
    {__builtin_nan(""), 0.5, 100, 0, "not a number"},
    {0.5, __builtin_nan(""), 100, 0, "not a number"},
};

// The iteration in plain double arithmetic: not the definition (it differs on a fraction of a
// percent of points), only a quick way to find points near the boundary.
inline int PlainCount(double x, double y, int ceiling) {
  double a = 0, b = 0;
  int n = 0;
  while (++n < ceiling) {
    const double A = a * a, B = b * b;
    if (!(A + B < 4)) break;
    b = 2 * a * b + y;
    a = A - B + x;
  }
  return n;
}

}  // namespace kernel_points
