// The display-driver contract: what a driver does for the window-system core, and the host-side
// calls through which it reports what happens on the host.
//
// The core (platform/user/) owns windows and the one message queue; a driver only reports the
// screen, reports host events with the calls below, and puts window surfaces on the host display
// when Present is called. A driver never calls the program's API: host events it reports while
// the core polls it are held until the poll returns, so no message handler runs inside a driver.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/surface.h"
#include "platform/winapi.h"

namespace platform {

// WaitEvents without a time limit.
constexpr int kWaitForever = -1;

// One display driver. Each entry says what it must do and what it returns on failure.
class Driver {
 public:
  virtual ~Driver() = default;
  // Short name for messages ("headless", "sdl").
  virtual const char* Name() const = 0;
  // The desktop in screen coordinates: the union of all monitors. Never empty.
  virtual RECT DesktopRect() = 0;
  // Host pointer position in screen coordinates; the last known one if it cannot be read.
  virtual POINT CursorPos() = 0;
  // The cursor counter crossed zero: visible is count >= 0.
  virtual void SetCursorVisible(bool visible) = 0;
  // A top-level window was shown, hidden, moved, resized or renamed by the program; read its
  // state with WindowState. Failure to mirror it on the host is reported on standard error.
  virtual void WindowChanged(HWND hwnd) = 0;
  // A top-level window is being destroyed; release host resources for it.
  virtual void WindowDestroyed(HWND hwnd) = 0;
  // The program drew into the window's surface inside dirty; show it as one presentation.
  virtual void Present(HWND hwnd, const RECT& dirty) = 0;
  // Report pending host events with the calls below. Never blocks.
  virtual void PollEvents() = 0;
  // Whether PollEvents may have something to report, asked before every poll that does not
  // wait; it must cost next to nothing (no system call). While it says false the core polls
  // at most once a millisecond. true, the default, polls every time.
  virtual bool EventsPending() { return true; }
  // Block until a host event arrives or timeoutMs milliseconds have passed (kWaitForever: no
  // limit), then report what arrived. May return early; never spins.
  virtual void WaitEvents(int timeoutMs) = 0;
  // A monotonic clock in milliseconds, the time base of GetTickCount and the timers. The host's
  // steady clock unless a driver keeps time of its own.
  virtual uint64_t Milliseconds();
  // Show a message box; false when the driver cannot (the caller then writes standard error).
  virtual bool ShowMessageBox(HWND owner, const std::string& text, const std::string& caption) = 0;
};

// A driver's line in the start-up list (platform/drivers/registry.cpp).
struct DriverEntry {
  const char* name;
  // Whether what the driver needs is there (a display named, a terminal); false with the
  // reason, one clause naming what is missing. Cheap: it opens nothing.
  bool (*canStart)(std::string* why);
  // Starts the driver; null with the reason when it cannot after all.
  std::unique_ptr<Driver> (*create)(std::string* why);
};

// The driver the core works with. Set once at start-up (or by a test); the core never picks one.
void SetDriver(std::unique_ptr<Driver> driver);
bool HasDriver();
Driver& GetDriver();  // the driver set; ends the process with a message when none is

// ---- What a driver may read -------------------------------------------------------------------

// What a driver needs to know about a top-level window.
struct WindowInfo {
  RECT rect;  // screen coordinates
  DWORD style = 0;
  bool visible = false;
  bool enabled = true;
  std::string title;
  HWND owner = nullptr;
};
bool WindowState(HWND hwnd, WindowInfo* info);
// The window's own pixels (top-level windows only); null for other handles.
Surface* WindowSurface(HWND hwnd);
// Visible top-level windows, bottom of the z-order first.
std::vector<HWND> TopLevelWindows();
// The program's file name without its folder, for the driver's own messages and titles.
const std::string& ProgramName();

// ---- What a driver reports ------------------------------------------------------------------

// Host input. Coordinates are in screen pixels; the core finds the target window.
enum class MouseButton { Left, Right, Middle };
void InjectMouseMove(int x, int y);
void InjectMouseButton(MouseButton button, bool down, int x, int y);
// A key going down or up; alt marks a key pressed with Alt held (WM_SYSKEYDOWN).
void InjectKey(UINT vk, bool down, bool alt = false);
void InjectChar(unsigned ch);
// The program gained or lost activation on the host.
void InjectActivation(bool active);
// A close request from outside (a signal, the host's close button) for a top-level window.
void InjectClose(HWND hwnd);
// The host gave a top-level window the keyboard focus: it becomes the active window (the
// program is activated first if it was not), raised above the others. Ignored for a disabled
// window.
void ReportFocus(HWND hwnd);
// The host placed a top-level window (a window manager, centring): the core's rectangle follows
// without telling the driver back.
void ReportPlacement(HWND hwnd, const RECT& rect);
// Whether anyone can see the program's windows: false while the outputs they are on are powered
// off, the host blanks the screen, the window is covered or unmapped, or the terminal is not
// shown; true again when they can be seen. A driver that cannot tell never calls it.
void ReportVisibility(bool visible);
// What the driver last reported; true until it reports otherwise.
bool HostVisible();

// Shows a message box through the driver when one can; false when nothing was shown.
bool ShowHostMessageBox(const std::string& text, const std::string& caption);
// A message box's text broken into lines of at most columns characters: at blanks, else after a
// '/', else at the width; the text's own line breaks stay. Message boxes show it wrapped to the
// screen's width, so a long path or sentence never makes a box wider than the screen.
std::string WrapMessageText(std::string_view text, size_t columns);

}  // namespace platform
