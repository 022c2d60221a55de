// The desktop driver: the platform's top-level windows as SDL2 windows on the host display, or
// the saver drawn into the window a screen-saver daemon names in XSCREENSAVER_WINDOW.
//
// Start reading at WindowChanged (how a platform window becomes a host window), then PollEvents
// (how host events are reported to the core). Everything runs on the program's one thread. The
// registry's line (kEntry, platform/drivers/sdl.h) starts it where a display is named.
//
// Features: desktop            on X11 the root window of the screen (every head, whatever the
//                              layout); elsewhere the union of the displays' bounds
//           saver window       WS_POPUP without caption: borderless at its rectangle, above the
//                              rest, keyboard focus taken (X11); full screen on one output
//                              (Wayland, where a client cannot place itself)
//           host idle          never held off: the host's display sleep and locker still come
//           other windows      decorated, captioned, at the core's position when first shown;
//                              on X11 offering only the frame buttons their style has;
//                              the host's placement is mirrored back into the core; on Wayland
//                              of one fixed size, so that a tiling compositor floats them
//           daemon window      drawn at its size; SIGTERM (as SDL_QUIT) or the window's
//                              destruction becomes a close request
//           pointer            motion read at the pointer's true position; left, right, middle
//           keys               VK codes for the usual keys (0xFF for the rest); Alt as WM_SYSKEY*
//           characters         text input (ASCII and Latin-1) plus Return, Tab, Backspace,
//                              Escape and Ctrl+letter as WM_CHAR
//           activation         host focus leaving all our windows deactivates the program
//           cursor             hidden while the platform's counter is below zero
//           presentation       one Present is one host update of the touched rectangle: the
//                              X server's shared-memory images, or on Wayland SDL's texture
//                              behind the window surface (Wayland has no surface without one)
//           pointer (Wayland)  known only once it enters a window: its first known point is
//                              where it rests, and only a different point is a move
//           saver in a window  with --window an ordinary resizable window, 800x600 asked for;
//                              the desktop is that window, so the saver sizes itself to the
//                              window's first size; a pointer entering it unmoved is no move
//           message boxes      SDL's simple message box, modal: it has the keyboard, what is typed
//                              at our windows meanwhile is dropped, SIGTERM takes it down
//           waiting            blocks in SDL until a host event or the next timer is due
//           nobody watching    X11: DPMS off, the server's own saver on, the saver's window
//                              fully obscured or unmapped; Wayland: every output powered off
//                              (wlr-output-power-management); reported to the core, which then
//                              computes nothing (visibility.h)
//           lost display       the X server gone or any of our connections killed (each one
//                              watched): status 1 at once, one line on standard error
//           one monitor        given a monitor by the parent of several savers (VG_MONITOR),
//                              the desktop is that monitor: the saver window covers it alone;
//                              the first monitor's saver takes the keyboard (X11), the focus
//                              moving to a sibling's saver window is no deactivation (X11:
//                              a mark on the window; Wayland: the parent decides), and the
//                              pointer leaving the surface is a move (Wayland)
//           refused displays   an X screen without true colour; a Wayland compositor without
//                              a seat (SDL 2.26 would crash there)
// Missing:  Wayland: surfaces hidden by the compositor (frame callbacks), power on compositors
//           without wlroots' protocol;
//           mouse wheel, WM_SYSCHAR, input methods, resizing of the daemon's window;
//           monitors that change while it runs are not followed.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "monitors.h"
#include "platform/host/driver.h"

struct SDL_Window;
struct _XDisplay;
struct SDL_Surface;
union SDL_Event;

namespace platform {

namespace sdl {

// The pointer and the root window read from the X server itself; null without an X display.
struct HostPointer;
HostPointer* OpenHostPointer();
bool ReadHostPointer(HostPointer* pointer, int* x, int* y);
// The size of the root window of the default screen, which spans every head on it.
bool ReadHostRoot(HostPointer* pointer, int* width, int* height);
void CloseHostPointer(HostPointer* pointer);
// The connection the host pointer reads on; null without one.
_XDisplay* HostDisplay(HostPointer* pointer);

// Where an X window lies on the root; false when it does not exist.
bool XWindowRect(unsigned long id, RECT* out);
// Marks a saver window as one of the group of savers a parent started (x11_monitors.cpp).
void MarkSaverWindow(HostPointer* pointer, SDL_Window* window, long group);
// Whether the keyboard focus is on a window of the same group: a sibling saver, not a deactivation.
bool FocusIsWithSibling(HostPointer* pointer, long group);
// Whether the Wayland compositor named by WAYLAND_DISPLAY has a seat; the reason when it has none.
bool WaylandOffersInput(std::string* why);
// The compositor's outputs at their places in its layout, in the monitors' order; empty when it
// cannot be asked.
std::vector<RECT> ListWaylandOutputs();
// Whether the X screen's default visual shows true colour; the reason in *why when it does not.
bool ScreenShowsTrueColour(std::string* why);

// Where the pointer is taken to be before any is known (Wayland tells a client the pointer only
// once it enters one of its surfaces): off every screen, so no real point equals it.
constexpr POINT kPointerUnknown{-32768, -32768};

class VisibilityThread;  // visibility.h

// Whether SDL's lookups of keyboard symbols go through our guard (keyboard_guard.cpp).
bool KeyboardGuardInstalled();

class SdlDriver : public Driver {
 public:
  // SDL's video is initialised already; foreign is the daemon's window, null on the desktop;
  // monitor is the one monitor this saver covers when a parent started it for one.
  explicit SdlDriver(SDL_Window* foreign, const MonitorAssignment* monitor = nullptr);
  ~SdlDriver() override;

  const char* Name() const override { return "sdl"; }
  RECT DesktopRect() override;
  POINT CursorPos() override;
  void SetCursorVisible(bool visible) override;
  void WindowChanged(HWND hwnd) override;
  void WindowDestroyed(HWND hwnd) override;
  void Present(HWND hwnd, const RECT& dirty) override;
  void PollEvents() override;
  // Only what SDL has already taken from the display: no system call.
  bool EventsPending() override;
  void WaitEvents(int timeoutMs) override;
  bool ShowMessageBox(HWND owner, const std::string& text, const std::string& caption) override;

 private:
  struct Host {
    SDL_Window* window = nullptr;
    bool foreign = false;    // the daemon's window: never moved, shown or destroyed by us
    bool decorated = false;  // has a host caption
    bool ownWindow = false;  // the saver in an ordinary window of its own (--window)
    bool shown = false;
    bool framebufferFresh = true;  // the host surface must be filled whole on the next present
    bool pending = false;          // a present could not be made; retried before blocking
    long order = 0;                // when we first heard of it: the oldest is the main window
    RECT known{};                  // the core's rectangle as we last followed it
    SDL_Surface* framebuffer = nullptr;  // the host surface we last drew into, and its size
    int framebufferW = 0;
    int framebufferH = 0;
  };

  Host* Find(HWND hwnd);
  // The saver in a window of its own (own_window.cpp).
  RECT OwnWindowDesktop();
  void AwaitFirstSize(Host& host);
  HWND HwndOf(unsigned windowId);
  void Create(HWND hwnd, Host& host, const WindowInfo& info);
  void TakeFocus(Host& host, const WindowInfo& info);
  bool CopyToHost(HWND hwnd, Host& host, const RECT& dirty);
  void FlushPending();
  void Translate(const SDL_Event& event);
  void TranslateWindowEvent(const SDL_Event& event);
  void TranslateWaylandMotion(HWND hwnd, int x, int y);
  void TranslateKey(const SDL_Event& event);
  void FinishBatch();
  void ReportSeen();  // tells the core when the watch's answer changed
  void MirrorHostPlacement();
  void RequestCloseOfMainWindow();
  void SayShowing();
  void TellParent(char what);

  std::map<HWND, Host> hosts_;
  SDL_Window* foreign_ = nullptr;
  bool foreignBound_ = false;
  long nextOrder_ = 0;
  bool wayland_ = false;       // SDL's Wayland backend: no global pointer, no placement
  bool pointerKnown_ = false;  // Wayland: the pointer has entered one of our windows
  bool focusLost_ = false;
  bool placementChanged_ = false;
  bool closeWanted_ = false;  // a quit arrived before any window could take it
  bool goneSeen_ = false;     // the daemon's window vanished and we asked to close
  bool waitFailed_ = false;
  long long lastPump_ = 0;
  POINT lastCursor_{0, 0};
  // Host position of the desktop's top-left corner. The platform's screen starts at (0, 0), as
  // the saver expects of its window's client coordinates, so host points are shifted by this.
  POINT origin_{0, 0};
  HostPointer* pointer_ = nullptr;
  bool hasMonitor_ = false;  // one of several savers, each on its monitor
  bool showingSaid_ = false;
  MonitorAssignment monitor_;
  // Whether anyone can see the saver's window, and what the core was last told.
  std::unique_ptr<VisibilityThread> visibility_;
  bool reportedSeen_ = true;
};

// Tells the X window manager which frame buttons and actions a captioned window's style gives
// it (wm_hints.cpp); nothing elsewhere.
void ApplyFrameHints(SDL_Window* window, DWORD style);

// The X window id named by XSCREENSAVER_WINDOW: decimal or 0x hex. False for anything else.
bool ParseWindowId(const std::string& text, unsigned long* id);
// Whether the window exists on the display named by DISPLAY; the reason when it does not.
bool DaemonWindowExists(unsigned long id, std::string* why);
// Puts our X error handler in place; called before SDL starts, so that SDL's own handler passes
// errors on to ours, which passes on all but the two kinds below to Xlib's (which ends the process).
void InstallXErrorFilter();
// From now on X errors saying the daemon's window is gone are noted instead of ending the process.
void WatchDaemonWindow(unsigned long id);
// SDL wakes its own wait for events by sending an event, on a second connection of its own, to
// one of our windows. When that window is destroyed just then (a key closing it), the server
// may run the destruction first, and the send fails with BadWindow: an error with nobody left
// to tell, which Xlib's default handler would turn into exit status 1.
bool IsLostWakeup(int requestCode, int errorCode);
bool DaemonWindowGone();
// Has SDL pass on the destruction of the daemon's window as an event, which NoteDaemonWindowEvent
// turns into DaemonWindowGone.
void HearDaemonWindowGo(SDL_Window* foreign);
void NoteDaemonWindowEvent(const SDL_Event& event);
// A broken connection to the X server ends the process at once with status 1 and one line on
// standard error, without the exit-time teardown that would wait on the dead connection.
void EndWhenDisplayGoes(const char* program);

}  // namespace sdl
}  // namespace platform
