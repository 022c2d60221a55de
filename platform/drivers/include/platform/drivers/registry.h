// The drivers this build has, and the start-up choice among them.
#pragma once

#include <memory>
#include <string>

#include "platform/host/driver.h"

namespace platform {

struct DriverEntry {
  const char* name;
  // Null with the reason in *why when the driver cannot run here.
  std::unique_ptr<Driver> (*create)(std::string* why);
};

// The daemon's window when one is named, else the desktop when a display is reachable; null
// with the reason (naming what is missing and what to do instead) when neither is there.
std::unique_ptr<Driver> ChooseDriver(std::string* why);

}  // namespace platform
