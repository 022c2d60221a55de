// The saver in an ordinary window of its own (--window): the desktop the program sees is that
// window, so the saver's frameless window, which covers the desktop, fills it, and the engine
// takes the size the host gave the window when it is made.
#include <SDL.h>

#include <algorithm>

#include "platform/host/run_options.h"
#include "sdl_driver.h"

namespace platform::sdl {

RECT SdlDriver::OwnWindowDesktop() {
  // Screen coordinates are the host's: the window sits where the host put it, as any other.
  origin_ = POINT{0, 0};
  for (auto& [hwnd, host] : hosts_) {
    if (!host.ownWindow || !host.window) continue;
    int w = 0, h = 0;
    SDL_GetWindowSize(host.window, &w, &h);
    return RECT{0, 0, std::max(w, 1), std::max(h, 1)};
  }
  return RECT{0, 0, kSaverWindowWidth, kSaverWindowHeight};
}

void SdlDriver::AwaitFirstSize(Host& host) {
  // A window manager may give the window another size at once (a tiling one, its tile); the
  // saver is made for the size the window gets first. On X11 that is settled once the window
  // is mapped; a Wayland compositor arranges a window once it has a picture, so it gets a black
  // one and the compositor's answer is awaited for a moment. The events stay queued for PollEvents.
  int w = 0, h = 0;
  SDL_GetWindowSize(host.window, &w, &h);
  if (wayland_) {
    // A compositor maps a window, and arranges it, once it has a picture: a black one.
    if (SDL_Surface* surface = SDL_GetWindowSurface(host.window)) {
      SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
      SDL_UpdateWindowSurface(host.window);
    }
  }
  const Uint32 deadline = SDL_GetTicks() + (wayland_ ? 500 : 0);
  for (;;) {
    SDL_PumpEvents();
    int nw = 0, nh = 0;
    SDL_GetWindowSize(host.window, &nw, &nh);
    if (nw != w || nh != h || !SDL_TICKS_PASSED(deadline, SDL_GetTicks())) break;
    SDL_Delay(5);
  }
}

}  // namespace platform::sdl
