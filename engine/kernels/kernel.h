// Iteration kernels: many points at once, each count exactly the one the scalar iteration gives.
//
// The scalar iteration (IterateScalar) is the definition; every other kernel is an exact, faster
// way to the same counts and is tested against it. A kernel for a wider instruction set lives in
// a translation unit of its own, compiled for that set, and is chosen at run time.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace kernels {

// counts[i] = the escape-time count of x[i] + i y[i] under ceiling, as IterateScalar gives it.
using RunFn = void (*)(const double* x, const double* y, int n, int16_t ceiling, int16_t* counts);

struct Kernel {
  const char* name;
  bool (*supported)();  // whether this processor can run it
  RunFn run;
  bool byDefault;  // whether Chosen may take it unasked (else only when VG_KERNEL names it)
};

// The escape-time count of c = x + iy under ceiling: 1 .. ceiling. Each step rounds through the
// 80-bit extended real exactly where the engine's rules say.
int16_t IterateScalar(double x, double y, int16_t ceiling);

// Every kernel of this build, fastest first; the last one is the scalar iteration. Each takes
// any point: what it cannot iterate exactly it hands to the scalar iteration.
std::span<const Kernel> All();
// The kernel of that name, or null.
const Kernel* Find(std::string_view name);
// The fastest kernel supported here that is taken by default. (VG_KERNEL, read with the fast
// path's other options in engine/options.h, may name another.)
const Kernel& Chosen();

}  // namespace kernels
