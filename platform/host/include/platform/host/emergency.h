// The ways out that cannot go through the message loop: memory or threads that cannot be had.
//
// The program cannot go on without memory, and an exception nobody catches would abort with a
// core dump and leave a terminal in raw mode. Instead the process gives the host back (what a
// driver or tool registered here), says one line and ends with status 1, on whichever thread
// ran out. Failed assertions are not touched: they still report and abort.
#pragma once

namespace platform {

// A driver or tool registers what gives the host back at once: a terminal's modes restored,
// a half-written file removed. It may run on any thread while others still run, so it must
// allocate nothing and take no lock another thread could hold. Up to a few are kept; each
// runs at most once, the last registered first.
void AddEmergencyGiveBack(void (*giveBack)());
void RemoveEmergencyGiveBack(void (*giveBack)());

// Runs the give-backs, writes "<program>: <what>" on standard error, ends with status 1.
[[noreturn]] void EndAtOnce(const char* what);
// EndAtOnce("out of memory").
[[noreturn]] void EndOutOfMemory();

// From now on an exception that no one catches, on any thread, ends the process through
// EndAtOnce when it says memory or a thread could not be had (std::bad_alloc, or a thread
// that could not start); any other still ends as before. Call once the program's name is set.
void InstallEmergencyEnd();

}  // namespace platform
