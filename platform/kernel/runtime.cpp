/*
 * Supplies the program's random numbers, clock and thread priorities. The generator's state is
 * shared by srand and rand, while the last seed is kept apart so that LastSeed can still report it
 * after rand has moved the state on. A fixed time replaces the system clock until it is removed.
 */
#include "platform/runtime.h"

#include "platform/host/tour_facts.h"

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <optional>
#include <thread>

namespace rt {
namespace {
uint32_t next = 1;
std::optional<std::time_t> fixedTime;
unsigned seedOffset = 0;
std::optional<unsigned> lastSeed;
}  // namespace

int rand() {
  // Unsigned arithmetic wraps at 32 bits, and bits 16 to 30 give a result in 0..32767. From state
  // 1 the next state is 1103527590, so the call returns 16838.
  next = next * 1103515245u + 12345u;
  return static_cast<int>((next >> 16) & 0x7FFF);
}

void srand(unsigned seed) {
  next = seed;
  lastSeed = seed;
}

std::time_t time(std::time_t* out) {
  std::time_t now = fixedTime ? *fixedTime : std::time(nullptr);
  if (out) *out = now;
  return now;
}

void FixTime(std::time_t value) { fixedTime = value; }
void UnfixTime() { fixedTime.reset(); }

unsigned SeedOffset() { return seedOffset; }
void SetSeedOffset(unsigned offset) { seedOffset = offset; }

int ProcessorCount() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return CPU_COUNT(&set);
  const unsigned n = std::thread::hardware_concurrency();
  // hardware_concurrency may return 0 when the count is unknown; callers still get at least 1.
  return n > 0 ? static_cast<int>(n) : 1;
}

int LowestThreadPriority() {
  const pid_t self = gettid();
  // nice first: where SCHED_IDLE is refused the thread still yields to everyone else.
  setpriority(PRIO_PROCESS, static_cast<id_t>(self), 19);
  sched_param idle{};
  sched_setscheduler(self, SCHED_IDLE, &idle);
  return self;
}

void OrdinaryThreadPriority(int threadId) {
  if (threadId <= 0) return;
  sched_param normal{};
  sched_setscheduler(threadId, SCHED_OTHER, &normal);
  setpriority(PRIO_PROCESS, static_cast<id_t>(threadId), 0);
}

}  // namespace rt

namespace platform {

bool LastSeed(unsigned* seed) {
  if (!rt::lastSeed) return false;
  *seed = *rt::lastSeed;
  return true;
}

}  // namespace platform
