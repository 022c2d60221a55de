#include <cstdlib>

#include "platform/drivers/drivers.h"

namespace platform {

#ifdef VG_HAVE_SDL
std::unique_ptr<Driver> CreateSdlDriver(std::string* why);
#endif

std::unique_ptr<Driver> ChooseDriver(std::string* why) {
#ifdef VG_HAVE_SDL
  const char* display = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  const char* daemonWindow = std::getenv("XSCREENSAVER_WINDOW");
  if ((display && *display) || (wayland && *wayland) || (daemonWindow && *daemonWindow)) return CreateSdlDriver(why);
  *why = "no graphical display (DISPLAY is not set); record a tour instead with: vortiglade-record --size 640x480 --time 1 --frames 8 --out tour";
  return nullptr;
#else
  *why = "this build has no display driver; record a tour instead with: vortiglade-record --size 640x480 --time 1 --frames 8 --out tour";
  return nullptr;
#endif
}

}  // namespace platform
