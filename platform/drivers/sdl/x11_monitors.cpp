// The X server's side of the monitors: RandR's monitor list (or Xinerama's heads), where a
// daemon's window lies on the root, the mark that tells one monitor's saver window from a
// sibling's, and whether the screen can show the tour's colours at all.
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xinerama.h>
#include <X11/extensions/Xrandr.h>

#include <string>
#include <vector>

#include "monitors.h"
#include "sdl_driver.h"

namespace platform::sdl {
namespace {

// Xlib ends the process on an error unless a handler takes it; these requests may fail harmlessly.
int IgnoreXError(Display*, XErrorEvent*) { return 0; }

std::vector<RECT> RandrMonitors(Display* display) {
  std::vector<RECT> out;
  int event = 0, error = 0, major = 0, minor = 0;
  if (!XRRQueryExtension(display, &event, &error) || !XRRQueryVersion(display, &major, &minor) ||
      (major == 1 && minor < 5) || major < 1)
    return out;
  int count = 0;
  if (XRRMonitorInfo* list = XRRGetMonitors(display, DefaultRootWindow(display), True, &count)) {
    for (int i = 0; i < count; ++i)
      out.push_back(RECT{list[i].x, list[i].y, list[i].x + list[i].width, list[i].y + list[i].height});
    XRRFreeMonitors(list);
  }
  return out;
}

std::vector<RECT> XineramaHeads(Display* display) {
  std::vector<RECT> out;
  int event = 0, error = 0;
  if (!XineramaQueryExtension(display, &event, &error) || !XineramaIsActive(display)) return out;
  int count = 0;
  if (XineramaScreenInfo* heads = XineramaQueryScreens(display, &count)) {
    for (int i = 0; i < count; ++i)
      out.push_back(
          RECT{heads[i].x_org, heads[i].y_org, heads[i].x_org + heads[i].width, heads[i].y_org + heads[i].height});
    XFree(heads);
  }
  return out;
}

// RandR's monitor list (which includes --setmonitor splits), unless Xinerama knows more heads:
// with X screens joined by Xinerama, RandR sees only the first screen's outputs.
std::vector<RECT> RawMonitors(Display* display) {
  std::vector<RECT> randr = RandrMonitors(display);
  std::vector<RECT> xinerama = XineramaHeads(display);
  return xinerama.size() > randr.size() ? xinerama : randr;
}

Atom SiblingAtom(Display* display) { return XInternAtom(display, "_VORTIGLADE_SAVER_GROUP", False); }

Window X11WindowOf(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return 0;
  return info.info.x11.window;
}

}  // namespace

std::vector<RECT> ListXMonitors(std::vector<std::string>* problems) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return {};
  const RECT screen{0, 0, DisplayWidth(display, DefaultScreen(display)), DisplayHeight(display, DefaultScreen(display))};
  std::vector<RECT> raw = RawMonitors(display);
  XCloseDisplay(display);
  if (raw.empty()) return {screen};
  std::vector<RECT> kept;
  for (const RECT& r : raw) {
    RECT on;
    if (IntersectRect(&on, &r, &screen)) kept.push_back(on);
    else if (problems) problems->push_back("the monitor at " + Geometry(r) + " lies outside the screen; it is left out");
  }
  return OrderMonitors(kept);
}

bool XWindowRect(unsigned long id, RECT* out) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return false;
  auto previous = XSetErrorHandler(IgnoreXError);
  XWindowAttributes a;
  Window child = 0;
  int x = 0, y = 0;
  bool ok = XGetWindowAttributes(display, static_cast<Window>(id), &a) &&
            XTranslateCoordinates(display, static_cast<Window>(id), a.root, 0, 0, &x, &y, &child);
  XSync(display, False);
  XSetErrorHandler(previous);
  XCloseDisplay(display);
  if (!ok) return false;
  *out = RECT{x, y, x + a.width, y + a.height};
  return true;
}

void MarkSaverWindow(HostPointer* pointer, SDL_Window* window, long group) {
  Display* display = pointer ? HostDisplay(pointer) : nullptr;
  Window w = X11WindowOf(window);
  if (!display || !w) return;
  const unsigned long value = static_cast<unsigned long>(group);
  XChangeProperty(display, w, SiblingAtom(display), XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&value), 1);
  // Before this window can take the focus on SDL's connection, so a sibling that loses it
  // already sees the mark.
  XSync(display, False);
}

bool FocusIsWithSibling(HostPointer* pointer, long group) {
  Display* display = pointer ? HostDisplay(pointer) : nullptr;
  if (!display || !group) return false;
  auto previous = XSetErrorHandler(IgnoreXError);
  Window focus = 0;
  int revert = 0;
  XGetInputFocus(display, &focus, &revert);
  bool sibling = false;
  // The focus may be on a window inside the saver's (SDL's input window) or, with a window
  // manager, on the saver's own window inside a frame: look up the tree to the root.
  for (int depth = 0; focus > PointerRoot && depth < 8 && !sibling; ++depth) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, focus, SiblingAtom(display), 0, 1, False, XA_CARDINAL, &type, &format, &count,
                           &after, &data) == Success &&
        data) {
      if (format == 32 && count == 1) sibling = static_cast<long>(*reinterpret_cast<unsigned long*>(data)) == group;
      XFree(data);
    }
    Window root = 0, parent = 0, *children = nullptr;
    unsigned n = 0;
    if (!XQueryTree(display, focus, &root, &parent, &children, &n)) break;
    if (children) XFree(children);
    if (parent == root) break;
    focus = parent;
  }
  XSync(display, False);
  XSetErrorHandler(previous);
  return sibling;
}

bool ScreenShowsTrueColour(std::string* why) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return true;  // SDL will say what is wrong
  Visual* visual = DefaultVisual(display, DefaultScreen(display));
  const int depth = DefaultDepth(display, DefaultScreen(display));
  const int kind = visual ? visual->c_class : TrueColor;
  XCloseDisplay(display);
  if ((kind == TrueColor || kind == DirectColor) && depth >= 15) return true;
  const char* name = kind == PseudoColor ? "PseudoColor" : kind == StaticColor ? "StaticColor"
                     : kind == GrayScale ? "GrayScale" : kind == StaticGray ? "StaticGray" : "colour-mapped";
  *why = "the X screen shows only " + std::to_string(depth) + "-bit colour (" + name +
         "); the saver needs 15-bit colour or more";
  return false;
}

}  // namespace platform::sdl
