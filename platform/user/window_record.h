// Internal to the platform: the window records that the dialog manager and the controls share
// with the window-system core. Nothing outside platform/ includes this.
#pragma once

#include <string>
#include <vector>

#include "platform/host/driver.h"
#include "platform/host/surface.h"
#include "platform/winapi.h"

namespace platform {

struct WindowRec {
  HWND handle = nullptr;
  std::string className;
  ATOM atom = 0;
  UINT classStyle = 0;
  HBRUSH background = nullptr;
  WNDPROC proc = nullptr;
  std::string title;
  DWORD style = 0;
  RECT rect;            // top-level: screen coordinates; child: parent's client coordinates
  HWND parent = nullptr;  // a child's parent, or a top-level window's owner
  std::vector<HWND> children;
  int controlId = 0;
  intptr_t userData = 0;
  bool visible = false;
  bool destroying = false;
  Surface surface;  // top-level windows only
};

// Live window record, or null for a destroyed or unknown handle and for the desktop.
WindowRec* FindWindowRec(HWND hwnd);
// The top-level window that holds hwnd's pixels, and hwnd's client origin in that surface.
WindowRec* TopLevelOf(HWND hwnd, POINT* origin);
bool IsChild(const WindowRec& w);
// Gives a top-level window's surface what the screen shows under it.
void CopyScreenUnder(HWND hwnd);

}  // namespace platform
