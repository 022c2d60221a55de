/*
 * Ties native windows, dialogs and the message loop to objects that handle messages through
 * response tables. The window procedure finds its object in the window's user data; Dispatch
 * searches the object's table and then the base tables, and a window message that no entry takes
 * goes to DefaultProcessing. While a window is being created, a shared pointer names its object,
 * because messages arrive before CreateWindow returns. TApplication creates the main window first
 * and then loops until that window's destruction posts the quit message.
 */
#include "platform/owl.h"

#include <cstdio>
#include <exception>
#include <new>
#include <stdexcept>

#include "platform/host/driver.h"
#include "platform/host/emergency.h"
#include "platform/host/module.h"
#include "platform/resource.h"

namespace {
TApplication* currentApp = nullptr;
// The object whose window is being created: its procedure attaches it on the first message.
TWindow* creating = nullptr;

constexpr TResponseTableEntry kWindowEntries[] = {
    OnMessage<&TWindow::EvClose>(WM_CLOSE),
};
const TResponseTable kWindowTable = MakeResponseTable(nullptr, kWindowEntries);

// Adds no entries of its own: a frame's lookup passes straight on to the window table.
const TResponseTable kFrameTable{&kWindowTable, nullptr, 0};

constexpr TResponseTableEntry kDialogEntries[] = {
    OnCommand<&TDialog::CmOk>(IDOK),
    OnCommand<&TDialog::CmCancel>(IDCANCEL),
    // Closing a dialog from outside (the host's close button) cancels it, never destroys it.
    OnMessage<&TDialog::CmCancel>(WM_CLOSE),
};
// The base table is searched after these entries, so the WM_CLOSE entry here hides EvClose for
// dialogs.
const TResponseTable kDialogTable = MakeResponseTable(&kWindowTable, kDialogEntries);
}  // namespace

TModule::TModule(const char* name) : name_(name ? name : ""), instance_(GetModuleInstance()) {}

// ---- TWindow --------------------------------------------------------------------------------

TWindow::TWindow(TWindow* parent, const char* title, TModule* module)
    : Parent(parent), Module(module), Title(title ? title : "") {}

// Wraps a window that belongs to someone else: the object is not attached to it, and the
// destructor leaves the window alone. The title is read through a 256-byte buffer, so a longer one
// is cut.
TWindow::TWindow(HWND handle, TModule* module) : Handle(handle), Module(module), alias_(true) {
  char text[256];
  GetWindowText(handle, text, sizeof text);
  Title = text;
}

TWindow::~TWindow() {
  if (alias_) return;
  if (Handle && IsWindow(Handle)) {
    // DestroyWindow sends its messages before it returns, and WM_NCDESTROY makes StdWndProc clear
    // Handle. Derived parts are already gone by then, so virtual calls reach TWindow's own
    // versions.
    HWND h = Handle;
    DestroyWindow(h);
  }
  Detach();
}

void TWindow::SetupWindow() {}

const TResponseTable* TWindow::GetResponseTable() const { return &kWindowTable; }

const char* TWindow::GetClassName() { return "OWLWindow"; }

void TWindow::GetWindowClass(WNDCLASS& wc) {
  wc = WNDCLASS{};
  wc.style = CS_DBLCLKS;
  wc.lpfnWndProc = &TWindow::StdWndProc;
  wc.hInstance = Module ? Module->GetInstance() : GetModuleInstance();
  wc.hIcon = LoadIcon(nullptr, IDI_APPLICATION);
  wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  wc.lpszClassName = GetClassName();
}

bool TWindow::Create() {
  if (Handle) return true;
  const char* className = GetClassName();
  WNDCLASS existing;
  // A class is registered once per name; later windows that return the same name use the first
  // registration, and GetWindowClass is not called for them.
  if (!GetClassInfo(GetModuleInstance(), className, &existing)) {
    WNDCLASS wc;
    GetWindowClass(wc);
    wc.lpszClassName = className;
    if (!RegisterClass(&wc)) return false;
  }
  HWND parentHandle = Parent ? Parent->GetHandle() : nullptr;
  // A handler may create another window while this one is still inside CreateWindow, so the
  // previous pointer is saved and put back afterwards.
  TWindow* outer = creating;
  creating = this;
  HWND hwnd = CreateWindow(className, Title.c_str(), Attr.Style, Attr.X, Attr.Y, Attr.W, Attr.H, parentHandle,
                           reinterpret_cast<HMENU>(static_cast<intptr_t>(Attr.Id)), GetModuleInstance(), nullptr);
  creating = outer;
  if (!hwnd) return false;
  // StdWndProc has normally attached the object by now. If the class was already registered with
  // another procedure, nothing has, and it is done here, before SetupWindow can use Handle.
  if (!Handle) Attach(hwnd);
  SetupWindow();
  return true;
}

LRESULT TWindow::DefaultProcessing(UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProc(Handle, message, wParam, lParam);
}

bool TWindow::CanClose() { return true; }

void TWindow::EvClose() {
  if (CanClose()) Destroy();
}

void TWindow::Destroy(int) {
  if (Handle && IsWindow(Handle)) DestroyWindow(Handle);
}

bool TWindow::Show(int cmdShow) { return Handle && ShowWindow(Handle, cmdShow); }

bool TWindow::Dispatch(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  for (const TResponseTable* t = GetResponseTable(); t; t = t->base) {
    for (size_t i = 0; i < t->count; ++i) {
      const TResponseTableEntry& e = t->entries[i];
      if (e.message != message) continue;
      // Commands match on the low word, the control or menu id; the notification code in the high
      // word plays no part. The first match wins, so a derived table overrides its base.
      if (message == WM_COMMAND && e.commandId != LOWORD(wParam)) continue;
      result = e.handler(*this, wParam, lParam);
      return true;
    }
  }
  return false;
}

LRESULT TWindow::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  if (Dispatch(message, wParam, lParam, result)) return result;
  return DefaultProcessing(message, wParam, lParam);
}

TWindow* TWindow::FromHandle(HWND hwnd) { return reinterpret_cast<TWindow*>(GetWindowLongPtr(hwnd, GWLP_USERDATA)); }

void TWindow::Attach(HWND hwnd) {
  Handle = hwnd;
  SetWindowLongPtr(hwnd, GWLP_USERDATA, reinterpret_cast<intptr_t>(this));
}

void TWindow::Detach() {
  // The user data is cleared only while it still names this object, so detaching cannot cut off
  // another object attached since.
  if (Handle && !alias_ && FromHandle(Handle) == this) SetWindowLongPtr(Handle, GWLP_USERDATA, 0);
  Handle = nullptr;
}

LRESULT TWindow::StdWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  TWindow* w = FromHandle(hwnd);
  // The Handle test lets the object be claimed once: a further window created during the same call
  // does not take it over.
  if (!w && creating && !creating->Handle) {
    w = creating;
    w->Attach(hwnd);
  }
  if (!w) return DefWindowProc(hwnd, message, wParam, lParam);
  LRESULT result = w->HandleMessage(message, wParam, lParam);
  if (message == WM_DESTROY) {
    // The main window's end ends the application's loop, with the application's status.
    TApplication* app = TApplication::Current();
    if (app && app->GetMainWindow() == w) PostQuitMessage(app->Status);
  } else if (message == WM_NCDESTROY) {
    // The user data is read again because handling the message may already have detached the
    // object; w is used only if it is still attached.
    if (FromHandle(hwnd) == w) w->Detach();
  }
  return result;
}

// ---- TFrameWindow ---------------------------------------------------------------------------

TFrameWindow::TFrameWindow(TWindow* parent, const char* title, TWindow* clientWnd, bool, TModule* module)
    : TWindow(parent, title, module), ClientWnd(clientWnd) {
  Attr.Style = WS_OVERLAPPEDWINDOW;
}

const TResponseTable* TFrameWindow::GetResponseTable() const { return &kFrameTable; }

// ---- TDialog --------------------------------------------------------------------------------

TDialog::TDialog(TWindow* parent, const char* resourceId, TModule* module) : TWindow(parent, nullptr, module) {
  // A text name is copied, so the caller's string need not outlive the constructor. An integer id
  // is carried in the pointer value itself and must not be read as text.
  if (resourceId && !IS_INTRESOURCE(resourceId)) {
    resourceName_ = resourceId;
    ResourceId = resourceName_.c_str();
  } else {
    ResourceId = resourceId;
  }
}

const TResponseTable* TDialog::GetResponseTable() const { return &kDialogTable; }

LRESULT TDialog::DefaultProcessing(UINT, WPARAM, LPARAM) {
  // The dialog manager does the rest: a dialog procedure answers "not handled".
  return 0;
}

int TDialog::Execute() {
  const platform::Resource* r = platform::FindResource(platform::ResourceType::Dialog, ResourceId);
  if (!r) return -1;
  HWND owner = Parent ? Parent->GetHandle() : nullptr;
  // Runs modally and returns the value given to EndDialog. The object travels as the init
  // parameter, and DialogProc attaches it at WM_INITDIALOG, before SetupWindow runs.
  int result = DialogBoxIndirectParam(GetModuleInstance(), static_cast<const DialogTemplate*>(r->data), owner,
                                      &TDialog::DialogProc, reinterpret_cast<LPARAM>(this));
  Handle = nullptr;
  return result;
}

void TDialog::CloseWindow(int retValue) {
  if (Handle) EndDialog(Handle, retValue);
}

void TDialog::CmOk() { CloseWindow(IDOK); }

void TDialog::CmCancel() {
  if (Handle) EndDialog(Handle, IDCANCEL);
}

BOOL TDialog::DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* dialog = static_cast<TDialog*>(FromHandle(hwnd));
  if (message == WM_INITDIALOG) {
    dialog = reinterpret_cast<TDialog*>(lParam);
    if (!dialog) return FALSE;
    dialog->Attach(hwnd);
    dialog->SetupWindow();
    return TRUE;
  }
  // Messages that come before WM_INITDIALOG find no object yet and are left to the dialog manager.
  if (!dialog) return FALSE;
  if (message == WM_NCDESTROY) {
    dialog->Detach();
    return FALSE;
  }
  LRESULT result = 0;
  // Reports only whether an entry took the message; the handler's own result is not passed on.
  return dialog->Dispatch(message, wParam, lParam, result) ? TRUE : FALSE;
}

// ---- TApplication ---------------------------------------------------------------------------

TApplication::TApplication(const char* name) : TModule(name), cmdLine_(platform::GetCommandLineText()) {
  currentApp = this;
}

TApplication::~TApplication() {
  if (mainWindow_) {
    TFrameWindow* w = mainWindow_;
    // Cleared before the delete, so that handlers running during the destruction do not find a
    // half-destroyed window through this member.
    mainWindow_ = nullptr;
    delete w;  // its destructor destroys the window if it still exists
  }
  // A newer application may have taken the slot since; it must stay current.
  if (currentApp == this) currentApp = nullptr;
}

TApplication* TApplication::Current() { return currentApp; }

void TApplication::InitMainWindow() {}

void TApplication::InitInstance() {
  InitMainWindow();
  if (!mainWindow_) throw std::runtime_error("the application made no main window");
  if (!mainWindow_->Create()) throw std::runtime_error("the main window could not be created");
  mainWindow_->Show(nCmdShow);
}

bool TApplication::IdleAction(long) { return false; }

int TApplication::MessageLoop() {
  uint32_t idleCount = 0;  // 32 bits, wrapping
  int failures = 0;
  MSG msg;
  for (;;) {
    try {
      // Idle work is for someone to see: while nobody can, the loop only waits, and the work
      // goes on where it was once the windows are seen again.
      if (!platform::HostVisible() || !IdleAction(static_cast<long>(static_cast<int32_t>(idleCount++))))
        WaitMessage();
      bool handled = false;
      while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) return static_cast<int>(msg.wParam);
        TranslateMessage(&msg);
        DispatchMessage(&msg);
        handled = true;
      }
      // Any message handled restarts the idle count, so the next idle call gets 0 again.
      if (handled) idleCount = 0;
      failures = 0;
    } catch (const std::bad_alloc&) {
      // Nothing can go on without memory, and a message box needs some: one line and out.
      platform::EndOutOfMemory();
    } catch (const std::exception& e) {
      // Report and go on, as the user would want; a failure that repeats at once ends the run.
      std::string text = std::string("Unhandled error: ") + e.what();
      MessageBox(nullptr, text.c_str(), GetModuleBaseName(), MB_OK | MB_ICONHAND);
      // A pass that completes resets the count, so only three failures in a row end the run, with
      // status 1.
      if (++failures >= 3) return 1;
    }
  }
}

int TApplication::Run() {
  try {
    InitInstance();
  } catch (const std::bad_alloc&) {
    platform::EndOutOfMemory();
  } catch (const std::exception& e) {
    std::string text = std::string("Cannot start: ") + e.what();
    MessageBox(nullptr, text.c_str(), GetModuleBaseName(), MB_OK | MB_ICONHAND);
    // A failed start returns here without entering the message loop.
    return 1;
  }
  return MessageLoop();
}
