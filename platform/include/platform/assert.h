// Assertions that stay on in every build: the report names the condition as written, the
// source and the line, then the program aborts.
#pragma once

namespace platform {
[[noreturn]] void AssertFailed(const char* condition, const char* source, int line);
}

// source is the short name the report shows, such as "VSTACK".
#define VG_ASSERT(source, cond) \
  ((cond) ? static_cast<void>(0) : ::platform::AssertFailed(#cond, source, __LINE__))
