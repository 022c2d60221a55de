// Which watch the saver's window gets, by SDL's video driver, and how its thread wakes the
// driver: an event of our own in SDL's queue ends SDL's wait, and the driver then reads Seen().
#include <SDL.h>
#include <SDL_syswm.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/host/driver.h"
#include "platform/safe_text.h"
#include "visibility.h"

namespace platform::sdl {

std::unique_ptr<VisibilityThread> WatchSaverWindow(SDL_Window* window) {
  const char* video = SDL_GetCurrentVideoDriver();
  std::string why = "SDL's video driver is neither x11 nor wayland";
  std::unique_ptr<VisibilityWatch> watch;
  if (video && std::strcmp(video, "x11") == 0) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (window && SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11)
      watch = WatchX11Window(static_cast<unsigned long>(info.info.x11.window), &why);
    else
      why = "no X window";
  } else if (video && std::strcmp(video, "wayland") == 0) {
    watch = WatchWaylandOutputs(&why);
  }
  if (!watch) {
    if (std::getenv("VG_VISIBILITY_DEBUG"))
      PrintMessageLine(ProgramName() + ": cannot tell when nobody sees the saver: " + why);
    return nullptr;
  }
  static const Uint32 wakeType = SDL_RegisterEvents(1);
  return std::make_unique<VisibilityThread>(std::move(watch), [] {
    if (wakeType == static_cast<Uint32>(-1)) return;
    SDL_Event e;
    SDL_zero(e);
    e.type = wakeType;
    SDL_PushEvent(&e);
  });
}

}  // namespace platform::sdl
