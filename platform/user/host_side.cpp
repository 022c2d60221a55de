// The host side's view of the window system: the driver slot, what a driver reads of windows,
// the composed screen, the live counts tests read, and the reset between tests.
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "platform/host/driver.h"
#include "platform/host/inspect.h"
#include "platform/safe_text.h"
#include "user/core.h"
#include "user/window_record.h"

namespace platform {

std::unique_ptr<Driver>& DriverSlot() {
  static std::unique_ptr<Driver> driver;
  return driver;
}

namespace {
bool hostVisible = true;
uint64_t unseenSince = 0;  // the driver's clock when the windows went out of sight
uint64_t unseenTotal = 0;  // milliseconds out of sight before that
}  // namespace

void ReportVisibility(bool visible) {
  if (visible == hostVisible) return;
  const uint64_t now = HasDriver() ? GetDriver().Milliseconds() : 0;
  if (visible) unseenTotal += now - unseenSince;
  else unseenSince = now;
  hostVisible = visible;
}

bool HostVisible() { return hostVisible; }

uint64_t UnseenMilliseconds(uint64_t driverNow) {
  return unseenTotal + (hostVisible ? 0 : driverNow - unseenSince);
}

void ResetVisibility() {
  hostVisible = true;
  unseenSince = unseenTotal = 0;
}

void SetDriver(std::unique_ptr<Driver> driver) { DriverSlot() = std::move(driver); }
bool HasDriver() { return DriverSlot() != nullptr; }

Driver& GetDriver() {
  if (!DriverSlot()) {
    // A host that runs windows without a driver has a bug no fallback would hide.
    PrintMessageLine(ProgramName() + ": the window system was used before a display driver was set");
    std::abort();
  }
  return *DriverSlot();
}

bool WindowState(HWND hwnd, WindowInfo* info) {
  WindowRec* w = FindWindowRec(hwnd);
  if (!w || !info) return false;
  info->rect = ScreenRectOf(*w);
  info->style = w->style;
  info->visible = w->visible;
  info->enabled = !(w->style & WS_DISABLED);
  info->title = w->title;
  info->owner = w->parent;
  return true;
}

Surface* WindowSurface(HWND hwnd) {
  WindowRec* w = FindWindowRec(hwnd);
  return (w && !IsChild(*w)) ? &w->surface : nullptr;
}

std::vector<HWND> TopLevelWindows() {
  std::vector<HWND> out;
  for (HWND h : CoreState().zOrder) {
    WindowRec* w = FindWindowRec(h);
    if (w && w->visible) out.push_back(h);
  }
  return out;
}

void ComposeScreen(Surface& out, const RECT& area, HWND below) {
  out.Resize(area.right - area.left, area.bottom - area.top, kDesktopColor);
  for (HWND h : CoreState().zOrder) {
    if (h == below) break;
    WindowRec* w = FindWindowRec(h);
    if (!w || !w->visible) continue;
    for (int y = std::max(w->rect.top, area.top); y < std::min(w->rect.bottom, area.bottom); ++y) {
      int sy = y - w->rect.top;
      if (sy >= w->surface.height) break;
      for (int x = std::max(w->rect.left, area.left); x < std::min(w->rect.right, area.right); ++x) {
        int sx = x - w->rect.left;
        if (sx >= w->surface.width) break;
        out.pixels[static_cast<size_t>(y - area.top) * out.width + (x - area.left)] = w->surface.At(sx, sy);
      }
    }
  }
}

void CopyScreenUnder(HWND hwnd) {
  WindowRec* w = FindWindowRec(hwnd);
  if (!w || IsChild(*w)) return;
  Surface under;
  ComposeScreen(under, w->rect, hwnd);
  if (under.width == w->surface.width && under.height == w->surface.height) w->surface.pixels = under.pixels;
}

int CursorCount() { return CoreState().cursorCount; }
int LiveWindowCount() { return static_cast<int>(CoreState().windows.size()); }

}  // namespace platform
