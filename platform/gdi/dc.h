// Internal to the platform: what the window system asks of GDI. GDI draws into surfaces and
// knows no window; a window's context is made here with a function that says, each time the
// context draws, where the window's pixels are (user/window_dc.cpp supplies it).
#pragma once

#include "platform/host/surface.h"
#include "platform/winapi.h"

namespace platform::gdi {

// Where a context draws: the target surface, the origin of its coordinates and the clip.
struct DrawTarget {
  Surface* surface = nullptr;  // null: the context draws nowhere
  POINT origin{0, 0};
  RECT clip{0, 0, 0, 0};  // in surface coordinates
};
using WindowTargetFn = DrawTarget (*)(HWND hwnd);

// A window's context; it asks target for the window's pixels whenever it draws.
HDC CreateWindowDc(HWND hwnd, WindowTargetFn target);
// Deletes hwnd's window context and gives the area it drew in (surface coordinates); false,
// deleting nothing, when hdc is not a window context of hwnd.
bool DeleteWindowDc(HDC hdc, HWND hwnd, RECT* dirty);

// True for a null handle and for the stock NULL_BRUSH: nothing is painted.
bool IsNullBrush(HBRUSH brush);

}  // namespace platform::gdi
