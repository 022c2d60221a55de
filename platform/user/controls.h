// Internal to the platform: what the dialog manager (dialog.cpp), the standard controls
// (button.cpp, edit.cpp, static.cpp) and the system's class list tell each other. Nothing outside
// platform/ includes this.
#pragma once

#include "platform/winapi.h"

namespace platform {

// A control took the focus: its dialog remembers it for reactivation and moves the default-button
// look to a focused push button (back to the template's default for any other control).
void NoteControlFocus(HWND control);

namespace controls {
// The window procedures of the BUTTON, EDIT and STATIC classes.
LRESULT ButtonProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT EditProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT StaticProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
}  // namespace controls

}  // namespace platform
