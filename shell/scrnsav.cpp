// The saver window closes on any mouse movement, button, key or loss of activation. Input never
// acts directly: every handler posts WM_CLOSE to the window, and the close happens when that
// message is dispatched, from whichever loop gets to it first.
#include "shell/scrnsav.h"

#include <cstdio>
#include <cstring>

#include "platform/safe_text.h"

namespace {
// Run compares the complete command line with these two, including case, so a string such as "/C"
// or "/c 12" takes the saver path.
constexpr char kSwitchSlash[] = "/c";
constexpr char kSwitchDash[] = "-c";
constexpr char kDesktopCaption[] = "Desktop";

constexpr TResponseTableEntry kSaverEntries[] = {
    OnMessage<&TScrnSavWindow::EvMouseMove>(WM_MOUSEMOVE),
    OnMessage<&TScrnSavWindow::EvButtonDown>(WM_LBUTTONDOWN),
    OnMessage<&TScrnSavWindow::EvButtonDown>(WM_RBUTTONDOWN),
    OnMessage<&TScrnSavWindow::EvButtonDown>(WM_MBUTTONDOWN),
    OnMessage<&TScrnSavWindow::EvActivate>(WM_ACTIVATE),
    OnMessage<&TScrnSavWindow::EvActivateApp>(WM_ACTIVATEAPP),
    OnMessage<&TScrnSavWindow::EvKeyDown>(WM_KEYDOWN),
    OnMessage<&TScrnSavWindow::EvKeyDown>(WM_SYSKEYDOWN),
    OnMessage<&TScrnSavWindow::EvSysCommand>(WM_SYSCOMMAND),
};
}  // namespace

// ---- TScrnSavApp ----------------------------------------------------------------------------

TScrnSavApp::TScrnSavApp(const char* name) : TApplication(name) {}

TScrnSavApp::~TScrnSavApp() = default;

// Configuration mode runs the dialog modally and returns without entering TApplication::Run; any
// other command line goes through the normal application run.
int TScrnSavApp::Run() {
  const std::string& cmd = GetCmdLine();
  if (cmd != kSwitchSlash && cmd != kSwitchDash) {
    configMode = 0;
    return TApplication::Run();
  }
  configMode = 1;
  CreateConfigDialog();
  HWND desktop = FindWindow(MAKEINTATOM(DIALOG_CLASS_ATOM), kDesktopCaption);
  // Wraps a window that already exists, so the settings dialog can have the open "Desktop" dialog
  // as its parent; when none is found the dialog keeps the parent it was built with.
  TWindow* alias = desktop ? new TWindow(desktop, nullptr) : nullptr;
  // Null when CreateConfigDialog was not overridden, since the base version creates nothing.
  if (configDialog) {
    if (alias) configDialog->SetParent(alias);
    configDialog->Execute();
  } else {
    platform::PrintMessageLine(GetName() + ": this screen saver has no settings to configure");
  }
  // The dialog is deleted before the alias because the alias may be its parent.
  delete configDialog;
  configDialog = nullptr;
  delete alias;
  return Status;
}

void TScrnSavApp::InitMainWindow() {
  configMode = 0;
  CreateSaverWindow();
  if (saverWindow) SetMainWindow(saverWindow);
}

// True asks for another idle call at once, so the window's IdleStep decides how long idle work
// goes on; in configuration mode there is none.
bool TScrnSavApp::IdleAction(long) {
  if (configMode) return false;
  return saverWindow && saverWindow->IdleStep() != 0;
}

void TScrnSavApp::CreateSaverWindow() { saverWindow = new TScrnSavWindow(nullptr, nullptr, nullptr); }

void TScrnSavApp::CreateConfigDialog() {}

// ---- TScrnSavWindow -------------------------------------------------------------------------

TScrnSavWindow::TScrnSavWindow(TWindow* parent, const char* title, TModule* module)
    : TFrameWindow(parent, title, nullptr, false, module) {
  // ShowCursor moves a display count rather than setting a flag; the destructor's increment
  // balances this decrement.
  ShowCursor(FALSE);
  Attr.Style = WS_POPUP;
}

TScrnSavWindow::~TScrnSavWindow() { ShowCursor(TRUE); }

// The base call comes first because MoveWindow needs Handle. The cursor position is taken before
// the window grows over the screen, so a mouse message caused by that change alone matches it and
// does not close the saver.
void TScrnSavWindow::SetupWindow() {
  TFrameWindow::SetupWindow();
  POINT pt;
  GetCursorPos(&pt);
  initialCursor.x = static_cast<int16_t>(pt.x);
  initialCursor.y = static_cast<int16_t>(pt.y);
  RECT r;
  GetWindowRect(GetDesktopWindow(), &r);
  MoveWindow(Handle, r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE);
}

const TResponseTable* TScrnSavWindow::GetResponseTable() const {
  static const TResponseTable table = MakeResponseTable(TFrameWindow::GetResponseTable(), kSaverEntries);
  return &table;
}

int16_t TScrnSavWindow::IdleStep() { return 0; }

const char* TScrnSavWindow::GetClassName() { return "OWLScreenSaverClass"; }

// The base fills in the class first and these lines then change it. With the null brush, erasing
// the background paints nothing.
void TScrnSavWindow::GetWindowClass(WNDCLASS& wc) {
  TFrameWindow::GetWindowClass(wc);
  wc.hIcon = nullptr;
  wc.style |= CS_SAVEBITS;
  wc.hbrBackground = reinterpret_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
}

void TScrnSavWindow::PostCloseRequest() { PostMessage(Handle, WM_CLOSE, 0, 0); }

// Each half of lParam is a signed 16-bit coordinate, so 0xFFFB reads as -5, the same form
// initialCursor is kept in. The comparison needs client and screen coordinates to agree, as they
// do for a borderless window at 0,0.
LRESULT TScrnSavWindow::EvMouseMove(WPARAM, LPARAM lParam) {
  auto x = static_cast<int16_t>(LOWORD(static_cast<uintptr_t>(lParam)));
  auto y = static_cast<int16_t>(HIWORD(static_cast<uintptr_t>(lParam)));
  if (x != initialCursor.x || y != initialCursor.y) PostCloseRequest();
  return 0;
}

void TScrnSavWindow::EvButtonDown() { PostCloseRequest(); }

LRESULT TScrnSavWindow::EvActivate(WPARAM wParam, LPARAM) {
  // Only the low word is the activation state; the high word tells whether the window is
  // minimized.
  if (LOWORD(wParam) == WA_INACTIVE) PostCloseRequest();
  return 0;
}

LRESULT TScrnSavWindow::EvActivateApp(WPARAM wParam, LPARAM) {
  if (wParam == 0) PostCloseRequest();
  return 0;
}

void TScrnSavWindow::EvKeyDown() { PostCloseRequest(); }

// The system uses the low four bits of wParam itself, so they are masked off before comparing:
// 0xF142 becomes 0xF140, which is SC_SCREENSAVE.
LRESULT TScrnSavWindow::EvSysCommand(WPARAM wParam, LPARAM lParam) {
  // The system's own screen saver must not start over this one.
  if ((wParam & 0xFFF0) == SC_SCREENSAVE) return 0;
  return DefaultProcessing(WM_SYSCOMMAND, wParam, lParam);
}
