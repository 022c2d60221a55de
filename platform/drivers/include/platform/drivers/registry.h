// The drivers this build has, and the start-up choice among them.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/host/driver.h"

namespace platform {

// Any driver of this build by name, headless included; null when the build has none of that name.
const DriverEntry* FindDriver(std::string_view name);

// The first driver in the start-up order that can start and does; null when none does, with one
// line in *why naming each driver tried and what it lacked.
std::unique_ptr<Driver> ChooseDriver(std::string* why);
// Whether a driver in the start-up order can start here (it is not started); the same line as
// ChooseDriver's in *why when none can.
bool CanStartSomeDriver(std::string* why);

}  // namespace platform
