// The system's window classes: the predefined dialog class, whose procedure is the dialog
// manager's DefDlgProc, and the standard controls. Each has the integer atom Windows gives it.
#include "user/system_classes.h"

#include "user/controls.h"

// The window procedure of the predefined dialog class (dialog.cpp).
LRESULT DefDlgProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

namespace platform {
namespace {

WNDCLASS DialogClass() {
  WNDCLASS wc;
  wc.style = CS_SAVEBITS | CS_DBLCLKS;
  wc.lpfnWndProc = DefDlgProc;
  wc.hbrBackground = reinterpret_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH));
  return wc;
}

template <WNDPROC proc, UINT style = 0>
WNDCLASS ControlClass() {
  WNDCLASS wc;
  wc.style = style;
  wc.lpfnWndProc = proc;
  return wc;
}

constexpr SystemClass kSystemClasses[] = {
    {"#32770", DIALOG_CLASS_ATOM, DialogClass},
    {"BUTTON", 0x0080, ControlClass<controls::ButtonProc>},
    // An edit control selects the word under a double click.
    {"EDIT", 0x0081, ControlClass<controls::EditProc, CS_DBLCLKS>},
    {"STATIC", 0x0082, ControlClass<controls::StaticProc>},
};

}  // namespace

std::span<const SystemClass> SystemClasses() { return kSystemClasses; }

}  // namespace platform
