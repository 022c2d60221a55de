// The hold at the end of a frame, on the headless driver's virtual clock: what a stop and a quit
// message do to a finished frame that waits for its turn, and that no timer outlives the wait.
#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "engine/mandelbr.h"
#include "tests/engine/engine_support.h"

namespace {

using engine_test::EngineTest;
using engine_test::kStopMessage;

class HoldTest : public EngineTest {
 protected:
  // An engine with a frame on show since the clock's 0 and a hold of `seconds`.
  Mandelbrot& Showing(int16_t seconds) {
    Mandelbrot& m = Make(16, 12);
    AllOutside(m);
    const int waits = screen->WaitCount();
    m.RenderView();
    EXPECT_EQ(screen->WaitCount(), waits) << "nothing was on show, so nothing was held";
    EXPECT_EQ(screen->Now(), 0u);
    m.frameSeconds = seconds;
    OneInsidePixel(m, 3, 4);
    return m;
  }
  // A hold that went round without waiting would poll forever on a clock that stands still.
  void FailEndlessPolls() {
    screen->onPoll = [polls = 0]() mutable {
      if (++polls > 1000) throw std::runtime_error("the hold never waited");
    };
  }
  // No WM_TIMER is left to come, however long one waits.
  void ExpectNoTimerLeft() {
    screen->AdvanceClock(1'000'000);
    MSG msg;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) EXPECT_NE(msg.message, static_cast<UINT>(WM_TIMER));
  }
};

// A stop during the hold drops the finished frame: the bitmaps keep their roles and the window
// keeps the frame it shows, from the moment the stop came.
TEST_F(HoldTest, StopDuringTheHoldDropsTheFinishedFrame) {
  Mandelbrot& m = Showing(5);
  const HBITMAP shown = m.bitmap, drawn = m.workBmp;
  const std::vector<uint32_t> onShow = platform::WindowSurface(window)->pixels;
  const int presents = screen->PresentCount();
  screen->At(2500, [this] { PostMessage(window, kStopMessage, 0, 0); });
  FailEndlessPolls();
  EXPECT_NO_THROW(m.RenderView());
  screen->onPoll = nullptr;
  EXPECT_EQ(screen->Now(), 2500u);
  EXPECT_EQ(stopRequested, 1);
  EXPECT_EQ(m.bitmap, shown);
  EXPECT_EQ(m.workBmp, drawn);
  EXPECT_EQ(platform::WindowSurface(window)->pixels, onShow);
  EXPECT_EQ(screen->PresentCount(), presents);
  ExpectNoTimerLeft();
  ExpectGdiAsMade();
}

// A quit message met in the hold is for the application's loop: the frame goes up at once, and
// the quit is still there for that loop.
TEST_F(HoldTest, QuitDuringTheHoldShowsTheFrameAtOnceAndStaysForTheLoop) {
  Mandelbrot& m = Showing(3600);
  const HBITMAP drawn = m.workBmp;
  const int presents = screen->PresentCount();
  screen->At(1000, [] { PostQuitMessage(5); });
  FailEndlessPolls();
  EXPECT_NO_THROW(m.RenderView());
  screen->onPoll = nullptr;
  EXPECT_EQ(screen->Now(), 1000u);
  EXPECT_EQ(stopRequested, 0);
  EXPECT_EQ(m.bitmap, drawn);
  EXPECT_EQ(screen->PresentCount(), presents + 1);
  MSG msg;
  ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT));
  EXPECT_EQ(msg.wParam, 5u);
  ExpectNoTimerLeft();
  ExpectGdiAsMade();
}

}  // namespace
