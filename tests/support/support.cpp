/*
 * Gives tests a throwaway folder, whole-file reads and writes, and a fixture that rebuilds the
 * window system around each test. The folder is a fixture member, so it exists before SetUp points
 * WINDIR at it and outlives TearDown. Screen swaps in another size mid-test.
 */
#include "tests/support/support.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/host/module.h"
#include "platform/runtime.h"

namespace testing_support {

TempDir::TempDir() {
  char pattern[] = "/tmp/vg-test-XXXXXX";
  const char* made = mkdtemp(pattern);
  path_ = made ? made : "/tmp";
}

TempDir::~TempDir() {
  std::error_code ec;
  // /tmp is the fallback when mkdtemp fails and must not be emptied; the error code keeps a failed
  // removal from throwing here.
  if (path_ != "/tmp") std::filesystem::remove_all(path_, ec);
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

bool FileExists(const std::string& path) { return std::filesystem::exists(path); }

void PlatformTest::SetUp() {
  platform::ResetWindowSystem();
  screen = &platform::headless::Install(640, 480);
  platform::SetCommandLine("");
  rt::UnfixTime();
  setenv("WINDIR", windir.path().c_str(), 1);
}

void PlatformTest::TearDown() { platform::ResetWindowSystem(); }

platform::headless::HeadlessDriver& PlatformTest::Screen(int width, int height) {
  platform::ResetWindowSystem();
  screen = &platform::headless::Install(width, height);
  return *screen;
}

}  // namespace testing_support
