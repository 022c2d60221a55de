// Run-time services whose results must not depend on the host's C library: the ISO C sample
// generator, so a tour replays from its seed everywhere, and a clock a host can fix.
#pragma once

#include <cstdint>
#include <ctime>

namespace rt {

constexpr int RAND_MAX_VALUE = 0x7FFF;

// next = next * 1103515245 + 12345; result (next >> 16) & 0x7FFF.
int rand();
void srand(unsigned seed);

// Calendar time in seconds, or the fixed value a host has set.
std::time_t time(std::time_t* out);
void FixTime(std::time_t value);
void UnfixTime();

// What tells this process's tour from another one started in the same second on another monitor:
// the monitor's index among the monitors, 0 on the first one and with a single monitor. A host
// (the start-up, from the monitor the saver covers) sets it before the engine is made; the engine
// seeds with the time plus this, so one monitor's tour is seeded with the time alone.
unsigned SeedOffset();
void SetSeedOffset(unsigned offset);

// Hardware threads this process may run on (its processor affinity, so `taskset -c 0` gives 1).
int ProcessorCount();
// Puts the calling thread at the lowest scheduling priority there is: nice 19, and SCHED_IDLE
// where allowed, so it only gets time no other job wants. Returns the thread's id.
int LowestThreadPriority();
// Gives that thread an ordinary share again, where the process may raise priorities (root, or a
// nice limit that allows it): a starved worker asked to end must get the processor to see it.
void OrdinaryThreadPriority(int threadId);

}  // namespace rt
