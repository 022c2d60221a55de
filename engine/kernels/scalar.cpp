// The scalar iteration, the definition every other kernel is checked against, and the list of
// kernels the engine chooses from.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/kernels/kernel.h"
#include "engine/kernels/step.h"
#include "engine/kernels/wide.h"
#include "platform/safe_text.h"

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

// Fastest first. The AVX-512 kernel has run only on an emulated processor
// (scripts/bochs/check-avx512.sh), never on a real one of ours, so it is taken only when asked
// for by name. AVX2 is taken because it beats the four x87 chains (by about 1.8
// times on the AMD EPYC we measure on).
constexpr Kernel kKernels[] = {
    {"avx512", HasAvx512, RunAvx512, false},
    {"avx2", HasAvx2, RunAvx2, true},
    {"x87x4", Always, RunX87x4, true},
    {"scalar", Always, RunScalar, true},
};

}  // namespace

int16_t IterateScalar(double x, double y, int16_t ceiling) {
  x87::Orbit z;
  int16_t n = 0;
  for (;;) {
    const bool go = z.Step(x, y);
    ++n;
    // The ceiling wins over an escape in the same pass; |z|^2 is that of the previous z.
    if (n >= ceiling) return n;
    if (!go) return n;
  }
}

std::span<const Kernel> All() { return kKernels; }

const Kernel* Find(std::string_view name) {
  for (const Kernel& k : kKernels)
    if (name == k.name) return &k;
  return nullptr;
}

const Kernel& Chosen() {
  const Kernel* fallback = &kKernels[std::size(kKernels) - 1];
  for (const Kernel& k : kKernels)
    if (k.byDefault && k.supported()) {
      fallback = &k;
      break;
    }
  if (const char* forced = std::getenv("VG_KERNEL"); forced && *forced) {
    const Kernel* k = Find(forced);
    if (k && k->supported()) return *k;
    // Said once: a forced kernel that silently fell back would make a check with it pass for nothing.
    static std::atomic<bool> told{false};
    if (!told.exchange(true))
      platform::PrintMessageLine(std::string("VG_KERNEL=") + forced + ": " +
                                 (k ? "this processor cannot run it" : "no such kernel") + "; using " + fallback->name);
  }
  return *fallback;
}

}  // namespace kernels
