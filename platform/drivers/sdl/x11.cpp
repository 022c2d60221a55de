// What SDL cannot tell us safely or truly, asked of the X server on a connection of our own.
// Does the daemon's window exist? SDL would take a bad id to Xlib's default error handler, which
// ends the process. Where is the pointer? SDL caches the answer between device motions, so a
// pointer warped by another program reads as where it was. How big is the screen? SDL lists the
// CRTCs RandR reports, and with Xinerama RandR reports only the first screen's, so heads can lie
// outside every display SDL knows; the root window spans them all. When the daemon destroys its
// window before our exit, the errors that brings are a sign to go, not a reason to die. And when
// the display itself goes away, we end at once.
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "sdl_driver.h"
#include "x11_watch.h"

namespace platform::sdl {
namespace {
bool xError = false;
int NoteXError(Display*, XErrorEvent*) {
  xError = true;
  return 0;
}
}  // namespace

bool ParseWindowId(const std::string& text, unsigned long* id) {
  size_t begin = text.find_first_not_of(" \t");
  size_t end = text.find_last_not_of(" \t");
  if (begin == std::string::npos) return false;
  std::string s = text.substr(begin, end - begin + 1);
  int base = 10;
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    base = 16;
    s = s.substr(2);
  }
  // strtoul would take a sign or blanks; a window id has neither.
  for (char c : s) {
    bool digit = (c >= '0' && c <= '9') || (base == 16 && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')));
    if (!digit) return false;
  }
  errno = 0;
  char* stop = nullptr;
  unsigned long value = std::strtoul(s.c_str(), &stop, base);
  if (errno != 0 || *stop != 0 || value == 0 || value > 0xFFFFFFFFul) return false;
  *id = value;
  return true;
}

bool DaemonWindowExists(unsigned long id, std::string* why) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    const char* name = std::getenv("DISPLAY");
    *why = std::string("cannot open the X display \"") + (name ? name : "") + "\" named by DISPLAY";
    return false;
  }
  xError = false;
  auto previous = XSetErrorHandler(NoteXError);
  XWindowAttributes attributes;
  Status ok = XGetWindowAttributes(display, static_cast<Window>(id), &attributes);
  XSync(display, False);
  XSetErrorHandler(previous);
  XCloseDisplay(display);
  if (!ok || xError) {
    *why = "the window named by XSCREENSAVER_WINDOW does not exist on this display";
    return false;
  }
  return true;
}

namespace {
// The protocol's request code of SendEvent; <X11/Xproto.h> would bring a BOOL that clashes with ours.
constexpr int kSendEventRequest = 25;
unsigned long watched = 0;
bool watchedGone = false;
XErrorHandler chained = nullptr;

int FilteringErrorHandler(Display* display, XErrorEvent* e) {
  if (watched && e->resourceid == watched && (e->error_code == BadWindow || e->error_code == BadDrawable)) {
    watchedGone = true;
    return 0;
  }
  if (IsLostWakeup(e->request_code, e->error_code)) return 0;
  return chained ? chained(display, e) : 0;
}
}  // namespace

bool IsLostWakeup(int requestCode, int errorCode) { return requestCode == kSendEventRequest && errorCode == BadWindow; }

void InstallXErrorFilter() {
  XErrorHandler previous = XSetErrorHandler(FilteringErrorHandler);
  if (previous != FilteringErrorHandler) chained = previous;
}

void WatchDaemonWindow(unsigned long id) {
  watched = id;
  watchedGone = false;
}

bool DaemonWindowGone() { return watchedGone; }

void HearDaemonWindowGo(SDL_Window* foreign) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(foreign, &info) || info.subsystem != SDL_SYSWM_X11) return;
  // SDL listens to nothing on a window it did not make, so a daemon that died with its window
  // would only be noticed at our next drawing, a hold away. Told of the destruction, a wait
  // for events wakes at once. It is heard through the parent: events on the window itself would
  // lead SDL into handling moves of a window it does not manage, which ends in X errors.
  Display* display = info.info.x11.display;
  Window root = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(display, info.info.x11.window, &root, &parent, &children, &count)) return;
  if (children) XFree(children);
  XWindowAttributes attributes;
  if (!parent || !XGetWindowAttributes(display, parent, &attributes)) return;
  XSelectInput(display, parent, attributes.your_event_mask | SubstructureNotifyMask);
  SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
}

void NoteDaemonWindowEvent(const SDL_Event& event) {
  if (event.type != SDL_SYSWMEVENT || !event.syswm.msg || event.syswm.msg->subsystem != SDL_SYSWM_X11) return;
  const XEvent& x = event.syswm.msg->msg.x11.event;
  if (watched && x.type == DestroyNotify && x.xdestroywindow.window == watched) watchedGone = true;
}

namespace {
// Xlib calls this once a connection is broken (the server ended, or killed our client) and would
// exit when it returns. exit would run our static destructors, and SDL's teardown would wait on
// the dead connection for ever; there is nothing to give back on a display that is gone.
int EndOnLostDisplay(Display* display) { EndForLostDisplay(display ? DisplayString(display) : nullptr); }
}  // namespace

void EndWhenDisplayGoes(const char*) {
  XSetIOErrorHandler(EndOnLostDisplay);
}

struct HostPointer {
  Display* display = nullptr;
};

Display* HostDisplay(HostPointer* pointer) { return pointer ? pointer->display : nullptr; }

HostPointer* OpenHostPointer() {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return nullptr;
  return new HostPointer{display};
}

bool ReadHostPointer(HostPointer* pointer, int* x, int* y) {
  if (!pointer) return false;
  Window root = 0, child = 0;
  int rootX = 0, rootY = 0, winX = 0, winY = 0;
  unsigned mask = 0;
  if (!XQueryPointer(pointer->display, DefaultRootWindow(pointer->display), &root, &child, &rootX, &rootY, &winX,
                     &winY, &mask))
    return false;  // on another screen of the display
  *x = rootX;
  *y = rootY;
  return true;
}

bool ReadHostRoot(HostPointer* pointer, int* width, int* height) {
  if (!pointer) return false;
  // Asked each time: the root grows and shrinks as heads come and go.
  Window root = 0;
  int x = 0, y = 0;
  unsigned w = 0, h = 0, border = 0, depth = 0;
  if (!XGetGeometry(pointer->display, DefaultRootWindow(pointer->display), &root, &x, &y, &w, &h, &border, &depth) ||
      w == 0 || h == 0)
    return false;
  *width = static_cast<int>(w);
  *height = static_cast<int>(h);
  return true;
}

int HostPointerConnection(HostPointer* pointer) { return pointer ? ConnectionNumber(pointer->display) : -1; }

void CloseHostPointer(HostPointer* pointer) {
  if (!pointer) return;
  XCloseDisplay(pointer->display);
  delete pointer;
}

}  // namespace platform::sdl
