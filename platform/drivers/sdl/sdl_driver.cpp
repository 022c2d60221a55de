// Placeholder until the desktop driver lands.
#include <memory>
#include <string>

#include "platform/host.h"

namespace platform {
std::unique_ptr<Driver> CreateSdlDriver(std::string* why) {
  *why = "the desktop driver is not built yet";
  return nullptr;
}
}  // namespace platform
