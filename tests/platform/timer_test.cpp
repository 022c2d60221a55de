// Window timers and the tick count on the headless driver's virtual clock: when WM_TIMER comes,
// how waits sleep until it or until input, and which window a timer belongs to.
#include <gtest/gtest.h>

#include <vector>

#include "platform/host/driver.h"
#include "platform/host/inspect.h"
#include "platform/winapi.h"
#include "tests/support/support.h"

namespace {

using testing_support::PlatformTest;

LRESULT PlainProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) { return DefWindowProc(hwnd, msg, wp, lp); }

class TimerTest : public PlatformTest {
 protected:
  // A hidden popup: no paint is ever pending, so the queue holds only what a test puts there.
  HWND Make() {
    WNDCLASS wc;
    wc.lpfnWndProc = PlainProc;
    wc.lpszClassName = "TimerTestWindow";
    RegisterClass(&wc);
    return CreateWindow("TimerTestWindow", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, GetModuleInstance(),
                        nullptr);
  }
  // The next message, or WM_NULL when none waits.
  static UINT Next(HWND filter = nullptr, MSG* out = nullptr) {
    MSG msg;
    if (!PeekMessage(&msg, filter, 0, 0, PM_REMOVE)) return WM_NULL;
    if (out) *out = msg;
    return msg.message;
  }
};

TEST_F(TimerTest, ComesWhenDueAfterOtherMessagesOnceHoweverLateAndUntilKilled) {
  HWND w = Make();
  ASSERT_NE(SetTimer(w, 7, 500, nullptr), 0u);
  EXPECT_EQ(Next(), WM_NULL) << "not due at once";
  screen->AdvanceClock(499);
  EXPECT_EQ(Next(), WM_NULL) << "not due a millisecond early";
  screen->AdvanceClock(1);
  MSG msg;
  ASSERT_EQ(Next(nullptr, &msg), WM_TIMER);
  EXPECT_EQ(msg.hwnd, w);
  EXPECT_EQ(msg.wParam, 7u);
  EXPECT_EQ(Next(), WM_NULL) << "one message per period";

  // Read five periods late: one message, not five; and the queue's own messages come first.
  screen->AdvanceClock(5 * 500);
  PostMessage(w, WM_USER, 0, 0);
  EXPECT_EQ(Next(), WM_USER);
  EXPECT_EQ(Next(), WM_TIMER);
  EXPECT_EQ(Next(), WM_NULL);

  // It repeats from when it was read, and stops when killed.
  screen->AdvanceClock(500);
  EXPECT_EQ(Next(), WM_TIMER);
  EXPECT_TRUE(KillTimer(w, 7));
  EXPECT_FALSE(KillTimer(w, 7));
  screen->AdvanceClock(10'000);
  EXPECT_EQ(Next(), WM_NULL);
}

TEST_F(TimerTest, WaitMessageSleepsOnceUntilTheTimerOrEarlierInput) {
  HWND w = Make();
  screen->SetClock(0x1'0000'0000ull - 200);  // the tick count wraps during the wait
  SetTimer(w, 1, 1000, nullptr);
  int waits = screen->WaitCount();
  EXPECT_TRUE(WaitMessage());
  EXPECT_EQ(screen->Now(), 0x1'0000'0000ull + 800);
  EXPECT_EQ(GetTickCount(), 800u);
  EXPECT_EQ(screen->WaitCount(), waits + 1) << "one blocking wait, no polling";
  EXPECT_EQ(Next(), WM_TIMER);

  // Setting the timer again starts its period again.
  screen->AdvanceClock(600);
  SetTimer(w, 1, 1000, nullptr);
  const uint64_t restarted = screen->Now();
  EXPECT_TRUE(WaitMessage());
  EXPECT_EQ(screen->Now(), restarted + 1000);
  EXPECT_EQ(Next(), WM_TIMER);

  // Input before the timer ends the wait when it arrives.
  const uint64_t start = screen->Now();
  screen->At(start + 300, [w] { platform::InjectClose(w); });
  EXPECT_TRUE(WaitMessage());
  EXPECT_EQ(screen->Now(), start + 300);
  EXPECT_EQ(Next(), WM_CLOSE);
  EXPECT_EQ(Next(), WM_NULL) << "the timer is still 700 ms away";
}

std::vector<UINT_PTR>& Fired() {
  static std::vector<UINT_PTR> fired;
  return fired;
}
void RecordTimer(HWND, UINT msg, UINT_PTR id, DWORD) {
  if (msg == WM_TIMER) Fired().push_back(id);
}

TEST_F(TimerTest, TimersBelongToTheirWindowAndDieWithIt) {
  HWND a = Make();
  HWND b = Make();
  EXPECT_EQ(SetTimer(nullptr, 1, 100, nullptr), 0u);
  SetTimer(a, 1, 100, nullptr);
  SetTimer(b, 1, 100, nullptr);
  screen->AdvanceClock(100);
  MSG msg;
  ASSERT_EQ(Next(b, &msg), WM_TIMER) << "a filter on b gets b's timer";
  EXPECT_EQ(msg.hwnd, b);
  EXPECT_EQ(Next(b), WM_NULL);
  KillTimer(b, 1);
  ASSERT_EQ(Next(nullptr, &msg), WM_TIMER) << "killing b's timer 1 leaves a's";
  EXPECT_EQ(msg.hwnd, a);

  // A callback is called in place of the window.
  Fired().clear();
  SetTimer(b, 9, 50, RecordTimer);
  screen->AdvanceClock(100);
  while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&msg);
  EXPECT_EQ(Fired(), std::vector<UINT_PTR>{9});

  DestroyWindow(a);
  DestroyWindow(b);
  screen->AdvanceClock(1000);
  EXPECT_EQ(Next(), WM_NULL) << "no timer outlives its window";
  EXPECT_EQ(SetTimer(a, 1, 100, nullptr), 0u);
}

}  // namespace

// While nobody can see the program's windows the clock stands still, so no timer comes due and
// a wait does not wake for one; being seen again ends a wait, and the clock goes on from where it
// stood.
TEST_F(TimerTest, TheClockStandsStillWhileNobodyCanSeeTheWindows) {
  HWND w = Make();
  screen->AdvanceClock(1000);
  ASSERT_NE(SetTimer(w, 1, 500, nullptr), 0u);
  const DWORD before = GetTickCount();
  screen->AdvanceClock(200);
  platform::ReportVisibility(false);
  screen->AdvanceClock(60'000);
  EXPECT_EQ(GetTickCount(), before + 200);
  EXPECT_EQ(Next(), WM_NULL) << "not due while out of sight";

  // Seen again ten minutes later: the wait ends then, with the timer 300 ms from due.
  screen->At(screen->Now() + 600'000, [] { platform::ReportVisibility(true); });
  const int waits = screen->WaitCount();
  EXPECT_TRUE(WaitMessage());
  EXPECT_EQ(screen->WaitCount(), waits + 1) << "one blocking wait, not one per timer period";
  EXPECT_EQ(GetTickCount(), before + 200);
  EXPECT_EQ(Next(), WM_NULL);
  screen->AdvanceClock(299);
  EXPECT_EQ(Next(), WM_NULL);
  screen->AdvanceClock(1);
  EXPECT_EQ(Next(), WM_TIMER);

  // A message still ends a wait while out of sight.
  platform::ReportVisibility(false);
  screen->script.push_back([w] { PostMessage(w, WM_USER, 0, 0); });
  EXPECT_TRUE(WaitMessage());
  EXPECT_EQ(Next(), static_cast<UINT>(WM_USER));
}
