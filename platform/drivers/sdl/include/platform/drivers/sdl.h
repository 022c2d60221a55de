// The desktop driver's line in the registry. Its feature checklist is in sdl_driver.h.
#pragma once

#include <string>
#include <vector>

#include "platform/host/driver.h"

namespace platform::sdl {

// Can start where a display is named (XSCREENSAVER_WINDOW, DISPLAY or WAYLAND_DISPLAY).
extern const DriverEntry kEntry;

// The monitors a full-screen saver on the X display would cover, each with a saver of its own,
// in the order their tours are numbered; empty where this driver gives the saver one screen (a
// daemon's window, Wayland, no X display). Monitors that cannot be used are left out with one
// line each in *problems.
std::vector<RECT> MonitorsToCover(std::vector<std::string>* problems);
// The value of VG_MONITOR that gives a saver process one of them.
std::string MonitorAssignmentText(int index, const RECT& monitor, int readyFd, long group);

}  // namespace platform::sdl
