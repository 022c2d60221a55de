// The one message queue: posted and sent messages, PeekMessage with its order (posted messages,
// then the quit message, then paints, then timers), WaitMessage, dispatch, and the hold on host
// events that arrive while the driver is being polled.
//
// PeekMessage first polls the driver. What a driver reports during a poll is held and acted on
// once the poll returns, so no handler ever runs inside the driver. WaitMessage sleeps in the
// driver until input or the next timer (timer.cpp).
#include <deque>
#include <functional>

#include "platform/host/driver.h"
#include "platform/winapi.h"
#include "user/core.h"
#include "user/window_record.h"

namespace platform {

// Host events reported while the driver is being polled wait until the poll has returned.
void HostEvent(std::function<void()> event) {
  if (CoreState().polling > 0) CoreState().hostEvents.push_back(std::move(event));
  else event();
}

// Asks the driver for host events: at once, or waiting at most timeoutMs for one.
void PollDriver(bool wait, int timeoutMs = kWaitForever) {
  State& s = CoreState();
  // The engine pumps after every rectangle: with nothing pending, a poll a millisecond is enough.
  Driver& driver = GetDriver();
  if (!wait && !driver.EventsPending()) {
    const uint64_t now = driver.Milliseconds();
    if (now - s.lastPoll < 1) return;
    s.lastPoll = now;
  }
  ++s.polling;
  try {
    if (wait) driver.WaitEvents(timeoutMs);
    else driver.PollEvents();
  } catch (...) {
    --s.polling;
    throw;
  }
  --s.polling;
  // First in, first run, also when a handler below polls again.
  while (s.polling == 0 && !s.hostEvents.empty()) {
    std::function<void()> event = std::move(s.hostEvents.front());
    s.hostEvents.pop_front();
    event();
  }
}

void Post(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  MSG m;
  m.hwnd = hwnd;
  m.message = msg;
  m.wParam = wp;
  m.lParam = lp;
  CoreState().queue.push_back(m);
}

}  // namespace platform

using platform::FindWindowRec;
using platform::CoreState;
using platform::WindowRec;

// ---- Messages -------------------------------------------------------------------------------

BOOL PostMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // Posting to a window that no longer exists does nothing.
  if (hwnd && !FindWindowRec(hwnd)) return FALSE;
  if (msg == WM_QUIT) {
    PostQuitMessage(static_cast<int>(wParam));
    return TRUE;
  }
  platform::Post(hwnd, msg, wParam, lParam);
  return TRUE;
}

LRESULT SendMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  WindowRec* w = FindWindowRec(hwnd);
  if (!w || !w->proc) return 0;
  return w->proc(hwnd, msg, wParam, lParam);
}

static bool Matches(const MSG& m, HWND hwnd, UINT lo, UINT hi) {
  if (hwnd && m.hwnd != hwnd) return false;
  if (lo == 0 && hi == 0) return true;
  return m.message >= lo && m.message <= hi;
}

BOOL PeekMessage(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeFlags) {
  using namespace platform;
  if (!msg) return FALSE;
  PollDriver(false);
  State& s = CoreState();
  for (auto it = s.queue.begin(); it != s.queue.end();) {
    MSG m = *it;
    if (HandleValue(m.hwnd) == kKeyboardHandle) {
      m.hwnd = KeyTarget();
      if (!m.hwnd) {  // nobody to type to: the key is lost, as on a desktop with no focus
        it = s.queue.erase(it);
        continue;
      }
    }
    if (!Matches(m, hwnd, filterMin, filterMax)) {
      ++it;
      continue;
    }
    *msg = m;
    GetCursorPos(&msg->pt);
    if (removeFlags & PM_REMOVE) {
      s.queue.erase(it);
      NoteKey(*msg);
    }
    return TRUE;
  }
  // The quit message comes once the posted messages are gone, as WM_PAINT does.
  if (s.quitPending && !hwnd && Matches(MSG{nullptr, WM_QUIT, 0, 0, 0, {}}, nullptr, filterMin, filterMax)) {
    *msg = MSG{};
    msg->message = WM_QUIT;
    msg->wParam = static_cast<WPARAM>(s.quitCode);
    if (removeFlags & PM_REMOVE) s.quitPending = false;
    return TRUE;
  }
  auto& pending = PaintPending();
  for (auto it = pending.begin(); it != pending.end(); ++it) {
    if (!FindWindowRec(*it)) continue;
    MSG m{*it, WM_PAINT, 0, 0, 0, {}};
    if (!Matches(m, hwnd, filterMin, filterMax)) continue;
    *msg = m;
    if (removeFlags & PM_REMOVE) pending.erase(it);
    return TRUE;
  }
  MSG timer;
  if (DueTimerMessage([&](const MSG& m) { return Matches(m, hwnd, filterMin, filterMax); },
                      (removeFlags & PM_REMOVE) != 0,
                      &timer)) {
    *msg = timer;
    GetCursorPos(&msg->pt);
    return TRUE;
  }
  return FALSE;
}

BOOL GetMessage(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax) {
  while (!PeekMessage(msg, hwnd, filterMin, filterMax, PM_REMOVE)) WaitMessage();
  return msg->message != WM_QUIT;
}

BOOL WaitMessage() {
  using namespace platform;
  State& s = CoreState();
  // Coming back into sight ends the wait too: the application's idle work goes on.
  const bool unseen = !HostVisible();
  for (;;) {
    PollDriver(false);
    if (!s.queue.empty() || s.quitPending) return TRUE;
    if (unseen && HostVisible()) return TRUE;
    for (HWND h : PaintPending())
      if (FindWindowRec(h)) return TRUE;
    const int timeout = TimeToNextTimer();
    if (timeout == 0) return TRUE;
    PollDriver(true, timeout);
  }
}

BOOL TranslateMessage(const MSG* msg) {
  // Characters arrive from the driver as WM_CHAR already; this only says whether msg was a key.
  if (!msg) return FALSE;
  return msg->message == WM_KEYDOWN || msg->message == WM_SYSKEYDOWN;
}

LRESULT DispatchMessage(const MSG* msg) {
  if (!msg || !msg->hwnd) return 0;
  if (msg->message == WM_TIMER && msg->lParam) {
    reinterpret_cast<TIMERPROC>(msg->lParam)(msg->hwnd, WM_TIMER, msg->wParam, msg->time);
    return 0;
  }
  return SendMessage(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

void PostQuitMessage(int exitCode) {
  CoreState().quitPending = true;
  CoreState().quitCode = exitCode;
}
