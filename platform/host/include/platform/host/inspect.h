// What tests and the tour recorder read and reset: the screen as composed, live object counts,
// bitmaps' pixels. The program itself never includes this.
#pragma once

#include "platform/host/driver.h"
#include "platform/host/surface.h"
#include "platform/winapi.h"

namespace platform {

// What the screen shows in area (screen coordinates): the desktop colour, then every visible
// top-level window bottom to top, stopping below `below` when it is given.
constexpr COLORREF kDesktopColor = 0x00808000;  // the classic teal desktop
void ComposeScreen(Surface& out, const RECT& area, HWND below = nullptr);

// Live object counts, so tests can show nothing leaks.
struct GdiCounts {
  int bitmaps = 0;
  int brushes = 0;
  int fonts = 0;
  int dcs = 0;  // window and memory contexts
};
GdiCounts GetGdiCounts();
// A live bitmap's pixels, for tests and the recorder; null for anything else.
Surface* BitmapSurface(HBITMAP bitmap);
int CursorCount();
int LiveWindowCount();

// Back to a fresh process state: windows destroyed, queue and quit flag cleared, cursor counter
// 0, key state released, classes unregistered. GDI objects the test still holds stay counted.
void ResetWindowSystem();

}  // namespace platform
