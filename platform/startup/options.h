// The saver's own command-line options (options.cpp): help, version, where it draws, and
// settings for this run only.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace platform::startup {

struct Options {
  enum class Action { Run, Help, Version };
  enum class Placement { Screen, Window, WindowId };
  Action action = Action::Run;
  Placement placement = Placement::Screen;
  std::string windowId;  // with Placement::WindowId, as given
  // Keys of the saver's section in control.ini with their text for this run, in the order given;
  // a key given twice keeps its last text.
  std::vector<std::pair<std::string, std::string>> settings;
  // One line each, for standard error: an option that needed a value and had none.
  std::vector<std::string> warnings;
};

// The arguments after the program's name. Anything that is no option of ours is left alone: the
// program's own switches ("/c") and whatever a daemon adds.
Options ParseOptions(const std::vector<std::string>& args);

// Puts the options in place for the run: the settings as run-only values, the placement, and
// the window id as the daemon would name it (XSCREENSAVER_WINDOW).
void ApplyOptions(const Options& options);

// What --help prints.
extern const char kHelpText[];

}  // namespace platform::startup
