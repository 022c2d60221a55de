// The rule that turns a display's monitors into the savers that cover them, kept apart from any
// host so that the saver's own monitors and a daemon's windows are numbered the same way.
#pragma once

#include <string>
#include <vector>

#include "platform/host/monitor_savers.h"
#include "platform/winapi.h"

namespace platform::sdl {

// Monitors that overlap (mirrored, a laptop with its projector) become one, their union: its
// saver must hide the desktop on the larger one too. The rest are ordered by their left edge,
// then their top edge: left to right, and top to bottom where they are stacked. Empty
// rectangles are dropped.
std::vector<RECT> OrderMonitors(std::vector<RECT> monitors);

// The index in an ordered list of the monitor a window covers: the one holding its centre, else
// the one it overlaps most; 0 when it overlaps none.
int MonitorIndexOf(const std::vector<RECT>& monitors, const RECT& window);

// "1280x720+0+0", as xrandr writes a geometry.
std::string Geometry(const RECT& r);

// The X display's monitors in that order: RandR's monitor list, or Xinerama's heads where those
// are more (screens joined by Xinerama, of which RandR sees the first), else the screen; each
// clipped to the screen. A monitor that lies outside the screen is left out with one line in
// *problems. Empty when there is no X display.
std::vector<RECT> ListXMonitors(std::vector<std::string>* problems);

// What the parent tells each of its savers: which monitor, where, and the pipe on which the
// saver tells it how it fares. Parsed from VG_MONITOR ("index x y width height readyfd group").
struct MonitorAssignment {
  int index = 0;
  RECT rect{};
  int readyFd = -1;
  long group = 0;  // the parent's process id: windows of the same group are siblings
};
bool ParseMonitorAssignment(const std::string& text, MonitorAssignment* out);
std::string FormatMonitorAssignment(const MonitorAssignment& a);

}  // namespace platform::sdl
