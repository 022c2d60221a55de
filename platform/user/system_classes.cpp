// The system's window classes: the predefined dialog class, whose procedure is the dialog
// manager's DefDlgProc. The standard controls are registered by the dialog manager when a
// template first needs them.
#include "user/system_classes.h"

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

constexpr SystemClass kSystemClasses[] = {
    {"#32770", DIALOG_CLASS_ATOM, DialogClass},
};

}  // namespace

std::span<const SystemClass> SystemClasses() { return kSystemClasses; }

}  // namespace platform
