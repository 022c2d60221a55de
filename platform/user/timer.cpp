// Window timers and the clock. A timer is a due time, not a message: the queue makes a WM_TIMER
// only when it has nothing else to give, so a late reader gets one message, never a backlog, and
// a blocking wait sleeps in the driver until the earliest timer is due instead of polling.
//
// The clock is the driver's less the time nobody could see the program's windows: it stands
// still while they are out of sight, so a picture held for a time is seen for that time, and
// no timer comes due to wake a program that nobody sees.
#include <algorithm>
#include <chrono>
#include <climits>
#include <vector>

#include "platform/host/driver.h"
#include "user/core.h"
#include "user/window_record.h"
#include "platform/winapi.h"

namespace platform {
namespace {

struct Timer {
  HWND hwnd = nullptr;
  UINT_PTR id = 0;
  UINT elapse = 1;
  uint64_t due = 0;
  TIMERPROC proc = nullptr;
};

// Never destroyed, like the window tables: code running at exit may still kill a timer.
std::vector<Timer>& Timers() {
  static std::vector<Timer>& timers = *new std::vector<Timer>;
  return timers;
}

uint64_t Now() {
  const uint64_t driverNow = GetDriver().Milliseconds();
  return driverNow - UnseenMilliseconds(driverNow);
}

}  // namespace

uint64_t Driver::Milliseconds() {
  using namespace std::chrono;
  return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

bool DueTimerMessage(const std::function<bool(const MSG&)>& matches, bool remove, MSG* out) {
  const uint64_t now = Now();
  for (Timer& t : Timers()) {
    if (t.due > now) continue;
    MSG m;
    m.hwnd = t.hwnd;
    m.message = WM_TIMER;
    m.wParam = t.id;
    m.lParam = reinterpret_cast<LPARAM>(t.proc);
    m.time = static_cast<DWORD>(now);
    if (!matches(m)) continue;
    *out = m;
    if (remove) t.due = now + t.elapse;
    return true;
  }
  return false;
}

int TimeToNextTimer() {
  // A clock that stands still brings no timer due.
  if (Timers().empty() || !HostVisible()) return kWaitForever;
  const uint64_t now = Now();
  uint64_t soonest = UINT64_MAX;
  for (const Timer& t : Timers()) soonest = std::min(soonest, t.due);
  if (soonest <= now) return 0;
  return static_cast<int>(std::min<uint64_t>(soonest - now, INT_MAX));
}

void KillTimersOf(HWND hwnd) {
  std::erase_if(Timers(), [hwnd](const Timer& t) { return t.hwnd == hwnd; });
}

void ResetTimers() { Timers().clear(); }

}  // namespace platform

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapseMs, TIMERPROC proc) {
  if (!platform::FindWindowRec(hwnd)) return 0;
  auto& timers = platform::Timers();
  auto it = std::find_if(timers.begin(), timers.end(), [&](const platform::Timer& t) { return t.hwnd == hwnd && t.id == id; });
  if (it == timers.end()) it = timers.insert(timers.end(), platform::Timer{hwnd, id});
  // A zero period would make a timer that is due on every look at the queue.
  it->elapse = std::max(elapseMs, 1u);
  it->due = platform::Now() + it->elapse;
  it->proc = proc;
  return id != 0 ? id : 1;
}

BOOL KillTimer(HWND hwnd, UINT_PTR id) {
  const size_t removed =
      std::erase_if(platform::Timers(), [&](const platform::Timer& t) { return t.hwnd == hwnd && t.id == id; });
  return removed ? TRUE : FALSE;
}

DWORD GetTickCount() { return static_cast<DWORD>(platform::Now()); }
