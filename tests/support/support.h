// Shared test fixtures: a fresh window system on a headless screen and a private Windows
// directory.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/drivers/headless.h"
#include "platform/host/inspect.h"

namespace testing_support {

// A temporary folder, removed with everything in it when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::string& path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& text);
bool FileExists(const std::string& path);

// Each test starts from a clean window system on a headless screen, with WINDIR pointing at a
// folder of its own, and an empty command line.
class PlatformTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  platform::headless::HeadlessDriver& Screen(int width, int height);

  platform::headless::HeadlessDriver* screen = nullptr;
  TempDir windir;
};

}  // namespace testing_support
