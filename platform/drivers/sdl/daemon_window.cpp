// The one question SDL cannot answer safely: does the daemon's window exist? SDL would take a
// bad id to Xlib's default error handler, which ends the process; a private connection with an
// error handler of our own turns it into a message instead.
#include <X11/Xlib.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "platform/drivers/sdl/sdl_driver.h"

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

}  // namespace platform::sdl
