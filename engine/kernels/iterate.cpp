// The scalar iteration: the definition of a count, which every other kernel is checked against.
// A file of its own, free of the C library, so the check on an emulated bare machine
// (scripts/bochs) links this very definition.
#include <cstdint>

#include "engine/kernels/kernel.h"
#include "engine/kernels/step.h"

namespace kernels {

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

}  // namespace kernels
