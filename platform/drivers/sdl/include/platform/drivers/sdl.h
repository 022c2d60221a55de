// The desktop driver's line in the registry. Its feature checklist is in sdl_driver.h.
#pragma once

#include "platform/host/driver.h"

namespace platform::sdl {

// Can start where a display is named (XSCREENSAVER_WINDOW, DISPLAY or WAYLAND_DISPLAY).
extern const DriverEntry kEntry;

}  // namespace platform::sdl
