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

}  // namespace platform::sdl
