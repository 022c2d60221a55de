// The desktop driver's registry entry and display detection: which displays the environment
// names, whether the driver can start, and its start-up (SDL's video, the daemon's window, the
// X error handling that must be in place first). The driver itself is in sdl_driver.cpp.
#define SDL_MAIN_HANDLED
#include <SDL.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "monitors.h"
#include "platform/drivers/sdl.h"
#include "platform/runtime.h"
#include "sdl_driver.h"

namespace platform {

namespace {

// What the environment names; empty for a variable that is unset or empty.
std::string Named(const char* variable) {
  const char* v = std::getenv(variable);
  return v ? v : "";
}

// The one display check: which displays the environment names.
struct NamedDisplays {
  std::string daemonWindow = Named("XSCREENSAVER_WINDOW");
  std::string x11 = Named("DISPLAY");
  std::string wayland = Named("WAYLAND_DISPLAY");
  bool Any() const { return !daemonWindow.empty() || !x11.empty() || !wayland.empty(); }
};

std::string DisplayProblem(const NamedDisplays& named, const char* sdlError) {
  std::string what;
  if (!named.x11.empty()) what = "the X display \"" + named.x11 + "\" named by DISPLAY";
  else if (!named.wayland.empty()) what = "the Wayland display \"" + named.wayland + "\"";
  else what = "a graphical display";
  std::string why = "cannot open " + what;
  if (sdlError && *sdlError) why += std::string(" (") + sdlError + ")";
  return why;
}

// Only where a display is named: SDL would otherwise settle for an invisible one.
bool CanStart(std::string* why) {
  if (NamedDisplays().Any()) return true;
  *why = "no graphical display, DISPLAY is not set";
  return false;
}

std::unique_ptr<Driver> Create(std::string* why) {
  sdl::InstallXErrorFilter();
  const NamedDisplays named;
  unsigned long daemonWindow = 0;
  sdl::EndWhenDisplayGoes(ProgramName().c_str());
  if (!named.daemonWindow.empty()) {
    if (!sdl::ParseWindowId(named.daemonWindow, &daemonWindow)) {
      *why = "XSCREENSAVER_WINDOW is not a window id (decimal or 0x hex): \"" + named.daemonWindow + "\"";
      return nullptr;
    }
    if (!sdl::DaemonWindowExists(daemonWindow, why)) return nullptr;
    sdl::WatchDaemonWindow(daemonWindow);
    // The daemon gives each monitor a window and a process of its own, started in the same
    // second: the monitor under the window tells their tours apart, as our own savers' do.
    RECT at;
    if (sdl::XWindowRect(daemonWindow, &at))
      rt::SetSeedOffset(static_cast<unsigned>(sdl::MonitorIndexOf(sdl::ListXMonitors(nullptr), at)));
  }
  sdl::MonitorAssignment monitor;
  const std::string assigned = Named("VG_MONITOR");
  const bool oneOfSeveral = !daemonWindow && !assigned.empty() && sdl::ParseMonitorAssignment(assigned, &monitor);
  if (oneOfSeveral) rt::SetSeedOffset(static_cast<unsigned>(monitor.index));
  SDL_SetMainReady();
  // SDL would hold the host's idle timers off while it runs. A saver runs while the user is
  // away: the display must still go to sleep and the locker still come when they are due.
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
  SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
  // SDL on X11 drops a click read within 10 ms of the window's focus arriving (the click that
  // focused it). The saver takes the focus as it shows, and a click must end it in every state.
  SDL_SetHintWithPriority(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1", SDL_HINT_OVERRIDE);
  if (Named("SDL_VIDEODRIVER").empty()) {
    // Only the displays that are named; SDL would otherwise settle for an invisible one. In a
    // Wayland session that also runs Xwayland, the compositor's own protocol first: an X client
    // there cannot cover the output or stay above other windows.
    std::string drivers;
    bool wayland = !daemonWindow && !named.wayland.empty();
    if (wayland) drivers = "wayland";
    if (daemonWindow || !named.x11.empty()) drivers += drivers.empty() ? "x11" : ",x11";
    if (!drivers.empty()) SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers.c_str());
  }
  const std::string videoDrivers = Named("SDL_VIDEODRIVER");
  const bool mayUseWayland = !daemonWindow && !named.wayland.empty() &&
                             (videoDrivers.empty() || videoDrivers.find("wayland") != std::string::npos);
  if (mayUseWayland && !sdl::WaylandOffersInput(why)) return nullptr;
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    *why = DisplayProblem(named, SDL_GetError());
    SDL_Quit();
    return nullptr;
  }
  const char* current = SDL_GetCurrentVideoDriver();
  if (!current || std::strcmp(current, "offscreen") == 0 || std::strcmp(current, "dummy") == 0) {
    *why = DisplayProblem(named, current ? (std::string("SDL found only its \"") + current + "\" driver").c_str() : "");
    SDL_Quit();
    return nullptr;
  }
  if (std::strcmp(current, "x11") == 0 && !sdl::ScreenShowsTrueColour(why)) {
    SDL_Quit();
    return nullptr;
  }
  // On X11 the server's shared-memory images, not a GL texture: with software GL (a server
  // without a GPU, Xvfb) a texture costs several times as much per frame. Wayland has no window
  // surface but the texture SDL keeps behind it.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, std::strcmp(current, "x11") == 0 ? "0" : "1");
  SDL_Window* foreign = nullptr;
  if (daemonWindow) {
    foreign = SDL_CreateWindowFrom(reinterpret_cast<const void*>(static_cast<uintptr_t>(daemonWindow)));
    if (!foreign) {
      *why = std::string("cannot draw into the window named by XSCREENSAVER_WINDOW (") + SDL_GetError() + ")";
      SDL_Quit();
      return nullptr;
    }
    sdl::HearDaemonWindowGo(foreign);
  }
  auto driver = std::make_unique<sdl::SdlDriver>(foreign, oneOfSeveral ? &monitor : nullptr);
  driver->DesktopRect();  // learns where the desktop starts before any point is read
  return driver;
}

}  // namespace

const DriverEntry sdl::kEntry{"sdl", CanStart, Create};

std::vector<RECT> sdl::MonitorsToCover(std::vector<std::string>* problems) {
  const NamedDisplays named;
  // The daemon's window is one monitor already.
  if (!named.daemonWindow.empty()) return {};
  // The display SDL will be told to use, as Create chooses it.
  const std::string videoDrivers = Named("SDL_VIDEODRIVER");
  const bool wayland = videoDrivers.empty() ? !named.wayland.empty() : videoDrivers.rfind("wayland", 0) == 0;
  if (wayland) {
    std::string why;
    if (named.wayland.empty() || !WaylandOffersInput(&why)) return {};  // the one saver says why
    return ListWaylandOutputs();
  }
  if (named.x11.empty() || (!videoDrivers.empty() && videoDrivers.rfind("x11", 0) != 0)) return {};
  return ListXMonitors(problems);
}

std::string sdl::MonitorAssignmentText(int index, const RECT& monitor, int readyFd, long group) {
  MonitorAssignment a;
  a.index = index;
  a.rect = monitor;
  a.readyFd = readyFd;
  a.group = group;
  return FormatMonitorAssignment(a);
}

}  // namespace platform
