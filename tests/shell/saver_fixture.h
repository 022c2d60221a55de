// The fixture of the tests that run the product's saver window and its engine: a headless screen
// (PlatformTest), and the engine's process-wide state (the stop flag, the engine-started count,
// the engine itself) fresh before and after each test.
#pragma once

#include "engine/mandelbr.h"
#include "tests/support/support.h"

namespace testing_support {

class SaverTest : public PlatformTest {
 protected:
  void SetUp() override {
    PlatformTest::SetUp();
    Fresh();
  }
  void TearDown() override {
    DestroyEngine();
    Fresh();
    PlatformTest::TearDown();
  }
  static void Fresh() {
    ResetStopForTesting();
    ResetEngineStartedForTesting();
  }
};

}  // namespace testing_support
