// The start-up choice: the first driver in the list that can run here is the one the program
// gets; when none can, the message gives every driver's reason. The desktop driver serves both
// a daemon's window (XSCREENSAVER_WINDOW) and a display (DISPLAY, WAYLAND_DISPLAY); the
// terminal driver a terminal on standard input and output.
#include <cstdlib>

#include "platform/drivers/drivers.h"

namespace platform {

#ifdef VG_HAVE_SDL
std::unique_ptr<Driver> CreateSdlDriver(std::string* why);
#endif
#ifdef VG_HAVE_TERMINAL
std::unique_ptr<Driver> CreateTerminalDriver(std::string* why);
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
    *why = "no graphical display (DISPLAY is not set)";
    return nullptr;
  }
  return CreateSdlDriver(why);
}
#endif

constexpr DriverEntry kDrivers[] = {
#ifdef VG_HAVE_SDL
    {"sdl", CreateDesktop},
#endif
#ifdef VG_HAVE_TERMINAL
    {"terminal", CreateTerminalDriver},
#endif
    {nullptr, nullptr},
};

}  // namespace

std::unique_ptr<Driver> ChooseDriver(std::string* why) {
  std::string reasons;
  for (const DriverEntry& entry : kDrivers) {
    if (!entry.create) break;
    std::string reason;
    if (auto driver = entry.create(&reason)) return driver;
    if (!reasons.empty()) reasons += "; ";
    reasons += std::string(entry.name) + ": " + reason;
  }
  *why = (reasons.empty() ? std::string("this build has no display driver") : reasons) + "; " + kRecordInstead;
  return nullptr;
}

}  // namespace platform
