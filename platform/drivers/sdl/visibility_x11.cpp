// Whether anyone can see the saver's X window: DPMS, the server's own screen saver, and the
// window's own visibility and mapping, read on a connection of our own (see visibility.h).
#include <X11/Xlib.h>
#include <X11/extensions/dpms.h>
#include <X11/extensions/scrnsaver.h>

#include <chrono>

#include "visibility.h"

namespace platform::sdl {
namespace {

constexpr int kDpmsLookMs = 1000;

long long NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Errors of the setup requests are ours to judge; Xlib's handler is process-wide, so it is
// swapped only for the synchronous setup on the driver's thread.
bool setupFailed = false;
int NoteError(Display*, XErrorEvent*) {
  setupFailed = true;
  return 0;
}

class X11Watch : public VisibilityWatch {
 public:
  X11Watch(Display* display, Window window) : display_(display), window_(window) {}
  ~X11Watch() override { XCloseDisplay(display_); }

  bool Start() {
    const Window root = DefaultRootWindow(display_);
    XErrorHandler previous = XSetErrorHandler(NoteError);
    setupFailed = false;
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display_, window_, &attributes)) {
      mapped_ = attributes.map_state == IsViewable;
      XSelectInput(display_, window_, VisibilityChangeMask | StructureNotifyMask);
    } else {
      setupFailed = true;
    }
    int error = 0;
    if (XScreenSaverQueryExtension(display_, &saverEvent_, &error)) {
      XScreenSaverSelectInput(display_, root, ScreenSaverNotifyMask);
      XScreenSaverInfo* info = XScreenSaverAllocInfo();
      if (info && XScreenSaverQueryInfo(display_, root, info))
        saverOn_ = info->state == ScreenSaverOn && info->kind != ScreenSaverExternal;
      XFree(info);
    } else {
      saverEvent_ = -1;
    }
    int dpmsEvent = 0;
    dpms_ = DPMSQueryExtension(display_, &dpmsEvent, &error) && DPMSCapable(display_);
    XSync(display_, False);
    XSetErrorHandler(previous);
    if (setupFailed) return false;
    LookAtDpms();
    return true;
  }

  int Fd() const override { return ConnectionNumber(display_); }

  void BeforeWait() override {
    // Events read along with a reply are already in Xlib's queue; the socket will not say so.
    while (XQLength(display_) > 0) Handle();
    XFlush(display_);
  }

  bool AfterWait(bool readable) override {
    if (readable) {
      // Readable with nothing to read is the end of the connection.
      if (XEventsQueued(display_, QueuedAfterReading) == 0) return false;
      while (XPending(display_) > 0) Handle();
    }
    if (dpms_ && NowMs() - lastDpmsLook_ >= kDpmsLookMs) LookAtDpms();
    return true;
  }

  int TimeoutMs() const override {
    if (!dpms_) return -1;
    const long long left = kDpmsLookMs - (NowMs() - lastDpmsLook_);
    return left > 0 ? static_cast<int>(left) : 0;
  }

  bool Seen() const override { return mapped_ && !obscured_ && !saverOn_ && !dpmsOff_; }

 private:
  void Handle() {
    XEvent e;
    XNextEvent(display_, &e);
    if (e.type == VisibilityNotify && e.xvisibility.window == window_) {
      obscured_ = e.xvisibility.state == VisibilityFullyObscured;
    } else if (e.type == UnmapNotify && e.xunmap.window == window_) {
      mapped_ = false;
    } else if (e.type == MapNotify && e.xmap.window == window_) {
      mapped_ = true;
    } else if (saverEvent_ >= 0 && e.type == saverEvent_ + ScreenSaverNotify) {
      const auto& n = reinterpret_cast<const XScreenSaverNotifyEvent&>(e);
      // A saver a client draws in the server's saver window may be this one.
      saverOn_ = n.state != ScreenSaverOff && n.kind != ScreenSaverExternal;
    }
  }

  void LookAtDpms() {
    lastDpmsLook_ = NowMs();
    if (!dpms_) return;
    CARD16 level = DPMSModeOn;
    BOOL enabled = False;
    // The level is what counts: a forced "off" is off whether or not DPMS timeouts are on.
    if (DPMSInfo(display_, &level, &enabled)) dpmsOff_ = level != DPMSModeOn;
  }

  Display* display_;
  Window window_;
  int saverEvent_ = -1;
  bool dpms_ = false;
  long long lastDpmsLook_ = 0;
  bool mapped_ = true;
  bool obscured_ = false;
  bool saverOn_ = false;
  bool dpmsOff_ = false;
};

}  // namespace

std::unique_ptr<VisibilityWatch> WatchX11Window(unsigned long window, std::string* why) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    if (why) *why = "cannot open the display";
    return nullptr;
  }
  auto watch = std::make_unique<X11Watch>(display, static_cast<Window>(window));
  if (!watch->Start()) {
    if (why) *why = "the window is not there";
    return nullptr;
  }
  return watch;
}

}  // namespace platform::sdl
