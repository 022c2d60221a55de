// The platform's start-up: takes the command line, picks the display driver from the registry,
// and calls the program's main function. Its own options (options.cpp) are read first: --help and
// --version answer without a display. When the saver ends, the tour it showed is kept
// (last_tour.cpp).
//
// With VG_DRIVER_CHECK=1 in the environment it only says whether a driver can start here (status
// 0) or why none can (status 1), without starting one: scripts ask this before choosing between
// the saver and the recorder. With VG_SETTINGS_FOLDER=1 it prints the folder its settings file
// lives in (the Windows directory) and ends, so scripts never spell that rule out again.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "last_tour.h"
#include "monitors.h"
#include "options.h"
#include "platform/drivers/registry.h"
#include "platform/host/emergency.h"
#include "platform/host/module.h"
#include "platform/host/run_options.h"
#include "platform/resource.h"
#include "platform/safe_text.h"
#include "platform/winapi.h"

int SaverMain(int argc, char** argv);

namespace {

// The program's advice for a machine where no driver can start, if its module carries one.
std::string NoDisplayAdvice() {
  const platform::Resource* r = platform::FindResource(platform::ResourceType::String, platform::kNoDisplayAdvice);
  return r ? std::string(static_cast<const char*>(r->data), r->size) : std::string();
}

int NoDriver(const std::string& why) {
  std::string line = platform::ProgramName() + ": " + why;
  if (std::string advice = NoDisplayAdvice(); !advice.empty()) line += "; " + advice;
  platform::PrintMessageLine(line);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 0 && argv[0]) platform::SetModuleFileName(argv[0]);
  platform::InstallEmergencyEnd();
  const auto options = platform::startup::ParseOptions(std::vector<std::string>(argv + (argc > 0), argv + argc));
  if (options.action == platform::startup::Options::Action::Help) {
    std::printf("%s\n", platform::startup::kHelpText);
    return 0;
  }
  if (options.action == platform::startup::Options::Action::Version) {
    std::printf("vortiglade %s\n", VG_VERSION);
    return 0;
  }
  for (const std::string& warning : options.warnings)
    platform::PrintMessageLine(platform::ProgramName() + ": " + warning);
  platform::startup::ApplyOptions(options);
  std::string why;
  if (const char* check = std::getenv("VG_DRIVER_CHECK"); check && std::strcmp(check, "1") == 0)
    return platform::CanStartSomeDriver(&why) ? 0 : NoDriver(why);
  if (const char* ask = std::getenv("VG_SETTINGS_FOLDER"); ask && std::strcmp(ask, "1") == 0) {
    std::string folder(GetWindowsDirectory(nullptr, 0), '\0');
    folder.resize(GetWindowsDirectory(folder.data(), static_cast<UINT>(folder.size())));
    // As it is for a script that reads it; made safe only where a person would read it.
    if (isatty(STDOUT_FILENO)) folder = platform::TerminalSafe(folder);
    return std::printf("%s\n", folder.c_str()) < 0 ? 1 : 0;
  }
  // The command line is the text after the program's name, as one string.
  std::string cmd;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) cmd += ' ';
    cmd += argv[i];
  }
  platform::SetCommandLine(cmd);
  // The full-screen saver covers each monitor with a saver of its own; the settings dialog, and
  // the saver in a window of its own (--window, --window-id), are one.
  if (cmd != "/c" && cmd != "-c" && platform::GetSaverPlacement() == platform::SaverPlacement::Screen)
    if (int status = platform::RunSaverPerMonitor(argv); status >= 0) return status;
  auto driver = platform::ChooseDriver(&why);
  if (!driver) return NoDriver(why);
  platform::SetDriver(std::move(driver));
  platform::startup::TourWatcher watcher;
  const int status = SaverMain(argc, argv);
  if (auto tour = watcher.Take()) platform::startup::WriteLastTour(*tour, platform::startup::LastTourPath());
  return status;
}
