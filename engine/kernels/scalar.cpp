// The list of kernels the engine chooses from, and the scalar kernel: the definition's own loop
// (engine/kernels/iterate.cpp) over a batch.
#include <iterator>

#include "engine/kernels/kernel.h"
#include "engine/kernels/wide.h"

namespace kernels {

void RunX87x4(const double* x, const double* y, int n, int16_t ceiling, int16_t* counts);

namespace {

bool Always() { return true; }
// __builtin_cpu_init makes these safe to ask from a static initialiser, before libgcc's own runs.
// The answers include the system's support: a set the kernel has not enabled reads as absent.
bool HasAvx2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
}
bool HasAvx512() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("fma");
}

void RunScalar(const double* x, const double* y, int n, int16_t ceiling, int16_t* counts) {
  for (int i = 0; i < n; ++i) counts[i] = IterateScalar(x[i], y[i], ceiling);
}

// Fastest first, each taken by default where the processor runs it. The AVX-512 kernel has run
// on real AVX-512 processors (AMD EPYC, 15 threads): its tests pass, the golden tours are
// identical with it at 0 and 14 workers, and sweeps of 5e7 points (tour-like views down to a zoom
// of 3e13, ceilings 100 to 4000, the edges near 2^-300, 0, 2 and subnormals, batches of 1 to 300)
// and of 2.8e7 more in the kernel tests' random batches found no count that differs from the
// scalar iteration. It is about 3 times faster than AVX2 there, which beats the four x87 chains
// by about 1.8 times.
constexpr Kernel kKernels[] = {
    {"avx512", HasAvx512, RunAvx512, true},
    {"avx2", HasAvx2, RunAvx2, true},
    {"x87x4", Always, RunX87x4, true},
    {"scalar", Always, RunScalar, true},
};

}  // namespace

std::span<const Kernel> All() { return kKernels; }

const Kernel* Find(std::string_view name) {
  for (const Kernel& k : kKernels)
    if (name == k.name) return &k;
  return nullptr;
}

const Kernel& Chosen() {
  for (const Kernel& k : kKernels)
    if (k.byDefault && k.supported()) return k;
  return kKernels[std::size(kKernels) - 1];
}

}  // namespace kernels
