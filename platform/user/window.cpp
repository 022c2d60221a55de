// The window-system core: windows (creation, destruction, z-order, owner, style, placement,
// painting) and the default window procedure. Classes are in window_class.cpp, the message queue
// in queue.cpp, activation and focus in focus.cpp; input, the key state, the cursor and metrics in
// input.cpp; what the host side reads and resets in host_side.cpp; window contexts in
// window_dc.cpp. Their shared state is in core.h. Start reading at queue.cpp for how messages
// flow, here for what a window is.
//
// Everything is single-threaded. Handles are numbers handed out once and never reused, so a
// handle of a destroyed window simply fails to look up. Host input arrives through the Inject*
// and Report* calls of platform/host/driver.h, which post ordinary messages.
//
// The core knows no dialog, control or driver by name: the system's classes come from
// system_classes.cpp, and the driver is whatever the start-up (or a test) set.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "gdi/dc.h"
#include "platform/host/driver.h"
#include "platform/host/inspect.h"
#include "platform/host/text.h"
#include "platform/winapi.h"
#include "user/core.h"
#include "user/system_classes.h"
#include "user/window_record.h"

namespace platform {

// Never destroyed, like the GDI tables: code running at exit may still look windows up.
State& CoreState() {
  static State& state = *new State;
  return state;
}

// A top-level rect is already in screen coordinates. A child's offsets are summed up to its
// top-level window, whose own position is then added: a child at (10, 20) in a window at (100, 50)
// starts at (110, 70).
RECT ScreenRectOf(const WindowRec& w) {
  if (!IsChild(w)) return w.rect;
  POINT origin;
  WindowRec* top = TopLevelOf(w.handle, &origin);
  RECT r{0, 0, w.rect.right - w.rect.left, w.rect.bottom - w.rect.top};
  OffsetRect(&r, origin.x, origin.y);
  if (top) OffsetRect(&r, top->rect.left, top->rect.top);
  return r;
}

// Children are drawn into their top-level window's surface, so the driver hears only of top-level
// windows. Without a driver the call does nothing.
void NotifyDriver(WindowRec& w) {
  if (!IsChild(w) && HasDriver()) GetDriver().WindowChanged(w.handle);
}

// Erasing happens at once, inside the call, not when the paint message comes. Releasing the
// context presents whatever the procedure drew.
void EraseBackground(HWND hwnd) {
  WindowRec* w = FindWindowRec(hwnd);
  if (!w || !w->visible) return;
  HDC dc = GetDC(hwnd);
  SendMessage(hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
  ReleaseDC(hwnd, dc);
}

// Windows are painted after their background is erased: erase now, paint when the queue is idle.
std::vector<HWND>& PaintPending() {
  static std::vector<HWND> pending;
  return pending;
}

// A window is listed at most once, so several invalidations before the next paint lead to a single
// WM_PAINT.
void Invalidate(HWND hwnd) {
  auto& p = PaintPending();
  if (std::find(p.begin(), p.end(), hwnd) == p.end()) p.push_back(hwnd);
}

// Parents go before their children, because a parent's erase may cover the area its children draw
// in. A hidden window ends the descent, which leaves its whole subtree alone.
void RedrawTree(HWND hwnd) {
  WindowRec* w = FindWindowRec(hwnd);
  if (!w || !w->visible) return;
  EraseBackground(hwnd);
  Invalidate(hwnd);
  std::vector<HWND> kids = w->children;
  for (HWND c : kids) RedrawTree(c);
}

void DestroyRec(HWND hwnd) {
  State& s = CoreState();
  WindowRec* w = FindWindowRec(hwnd);
  // The flag stops a second teardown when a handler of WM_DESTROY, or of an owned window's
  // messages, destroys this window again.
  if (!w || w->destroying) return;
  w->destroying = true;
  // Owned top-level windows go first, then the window itself, then its children.
  if (!IsChild(*w)) {
    // The owned windows are collected first, since each DestroyRec below removes its window from
    // the z-order being walked.
    std::vector<HWND> owned;
    for (HWND t : s.zOrder) {
      WindowRec* o = FindWindowRec(t);
      if (o && o->parent == hwnd) owned.push_back(t);
    }
    for (HWND t : owned) DestroyRec(t);
  }
  // Kept now because the record is gone by the time activation is passed on.
  bool wasVisible = w->visible;
  SendMessage(hwnd, WM_DESTROY, 0, 0);
  // The procedure has just run and may have changed the window tables, so the record is looked up
  // afresh after each message.
  w = FindWindowRec(hwnd);
  if (!w) return;
  // A copy, because each child erases itself from this list as it is destroyed.
  std::vector<HWND> kids = w->children;
  for (HWND c : kids) DestroyRec(c);
  SendMessage(hwnd, WM_NCDESTROY, 0, 0);
  w = FindWindowRec(hwnd);
  if (!w) return;
  if (IsChild(*w)) {
    if (WindowRec* p = FindWindowRec(w->parent)) std::erase(p->children, hwnd);
  } else {
    std::erase(s.zOrder, hwnd);
    if (HasDriver()) GetDriver().WindowDestroyed(hwnd);
  }
  // Everything that refers to the handle by value is cleared here: the pending paint, its timers,
  // capture, focus and activation. Otherwise a paint or a timer could still be produced for a
  // window that no longer exists.
  std::erase(PaintPending(), hwnd);
  KillTimersOf(hwnd);
  if (s.capture == hwnd) s.capture = nullptr;
  if (s.focus == hwnd) s.focus = nullptr;
  bool wasActive = s.active == hwnd;
  if (wasActive) s.active = nullptr;
  // This frees the record, so w must not be used below this line.
  s.windows.erase(HandleValue(hwnd));
  // Activation passes to the topmost remaining visible, enabled window.
  if (wasActive && wasVisible) {
    // The z-order runs from bottom to top, so the search starts at its end.
    for (auto it = s.zOrder.rbegin(); it != s.zOrder.rend(); ++it) {
      if (VisibleAndEnabled(*it)) {
        Activate(*it);
        break;
      }
    }
  }
}

// Moves and sizes a window; the driver hears of it unless it is the one that asked.
void PlaceWindow(HWND hwnd, int x, int y, int width, int height, bool repaint, bool tellDriver) {
  WindowRec* w = FindWindowRec(hwnd);
  if (!w) return;
  if (width < 0) width = 0;
  if (height < 0) height = 0;
  // Compared with the old rect, so this must come before the assignment below.
  bool resized = width != w->rect.right - w->rect.left || height != w->rect.bottom - w->rect.top;
  w->rect = RECT{x, y, x + width, y + height};
  // Only top-level windows own pixels; a resized child just gets a different part of its top-level
  // window's surface.
  if (!IsChild(*w) && resized) w->surface.Resize(width, height, 0);
  if (tellDriver) NotifyDriver(*w);
  // Sent even when the position is unchanged. Each coordinate keeps its low 16 bits, so an x of -5
  // travels as 0xFFFB and has to be read back as a signed word.
  SendMessage(hwnd, WM_MOVE, 0, MAKELPARAM(static_cast<unsigned>(x), static_cast<unsigned>(y)));
  // The WM_MOVE handler may have destroyed the window.
  if (resized && FindWindowRec(hwnd))
    SendMessage(hwnd, WM_SIZE, 0, MAKELPARAM(static_cast<unsigned>(width), static_cast<unsigned>(height)));
  w = FindWindowRec(hwnd);
  // A new size forces a redraw even if the caller asked for none; a mere move leaves that to the
  // caller.
  if (w && w->visible && (repaint || resized)) RedrawTree(hwnd);
}

// ---- Internal lookups -----------------------------------------------------------------------

WindowRec* FindWindowRec(HWND hwnd) {
  // The table owns the record, so the pointer holds until DestroyRec or a reset erases the entry.
  // Code that sends a message in between should look the handle up again.
  auto& w = CoreState().windows;
  auto it = w.find(HandleValue(hwnd));
  return it == w.end() ? nullptr : it->second.get();
}

bool IsChild(const WindowRec& w) { return (w.style & WS_CHILD) != 0; }

// Adds up the offsets of the children on the way, but not the top-level window's own position: a
// button at (8, 4) in a panel at (20, 30) gives (28, 34). For a top-level window the origin is (0,
// 0). A broken parent chain returns null.
WindowRec* TopLevelOf(HWND hwnd, POINT* origin) {
  POINT o{0, 0};
  WindowRec* w = FindWindowRec(hwnd);
  while (w && IsChild(*w)) {
    o.x += w->rect.left;
    o.y += w->rect.top;
    w = FindWindowRec(w->parent);
  }
  if (origin) *origin = o;
  return w;
}

// Windows are destroyed first, while their classes and the queue still exist, so their procedures
// see the usual messages; whatever those handlers leave behind is cleared afterwards. The handle
// counter is not reset, so a handle from before the reset cannot name a later window.
void ResetWindowSystem() {
  State& s = CoreState();
  // A copy, since destruction edits the z-order. Owned windows that went with their owner simply
  // fail the lookup when their turn comes.
  std::vector<HWND> tops = s.zOrder;
  for (auto it = tops.rbegin(); it != tops.rend(); ++it) DestroyRec(*it);
  s.windows.clear();
  s.zOrder.clear();
  s.queue.clear();
  PaintPending().clear();
  ResetTimers();
  ResetVisibility();
  s.quitPending = false;
  s.quitCode = 0;
  s.active = s.focus = s.capture = nullptr;
  // A negative count means the cursor is hidden, and the driver must be told to show it before the
  // count is forgotten.
  if (s.cursorCount < 0 && HasDriver()) GetDriver().SetCursorVisible(true);
  s.cursorCount = 0;
  s.classes.clear();
  s.appActive = false;
  std::fill(std::begin(s.keyDown), std::end(s.keyDown), false);
  s.hostEvents.clear();
}

}  // namespace platform

using platform::FindWindowRec;
using platform::CoreState;
using platform::WindowRec;

// ---- Windows --------------------------------------------------------------------------------

HWND CreateWindow(const char* className, const char* title, DWORD style, int x, int y, int width,
                  int height, HWND parent, HMENU menu, HINSTANCE, void* param) {
  using namespace platform;
  // Needed on each call, because a reset empties the class list. Classes already registered are
  // skipped.
  EnsureSystemClasses();
  ClassRec* cls = FindClass(className);
  if (!cls) return nullptr;
  bool child = (style & WS_CHILD) != 0;
  // A child must have a live parent. For a top-level window the parent argument is its owner,
  // which may be null, the desktop or a live window.
  if (child && !FindWindowRec(parent)) return nullptr;
  if (parent && !child && !FindWindowRec(parent) && !IsDesktop(parent)) return nullptr;
  State& s = CoreState();
  auto rec = std::make_unique<WindowRec>();
  HWND hwnd = MakeHandle(s.nextHandle++);
  rec->handle = hwnd;
  rec->className = cls->name;
  rec->atom = cls->atom;
  rec->classStyle = cls->wc.style;
  rec->background = cls->wc.hbrBackground;
  rec->proc = cls->wc.lpfnWndProc;
  rec->title = title ? title : "";
  // The window starts hidden whatever the style says. ShowWindow at the end sets the bit and the
  // flag together, and would return early if the window already counted as visible.
  rec->style = style & ~WS_VISIBLE;
  if (x == CW_USEDEFAULT) x = 0;
  if (y == CW_USEDEFAULT) y = 0;
  if (width == CW_USEDEFAULT || width < 0) width = 0;
  if (height == CW_USEDEFAULT || height < 0) height = 0;
  rec->rect = RECT{x, y, x + width, y + height};
  rec->parent = IsDesktop(parent) ? nullptr : parent;
  // For a child the menu argument carries the control id, by which GetDlgItem finds it.
  rec->controlId = child ? static_cast<int>(reinterpret_cast<intptr_t>(menu)) : 0;
  if (!child) rec->surface.Resize(width, height, 0);
  // The record enters the table and its parent's list before WM_CREATE, so the procedure can
  // already use the handle and create children.
  s.windows[HandleValue(hwnd)] = std::move(rec);
  if (child) FindWindowRec(parent)->children.push_back(hwnd);
  else s.zOrder.push_back(hwnd);

  // The lParam is the caller's param itself, not a CREATESTRUCT as on Windows. An answer of -1
  // cancels the creation.
  if (SendMessage(hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(param)) == -1) {
    DestroyWindow(hwnd);
    return nullptr;
  }
  // The procedure may have destroyed its own window during WM_CREATE without answering -1.
  if (!FindWindowRec(hwnd)) return nullptr;
  if (style & WS_VISIBLE) ShowWindow(hwnd, SW_SHOW);
  return hwnd;
}

BOOL DestroyWindow(HWND hwnd) {
  if (!FindWindowRec(hwnd)) return FALSE;
  platform::DestroyRec(hwnd);
  return TRUE;
}

BOOL IsWindow(HWND hwnd) { return FindWindowRec(hwnd) != nullptr || platform::IsDesktop(hwnd); }

// The result is the earlier visibility, not success. Every command except SW_HIDE counts as a
// plain show, and a call that changes nothing sends no message.
BOOL ShowWindow(HWND hwnd, int cmdShow) {
  WindowRec* w = FindWindowRec(hwnd);
  if (!w) return FALSE;
  bool wasVisible = w->visible;
  bool show = cmdShow != SW_HIDE;
  if (show == wasVisible) return wasVisible;
  w->visible = show;
  if (show) w->style |= WS_VISIBLE;
  else w->style &= ~WS_VISIBLE;
  if (!platform::IsChild(*w)) {
    if (show) {
      // A window that never erases shows what was on the screen under it.
      if (platform::gdi::IsNullBrush(w->background)) platform::CopyScreenUnder(hwnd);
    }
    platform::NotifyDriver(*w);
  }
  SendMessage(hwnd, WM_SHOWWINDOW, show, 0);
  w = FindWindowRec(hwnd);
  if (!w) return wasVisible;
  if (show) {
    platform::RedrawTree(hwnd);
    if (!platform::IsChild(*w) && !(w->style & WS_DISABLED)) platform::Activate(hwnd);
  } else {
    // A hidden child leaves its picture in the shared surface, so the whole top-level window is
    // redrawn over it.
    if (WindowRec* top = platform::TopLevelOf(hwnd, nullptr); top && platform::IsChild(*w))
      platform::RedrawTree(top->handle);
    // A hidden window cannot stay active; the topmost other window that is visible and enabled
    // takes over.
    if (CoreState().active == hwnd) {
      CoreState().active = nullptr;
      for (auto it = CoreState().zOrder.rbegin(); it != CoreState().zOrder.rend(); ++it) {
        if (*it != hwnd && platform::VisibleAndEnabled(*it)) {
          platform::Activate(*it);
          break;
        }
      }
    }
  }
  return wasVisible;
}

// Visible when the window and every parent above it are shown.
BOOL IsWindowVisible(HWND hwnd) {
  WindowRec* w = FindWindowRec(hwnd);
  for (; w; w = platform::IsChild(*w) ? FindWindowRec(w->parent) : nullptr) {
    if (!w->visible) return FALSE;
    if (!platform::IsChild(*w)) return TRUE;
  }
  return FALSE;
}

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint) {
  if (!FindWindowRec(hwnd)) return FALSE;
  platform::PlaceWindow(hwnd, x, y, width, height, repaint != FALSE, true);
  return TRUE;
}

BOOL GetWindowRect(HWND hwnd, RECT* rect) {
  if (!rect) return FALSE;
  if (platform::IsDesktop(hwnd)) {
    *rect = platform::GetDriver().DesktopRect();
    return TRUE;
  }
  WindowRec* w = FindWindowRec(hwnd);
  if (!w) return FALSE;
  *rect = platform::ScreenRectOf(*w);
  return TRUE;
}

// There is no separate frame area, so the client area is the whole window: a rect of (100, 50,
// 300, 200) gives (0, 0, 200, 150).
BOOL GetClientRect(HWND hwnd, RECT* rect) {
  RECT r;
  if (!rect || !GetWindowRect(hwnd, &r)) return FALSE;
  *rect = RECT{0, 0, r.right - r.left, r.bottom - r.top};
  return TRUE;
}

HWND GetDesktopWindow() { return platform::MakeHandle(platform::kDesktopHandle); }

// Only top-level windows are searched, from the bottom of the z-order up. A null class or caption
// matches anything; a given caption must match exactly.
HWND FindWindow(const char* className, const char* caption) {
  platform::EnsureSystemClasses();
  platform::ClassRec* cls = nullptr;
  if (className) {
    cls = platform::FindClass(className);
    if (!cls) return nullptr;
  }
  for (HWND h : CoreState().zOrder) {
    WindowRec* w = FindWindowRec(h);
    if (!w || w->destroying) continue;
    if (cls && w->atom != cls->atom) continue;
    if (caption && w->title != caption) continue;
    return h;
  }
  return nullptr;
}

// For a top-level window this is its owner, since both kinds of link share one field.
HWND GetParent(HWND hwnd) {
  WindowRec* w = FindWindowRec(hwnd);
  return w ? w->parent : nullptr;
}

BOOL SetWindowText(HWND hwnd, const char* text) {
  WindowRec* w = FindWindowRec(hwnd);
  if (!w) return FALSE;
  // The text goes through the window's procedure, so a control can keep it in its own way;
  // DefWindowProc stores it as the title.
  return SendMessage(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : "")) ? TRUE : FALSE;
}

int GetWindowText(HWND hwnd, char* buffer, int size) {
  if (!buffer || size <= 0) return 0;
  if (!FindWindowRec(hwnd)) {
    buffer[0] = 0;
    return 0;
  }
  return static_cast<int>(SendMessage(hwnd, WM_GETTEXT, static_cast<WPARAM>(size), reinterpret_cast<LPARAM>(buffer)));
}

int GetWindowTextLength(HWND hwnd) {
  if (!FindWindowRec(hwnd)) return 0;
  return static_cast<int>(SendMessage(hwnd, WM_GETTEXTLENGTH, 0, 0));
}

// The value is cut to a LONG, so a pointer kept as user data needs GetWindowLongPtr.
LONG GetWindowLong(HWND hwnd, int index) {
  WindowRec* w = FindWindowRec(hwnd);
  if (!w) return 0;
  if (index == GWL_STYLE) return static_cast<LONG>(w->style);
  return static_cast<LONG>(GetWindowLongPtr(hwnd, index));
}

LONG SetWindowLong(HWND hwnd, int index, LONG value) {
  WindowRec* w = FindWindowRec(hwnd);
  if (!w) return 0;
  if (index == GWL_STYLE) {
    LONG old = static_cast<LONG>(w->style);
    // The visible bit follows the window's real state, whatever the caller passes; only ShowWindow
    // changes it.
    w->style = (static_cast<DWORD>(value) & ~WS_VISIBLE) | (w->visible ? WS_VISIBLE : 0);
    return old;
  }
  return static_cast<LONG>(SetWindowLongPtr(hwnd, index, value));
}

intptr_t GetWindowLongPtr(HWND hwnd, int index) {
  WindowRec* w = FindWindowRec(hwnd);
  if (!w || index != GWLP_USERDATA) return 0;
  return w->userData;
}

intptr_t SetWindowLongPtr(HWND hwnd, int index, intptr_t value) {
  WindowRec* w = FindWindowRec(hwnd);
  if (!w || index != GWLP_USERDATA) return 0;
  intptr_t old = w->userData;
  w->userData = value;
  return old;
}

// The rectangle is ignored and the whole window is repainted. A hidden window succeeds without
// queuing anything, as showing it redraws it anyway.
BOOL InvalidateRect(HWND hwnd, const RECT*, BOOL erase) {
  WindowRec* w = FindWindowRec(hwnd);
  if (!w) return FALSE;
  if (!w->visible) return TRUE;
  if (erase) platform::EraseBackground(hwnd);
  platform::Invalidate(hwnd);
  return TRUE;
}

BOOL UpdateWindow(HWND hwnd) {
  auto& p = platform::PaintPending();
  auto it = std::find(p.begin(), p.end(), hwnd);
  if (it == p.end()) return FindWindowRec(hwnd) ? TRUE : FALSE;
  // Removed before the message is sent, so an invalidation made while painting queues a new paint
  // instead of being lost.
  p.erase(it);
  SendMessage(hwnd, WM_PAINT, 0, 0);
  return TRUE;
}

// For a window at (100, 50), the screen point (130, 90) becomes (30, 40). ClientToScreen is the
// inverse.
BOOL ScreenToClient(HWND hwnd, POINT* pt) {
  RECT r;
  if (!pt || !GetWindowRect(hwnd, &r)) return FALSE;
  pt->x -= r.left;
  pt->y -= r.top;
  return TRUE;
}

BOOL ClientToScreen(HWND hwnd, POINT* pt) {
  RECT r;
  if (!pt || !GetWindowRect(hwnd, &r)) return FALSE;
  pt->x += r.left;
  pt->y += r.top;
  return TRUE;
}

// Looks at direct children only, in order of creation, so the first one wins where several share
// an id.
HWND GetDlgItem(HWND dialog, int id) {
  WindowRec* w = FindWindowRec(dialog);
  if (!w) return nullptr;
  for (HWND c : w->children) {
    WindowRec* cw = FindWindowRec(c);
    if (cw && cw->controlId == id) return c;
  }
  return nullptr;
}

int GetDlgCtrlID(HWND hwnd) {
  WindowRec* w = FindWindowRec(hwnd);
  return w ? w->controlId : 0;
}

LRESULT DefWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  WindowRec* w = FindWindowRec(hwnd);
  if (!w) return 0;
  switch (msg) {
    case WM_CLOSE:
      DestroyWindow(hwnd);
      return 0;
    case WM_SYSCOMMAND:
      // The low four bits of the command are not part of it and are masked off: 0xF063 still
      // counts as SC_CLOSE, 0xF060.
      if ((wParam & 0xFFF0) == SC_CLOSE) SendMessage(hwnd, WM_CLOSE, 0, 0);
      return 0;
    case WM_SYSKEYDOWN:
      // Alt+F4 asks the window to close, as the window menu's Close does.
      if (wParam == VK_F4 && !platform::IsChild(*w)) PostMessage(hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
      return 0;
    case WM_ERASEBKGND: {
      // Zero tells the sender that nothing was erased.
      if (!w->background) return 0;
      RECT r;
      GetClientRect(hwnd, &r);
      FillRect(reinterpret_cast<HDC>(wParam), &r, w->background);
      return 1;
    }
    case WM_SETTEXT:
      w->title = lParam ? reinterpret_cast<const char*>(lParam) : "";
      platform::NotifyDriver(*w);
      return TRUE;
    case WM_GETTEXT: {
      int size = static_cast<int>(wParam);
      char* out = reinterpret_cast<char*>(lParam);
      if (!out || size <= 0) return 0;
      // The size includes the terminating zero: the title "Setup" with a size of 4 gives "Set" and
      // returns 3. The check above keeps size - 1 from going negative.
      size_t n = std::min(w->title.size(), static_cast<size_t>(size - 1));
      std::memcpy(out, w->title.data(), n);
      out[n] = 0;
      return static_cast<LRESULT>(n);
    }
    case WM_GETTEXTLENGTH:
      return static_cast<LRESULT>(w->title.size());
    case WM_NCHITTEST:
      return HTCLIENT;
    default:
      return 0;
  }
}

LRESULT CallWindowProc(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return proc ? proc(hwnd, msg, wParam, lParam) : 0;
}
