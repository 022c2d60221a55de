// IDD_CONFIGURE: the dialog in which the user sets the first iteration ceiling, the zoom factor of
// each tour step and the status line. Positions and sizes are dialog units; the order of the
// controls is also the order in which Tab visits those that are tab stops.
#include "resources/configure_dialog.h"

namespace {

constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;

constexpr DialogItemTemplate kItems[] = {
    {IDC_FRACTALGROUP, "BUTTON", kChild | BS_GROUPBOX, "Fractal Type", 8, 8, 69, 51},
    {IDC_MANDELBROT, "BUTTON", kChild | BS_CHECKBOX | WS_TABSTOP, "Mandelbrot", 16, 24, 48, 12},
    {IDC_JULIA, "BUTTON", kChild | BS_3STATE, "Julia", 16, 40, 48, 12},
    {IDOK, "BUTTON", kChild | BS_DEFPUSHBUTTON | WS_TABSTOP, "OK", 88, 12, 44, 20},
    {IDCANCEL, "BUTTON", kChild | BS_PUSHBUTTON | WS_TABSTOP, "Cancel", 88, 40, 44, 20},
    {IDC_CALCULATINGGROUP, "BUTTON", kChild | BS_GROUPBOX, "Calculating", 12, 68, 113, 68},
    {IDC_MAXITERATIONS, "EDIT", kChild | ES_LEFT | WS_BORDER | WS_TABSTOP, "", 88, 80, 23, 12},
    {IDC_LABEL, "STATIC", kChild | SS_RIGHT | WS_GROUP, "Max Iterations:", 20, 80, 66, 12},
    {IDC_LABEL, "STATIC", kChild | SS_RIGHT | WS_GROUP, "Zoom Factor:", 20, 100, 66, 12},
    {IDC_ZOOMFACTOR, "EDIT", kChild | ES_LEFT | WS_BORDER | WS_TABSTOP, "", 88, 100, 23, 12},
    {IDC_SHOWSTATUS, "BUTTON", kChild | BS_AUTOCHECKBOX | WS_TABSTOP, "Show status line", 24, 120, 88, 12},
};

constexpr DWORD kDialogStyle = WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;
static_assert(kDialogStyle == 0x90C800C0);

}  // namespace

const DialogTemplate kConfigureDialog = {
    34, 25, 139, 171, kDialogStyle, "Vortiglade Screen Saver", "MS Sans Serif", 8, kItems,
    static_cast<int>(sizeof kItems / sizeof kItems[0]),
};
