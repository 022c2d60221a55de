// Whether anyone can see the saver: watches of the host that say so, each on a connection of its
// own to the display server, and a thread that runs one and wakes the driver when the answer
// changes.
//
// A watch is a descriptor to wait on plus, for what the host announces by no event, a look at
// most once a second. The driver reads the answer with Seen() and reports it to the core, which
// then computes nothing while nobody can see the saver. Start reading at VisibilityThread.
//
// X11 (visibility_x11.cpp): unseen while DPMS has the monitor in standby, suspend or off (looked
// at once a second: libXext has no DPMS events), while the server's own screen saver is on
// (MIT-SCREEN-SAVER notify events; a saver drawn by a client in the server's saver window is
// not counted, as that client may be us), while the window is fully obscured (VisibilityNotify)
// or unmapped.
// Wayland (visibility_wayland.cpp): unseen while every output is powered off, as the compositor
// answers through wlr-output-power-management where it offers it. A client holding an output's
// power object keeps every other client from controlling that output's power (wlroots allows one
// holder), so the watch asks once a second and lets go at once: a power daemon can always act.
// A single connection cannot tell which output the saver's surface is on, so all must be off.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

struct SDL_Window;

namespace platform::sdl {

class VisibilityWatch {
 public:
  virtual ~VisibilityWatch() = default;
  // The connection's descriptor: readable when the host has said something.
  virtual int Fd() const = 0;
  // Before waiting on Fd: what was already read is handled, what was asked is sent.
  virtual void BeforeWait() = 0;
  // After the wait; readable says whether Fd was. Looks again at what has no events once its
  // second has passed. False when the connection is lost.
  virtual bool AfterWait(bool readable) = 0;
  // Milliseconds until the watch must look again though nothing was read; -1 for never.
  virtual int TimeoutMs() const = 0;
  virtual bool Seen() const = 0;
};

// The X server named by DISPLAY, watching the X window `window`; null with the reason when the
// display cannot be opened or the window is not there.
std::unique_ptr<VisibilityWatch> WatchX11Window(unsigned long window, std::string* why);
// The Wayland compositor named by WAYLAND_DISPLAY; null with the reason when it cannot be
// reached or does not say whether outputs are powered. It looks every lookMs milliseconds.
std::unique_ptr<VisibilityWatch> WatchWaylandOutputs(std::string* why, int lookMs = 1000);

// Runs a watch on a thread of its own. wake is called on that thread whenever Seen() changes;
// Seen() may be read on any thread. A lost connection counts as seen, for good: the saver then
// works as it would without a watch.
class VisibilityThread {
 public:
  VisibilityThread(std::unique_ptr<VisibilityWatch> watch, std::function<void()> wake);
  ~VisibilityThread();
  VisibilityThread(const VisibilityThread&) = delete;
  VisibilityThread& operator=(const VisibilityThread&) = delete;
  bool Seen() const { return seen_.load(std::memory_order_acquire); }

 private:
  void Run();

  std::unique_ptr<VisibilityWatch> watch_;
  std::function<void()> wake_;
  std::atomic<bool> seen_{true};
  int stopFd_ = -1;  // an eventfd: written to end the thread
  std::thread thread_;
};

// The watch for the saver's window on the display SDL is using, on its thread, waking SDL's wait
// for events when the answer changes (visibility_sdl.cpp). Null where nothing can tell (then the
// saver counts as seen); the reason is on standard error when VG_VISIBILITY_DEBUG is set.
std::unique_ptr<VisibilityThread> WatchSaverWindow(SDL_Window* window);

}  // namespace platform::sdl
