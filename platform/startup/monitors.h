// One saver per monitor: the parent that starts a saver process for each monitor of the display
// and ends them together. Only the start-up includes this.
#pragma once

namespace platform {

// Where the display has several monitors, runs a saver on each (this program again, told its
// monitor) and returns the one exit status for all of them. Returns -1 where this process is to
// be the one saver itself: one monitor, a daemon's window, Wayland, or a saver a parent started.
// Only for the full-screen saver: never for the settings dialog or a saver in a given window.
int RunSaverPerMonitor(char** argv);

}  // namespace platform
