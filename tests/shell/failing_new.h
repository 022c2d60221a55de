// Memory running out on demand: the shell's tests replace the global allocation functions so
// that one allocation of a chosen size throws std::bad_alloc, as exhausted memory would.
#pragma once

#include <cstddef>

namespace failing_new {

// The next allocation of exactly this many bytes throws; every other allocation goes on as usual.
void FailNextOfSize(std::size_t size);
// Whether the failure asked for is still waiting for its allocation.
bool Pending();

}  // namespace failing_new
