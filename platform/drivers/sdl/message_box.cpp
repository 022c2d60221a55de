// The message box (message_box.h). SDL shows its box from a child process and waits for it
// without a limit, retrying its wait on every signal; the box never asks for the keyboard, so
// without a window manager keys go on to the window behind it and act there once it closes.
// So while SDL waits, a helper thread of ours stands by: it gives the box the focus once it
// shows (a top-level window transient for its parent, or with no parent one captioned as the
// box is, found on a connection of the thread's own), and when SIGTERM, SIGINT or SIGHUP arrives it ends the box's process, which ends SDL's
// wait; the signal is then passed on to the handler that was there before (SDL's own).
#include "message_box.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

namespace platform::sdl {

namespace {

constexpr int kEndingSignals[] = {SIGTERM, SIGINT, SIGHUP};
constexpr size_t kHelperStack = 256 * 1024;
volatile sig_atomic_t endingSignal = 0;
std::atomic<bool> boxFocused{false};
int wakePipe[2] = {-1, -1};

extern "C" void NoteEndingSignal(int signal) {
  endingSignal = signal;
  const int saved = errno;
  const char byte = 1;
  (void)!write(wakePipe[1], &byte, 1);
  errno = saved;
}

// Errors on the helper's own connection (a window gone between two requests) are expected;
// every other connection's go where they went before.
Display* helperDisplay = nullptr;
XErrorHandler chainedHandler = nullptr;
int FilterHelperErrors(Display* display, XErrorEvent* e) {
  if (display == helperDisplay) return 0;
  return chainedHandler ? chainedHandler(display, e) : 0;
}

// The box, once it shows: the top-level window transient for parent, or with no parent the one
// captioned with the box's caption that is not the owner; 0 if none is showing yet.
const char* boxCaption = "";
Window FindBox(Display* display, Window parent, Window owner) {
  Window root = 0, up = 0, *children = nullptr;
  unsigned count = 0;
  Window found = 0;
  if (!XQueryTree(display, DefaultRootWindow(display), &root, &up, &children, &count)) return 0;
  for (unsigned i = count; i-- > 0 && !found;) {  // the top of the stack first
    XWindowAttributes attributes;
    if (children[i] == owner || !XGetWindowAttributes(display, children[i], &attributes) ||
        attributes.map_state != IsViewable)
      continue;
    Window transientFor = 0;
    if (parent) {
      if (XGetTransientForHint(display, children[i], &transientFor) && transientFor == parent) found = children[i];
      continue;
    }
    // SDL names it in UTF-8, which XFetchName would not hand over: the bytes are compared.
    XTextProperty name{};
    if (XGetWMName(display, children[i], &name) && name.value) {
      const size_t length = std::strlen(boxCaption);
      if (name.format == 8 && name.nitems == length && std::memcmp(name.value, boxCaption, length) == 0)
        found = children[i];
      XFree(name.value);
    }
  }
  if (children) XFree(children);
  return found;
}

// Our child processes: the box's, which SDL started.
void EndChildren() {
  const pid_t self = getpid();
  DIR* proc = opendir("/proc");
  if (!proc) return;
  while (dirent* entry = readdir(proc)) {
    char* end = nullptr;
    const long pid = std::strtol(entry->d_name, &end, 10);
    if (end == entry->d_name || *end || pid <= 0) continue;
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%ld/stat", pid);
    FILE* stat = std::fopen(path, "r");
    if (!stat) continue;
    long parent = 0;
    // pid (comm) state ppid: the name may hold blanks and parentheses, so read past the last ')'.
    char line[512];
    const bool got = std::fgets(line, sizeof line, stat) != nullptr;
    std::fclose(stat);
    const char* nameEnd = got ? std::strrchr(line, ')') : nullptr;
    if (nameEnd && std::sscanf(nameEnd + 1, " %*c %ld", &parent) == 1 && parent == self)
      kill(static_cast<pid_t>(pid), SIGKILL);
  }
  closedir(proc);
}

// The helper: until told the box is closed, focus it once it shows, and end it on a signal.
void StandBy(Window parent, Window owner) {
  bool focused = helperDisplay == nullptr;
  for (;;) {
    pollfd wake{wakePipe[0], POLLIN, 0};
    // After a signal, again and again: it may have come before SDL started the box.
    const int ready = poll(&wake, 1, focused && !endingSignal ? -1 : 20);
    if (ready > 0) {
      char byte = 0;
      (void)!read(wakePipe[0], &byte, 1);
      if (byte == 0) return;  // the box is closed
    }
    if (endingSignal) {
      EndChildren();
      continue;
    }
    if (!focused) {
      if (Window box = FindBox(helperDisplay, parent, owner)) {
        XRaiseWindow(helperDisplay, box);
        XSetInputFocus(helperDisplay, box, RevertToParent, CurrentTime);
        focused = true;
        boxFocused = true;
      }
      XSync(helperDisplay, False);
    }
  }
}

}  // namespace

bool ShowModalMessageBox(SDL_Window* parent, SDL_Window* owner, const std::string& text, const std::string& caption) {
  SDL_SysWMinfo info, parentInfo;
  SDL_VERSION(&info.version);
  SDL_VERSION(&parentInfo.version);
  const bool x11 = owner && SDL_GetWindowWMInfo(owner, &info) && info.subsystem == SDL_SYSWM_X11;
  const Window parentWindow = x11 && parent && SDL_GetWindowWMInfo(parent, &parentInfo) ? parentInfo.info.x11.window : 0;
  boxCaption = caption.c_str();
  auto show = [&] { return SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, caption.c_str(), text.c_str(), parent) == 0; };
  if (pipe2(wakePipe, O_CLOEXEC) != 0) return show();

  helperDisplay = x11 ? XOpenDisplay(nullptr) : nullptr;
  if (helperDisplay) chainedHandler = XSetErrorHandler(FilterHelperErrors);
  struct sigaction noting {}, previous[std::size(kEndingSignals)];
  noting.sa_handler = NoteEndingSignal;
  sigemptyset(&noting.sa_mask);
  endingSignal = 0;
  boxFocused = false;
  for (size_t i = 0; i < std::size(kEndingSignals); ++i) sigaction(kEndingSignals[i], &noting, &previous[i]);

  // A small stack: the box may be the report of memory running out, where a thread with the
  // usual 8 MB of address space could not start. Without a thread the box is as SDL shows it.
  struct Windows {
    Window parent, owner;
  } windows{parentWindow, x11 ? info.info.x11.window : 0};
  pthread_t helper{};
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, kHelperStack);
  const bool started = pthread_create(&helper, &attributes, [](void* w) -> void* {
    const Windows* p = static_cast<const Windows*>(w);
    StandBy(p->parent, p->owner);
    return nullptr;
  }, &windows) == 0;
  pthread_attr_destroy(&attributes);
  const bool shown = show() || endingSignal;
  if (started) {
    const char done = 0;
    while (write(wakePipe[1], &done, 1) < 0 && errno == EINTR) {
    }
    pthread_join(helper, nullptr);
  }

  for (size_t i = 0; i < std::size(kEndingSignals); ++i) sigaction(kEndingSignals[i], &previous[i], nullptr);
  if (helperDisplay) {
    XSetErrorHandler(chainedHandler);
    XCloseDisplay(helperDisplay);
    helperDisplay = nullptr;
  }
  close(wakePipe[0]);
  close(wakePipe[1]);
  wakePipe[0] = wakePipe[1] = -1;

  // The keyboard back where it was: without a window manager nobody else would give it back.
  if (boxFocused) SDL_SetWindowInputFocus(owner);
  // What was typed or clicked at our windows while the box was up belonged to the box.
  if (x11) XSync(info.info.x11.display, False);
  SDL_PumpEvents();
  SDL_FlushEvents(SDL_KEYDOWN, SDL_TEXTINPUT);
  SDL_FlushEvent(SDL_MOUSEBUTTONDOWN);
  SDL_FlushEvent(SDL_MOUSEBUTTONUP);

  // The signal that took the box down now does what it would have done without a box.
  if (endingSignal) raise(endingSignal);
  return shown;
}

}  // namespace platform::sdl
