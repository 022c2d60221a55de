// Activation and the keyboard focus: which top-level window is active, which window gets the
// keys, and what enabling, disabling and raising a window do to them.
#include <algorithm>

#include "platform/host/driver.h"
#include "platform/winapi.h"
#include "user/core.h"
#include "user/window_record.h"

namespace platform {

// Climbs from a child through its parents to the top-level window, so a visible, enabled button in
// a disabled dialog gives false. An unknown handle or a broken parent chain also gives false.
bool VisibleAndEnabled(HWND h) {
  for (WindowRec* w = FindWindowRec(h); w; w = IsChild(*w) ? FindWindowRec(w->parent) : nullptr) {
    if (!w->visible || (w->style & WS_DISABLED)) return false;
    if (!IsChild(*w)) return true;
  }
  return false;
}

void Activate(HWND hwnd) {
  State& s = CoreState();
  if (s.active == hwnd) return;
  HWND previous = s.active;
  // Stored before any message goes out, so handlers that ask for the active window see the new
  // one.
  s.active = hwnd;
  if (hwnd) s.appActive = true;
  if (previous && FindWindowRec(previous))
    SendMessage(previous, WM_ACTIVATE, WA_INACTIVE, reinterpret_cast<LPARAM>(hwnd));
  if (hwnd && FindWindowRec(hwnd)) {
    SendMessage(hwnd, WM_ACTIVATE, WA_ACTIVE, reinterpret_cast<LPARAM>(previous));
    // The WM_ACTIVATE handler may have activated another window, hence the second test. Focus
    // already inside this window stays where it is.
    if (s.active == hwnd && (!s.focus || TopLevelOf(s.focus, nullptr) != FindWindowRec(hwnd))) SetFocus(hwnd);
  }
}

// Puts a top-level window at the top of the z-order and makes it the active window.
void Raise(HWND hwnd) {
  // The back of the list is the top; erasing first keeps a single entry per window.
  std::erase(CoreState().zOrder, hwnd);
  CoreState().zOrder.push_back(hwnd);
  Activate(hwnd);
}

}  // namespace platform

using platform::FindWindowRec;
using platform::CoreState;
using platform::WindowRec;

BOOL EnableWindow(HWND hwnd, BOOL enable) {
  WindowRec* w = FindWindowRec(hwnd);
  if (!w) return FALSE;
  BOOL wasDisabled = (w->style & WS_DISABLED) != 0;
  if (enable) w->style &= ~WS_DISABLED;
  else w->style |= WS_DISABLED;
  // No change, no messages: disabling a disabled window compares 1 with !0 and returns 1 here.
  if (wasDisabled == !enable) return wasDisabled;
  if (!enable) {
    // A top-level window also loses focus held by its descendants; a child only its own.
    if (CoreState().focus == hwnd || (CoreState().focus && platform::TopLevelOf(CoreState().focus, nullptr) == w && !platform::IsChild(*w)))
      CoreState().focus = nullptr;
    if (CoreState().capture == hwnd) CoreState().capture = nullptr;
  }
  platform::NotifyDriver(*w);
  SendMessage(hwnd, WM_ENABLE, enable, 0);
  if (w->visible && platform::IsChild(*w)) platform::RedrawTree(hwnd);
  return wasDisabled;
}

BOOL IsWindowEnabled(HWND hwnd) {
  WindowRec* w = FindWindowRec(hwnd);
  return w && !(w->style & WS_DISABLED);
}

// Null clears the focus; an unknown handle returns null and leaves it alone.
HWND SetFocus(HWND hwnd) {
  HWND previous = CoreState().focus;
  if (hwnd && !FindWindowRec(hwnd)) return nullptr;
  if (previous == hwnd) return previous;
  CoreState().focus = hwnd;
  if (previous && FindWindowRec(previous)) SendMessage(previous, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hwnd), 0);
  // Skipped if the WM_KILLFOCUS handler moved the focus elsewhere.
  if (hwnd && CoreState().focus == hwnd) SendMessage(hwnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(previous), 0);
  return previous;
}

HWND GetFocus() { return FindWindowRec(CoreState().focus) ? CoreState().focus : nullptr; }
HWND GetActiveWindow() { return FindWindowRec(CoreState().active) ? CoreState().active : nullptr; }

HWND SetActiveWindow(HWND hwnd) {
  // Read before Raise replaces it.
  HWND previous = GetActiveWindow();
  WindowRec* w = FindWindowRec(hwnd);
  if (!w || platform::IsChild(*w)) return nullptr;
  platform::Raise(hwnd);
  platform::NotifyDriver(*w);
  return previous;
}
