// The terminal driver's line in the registry. Its feature checklist is in terminal_driver.h.
#pragma once

#include "platform/host/driver.h"

namespace platform::terminal {

// Can start where standard input and output are a terminal that can show pictures (TERM set and
// not dumb).
extern const DriverEntry kEntry;

}  // namespace platform::terminal
