// Window contexts: GetDC and ReleaseDC. GDI draws; the window system says where a window's
// pixels are and presents what was drawn when the context is released.
#include "gdi/dc.h"
#include "platform/host/driver.h"
#include "platform/host/tour_facts.h"
#include "platform/winapi.h"
#include "user/core.h"
#include "user/window_record.h"

using platform::FindWindowRec;
using platform::WindowRec;

namespace platform {
namespace {
// Where a window's context draws: its top-level window's surface, at the window's client
// origin, clipped to the window and every parent on the way up.
gdi::DrawTarget WindowTarget(HWND hwnd) {
  gdi::DrawTarget t;
  POINT origin;
  WindowRec* top = TopLevelOf(hwnd, &origin);
  WindowRec* w = FindWindowRec(hwnd);
  if (!top || !w) return t;
  t.surface = &top->surface;
  t.origin = origin;
  t.clip = RECT{0, 0, w->rect.right - w->rect.left, w->rect.bottom - w->rect.top};
  OffsetRect(&t.clip, origin.x, origin.y);
  for (WindowRec* p = w; p && IsChild(*p);) {
    WindowRec* parent = FindWindowRec(p->parent);
    if (!parent) break;
    POINT po;
    TopLevelOf(parent->handle, &po);
    RECT pr{0, 0, parent->rect.right - parent->rect.left, parent->rect.bottom - parent->rect.top};
    OffsetRect(&pr, po.x, po.y);
    IntersectRect(&t.clip, &t.clip, &pr);
    p = parent;
  }
  const RECT whole{0, 0, top->surface.width, top->surface.height};
  IntersectRect(&t.clip, &t.clip, &whole);
  return t;
}
}  // namespace
}  // namespace platform

HDC GetDC(HWND hwnd) {
  if (!FindWindowRec(hwnd)) return nullptr;
  return platform::gdi::CreateWindowDc(hwnd, &platform::WindowTarget);
}

int ReleaseDC(HWND hwnd, HDC hdc) {
  RECT dirty;
  if (!platform::gdi::DeleteWindowDc(hdc, hwnd, &dirty)) return 0;
  WindowRec* top = platform::TopLevelOf(hwnd, nullptr);
  if (top && top->visible && !IsRectEmpty(&dirty)) {
    platform::GetDriver().Present(top->handle, dirty);
    platform::NotePresented(top->handle, dirty);
  }
  return 1;
}
