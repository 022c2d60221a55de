// The kernel's host side: what the start-up, the recorder and tests set before the program runs
// (platform/host/module.h), and the program's name as drivers read it.
#include "kernel/module.h"
#include "platform/host/driver.h"
#include "platform/host/module.h"

namespace platform {

void SetCommandLine(const std::string& text) { CommandLineText() = text; }
const std::string& GetCommandLineText() { return CommandLineText(); }

void SetModuleFileName(const std::string& path) {
  size_t slash = path.find_last_of('/');
  ModuleName() = slash == std::string::npos ? path : path.substr(slash + 1);
}

const std::string& ProgramName() { return ModuleName(); }

}  // namespace platform
