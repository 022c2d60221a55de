// The platform's side that the program never sees: the display-driver contract, the window
// surfaces drivers show, input injection, and the counters tests read.
//
// The window-system core (window.cpp) owns windows and the one message queue; a driver only
// reports the screen, turns host events into messages through the Inject* calls below, and puts
// window surfaces on the host display when Present is called.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/winapi.h"

namespace platform {

// A 32-bit pixel buffer; each pixel is a COLORREF (0x00BBGGRR).
struct Surface {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;

  void Resize(int w, int h, uint32_t fill = 0);
  uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
  bool Contains(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
};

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
  // A top-level window was shown, hidden, moved, resized or renamed; read its state with
  // WindowState. Failure to mirror it on the host is reported on standard error, never thrown.
  virtual void WindowChanged(HWND hwnd) = 0;
  // A top-level window is being destroyed; release host resources for it.
  virtual void WindowDestroyed(HWND hwnd) = 0;
  // The program drew into the window's surface inside dirty; show it as one presentation.
  virtual void Present(HWND hwnd, const RECT& dirty) = 0;
  // Turn pending host events into messages with the Inject* calls. Never blocks.
  virtual void PollEvents() = 0;
  // Block until a host event arrives, then turn it into messages. May return spuriously.
  virtual void WaitEvents() = 0;
  // Show a message box; false when the driver cannot (the caller then writes standard error).
  virtual bool ShowMessageBox(HWND owner, const std::string& text, const std::string& caption) = 0;
};

void SetDriver(std::unique_ptr<Driver> driver);
Driver& GetDriver();  // a headless 640 x 480 driver if none was set
bool HasDriver();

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
// What the screen shows in area (screen coordinates): the desktop colour, then every visible
// top-level window bottom to top, stopping below `below` when it is given.
constexpr COLORREF kDesktopColor = 0x00808000;  // the classic teal desktop
void ComposeScreen(Surface& out, const RECT& area, HWND below = nullptr);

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

// Live object counts, so tests can show nothing leaks.
struct GdiCounts {
  int bitmaps = 0;
  int brushes = 0;
  int fonts = 0;
  int dcs = 0;  // window and memory contexts
};
GdiCounts GetGdiCounts();
// A live bitmap's pixels, for tests and the recorder; null for anything else.
Surface* BitmapSurface(HBITMAP bitmap);
int CursorCount();
int LiveWindowCount();

// Program start-up state.
void SetCommandLine(const std::string& text);
const std::string& GetCommandLineText();
void SetModuleFileName(const std::string& path);

// Shows a message box through the driver when one can; false when nothing was shown.
bool ShowHostMessageBox(const std::string& text, const std::string& caption);

// Back to a fresh process state: windows destroyed, queue and quit flag cleared, cursor counter
// 0, classes unregistered. GDI objects the test still holds stay counted.
void ResetWindowSystem();

}  // namespace platform
