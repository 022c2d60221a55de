// The registry: every driver of this build, one line each. The start-up takes the first in
// kStartupOrder that can start here: the daemon's window or a graphical display (sdl), else a
// terminal on standard input and output (terminal). Adding a driver is its folder, its line here
// and its block in CMakeLists.txt.
#include "platform/drivers/registry.h"

#include <span>
#include <vector>

#include "platform/drivers/headless.h"
#if VG_DRIVER_SDL
#include "platform/drivers/sdl.h"
#endif
#if VG_DRIVER_TERMINAL
#include "platform/drivers/terminal.h"
#endif

namespace platform {
namespace {

constexpr const DriverEntry* kStartupOrder[] = {
#if VG_DRIVER_SDL
    &sdl::kEntry,
#endif
#if VG_DRIVER_TERMINAL
    &terminal::kEntry,
#endif
    nullptr,  // the end, so that a build without any display driver still has a list
};

// Drivers that are never chosen at start-up, only asked for by name.
constexpr const DriverEntry* kByNameOnly[] = {&headless::kEntry};

std::span<const DriverEntry* const> Order() { return {kStartupOrder, std::size(kStartupOrder) - 1}; }

// "sdl: no graphical display (DISPLAY is not set)"; several joined with "; ".
void AddReason(std::string* line, const DriverEntry& entry, const std::string& reason) {
  if (!line->empty()) *line += "; ";
  *line += std::string(entry.name) + ": " + reason;
}

std::string NoneCanStart(const std::string& reasons) {
  if (reasons.empty()) return "this build has no display driver";
  return "no display driver can start (" + reasons + ")";
}

}  // namespace

const DriverEntry* FindDriver(std::string_view name) {
  for (const DriverEntry* entry : Order())
    if (name == entry->name) return entry;
  for (const DriverEntry* entry : kByNameOnly)
    if (name == entry->name) return entry;
  return nullptr;
}

std::unique_ptr<Driver> ChooseDriver(std::string* why) {
  std::string reasons;
  for (const DriverEntry* entry : Order()) {
    std::string reason;
    if (entry->canStart(&reason)) {
      if (auto driver = entry->create(&reason)) return driver;
    }
    AddReason(&reasons, *entry, reason);
  }
  *why = NoneCanStart(reasons);
  return nullptr;
}

bool CanStartSomeDriver(std::string* why) {
  std::string reasons;
  for (const DriverEntry* entry : Order()) {
    std::string reason;
    if (entry->canStart(&reason)) return true;
    AddReason(&reasons, *entry, reason);
  }
  *why = NoneCanStart(reasons);
  return false;
}

}  // namespace platform

namespace platform {

std::vector<RECT> MonitorsToCover(std::vector<std::string>* problems) {
#if VG_DRIVER_SDL
  return sdl::MonitorsToCover(problems);
#else
  (void)problems;
  return {};
#endif
}

std::string MonitorAssignment(int index, const RECT& monitor, int readyFd, long group) {
#if VG_DRIVER_SDL
  return sdl::MonitorAssignmentText(index, monitor, readyFd, group);
#else
  (void)index, (void)monitor, (void)readyFd, (void)group;
  return {};
#endif
}

}  // namespace platform
