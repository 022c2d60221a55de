// Internal to the window-system core (window.cpp, window_class.cpp, queue.cpp, focus.cpp,
// input.cpp, host_side.cpp, window_dc.cpp, timer.cpp): its state and what its parts ask of each
// other. The dialog manager and the controls see only
// window_record.h.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/host/driver.h"
#include "platform/winapi.h"
#include "user/window_record.h"

namespace platform {

struct ClassRec {
  std::string name;
  ATOM atom = 0;
  WNDCLASS wc;
};

constexpr uintptr_t kDesktopHandle = 1;
// Keyboard input waits in the queue under this handle and goes to whichever window has the
// focus when it is read, so keys typed ahead of a Tab reach the control the Tab moved to.
constexpr uintptr_t kKeyboardHandle = 2;
constexpr uintptr_t kFirstHandle = 0x100;

struct State {
  std::vector<std::unique_ptr<ClassRec>> classes;
  ATOM nextAtom = 0xC000;
  std::map<uintptr_t, std::unique_ptr<WindowRec>> windows;
  std::vector<HWND> zOrder;  // top-level windows, bottom first
  uintptr_t nextHandle = kFirstHandle;
  std::deque<MSG> queue;
  bool quitPending = false;
  int quitCode = 0;
  HWND active = nullptr;
  HWND focus = nullptr;
  HWND capture = nullptr;
  int cursorCount = 0;
  bool appActive = false;
  bool keyDown[256] = {};  // as the key messages taken from the queue have shown it
  int polling = 0;         // inside the driver's PollEvents or WaitEvents
  uint64_t lastPoll = 0;   // the driver's clock at the last PollEvents
  std::deque<std::function<void()>> hostEvents;  // reported during a poll, run after it
};

// The core's state (window.cpp). Never destroyed, like the GDI tables: code running at exit may
// still look windows up.
State& CoreState();
// The driver the start-up or a test set (host_side.cpp).
std::unique_ptr<Driver>& DriverSlot();
// Milliseconds of the driver's clock, up to driverNow, during which nobody could see the
// program's windows (host_side.cpp). The window system's clock leaves them out: a picture's
// time on show is time someone could see it, and no timer wakes a program nobody sees.
uint64_t UnseenMilliseconds(uint64_t driverNow);
// Seen, with nothing left of earlier unseen time (the reset between tests).
void ResetVisibility();

inline HWND MakeHandle(uintptr_t v) { return reinterpret_cast<HWND>(v); }
inline uintptr_t HandleValue(HWND h) { return reinterpret_cast<uintptr_t>(h); }
inline bool IsDesktop(HWND h) { return HandleValue(h) == kDesktopHandle; }

// window_class.cpp
ClassRec* FindClass(const char* name);
void EnsureSystemClasses();
// queue.cpp
// Runs a host event now, or after the poll when the driver is being polled.
void HostEvent(std::function<void()> event);
void Post(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
// focus.cpp
bool VisibleAndEnabled(HWND h);
void Activate(HWND hwnd);
// Puts a top-level window at the top of the z-order and makes it the active window.
void Raise(HWND hwnd);
// window.cpp
RECT ScreenRectOf(const WindowRec& w);
void NotifyDriver(WindowRec& w);
// Moves and sizes a window; the driver hears of it unless it is the one that asked.
void PlaceWindow(HWND hwnd, int x, int y, int width, int height, bool repaint, bool tellDriver);
// Windows are painted after their background is erased: erased at once, painted (WM_PAINT)
// when the queue has nothing else; these are the windows waiting for their paint.
std::vector<HWND>& PaintPending();
void EraseBackground(HWND hwnd);
void Invalidate(HWND hwnd);
// Erases and invalidates a window and its children.
void RedrawTree(HWND hwnd);
// Destroys a window, what it owns and its children, passing activation on.
void DestroyRec(HWND hwnd);

// input.cpp
// Who reads a key now: the focus, else the active window; null when nobody would.
HWND KeyTarget();
// Notes a key message taken from the queue in the key state.
void NoteKey(const MSG& m);

// Timers (timer.cpp), asked by the queue once it has nothing else to give.
// The WM_TIMER of the first due timer that matches; with remove the timer starts a new period.
bool DueTimerMessage(const std::function<bool(const MSG&)>& matches, bool remove, MSG* out);
// Milliseconds until the earliest timer is due, 0 when one is due now, kWaitForever with none.
int TimeToNextTimer();
void KillTimersOf(HWND hwnd);
void ResetTimers();

}  // namespace platform
