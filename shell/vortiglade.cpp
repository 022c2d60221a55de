/*
 * Connects the fractal engine to the general screen saver. The application's overrides choose
 * which window and which dialog the base class runs, and the window passes its idle time to the
 * engine. The first idle step with a window handle draws the splash and then calls CreateEngine,
 * whose result is kept in engineStarted; while that is zero, the next step tries again. Closing
 * calls RequestStop before the base class handles the close, and DestroyEngine runs in the
 * window's destructor.
 */
#include "shell/vortiglade.h"

#include "engine/mandelbr.h"
#include "resources/resource_ids.h"
#include "settings/scrnsavdlg.h"

int16_t engineStarted = 0;

void ResetEngineStartedForTesting() { engineStarted = 0; }

namespace {
constexpr TResponseTableEntry kFractalEntries[] = {
    OnMessage<&TMyScrnSavWindow::EvClose>(WM_CLOSE),
};
constexpr int kSplashWidth = 320;
constexpr int kSplashHeight = 240;
}  // namespace

// ---- TMyScrnSavApp --------------------------------------------------------------------------

void TMyScrnSavApp::CreateSaverWindow() { saverWindow = new TMyScrnSavWindow(nullptr, kAppName, nullptr); }

void TMyScrnSavApp::CreateConfigDialog() { configDialog = new TScrnSavDlg(nullptr, IDD_CONFIGURE, this); }

// ---- TMyScrnSavWindow -----------------------------------------------------------------------

TMyScrnSavWindow::TMyScrnSavWindow(TWindow* parent, const char* title, TModule* module)
    : TScrnSavWindow(parent, title, module),
      screenW(static_cast<int16_t>(GetSystemMetrics(SM_CXSCREEN))),
      screenH(static_cast<int16_t>(GetSystemMetrics(SM_CYSCREEN))) {}

TMyScrnSavWindow::~TMyScrnSavWindow() { DestroyEngine(); }

const TResponseTable* TMyScrnSavWindow::GetResponseTable() const {
  static const TResponseTable table = MakeResponseTable(TScrnSavWindow::GetResponseTable(), kFractalEntries);
  return &table;
}

int16_t TMyScrnSavWindow::IdleStep() {
  if (Handle && engineStarted == 0) {
    HDC dc = GetDC(Handle);
    HDC mem = CreateCompatibleDC(dc);
    HBITMAP splash = LoadBitmap(Module ? Module->GetInstance() : GetModuleInstance(), MAKEINTRESOURCE(IDB_SPLASH));
    HGDIOBJ previous = SelectObject(mem, splash);
    // 16-bit division truncates toward zero, so a narrow screen puts the splash at 0, not -1.
    auto x = static_cast<int16_t>((screenW - kSplashWidth) / 2);
    // On a 1280 by 720 screen the splash's corner lands at 480,240.
    auto y = static_cast<int16_t>((screenH - kSplashHeight) / 2);
    BitBlt(dc, x, y, kSplashWidth, kSplashHeight, mem, 0, 0, SRCCOPY);
    // A bitmap cannot be deleted while it is selected into a device context, so the earlier one
    // goes back first.
    SelectObject(mem, previous);
    DeleteObject(splash);
    ReleaseDC(Handle, dc);
    DeleteDC(mem);
    engineStarted = CreateEngine(Handle);
  }
  // The engine's answer goes back through IdleAction: nonzero brings another step at once.
  return StepEngine();
}

const char* TMyScrnSavWindow::GetClassName() { return kAppName; }

void TMyScrnSavWindow::GetWindowClass(WNDCLASS& wc) {
  TScrnSavWindow::GetWindowClass(wc);
  // Replaces the base's null brush, so erasing the background paints the window black.
  wc.hbrBackground = reinterpret_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
}

void TMyScrnSavWindow::EvClose() {
  RequestStop();
  ShowCursor(TRUE);
  TScrnSavWindow::EvClose();
}

// ---- Main function --------------------------------------------------------------------------

int SaverMain(int, char**) {
  // Declared outside the inner block so that the application is destroyed before the status is
  // returned.
  int status;
  {
    TMyScrnSavApp app(kAppName);
    status = app.Run();
  }
  return status;
}
