// What SDL cannot tell us safely or truly, asked of the X server on a connection of our own.
// Does the daemon's window exist? SDL would take a bad id to Xlib's default error handler, which
// ends the process. Where is the pointer? SDL caches the answer between device motions, so a
// pointer warped by another program reads as where it was. And when the daemon destroys its
// window before our exit, the errors that brings are a sign to go, not a reason to die.
#include <X11/Xlib.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "sdl_driver.h"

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

struct HostPointer {
  Display* display = nullptr;
};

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

void CloseHostPointer(HostPointer* pointer) {
  if (!pointer) return;
  XCloseDisplay(pointer->display);
  delete pointer;
}

}  // namespace platform::sdl
