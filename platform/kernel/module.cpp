// Module-level services: the instance, the program's file name and command line, and the
// Windows directory.
#include <errno.h>  // program_invocation_short_name

#include <cstdio>
#include <string>

#include "kernel/profile.h"
#include "platform/host/driver.h"
#include "platform/host/startup.h"
#include "platform/winapi.h"

namespace platform {
namespace {
std::string& CommandLineText() {
  static std::string text;
  return text;
}
std::string& ModuleName() {
  // The running executable until the start-up names the module.
  static std::string name = program_invocation_short_name;
  return name;
}
}  // namespace

void SetCommandLine(const std::string& text) { CommandLineText() = text; }
const std::string& GetCommandLineText() { return CommandLineText(); }

void SetModuleFileName(const std::string& path) {
  size_t slash = path.find_last_of('/');
  ModuleName() = slash == std::string::npos ? path : path.substr(slash + 1);
}

const std::string& ProgramName() { return ModuleName(); }

}  // namespace platform

HINSTANCE GetModuleInstance() { return reinterpret_cast<HINSTANCE>(static_cast<uintptr_t>(0x400000)); }

const char* GetModuleBaseName() { return platform::ModuleName().c_str(); }

UINT GetWindowsDirectory(char* buffer, UINT size) {
  const std::string folder = platform::WindowsDirectory();
  if (!buffer || size <= folder.size()) return static_cast<UINT>(folder.size() + 1);
  folder.copy(buffer, folder.size());
  buffer[folder.size()] = 0;
  return static_cast<UINT>(folder.size());
}
