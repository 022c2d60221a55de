// The standard controls that dialog templates use: BUTTON (push buttons, check boxes, three-state
// boxes, group boxes), EDIT (one line of text) and STATIC (a label), in the classic grey 3D look.
//
// One window procedure per class. A control's text is its window text; the rest of its state
// (check state, pressed look, caret and selection) sits in a table beside it. A control repaints
// itself through its own device context as soon as its state changes, and on WM_PAINT, so what
// the user sees is presented at once.
//
// The classes' procedures are in button.cpp, edit.cpp and static.cpp; what they share is in
// control_parts.h. The classes are among the system's (system_classes.cpp), there before any
// program asks for them.
#include "user/control_parts.h"

namespace platform {

std::map<uintptr_t, controls::ControlState>& controls::States() {
  static std::map<uintptr_t, ControlState> states;
  return states;
}

}  // namespace platform
