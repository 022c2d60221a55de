// The saver's options. The command line's own rule stays: exactly "/c" or "-c" is the settings
// dialog, anything else the saver; these options only change how the saver runs, the way every
// saver on X takes them (one or two leading dashes, a value after a blank or an '=').
//
// Settings given here are handed to the engine as if control.ini held them, so they meet the
// same ranges and fallbacks, and they are never written to the file.
#include "options.h"

#include <cstdlib>
#include <string_view>

#include "platform/host/run_options.h"
#include "settings/settings.h"

namespace platform::startup {

const char kHelpText[] =
    "usage: vortiglade [OPTION]...\n"
    "       vortiglade -c          the settings dialog\n"
    "\n"
    "A Mandelbrot screen saver: a self-steering zoom tour of the Mandelbrot set, ended by any\n"
    "key, mouse movement or button, or loss of focus.\n"
    "\n"
    "  --root                 cover the whole screen (the default)\n"
    "  --window               show the saver in an ordinary 800x600 window instead; input in\n"
    "                         the window or closing it ends it\n"
    "  --window-id ID         draw into the X window ID (decimal or 0x hex), as a daemon's\n"
    "                         XSCREENSAVER_WINDOW names it\n"
    "  --max-iterations N     iteration ceiling of the first frame, 6 to 999\n"
    "  --zoom-factor F        magnification of each step, above 1 and below 1000\n"
    "  --status, --no-status  draw the status line over each frame, or not\n"
    "  --frame-seconds N      least time each frame stays on show, 0 to 3600\n"
    "  --help                 this text\n"
    "  --version              the version\n"
    "\n"
    "The settings above are for this run only; a value out of its range gives the default, as\n"
    "in control.ini, which keeps the lasting settings (see vortiglade(6)). Other arguments are\n"
    "ignored. When the saver ends, its tour is kept for vortiglade-record --last.";

namespace {

// The options that take a value, and the key each sets.
struct ValueOption {
  std::string_view name;
  const char* key;
};
constexpr ValueOption kValueOptions[] = {
    {"max-iterations", settings::MaxIterations},
    {"zoom-factor", settings::ZoomFactor},
    {"frame-seconds", settings::FrameSeconds},
};

// "--name", "-name", "--name=value" or "-name=value": the name, and the value when it is
// attached. False for anything that is no option in this form ("/c", "-", "--", "file").
bool Split(std::string_view arg, std::string_view* name, std::string_view* value, bool* attached) {
  if (arg.size() < 2 || arg[0] != '-') return false;
  arg.remove_prefix(arg[1] == '-' ? 2 : 1);
  if (arg.empty()) return false;
  const size_t eq = arg.find('=');
  *attached = eq != std::string_view::npos;
  *name = arg.substr(0, eq);
  *value = *attached ? arg.substr(eq + 1) : std::string_view();
  return true;
}

void SetSetting(Options* o, const char* key, std::string text) {
  for (auto& [k, v] : o->settings) {
    if (k == key) {
      v = std::move(text);
      return;
    }
  }
  o->settings.emplace_back(key, std::move(text));
}

}  // namespace

Options ParseOptions(const std::vector<std::string>& args) {
  Options o;
  for (size_t i = 0; i < args.size(); ++i) {
    std::string_view name, value;
    bool attached = false;
    if (!Split(args[i], &name, &value, &attached)) continue;
    if (name == "help" || name == "h") {
      // The first of help and version decides, as a reader of the line would expect.
      if (o.action == Options::Action::Run) o.action = Options::Action::Help;
    } else if (name == "version") {
      if (o.action == Options::Action::Run) o.action = Options::Action::Version;
    } else if (name == "root") {
      o.placement = Options::Placement::Screen;
    } else if (name == "window") {
      o.placement = Options::Placement::Window;
    } else if (name == "status" || name == "no-status") {
      SetSetting(&o, settings::ShowStatus, name == "status" ? "1" : "0");
    } else {
      const bool windowId = name == "window-id";
      const ValueOption* option = nullptr;
      for (const ValueOption& v : kValueOptions)
        if (name == v.name) option = &v;
      if (!windowId && !option) continue;  // not ours
      std::string text;
      if (attached) {
        text = std::string(value);
      } else if (i + 1 < args.size()) {
        text = args[++i];
      } else {
        o.warnings.push_back("--" + std::string(name) + " needs a value; ignored");
        continue;
      }
      if (windowId && text.empty()) {
        o.warnings.push_back("--window-id needs a window id; ignored");
      } else if (windowId) {
        o.placement = Options::Placement::WindowId;
        o.windowId = std::move(text);
      } else {
        SetSetting(&o, option->key, std::move(text));
      }
    }
  }
  return o;
}

void ApplyOptions(const Options& o) {
  for (const auto& [key, text] : o.settings) SetRunOnlyValue(settings::FileName, settings::SectionName, key, text);
  switch (o.placement) {
    case Options::Placement::Screen:
      break;
    case Options::Placement::Window:
      // Asked for on the command line, a window of our own, whatever the environment names.
      unsetenv("XSCREENSAVER_WINDOW");
      SetSaverPlacement(SaverPlacement::Window);
      break;
    case Options::Placement::WindowId:
      setenv("XSCREENSAVER_WINDOW", o.windowId.c_str(), 1);
      break;
  }
}

}  // namespace platform::startup
