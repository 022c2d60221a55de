// The scalar iteration, the definition every other kernel is checked against, and the list of
// kernels the engine chooses from.
#include <cstdlib>

#include "engine/kernels/kernel.h"

namespace kernels {

namespace {

// Where the arithmetic changes precision: Extended widens a double (exactly), ToDouble rounds.
inline long double Extended(double v) { return static_cast<long double>(v); }
inline double ToDouble(long double v) { return static_cast<double>(v); }

bool Always() { return true; }

void RunScalar(const double* x, const double* y, int n, int16_t ceiling, int16_t* counts) {
  for (int i = 0; i < n; ++i) counts[i] = IterateScalar(x[i], y[i], ceiling);
}

constexpr Kernel kKernels[] = {
    {"scalar", Always, RunScalar},
};

}  // namespace

int16_t IterateScalar(double x, double y, int16_t ceiling) {
  double a = 0;
  double b = 0;
  int16_t n = 0;
  for (;;) {
    const double A = ToDouble(Extended(a) * a);
    const double B = ToDouble(Extended(b) * b);
    b = ToDouble(2.0L * a * b + y);  // uses this pass's a, before it is replaced
    a = ToDouble(Extended(A) - B + x);
    ++n;
    // The ceiling wins over an escape in the same pass; |z|^2 is that of the previous z.
    if (n >= ceiling) return n;
    if (!(Extended(A) + B < 4.0L)) return n;
  }
}

std::span<const Kernel> All() { return kKernels; }

const Kernel* Find(std::string_view name) {
  for (const Kernel& k : kKernels)
    if (name == k.name) return &k;
  return nullptr;
}

const Kernel& Chosen() {
  if (const char* forced = std::getenv("VG_KERNEL")) {
    const Kernel* k = Find(forced);
    if (k && k->supported()) return *k;
  }
  for (const Kernel& k : kKernels)
    if (k.supported()) return k;
  return kKernels[std::size(kKernels) - 1];
}

}  // namespace kernels
