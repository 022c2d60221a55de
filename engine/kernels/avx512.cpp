// The iteration on eight lanes with AVX-512 (F and DQ) and FMA, count for count the scalar one.
//
// Built with -mavx512f -mavx512dq -mfma and entered only where the processor has them. The
// arithmetic is that of the AVX2 kernel (each 64-bit intermediate as an unevaluated sum of two
// doubles, every rounding made explicitly), with two steps done by the instruction set itself:
// the binade of an exact product or difference comes from the operation rounded toward zero,
// and rounding to odd from the sum rounded toward zero and whether it was exact.
// Only this file's own code and the intrinsics are used, so nothing built here for AVX-512 can
// be shared with the rest of the program.
// GCC 12's AVX-512 intrinsics start from a self-initialised "undefined" vector, which its own
// uninitialised-use warning then reports where they are inlined.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>

#include <cstdint>

#include "engine/kernels/kernel.h"
#include "engine/kernels/lanes.h"
#include "engine/kernels/wide.h"

#ifndef VG_GROUPS
#define VG_GROUPS 2
#endif
namespace kernels {

namespace {

using V = __m512d;
using M = __mmask8;
constexpr int kZero = _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC;
constexpr int kDown = _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC;
constexpr int kUp = _MM_FROUND_TO_POS_INF | _MM_FROUND_NO_EXC;

inline V Set(double v) { return _mm512_set1_pd(v); }
inline V ExponentMask() { return _mm512_castsi512_pd(_mm512_set1_epi64(0x7FF0000000000000)); }

// w rounded to the 64-bit grid of the binade that `of` lies in (w small beside 2^E).
inline V RoundToGrid(V w, V of) {
  const V c = _mm512_mul_pd(_mm512_and_pd(of, ExponentMask()), Set(0x1.8p-11));
  return _mm512_sub_pd(_mm512_add_pd(c, w), c);
}

// s + err = a + b exactly.
inline V TwoSum(V a, V b, V* err) {
  const V s = _mm512_add_pd(a, b);
  const V bb = _mm512_sub_pd(s, a);
  *err = _mm512_add_pd(_mm512_sub_pd(a, _mm512_sub_pd(s, bb)), _mm512_sub_pd(b, bb));
  return s;
}

// RN53(RN64(a * a)).
inline V SquareRoundedTwice(V a) {
  const V hi = _mm512_mul_pd(a, a);
  const V c = _mm512_mul_pd(_mm512_and_pd(hi, ExponentMask()), Set(0x1.8p-11));
  const V d = _mm512_sub_pd(c, hi);  // exact: both on the grid of hi's last place
  return _mm512_sub_pd(_mm512_fmadd_pd(a, a, d), d);
}

// a + b rounded to 53 bits with the last bit forced to 1 when the sum is not exact.
inline V AddRoundedToOdd(V a, V b) {
  const V truncated = _mm512_add_round_pd(a, b, kZero);
  const M inexact = _mm512_cmp_pd_mask(_mm512_add_round_pd(a, b, kDown), _mm512_add_round_pd(a, b, kUp), _CMP_NEQ_UQ);
  const __m512i bits = _mm512_castpd_si512(truncated);
  return _mm512_castsi512_pd(_mm512_mask_or_epi64(bits, inexact, bits, _mm512_set1_epi64(1)));
}

// RN53(RN64(u + c)), where u = hi + lo is a value on the 64-bit grid of its binade, held as hi
// rounded to 53 bits and lo the rest.
inline V AddThenRoundTwice(V hi, V lo, V c) {
  V e;
  const V s = TwoSum(hi, c, &e);
  const V w = AddRoundedToOdd(e, lo);
  const V r = RoundToGrid(w, _mm512_add_pd(s, w));
  return _mm512_add_pd(s, r);
}

// One pass on eight lanes: the same values as the x87 pass. Gives the lanes that go on.
inline M Step(V& a, V& b, V x, V y) {
  const V A = SquareRoundedTwice(a);
  const V B = SquareRoundedTwice(b);

  // RN64(A + B) < 4: the sum is below 4 in double, or exactly 4 with the rest below -2^-63.
  // The rest is needed only in the rare pass where a sum comes out at exactly 4.
  const V s = _mm512_add_pd(A, B);
  M go = _mm512_cmp_pd_mask(s, Set(4.0), _CMP_LT_OQ);
  if (const M at4 = _mm512_cmp_pd_mask(s, Set(4.0), _CMP_EQ_OQ); __builtin_expect(at4 != 0, 0)) {
    const V rest = _mm512_sub_pd(_mm512_min_pd(A, B), _mm512_sub_pd(s, _mm512_max_pd(A, B)));
    go |= at4 & _mm512_cmp_pd_mask(rest, Set(-0x1p-63), _CMP_LT_OQ);
  }

  // b = RN53(RN64(RN64(2a * b) + y)); the exact product's binade is that of its truncation.
  const V p = _mm512_add_pd(a, a);
  const V ph = _mm512_mul_pd(p, b);
  const V pl = _mm512_fmsub_pd(p, b, ph);
  const V pr = RoundToGrid(pl, _mm512_mul_round_pd(p, b, kZero));
  b = AddThenRoundTwice(ph, pr, y);

  // a = RN53(RN64(RN64(A - B) + x))
  V dl;
  const V dh = TwoSum(A, _mm512_sub_pd(_mm512_setzero_pd(), B), &dl);
  const V dr = RoundToGrid(dl, _mm512_sub_round_pd(A, B, kZero));
  a = AddThenRoundTwice(dh, dr, x);
  return go;
}

// What the lane scheduler needs of AVX-512.
struct Avx512 {
  using V = kernels::V;
  static constexpr int kLanes = 8;
  static constexpr int kGroups = VG_GROUPS;
  static V Zero() { return _mm512_setzero_pd(); }
  static V Clear(V v, unsigned lanes) { return _mm512_maskz_mov_pd(static_cast<M>(~lanes), v); }
  static V Take(V v, unsigned lanes, const double* p) { return _mm512_mask_expandloadu_pd(v, static_cast<M>(lanes), p); }
  static unsigned Step(V& a, V& b, V x, V y) { return kernels::Step(a, b, x, y); }
};

}  // namespace

void RunAvx512(const double* x, const double* y, int n, int16_t ceiling, int16_t* counts) {
  RunLanes<Avx512>(x, y, n, ceiling, counts);
}

}  // namespace kernels
