#include "platform/runtime.h"

#include <optional>

namespace rt {
namespace {
uint32_t next = 1;
std::optional<std::time_t> fixedTime;
}  // namespace

int rand() {
  next = next * 1103515245u + 12345u;
  return static_cast<int>((next >> 16) & 0x7FFF);
}

void srand(unsigned seed) { next = seed; }

std::time_t time(std::time_t* out) {
  std::time_t now = fixedTime ? *fixedTime : std::time(nullptr);
  if (out) *out = now;
  return now;
}

void FixTime(std::time_t value) { fixedTime = value; }
void UnfixTime() { fixedTime.reset(); }

}  // namespace rt
