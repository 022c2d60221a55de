// The application framework: an application object with its message loop and idle hook, window
// objects bound to window handles, dialogs run modally, and per-class response tables.
//
// How a message reaches a handler: every framework window's class uses TWindow's window
// procedure, which finds the window object and asks it for its response table. The table is
// data: rows of (message, command id, handler), with a link to the base class's table, searched
// in turn. A message found nowhere goes to DefaultProcessing, the window procedure's default.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>

#include "platform/winapi.h"

class TWindow;
class TFrameWindow;

// What window objects are created in: an instance whose resources they use.
class TModule {
 public:
  explicit TModule(const char* name = nullptr);
  virtual ~TModule() = default;
  HINSTANCE GetInstance() const { return instance_; }
  const std::string& GetName() const { return name_; }

 private:
  std::string name_;
  HINSTANCE instance_;
};

// ---- Response tables ------------------------------------------------------------------------

using TResponseHandler = LRESULT (*)(TWindow& window, WPARAM wParam, LPARAM lParam);

struct TResponseTableEntry {
  UINT message;
  UINT commandId;  // for WM_COMMAND rows: the command; ignored otherwise
  TResponseHandler handler;
};

struct TResponseTable {
  const TResponseTable* base;
  const TResponseTableEntry* entries;
  size_t count;
};

namespace owl_detail {
template <class F>
struct MemberOf;
template <class C, class R, class... A>
struct MemberOf<R (C::*)(A...)> {
  using type = C;
  using result = R;
};

template <auto F>
LRESULT Thunk(TWindow& window, WPARAM wParam, LPARAM lParam) {
  using C = typename MemberOf<decltype(F)>::type;
  using R = typename MemberOf<decltype(F)>::result;
  C& self = static_cast<C&>(window);
  if constexpr (std::is_invocable_v<decltype(F), C&, WPARAM, LPARAM>) {
    if constexpr (std::is_void_v<R>) {
      (self.*F)(wParam, lParam);
      return 0;
    } else {
      return static_cast<LRESULT>((self.*F)(wParam, lParam));
    }
  } else {
    (self.*F)();
    return 0;
  }
}
}  // namespace owl_detail

// A row binding a message to a member function; the handler takes (WPARAM, LPARAM) or nothing.
template <auto F>
constexpr TResponseTableEntry OnMessage(UINT message) {
  return TResponseTableEntry{message, 0, &owl_detail::Thunk<F>};
}
// A row binding a WM_COMMAND with the given id to a member function.
template <auto F>
constexpr TResponseTableEntry OnCommand(UINT id) {
  return TResponseTableEntry{WM_COMMAND, id, &owl_detail::Thunk<F>};
}

template <size_t N>
constexpr TResponseTable MakeResponseTable(const TResponseTable* base, const TResponseTableEntry (&entries)[N]) {
  return TResponseTable{base, entries, N};
}

// ---- Windows --------------------------------------------------------------------------------

class TWindow {
 public:
  struct TWindowAttr {
    DWORD Style = WS_CHILD | WS_VISIBLE;
    int X = CW_USEDEFAULT;
    int Y = CW_USEDEFAULT;
    int W = CW_USEDEFAULT;
    int H = CW_USEDEFAULT;
    int Id = 0;
  };

  TWindow(TWindow* parent, const char* title = nullptr, TModule* module = nullptr);
  // An alias over a window that already exists; deleting the alias leaves the window alone.
  explicit TWindow(HWND handle, TModule* module = nullptr);
  virtual ~TWindow();
  TWindow(const TWindow&) = delete;
  TWindow& operator=(const TWindow&) = delete;

  // Runs once the handle exists, before the window is shown.
  virtual void SetupWindow();
  // The class's response table; each table links to its base's.
  virtual const TResponseTable* GetResponseTable() const;
  // The window-class name, and the class's attributes, used when the class is first registered.
  virtual const char* GetClassName();
  virtual void GetWindowClass(WNDCLASS& wc);
  // Creates the window (registering its class once); false when that fails.
  virtual bool Create();
  // What a message found in no table gets.
  virtual LRESULT DefaultProcessing(UINT message, WPARAM wParam, LPARAM lParam);
  // Whether the window may close now; the default close processing asks it.
  virtual bool CanClose();

  // Default close processing: destroy the window if it can close.
  void EvClose();
  void Destroy(int retValue = 0);
  bool Show(int cmdShow);
  void SetParent(TWindow* parent) { Parent = parent; }
  HWND GetHandle() const { return Handle; }
  operator HWND() const { return Handle; }
  bool IsAlias() const { return alias_; }
  const std::string& GetTitle() const { return Title; }

  // Finds the table row for a message and runs it; false when no table has one.
  bool Dispatch(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);
  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
  static TWindow* FromHandle(HWND hwnd);

  TWindowAttr Attr;

 protected:
  static LRESULT StdWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  void Attach(HWND hwnd);
  void Detach();

  HWND Handle = nullptr;
  TWindow* Parent = nullptr;
  TModule* Module = nullptr;
  std::string Title;

 private:
  bool alias_ = false;
};

class TFrameWindow : public TWindow {
 public:
  TFrameWindow(TWindow* parent, const char* title = nullptr, TWindow* clientWnd = nullptr,
               bool shrinkToClient = false, TModule* module = nullptr);
  ~TFrameWindow() override = default;
  const TResponseTable* GetResponseTable() const override;

 protected:
  TWindow* ClientWnd = nullptr;
};

// ---- Dialogs --------------------------------------------------------------------------------

// A window built from a dialog template among the module's resources and run modally.
class TDialog : public TWindow {
 public:
  TDialog(TWindow* parent, const char* resourceId, TModule* module = nullptr);
  ~TDialog() override = default;

  // Creates the dialog with the parent's window as owner, runs it until it closes, returns the
  // code it closed with, or -1 when it could not be created.
  virtual int Execute();
  // Ends the dialog with retValue; the OK command comes here.
  virtual void CloseWindow(int retValue = IDCANCEL);
  const TResponseTable* GetResponseTable() const override;
  LRESULT DefaultProcessing(UINT message, WPARAM wParam, LPARAM lParam) override;

  void CmOk();
  // Cancel ends the dialog with IDCANCEL without the close hook.
  void CmCancel();

 protected:
  static BOOL DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  const char* ResourceId;
  std::string resourceName_;
};

// ---- Application ----------------------------------------------------------------------------

class TApplication : public TModule {
 public:
  explicit TApplication(const char* name);
  ~TApplication() override;
  TApplication(const TApplication&) = delete;
  TApplication& operator=(const TApplication&) = delete;

  virtual int Run();
  virtual void InitInstance();
  // Must set the main window.
  virtual void InitMainWindow();
  // Called on every pass of the message loop; true to be called again without waiting.
  virtual bool IdleAction(long idleCount);
  virtual int MessageLoop();

  void SetMainWindow(TFrameWindow* window) { mainWindow_ = window; }
  TFrameWindow* GetMainWindow() const { return mainWindow_; }
  const std::string& GetCmdLine() const { return cmdLine_; }
  static TApplication* Current();

  int nCmdShow = SW_SHOWNORMAL;
  int Status = 0;

 private:
  std::string cmdLine_;
  TFrameWindow* mainWindow_ = nullptr;
};
