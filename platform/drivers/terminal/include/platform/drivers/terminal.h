// The terminal driver's line in the registry. Its feature checklist is in terminal_driver.h.
#pragma once

#include "platform/host/driver.h"

namespace platform::terminal {

// Can start where standard input and output are a terminal that can show pictures (TERM set and
// not dumb).
extern const DriverEntry kEntry;

// Gives the terminal back at once (screen, modes, settings) where the process is about to end
// without its ordinary teardown (out of memory): async-signal-safe, does nothing when the driver
// holds no terminal, safe to call again.
void GiveBack();

}  // namespace platform::terminal
