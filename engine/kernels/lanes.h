// The lane scheduler of the wide kernels: one template over an instruction-set policy, so the
// AVX2 and AVX-512 kernels share every line of it and differ only in their pass. Include it only
// from a kernel's own translation unit, with that kernel's policy: each instantiation is then
// built for its instruction set alone (the policy lives in an unnamed namespace, so nothing here
// is shared across units).
//
// A policy gives:
//   V, kLanes, kGroups               the vector of doubles, its lanes, the sets of lanes interleaved
//   V Zero()
//   V Take(V v, unsigned lanes, const double* p)   the lanes in `lanes` take p[0], p[1]... in order
//   V Clear(V v, unsigned lanes)     those lanes set to 0
//   Go Step(V& a, V& b, V x, V y)    one pass; which orbits go on
//   Go Both(Go, Go), bool All(Go)    the orbits that go on in both, whether every orbit does
//   unsigned Stopped(Go)             lane bits of the orbits that do not go on
#pragma once

#include <cstdint>

#include "engine/kernels/kernel.h"
#include "engine/kernels/wide.h"

namespace kernels {
namespace {

template <class Isa>
void RunLanes(const double* x, const double* y, int n, int16_t ceiling, int16_t* counts) {
  using V = typename Isa::V;
  constexpr int kLanes = Isa::kLanes;
  constexpr int kGroups = Isa::kGroups;
  constexpr int kAll = kGroups * kLanes;
  static_assert(kAll <= 32, "lane bits are an unsigned");
  constexpr unsigned kGroupBits = (1u << kLanes) - 1;
  constexpr int64_t kNever = int64_t{1} << 62;

  // Each lane holds one pixel. A pass is a long chain of dependent roundings, so kGroups
  // independent sets of lanes go through it side by side, in registers, until one lane's orbit
  // escapes or the oldest pixel reaches the ceiling. Then each finished lane's count is stored
  // and the lane takes the next pixel the lanes can iterate exactly; a lane with nothing left to
  // take holds 0, a fixed point that never escapes.

  // The pixels the lanes take next, gathered so a vector of lanes can load them at once; the
  // others are counted here by the scalar iteration.
  constexpr int kChunk = 256;
  double cx[kChunk], cy[kChunk];
  int ci[kChunk];
  int have = 0, taken = 0, next = 0;
  auto gather = [&] {
    have = taken = 0;
    for (; next < n && have < kChunk; ++next) {
      if (WideExact(x[next], y[next])) {
        cx[have] = x[next];
        cy[have] = y[next];
        ci[have++] = next;
      } else {
        counts[next] = IterateScalar(x[next], y[next], ceiling);
      }
    }
  };

  V a[kGroups], b[kGroups], vx[kGroups], vy[kGroups];
  // A lane's count is the passes since the one it started at; an idle lane never started.
  int64_t start[kAll];
  int index[kAll];
  int64_t pass = 0;
  int busy = 0;
  auto fill = [&](int g, unsigned lanes) {
    a[g] = Isa::Clear(a[g], lanes);
    b[g] = Isa::Clear(b[g], lanes);
    while (lanes) {
      if (taken == have) {
        if (next == n) break;
        gather();
        continue;
      }
      unsigned take = lanes;
      if (const int room = have - taken; __builtin_popcount(take) > room) {
        take = 0;  // not enough for all: the lowest lanes take them
        for (unsigned t = lanes; __builtin_popcount(take) < room; t &= t - 1) take |= t & -t;
      }
      vx[g] = Isa::Take(vx[g], take, cx + taken);
      vy[g] = Isa::Take(vy[g], take, cy + taken);
      for (unsigned t = take; t; t &= t - 1) {
        const int l = g * kLanes + __builtin_ctz(t);
        index[l] = ci[taken++];
        start[l] = pass;
        ++busy;
      }
      lanes &= ~take;
    }
    if (lanes) {
      vx[g] = Isa::Clear(vx[g], lanes);
      vy[g] = Isa::Clear(vy[g], lanes);
      for (unsigned t = lanes; t; t &= t - 1) {
        const int l = g * kLanes + __builtin_ctz(t);
        index[l] = -1;
        start[l] = kNever;
      }
    }
  };
  auto oldest = [&] {
    int64_t least = kNever;
    for (int l = 0; l < kAll; ++l) least = start[l] < least ? start[l] : least;
    return least;
  };

  for (int g = 0; g < kGroups; ++g) {
    a[g] = b[g] = vx[g] = vy[g] = Isa::Zero();
    fill(g, kGroupBits);
  }
  int64_t first = oldest();  // the start of the oldest pixel in the lanes
  while (busy > 0) {
    const int64_t deadline = first + ceiling;
    typename Isa::Go go[kGroups];
    bool all;
    do {
      ++pass;
      go[0] = Isa::Step(a[0], b[0], vx[0], vy[0]);
      typename Isa::Go every = go[0];
#pragma GCC unroll 8
      for (int g = 1; g < kGroups; ++g) every = Isa::Both(every, go[g] = Isa::Step(a[g], b[g], vx[g], vy[g]));
      all = Isa::All(every);
    } while (all && pass < deadline);
    unsigned done = 0;
    if (!all)
#pragma GCC unroll 8
      for (int g = 0; g < kGroups; ++g) done |= Isa::Stopped(go[g]) << (g * kLanes);
    // An orbit that escapes in its ceiling's own pass counts the ceiling either way.
    if (pass >= deadline)
      for (int l = 0; l < kAll; ++l)
        if (start[l] <= pass - ceiling) done |= 1u << l;
    bool oldestDone = false;
    for (unsigned t = done; t; t &= t - 1) {
      const int l = __builtin_ctz(t);
      counts[index[l]] = static_cast<int16_t>(pass - start[l]);
      oldestDone |= start[l] == first;
      --busy;
    }
#pragma GCC unroll 8
    for (int g = 0; g < kGroups; ++g)
      if (const unsigned lanes = (done >> (g * kLanes)) & kGroupBits) fill(g, lanes);
    if (oldestDone) first = oldest();
  }
}

}  // namespace
}  // namespace kernels
