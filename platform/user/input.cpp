// Input: what the host reports (pointer, buttons, keys, characters, activation, focus,
// placement, close requests) becomes messages in the queue or changes of activation, run at once
// or, during a poll of the driver, after it. Also the key state, the cursor and the metrics.
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "platform/host/driver.h"
#include "platform/winapi.h"
#include "user/core.h"
#include "user/window_record.h"

namespace platform {
namespace {

// Deepest visible child of w containing the point given in w's client coordinates.
HWND ChildAt(WindowRec& w, POINT pt) {
  for (auto it = w.children.rbegin(); it != w.children.rend(); ++it) {
    WindowRec* c = FindWindowRec(*it);
    if (!c || !c->visible) continue;
    if (PtInRect(&c->rect, pt)) {
      // A control can be transparent to the mouse (a group box is).
      if (SendMessage(*it, WM_NCHITTEST, 0, 0) == HTTRANSPARENT) continue;
      POINT inner{pt.x - c->rect.left, pt.y - c->rect.top};
      return ChildAt(*c, inner);
    }
  }
  return w.handle;
}

HWND WindowAtScreen(int x, int y) {
  auto& z = CoreState().zOrder;
  for (auto it = z.rbegin(); it != z.rend(); ++it) {
    WindowRec* w = FindWindowRec(*it);
    if (!w || !w->visible) continue;
    if (PtInRect(&w->rect, POINT{x, y}))
      return ChildAt(*w, POINT{x - w->rect.left, y - w->rect.top});
  }
  return nullptr;
}

LPARAM ClientPoint(HWND target, int x, int y) {
  POINT pt{x, y};
  ScreenToClient(target, &pt);
  return MAKELPARAM(static_cast<unsigned>(pt.x) & 0xFFFF, static_cast<unsigned>(pt.y) & 0xFFFF);
}

}  // namespace

// The key state is what the key messages taken so far have said, as a program reading its
// queue would expect it.
void NoteKey(const MSG& m) {
  const bool down = m.message == WM_KEYDOWN || m.message == WM_SYSKEYDOWN;
  const bool up = m.message == WM_KEYUP || m.message == WM_SYSKEYUP;
  if ((down || up) && m.wParam <= 0xFF) CoreState().keyDown[m.wParam] = down;
}

void InjectMouseMove(int x, int y) {
  HostEvent([=] {
    State& s = CoreState();
    HWND target = s.capture && FindWindowRec(s.capture) ? s.capture : WindowAtScreen(x, y);
    if (!target || !VisibleAndEnabled(target)) return;
    Post(target, WM_MOUSEMOVE, 0, ClientPoint(target, x, y));
  });
}

namespace {

// A second press of the same button on the same window, soon and near the first, is a double
// click for a window whose class asks for them (CS_DBLCLKS), as Windows' defaults have it.
constexpr uint64_t kDoubleClickMs = 500;
constexpr int kDoubleClickSlop = 2;  // pixels either way
struct LastPress {
  HWND target = nullptr;
  MouseButton button = MouseButton::Left;
  uint64_t at = 0;
  int x = 0, y = 0;
  bool armed = false;
};
LastPress lastPress;

bool IsDoubleClick(HWND target, MouseButton button, int x, int y) {
  const uint64_t now = platform::GetDriver().Milliseconds();
  const LastPress last = lastPress;
  const bool dbl = last.armed && last.target == target && last.button == button && now - last.at <= kDoubleClickMs &&
                   std::abs(x - last.x) <= kDoubleClickSlop && std::abs(y - last.y) <= kDoubleClickSlop;
  WindowRec* w = FindWindowRec(target);
  const bool wants = w && (w->classStyle & CS_DBLCLKS);
  // A double click ends the pair: a third press starts a new one.
  lastPress = LastPress{target, button, now, x, y, !(dbl && wants)};
  return dbl && wants;
}

void MouseButtonNow(MouseButton button, bool down, int x, int y) {
  State& s = CoreState();
  HWND target = s.capture && FindWindowRec(s.capture) ? s.capture : WindowAtScreen(x, y);
  if (down) s.capture = target;
  else s.capture = nullptr;
  if (!target || !VisibleAndEnabled(target)) return;
  const bool dbl = down && IsDoubleClick(target, button, x, y);
  UINT msg = 0;
  switch (button) {
    case MouseButton::Left: msg = dbl ? WM_LBUTTONDBLCLK : down ? WM_LBUTTONDOWN : WM_LBUTTONUP; break;
    case MouseButton::Right: msg = dbl ? WM_RBUTTONDBLCLK : down ? WM_RBUTTONDOWN : WM_RBUTTONUP; break;
    case MouseButton::Middle: msg = dbl ? WM_MBUTTONDBLCLK : down ? WM_MBUTTONDOWN : WM_MBUTTONUP; break;
  }
  if (down) {
    // A click on an inactive top-level window activates it first.
    WindowRec* top = TopLevelOf(target, nullptr);
    if (top && s.active != top->handle) Activate(top->handle);
  }
  Post(target, msg, 0, ClientPoint(target, x, y));
}
}  // namespace

void InjectMouseButton(MouseButton button, bool down, int x, int y) {
  HostEvent([=] { MouseButtonNow(button, down, x, y); });
}

HWND KeyTarget() {
  State& s = CoreState();
  if (s.focus && FindWindowRec(s.focus)) return s.focus;
  if (s.active && FindWindowRec(s.active)) return s.active;
  return nullptr;
}

void InjectKey(UINT vk, bool down, bool alt) {
  HostEvent([=] {
    HWND target = MakeHandle(kKeyboardHandle);
    UINT msg = alt ? (down ? WM_SYSKEYDOWN : WM_SYSKEYUP) : (down ? WM_KEYDOWN : WM_KEYUP);
    LPARAM lp = 1 | (alt ? (1 << 29) : 0) | (down ? 0 : (3 << 30));
    Post(target, msg, vk, lp);
  });
}

void InjectChar(unsigned ch) {
  HostEvent([=] { Post(MakeHandle(kKeyboardHandle), WM_CHAR, ch, 1); });
}

namespace {
void ActivationNow(bool active) {
  State& s = CoreState();
  if (active) {
    bool was = s.appActive;
    s.appActive = true;
    if (!was)
      for (HWND h : s.zOrder) Post(h, WM_ACTIVATEAPP, 1, 0);
    if (!s.active) {
      for (auto it = s.zOrder.rbegin(); it != s.zOrder.rend(); ++it) {
        if (VisibleAndEnabled(*it)) {
          Activate(*it);
          break;
        }
      }
    }
    return;
  }
  if (!s.appActive && !s.active) return;
  s.appActive = false;
  if (s.active) Post(s.active, WM_ACTIVATE, WA_INACTIVE, 0);
  for (HWND h : s.zOrder) Post(h, WM_ACTIVATEAPP, 0, 0);
  s.active = nullptr;
  s.focus = nullptr;
}

}  // namespace

void InjectActivation(bool active) {
  HostEvent([=] { ActivationNow(active); });
}

void InjectClose(HWND hwnd) {
  HostEvent([=] {
    if (FindWindowRec(hwnd)) Post(hwnd, WM_CLOSE, 0, 0);
  });
}

void ReportFocus(HWND hwnd) {
  HostEvent([=] {
    WindowRec* w = FindWindowRec(hwnd);
    if (!w || IsChild(*w) || (w->style & WS_DISABLED)) return;
    if (!FindWindowRec(CoreState().active)) ActivationNow(true);
    if (CoreState().active != hwnd && FindWindowRec(hwnd)) Raise(hwnd);
  });
}

void ReportPlacement(HWND hwnd, const RECT& rect) {
  HostEvent([=] {
    WindowRec* w = FindWindowRec(hwnd);
    if (!w || IsChild(*w)) return;
    const bool resized =
        rect.right - rect.left != w->rect.right - w->rect.left || rect.bottom - rect.top != w->rect.bottom - w->rect.top;
    PlaceWindow(hwnd, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, resized, false);
  });
}

}  // namespace platform

using platform::CoreState;

// ---- Cursor and metrics ---------------------------------------------------------------------

int ShowCursor(BOOL show) {
  int& count = CoreState().cursorCount;
  int before = count;
  count += show ? 1 : -1;
  if ((before >= 0) != (count >= 0)) platform::GetDriver().SetCursorVisible(count >= 0);
  return count;
}

BOOL GetCursorPos(POINT* pt) {
  if (!pt) return FALSE;
  *pt = platform::GetDriver().CursorPos();
  return TRUE;
}

HCURSOR LoadCursor(HINSTANCE, const char* name) {
  // One arrow cursor; the host draws it.
  return name ? reinterpret_cast<HCURSOR>(static_cast<uintptr_t>(OCR_NORMAL)) : nullptr;
}

HICON LoadIcon(HINSTANCE, const char* name) {
  return name ? reinterpret_cast<HICON>(reinterpret_cast<uintptr_t>(name)) : nullptr;
}

short GetKeyState(int vk) {
  if (vk < 0 || vk > 0xFF) return 0;
  return CoreState().keyDown[vk] ? static_cast<short>(0x8000) : 0;
}

int GetSystemMetrics(int index) {
  RECT r = platform::GetDriver().DesktopRect();
  switch (index) {
    case SM_CXSCREEN: return r.right - r.left;
    case SM_CYSCREEN: return r.bottom - r.top;
    default: return 0;
  }
}
