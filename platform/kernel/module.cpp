// Module-level services: the instance, the program's file name and command line, message boxes
// and wsprintf.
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

bool ShowHostMessageBox(const std::string& text, const std::string& caption) {
  return HasDriver() && GetDriver().ShowMessageBox(nullptr, text, caption);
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

int MessageBox(HWND owner, const char* text, const char* caption, UINT) {
  std::string t = text ? text : "";
  std::string c = caption ? caption : GetModuleBaseName();
  if (!(platform::HasDriver() && platform::GetDriver().ShowMessageBox(owner, t, c)))
    std::fprintf(stderr, "%s: %s\n", c.c_str(), t.c_str());
  return IDOK;
}

int wsprintf(char* buffer, const char* format, ...) {
  // Windows caps the output at 1024 characters; so do we, terminator included.
  if (!buffer || !format) return 0;
  va_list args;
  va_start(args, format);
  int n = std::vsnprintf(buffer, 1024, format, args);
  va_end(args);
  if (n < 0) {
    buffer[0] = 0;
    return 0;
  }
  return n > 1023 ? 1023 : n;
}
