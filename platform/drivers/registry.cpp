// The start-up choice: the first driver in the list that can run here is the one the program
// gets; when none can, the first one's reason is the message. The desktop driver serves both a
// daemon's window (XSCREENSAVER_WINDOW) and a display (DISPLAY, WAYLAND_DISPLAY).
#include <cstdlib>

#include "drivers/registry.h"

namespace platform {

#ifdef VG_HAVE_SDL
std::unique_ptr<Driver> CreateSdlDriver(std::string* why);
#endif

namespace {

constexpr char kRecordInstead[] =
    "record a tour instead with: vortiglade-record --size 640x480 --time 1 --frames 8 --out tour";

#ifdef VG_HAVE_SDL
bool IsSet(const char* name) {
  const char* value = std::getenv(name);
  return value && *value;
}

// Only where a display is named: SDL would otherwise settle for an invisible one.
std::unique_ptr<Driver> CreateDesktop(std::string* why) {
  if (!IsSet("XSCREENSAVER_WINDOW") && !IsSet("DISPLAY") && !IsSet("WAYLAND_DISPLAY")) {
    *why = std::string("no graphical display (DISPLAY is not set); ") + kRecordInstead;
    return nullptr;
  }
  return CreateSdlDriver(why);
}

constexpr DriverEntry kDrivers[] = {
    {"sdl", CreateDesktop},
};
#endif

}  // namespace

std::unique_ptr<Driver> ChooseDriver(std::string* why) {
#ifdef VG_HAVE_SDL
  std::string first;
  for (const DriverEntry& entry : kDrivers) {
    std::string reason;
    if (auto driver = entry.create(&reason)) return driver;
    if (first.empty()) first = reason;
  }
  *why = first;
#else
  *why = std::string("this build has no display driver; ") + kRecordInstead;
#endif
  return nullptr;
}

}  // namespace platform
