// Placeholder until the dialog manager lands: dialogs cannot be created yet.
#include "platform/resource.h"
#include "platform/winapi.h"

LRESULT DefDlgProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) { return DefWindowProc(hwnd, msg, wParam, lParam); }
// -1 is the Win32 failure result for a dialog that could not be created.
int DialogBoxIndirectParam(HINSTANCE, const DialogTemplate*, HWND, DLGPROC, LPARAM) { return -1; }
BOOL EndDialog(HWND, int) { return FALSE; }
// This helper and the two text helpers look the control up by id on each call and keep no handle;
// a missing control is left to the window function they forward to.
LRESULT SendDlgItemMessage(HWND dialog, int id, UINT msg, WPARAM wParam, LPARAM lParam) {
  return SendMessage(GetDlgItem(dialog, id), msg, wParam, lParam);
}
BOOL CheckDlgButton(HWND, int, UINT) { return FALSE; }
UINT IsDlgButtonChecked(HWND, int) { return 0; }
BOOL SetDlgItemText(HWND dialog, int id, const char* text) { return SetWindowText(GetDlgItem(dialog, id), text); }
UINT GetDlgItemText(HWND dialog, int id, char* buffer, int size) {
  return static_cast<UINT>(GetWindowText(GetDlgItem(dialog, id), buffer, size));
}
