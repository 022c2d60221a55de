// The entry points the saver window calls: creating, stepping, stopping and deleting the one
// engine, and the guard that deletes it at exit.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "engine/mandelbr.h"
#include "tests/engine/engine_support.h"

namespace {

using engine_test::EngineTest;
using engine_test::kStopMessage;

using EntryTest = EngineTest;

TEST_F(EntryTest, StepWithoutAnEngineOnlyReportsTheStop) {
  MakeWindow(8, 6);
  EXPECT_EQ(StepEngine(), 1);
  EXPECT_EQ(screen->PresentCount(), 0);
  RequestStop();
  RequestStop();
  EXPECT_EQ(stopRequested, 1);
  EXPECT_EQ(StepEngine(), 0);
}

TEST_F(EntryTest, StepAfterAStopDoesNothing) {
  MakeWindow(8, 6);
  ASSERT_EQ(CreateEngine(window), 1);
  RequestStop();
  const int presents = screen->PresentCount();
  EXPECT_EQ(StepEngine(), 0);
  EXPECT_EQ(screen->PresentCount(), presents);
  EXPECT_TRUE(theEngine->rects.IsEmpty());
  EXPECT_EQ(theEngine->rects.capacity, 1);  // nothing was ever pushed
}

// A step renders a frame, then moves on: the first zoom step from the full view sets ceiling 103.
TEST_F(EntryTest, StepRendersThenChoosesTheNextView) {
  MakeWindow(32, 24);
  ASSERT_EQ(CreateEngine(window), 1);
  const int presents = screen->PresentCount();
  EXPECT_EQ(StepEngine(), 1);
  EXPECT_EQ(screen->PresentCount(), presents + 1);
  EXPECT_EQ(theEngine->MaxIter, 103);
}

// The close arrives in the renderer's pump: no frame is shown, NextView is skipped (the view and
// the ceiling stay), and the step reports the stop.
TEST_F(EntryTest, StopDuringTheRenderEndsTheStep) {
  MakeWindow(32, 24);
  ASSERT_EQ(CreateEngine(window), 1);
  const int presents = screen->PresentCount();
  PostMessage(window, kStopMessage, 0, 0);
  EXPECT_EQ(StepEngine(), 0);
  EXPECT_EQ(screen->PresentCount(), presents);
  EXPECT_EQ(theEngine->xMin, -2.0);
  EXPECT_EQ(theEngine->yMax, 1.2);
  EXPECT_EQ(theEngine->zoom, 1.0);
  EXPECT_EQ(theEngine->MaxIter, 100);
}

TEST_F(EntryTest, CreateAndDestroy) {
  MakeWindow(8, 6);
  const platform::GdiCounts base = platform::GetGdiCounts();
  ASSERT_EQ(CreateEngine(window), 1);
  ASSERT_NE(theEngine, nullptr);
  EXPECT_EQ(theEngine->hwnd, window);
  DestroyEngine();
  EXPECT_EQ(theEngine, nullptr);
  DestroyEngine();
  EXPECT_EQ(theEngine, nullptr);
  const platform::GdiCounts now = platform::GetGdiCounts();
  EXPECT_EQ(now.bitmaps, base.bitmaps);
  EXPECT_EQ(now.dcs, base.dcs);
}

// The guard's destructor is what runs at exit.
TEST_F(EntryTest, GuardDeletesALiveEngine) {
  MakeWindow(8, 6);
  const platform::GdiCounts base = platform::GetGdiCounts();
  ASSERT_EQ(CreateEngine(window), 1);
  { Static guard; }
  EXPECT_EQ(theEngine, nullptr);
  EXPECT_EQ(platform::GetGdiCounts().bitmaps, base.bitmaps);
  { Static idle; }  // nothing left to delete
  EXPECT_EQ(theEngine, nullptr);
}

// Looks at the engine after the exit guard has had its turn. Objects with static storage go in
// the reverse order of their making, and this file's are made before the engine library's, as
// it comes first on the link line. Were that ever not so, the witness would find the engine
// still alive and the test would fail; it cannot pass by mistake.
struct ExitWitness {
  ~ExitWitness() {
    if (!armed) return;
    if (theEngine == nullptr && platform::GetGdiCounts().bitmaps == bitmapsBefore) {
      std::fputs("exit deleted the engine and its bitmaps\n", stderr);
    } else {
      std::fputs("an engine outlived the program\n", stderr);
      std::_Exit(3);
    }
  }
  bool armed = false;
  int bitmapsBefore = 0;
} exitWitness;

using EntryDeathTest = EngineTest;

// A program that ends with an engine still alive deletes it on the way out, bitmaps and all,
// and exits cleanly.
TEST_F(EntryDeathTest, ExitWithALiveEngineDeletesIt) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  MakeWindow(8, 6);
  EXPECT_EXIT(
      {
        exitWitness.bitmapsBefore = platform::GetGdiCounts().bitmaps;
        CreateEngine(window);
        exitWitness.armed = theEngine != nullptr;
        std::exit(0);
      },
      testing::ExitedWithCode(0), "exit deleted the engine and its bitmaps");
}

}  // namespace
