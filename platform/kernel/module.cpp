// Module-level services the program calls: the instance, the program's file name, and the
// Windows directory. The host sets the name and the command line (host_side.cpp).
#include <errno.h>  // program_invocation_short_name

#include <cstdio>
#include <string>

#include "kernel/module.h"
#include "kernel/profile.h"
#include "platform/winapi.h"

namespace platform {

std::string& CommandLineText() {
  static std::string text;
  return text;
}

std::string& ModuleName() {
  // The running executable until the start-up names the module.
  static std::string name = program_invocation_short_name;
  return name;
}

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
