// The drivers this build has, and the start-up choice among them.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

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

// The monitors of the display a full-screen saver would start on, when a driver there covers
// them one saver each (ordered: the index is a tour's seed offset); empty otherwise. The lines in
// *problems say which monitors are left out and why.
std::vector<RECT> MonitorsToCover(std::vector<std::string>* problems);
// What tells a saver process which of those monitors it covers (the value of VG_MONITOR): its
// index, its rectangle, the descriptor on which it says it is showing, and its group (the
// parent's process id).
std::string MonitorAssignment(int index, const RECT& monitor, int readyFd, long group);

}  // namespace platform
