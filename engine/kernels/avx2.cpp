// The iteration on four lanes with AVX2 and FMA, count for count the scalar one.
//
// Built with -mavx2 -mfma and entered only where the processor has both. Each 64-bit
// intermediate of the x87 iteration is carried as an unevaluated sum of two doubles and every
// rounding is made explicitly:
// - a value is rounded to the 64-bit grid of its binade [2^E, 2^(E+1)) by adding and taking
//   away C = 1.5 * 2^(E-11), whose last place is that grid (ties come out even, as C's last bit
//   is 0);
// - a sum that is rounded twice (to 64 bits, then to 53) first has its low part rounded to odd,
//   which keeps what the second rounding needs to know.
// Only this file's own code and the intrinsics are used, so nothing built here for AVX2 can be
// shared with the rest of the program.
#include <immintrin.h>

#include <cstdint>

#include "engine/kernels/kernel.h"
#include "engine/kernels/lanes.h"
#include "engine/kernels/wide.h"

namespace kernels {

namespace {

using V = __m256d;
using I = __m256i;

inline V Set(double v) { return _mm256_set1_pd(v); }
inline V ExponentMask() { return _mm256_castsi256_pd(_mm256_set1_epi64x(0x7FF0000000000000)); }

// 1.5 * 2^(E-11) from 2^E: added to a value small beside 2^E, it rounds that value to the
// 64-bit grid of the binade [2^E, 2^(E+1)); both products below are exact.
inline V GridConstant() { return Set(0x1.8p-11); }

// w rounded to the 64-bit grid of the binade that `of` lies in (w small beside 2^E).
inline V RoundToGrid(V w, V of) {
  const V e = _mm256_and_pd(of, ExponentMask());
  return _mm256_fnmadd_pd(e, GridConstant(), _mm256_fmadd_pd(e, GridConstant(), w));
}

// s + err = a + b exactly.
inline V TwoSum(V a, V b, V* err) {
  const V s = _mm256_add_pd(a, b);
  const V bb = _mm256_sub_pd(s, a);
  *err = _mm256_add_pd(_mm256_sub_pd(a, _mm256_sub_pd(s, bb)), _mm256_sub_pd(b, bb));
  return s;
}

// A value in the binade of hi + lo, the exact value of which hi is the rounding to nearest:
// when the two differ in sign, hi may be a power of two that the exact value lies just below,
// and hi * (1 - 2^-53) drops that one into the binade below; any other hi stays in its binade.
inline V BinadeOf(V hi, V lo) {
  return _mm256_blendv_pd(hi, _mm256_mul_pd(hi, Set(0x1.fffffffffffffp-1)), _mm256_xor_pd(hi, lo));
}

// RN53(RN64(a * a)), and its negation (as cheap, and what a difference wants).
inline V Square(V a, V* d) {
  const V hi = _mm256_mul_pd(a, a);
  // Exact: both on the grid of hi's last place.
  *d = _mm256_fmsub_pd(_mm256_and_pd(hi, ExponentMask()), GridConstant(), hi);
  return hi;
}
inline V SquareRoundedTwice(V a) {
  V d;
  Square(a, &d);
  return _mm256_sub_pd(_mm256_fmadd_pd(a, a, d), d);
}
inline V MinusSquareRoundedTwice(V a) {
  V d;
  Square(a, &d);
  return _mm256_add_pd(_mm256_fnmsub_pd(a, a, d), d);
}

// a + b rounded to 53 bits with the last bit forced to 1 when the sum is not exact.
inline V AddRoundedToOdd(V a, V b) {
  V err;
  const V s = TwoSum(a, b, &err);
  const I inexact = _mm256_castpd_si256(_mm256_cmp_pd(err, _mm256_setzero_pd(), _CMP_NEQ_UQ));
  // One place toward zero where the rounding went away from it: the sum truncated.
  const I away = _mm256_and_si256(_mm256_srli_epi64(_mm256_castpd_si256(_mm256_xor_pd(s, err)), 63), inexact);
  const I truncated = _mm256_sub_epi64(_mm256_castpd_si256(s), away);
  return _mm256_castsi256_pd(_mm256_or_si256(truncated, _mm256_and_si256(inexact, _mm256_set1_epi64x(1))));
}

// RN53(RN64(u + c)), where u = hi + lo is a value on the 64-bit grid of its binade, held as hi
// rounded to 53 bits and lo the rest.
inline V AddThenRoundTwice(V hi, V lo, V c) {
  V e;
  const V s = TwoSum(hi, c, &e);
  const V w = AddRoundedToOdd(e, lo);
  const V r = RoundToGrid(w, _mm256_add_pd(s, w));
  return _mm256_add_pd(s, r);
}

// One pass on four lanes: the same values as the x87 pass. Gives all ones where the orbit goes on.
// Always inlined: the groups of lanes interleave only when their passes sit in one loop body.
[[gnu::always_inline]] inline V Step(V& a, V& b, V x, V y) {
  const V A = SquareRoundedTwice(a);
  const V nB = MinusSquareRoundedTwice(b);

  // RN64(A + B) < 4: the sum is below 4 in double, or exactly 4 with the rest below -2^-63.
  // The rest is needed only in the rare pass where a sum comes out at exactly 4.
  const V s = _mm256_sub_pd(A, nB);
  V go = _mm256_cmp_pd(s, Set(4.0), _CMP_LT_OQ);
  if (const V at4 = _mm256_cmp_pd(s, Set(4.0), _CMP_EQ_OQ); __builtin_expect(_mm256_movemask_pd(at4) != 0, 0)) {
    const V B = _mm256_sub_pd(_mm256_setzero_pd(), nB);
    const V rest = _mm256_sub_pd(_mm256_min_pd(A, B), _mm256_sub_pd(s, _mm256_max_pd(A, B)));
    go = _mm256_or_pd(go, _mm256_and_pd(at4, _mm256_cmp_pd(rest, Set(-0x1p-63), _CMP_LT_OQ)));
  }

  // b = RN53(RN64(RN64(2a * b) + y))
  const V p = _mm256_add_pd(a, a);
  const V ph = _mm256_mul_pd(p, b);
  const V pl = _mm256_fmsub_pd(p, b, ph);
  const V pr = RoundToGrid(pl, BinadeOf(ph, pl));
  b = AddThenRoundTwice(ph, pr, y);

  // a = RN53(RN64(RN64(A - B) + x))
  V dl;
  const V dh = TwoSum(A, nB, &dl);
  const V dr = RoundToGrid(dl, BinadeOf(dh, dl));
  a = AddThenRoundTwice(dh, dr, x);
  return go;
}

// What the lane scheduler needs of AVX2.
struct Avx2 {
  using V = kernels::V;
  static constexpr int kLanes = 4;
  // Three sets of lanes: with refills in registers, 3 is about 1.17 times faster than 2 on the
  // AMD EPYC we measure on, 4 no faster (its registers spill).
  static constexpr int kGroups = 3;
  static V Zero() { return _mm256_setzero_pd(); }
  // All ones in the lanes not named.
  static V Others(unsigned lanes) {
    const I bits = _mm256_and_si256(_mm256_set1_epi64x(lanes), _mm256_setr_epi64x(1, 2, 4, 8));
    return _mm256_castsi256_pd(_mm256_cmpeq_epi64(bits, _mm256_setzero_si256()));
  }
  static V Clear(V v, unsigned lanes) { return _mm256_and_pd(v, Others(lanes)); }
  static V Take(V v, unsigned lanes, const double* p) {
    alignas(32) double l[kLanes];
    _mm256_store_pd(l, v);
    for (; lanes; lanes &= lanes - 1) l[__builtin_ctz(lanes)] = *p++;
    return _mm256_load_pd(l);
  }
  using Go = V;
  [[gnu::always_inline]] static Go Step(V& a, V& b, V x, V y) { return kernels::Step(a, b, x, y); }
  static Go Both(Go p, Go q) { return _mm256_and_pd(p, q); }
  static bool All(Go g) { return _mm256_movemask_pd(g) == 0xF; }
  static unsigned Stopped(Go g) { return ~static_cast<unsigned>(_mm256_movemask_pd(g)) & 0xFu; }
};

}  // namespace

void RunAvx2(const double* x, const double* y, int n, int16_t ceiling, int16_t* counts) {
  RunLanes<Avx2>(x, y, n, ceiling, counts);
}

}  // namespace kernels
