// Internal to the platform: what the dialog manager (dialog.cpp) and the standard controls
// (controls.cpp) tell each other. Nothing outside platform/ includes this.
#pragma once

#include "platform/winapi.h"

namespace platform {

// Registers the BUTTON, EDIT and STATIC classes if this window system does not have them yet.
void RegisterControlClasses();

// A control took the focus: its dialog remembers it for reactivation and moves the default-button
// look to a focused push button (back to the template's default for any other control).
void NoteControlFocus(HWND control);

}  // namespace platform
