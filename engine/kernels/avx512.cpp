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

namespace kernels {

namespace {

using V = __m512d;
using M = __mmask8;
constexpr int kZero = _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC;
constexpr int kDown = _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC;
constexpr int kUp = _MM_FROUND_TO_POS_INF | _MM_FROUND_NO_EXC;

inline V Set(double v) { return _mm512_set1_pd(v); }
inline V ExponentMask() { return _mm512_castsi512_pd(_mm512_set1_epi64(0x7FF0000000000000)); }

// 1.5 * 2^(E-11) from 2^E: added to a value small beside 2^E, it rounds that value to the
// 64-bit grid of the binade [2^E, 2^(E+1)); both products below are exact.
inline V GridConstant() { return Set(0x1.8p-11); }

// w rounded to the 64-bit grid of the binade that `of` lies in (w small beside 2^E).
inline V RoundToGrid(V w, V of) {
  const V e = _mm512_and_pd(of, ExponentMask());
  return _mm512_fnmadd_pd(e, GridConstant(), _mm512_fmadd_pd(e, GridConstant(), w));
}

// s + err = a + b exactly: the larger in magnitude of the two (vrangepd) minus the sum, then the
// smaller (the other one: a ^ b ^ larger).
inline V TwoSum(V a, V b, V* err) {
  const V s = _mm512_add_pd(a, b);
  const V big = _mm512_range_pd(a, b, 0b0111);  // the larger magnitude, with its own sign
  const V small = _mm512_castsi512_pd(
      _mm512_ternarylogic_epi64(_mm512_castpd_si512(a), _mm512_castpd_si512(b), _mm512_castpd_si512(big), 0x96));
  *err = _mm512_sub_pd(small, _mm512_sub_pd(s, big));
  return s;
}

// RN53(RN64(a * a)), and its negation (as cheap, and what a difference wants).
inline V Square(V a, V* d) {
  const V hi = _mm512_mul_pd(a, a);
  // Exact: both on the grid of hi's last place.
  *d = _mm512_fmsub_pd(_mm512_and_pd(hi, ExponentMask()), GridConstant(), hi);
  return hi;
}
inline V SquareRoundedTwice(V a) {
  V d;
  Square(a, &d);
  return _mm512_sub_pd(_mm512_fmadd_pd(a, a, d), d);
}
inline V MinusSquareRoundedTwice(V a) {
  V d;
  Square(a, &d);
  return _mm512_add_pd(_mm512_fnmsub_pd(a, a, d), d);
}

// a + b rounded to 53 bits with the last bit forced to 1 when the sum is not exact: the sum
// rounded down where that has an odd last bit, else rounded up (the two are equal when the sum is
// exact, and one of them is odd when it is not).
inline V AddRoundedToOdd(V a, V b) {
  const V down = _mm512_add_round_pd(a, b, kDown);
  const M even = _mm512_testn_epi64_mask(_mm512_castpd_si512(down), _mm512_set1_epi64(1));
  return _mm512_mask_add_round_pd(down, even, a, b, kUp);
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
// Always inlined: the groups of lanes interleave only when their passes sit in one loop body.
[[gnu::always_inline]] inline M Step(V& a, V& b, V x, V y) {
  const V A = SquareRoundedTwice(a);
  const V nB = MinusSquareRoundedTwice(b);

  // RN64(A + B) < 4: the sum is below 4 in double, or exactly 4 with the rest below -2^-63.
  // The rest is needed only in the rare pass where a sum comes out at exactly 4.
  const V s = _mm512_sub_pd(A, nB);
  M go = _mm512_cmp_pd_mask(s, Set(4.0), _CMP_LT_OQ);
  if (const M at4 = _mm512_cmp_pd_mask(s, Set(4.0), _CMP_EQ_OQ); __builtin_expect(at4 != 0, 0)) {
    const V B = _mm512_sub_pd(_mm512_setzero_pd(), nB);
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
  const V dh = TwoSum(A, nB, &dl);
  const V dr = RoundToGrid(dl, _mm512_add_round_pd(A, nB, kZero));
  a = AddThenRoundTwice(dh, dr, x);
  return go;
}

// What the lane scheduler needs of AVX-512.
struct Avx512 {
  using V = kernels::V;
  static constexpr int kLanes = 8;
  // Four sets of lanes hide the pass's latency: on the AMD EPYC we measure on, 2 are about 1.4
  // times slower, 3 about 1.05 times.
  static constexpr int kGroups = 4;
  static V Zero() { return _mm512_setzero_pd(); }
  static V Clear(V v, unsigned lanes) { return _mm512_maskz_mov_pd(static_cast<M>(~lanes), v); }
  static V Take(V v, unsigned lanes, const double* p) { return _mm512_mask_expandloadu_pd(v, static_cast<M>(lanes), p); }
  using Go = M;
  [[gnu::always_inline]] static Go Step(V& a, V& b, V x, V y) { return kernels::Step(a, b, x, y); }
  static Go Both(Go p, Go q) { return _kand_mask8(p, q); }
  static bool All(Go g) { return _kortestc_mask8_u8(g, g); }
  static unsigned Stopped(Go g) { return static_cast<uint8_t>(~g); }
};

}  // namespace

void RunAvx512(const double* x, const double* y, int n, int16_t ceiling, int16_t* counts) {
  RunLanes<Avx512>(x, y, n, ceiling, counts);
}

}  // namespace kernels
