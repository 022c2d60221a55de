// The lane scheduler of the wide kernels: one template over an instruction-set policy, so the
// AVX2 and AVX-512 kernels share every line of it and differ only in their pass. Include it only
// from a kernel's own translation unit, with that kernel's policy: each instantiation is then
// built for its instruction set alone (the policy lives in an unnamed namespace, so nothing here
// is shared across units).
//
// A policy gives:
//   V, kLanes, kGroups, kAlign       the vector of doubles, its lanes, the sets of lanes interleaved
//   Load, Store, Set, Add            the plain vector operations
//   unsigned AtLeast(V, V)           lane bits where the first is at least the second
//   unsigned Step(V& a, V& b, V x, V y)   one pass; lane bits of the orbits that go on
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
  constexpr unsigned kGroupBits = (1u << kLanes) - 1;
  // Each lane holds one pixel; when it finishes, its count is stored and the next pixel that
  // the lanes can take exactly is loaded in its place. Idle lanes hold 0, a fixed point, with a
  // count that never reaches the ceiling. A pass is a long chain of dependent roundings, so
  // kGroups independent sets of lanes go through it side by side.
  constexpr int kAll = kGroups * kLanes;
  constexpr double kIdle = -1e300;
  alignas(Isa::kAlign) double la[kAll], lb[kAll], lx[kAll], ly[kAll], ln[kAll];
  int index[kAll];
  int next = 0;
  int busy = 0;
  for (int l = 0; l < kAll; ++l) {
    la[l] = lb[l] = lx[l] = ly[l] = 0;
    ln[l] = kIdle;
    index[l] = -1;
  }
  auto refill = [&](int l) {
    if (index[l] >= 0) {
      counts[index[l]] = static_cast<int16_t>(ln[l]);
      --busy;
    }
    while (next < n && !WideExact(x[next], y[next])) {
      counts[next] = IterateScalar(x[next], y[next], ceiling);
      ++next;
    }
    la[l] = lb[l] = 0;
    if (next < n) {
      lx[l] = x[next];
      ly[l] = y[next];
      ln[l] = 0;
      index[l] = next++;
      ++busy;
    } else {
      lx[l] = ly[l] = 0;
      ln[l] = kIdle;
      index[l] = -1;
    }
  };
  for (int l = 0; l < kAll; ++l) refill(l);

  const V top = Isa::Set(ceiling);
  const V one = Isa::Set(1.0);
  while (busy > 0) {
    V a[kGroups], b[kGroups], vx[kGroups], vy[kGroups], count[kGroups];
#pragma GCC unroll 8
    for (int g = 0; g < kGroups; ++g) {
      a[g] = Isa::Load(la + g * kLanes);
      b[g] = Isa::Load(lb + g * kLanes);
      vx[g] = Isa::Load(lx + g * kLanes);
      vy[g] = Isa::Load(ly + g * kLanes);
      count[g] = Isa::Load(ln + g * kLanes);
    }
    unsigned done;
    do {
      done = 0;
#pragma GCC unroll 8
      for (int g = 0; g < kGroups; ++g) {
        const unsigned go = Isa::Step(a[g], b[g], vx[g], vy[g]);
        count[g] = Isa::Add(count[g], one);
        // The ceiling wins over an escape in the same pass.
        const unsigned d = Isa::AtLeast(count[g], top) | (~go & kGroupBits);
        done |= d << (g * kLanes);
      }
    } while (done == 0);
#pragma GCC unroll 8
    for (int g = 0; g < kGroups; ++g) {
      Isa::Store(la + g * kLanes, a[g]);
      Isa::Store(lb + g * kLanes, b[g]);
      Isa::Store(ln + g * kLanes, count[g]);
    }
    for (int l = 0; l < kAll; ++l)
      if (done & (1u << l)) refill(l);
  }
}

}  // namespace
}  // namespace kernels
