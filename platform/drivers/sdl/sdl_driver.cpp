// The desktop driver: the platform's top-level windows as SDL windows, their pixels, and the host's
// events reported to the core. Its feature checklist is in sdl_driver.h; how it starts is in
// sdl_entry.cpp.
#define SDL_MAIN_HANDLED
#include "sdl_driver.h"

#include <SDL.h>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "keys.h"
#include "message_box.h"
#include "x11_watch.h"
#include "visibility.h"
#include "platform/drivers/sdl.h"
#include "platform/host/run_options.h"
#include "platform/host/text.h"
#include "platform/safe_text.h"
#include "platform/winapi.h"

namespace platform {
namespace sdl {
namespace {

// Pumping the host costs a few microseconds and the renderer asks after every rectangle; once a
// millisecond keeps input prompt without spending a frame's time on it.
constexpr long long kPumpIntervalNs = 1'000'000;
constexpr int kUnseenLookMs = 1000;

long long NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The characters of the host's text input that the program's 8-bit text can hold (ASCII and
// Latin-1); others are dropped.
std::vector<unsigned> EightBitChars(const char* text) {
  std::vector<unsigned> out;
  for (char32_t c : DecodeUtf8(text)) {
    const bool printable = (c >= 0x20 && c < 0x7F) || (c >= 0xA0 && c <= 0xFF);
    if (printable) out.push_back(static_cast<unsigned>(c));
  }
  return out;
}

bool Enabled(HWND hwnd) {
  WindowInfo info;
  return WindowState(hwnd, &info) && info.enabled;
}

}  // namespace

SdlDriver::SdlDriver(SDL_Window* foreign, const MonitorAssignment* monitor) : foreign_(foreign) {
  if (monitor) {
    hasMonitor_ = true;
    monitor_ = *monitor;
  }
  const char* video = SDL_GetCurrentVideoDriver();
  if (video && std::strcmp(video, "x11") == 0) pointer_ = OpenHostPointer();
  WatchXConnections(pointer_);
  wayland_ = video && std::strcmp(video, "wayland") == 0;
  if (wayland_ && !KeyboardGuardInstalled())
    PrintMessageLine(ProgramName() + ": SDL's keyboard lookups bypass our guard; a new keyboard may crash us");
}

SdlDriver::~SdlDriver() {
  StopWatchingXConnections();  // before any connection of ours is closed: that is no alarm
  visibility_.reset();  // its thread wakes SDL, so it ends first
  for (auto& [hwnd, host] : hosts_)
    if (host.window && !host.foreign) SDL_DestroyWindow(host.window);
  hosts_.clear();
  // SDL forgets the daemon's window without destroying it: it is not ours.
  if (foreign_) SDL_DestroyWindow(foreign_);
  if (monitor_.readyFd >= 0) close(monitor_.readyFd);
  CloseHostPointer(pointer_);
  SDL_Quit();
}

RECT SdlDriver::DesktopRect() {
  if (!foreign_ && GetSaverPlacement() == SaverPlacement::Window) return OwnWindowDesktop();
  if (foreign_) {
    int w = 0, h = 0;
    SDL_GetWindowSize(foreign_, &w, &h);
    return RECT{0, 0, std::max(w, 1), std::max(h, 1)};
  }
  if (hasMonitor_) {
    // The monitor is this saver's whole screen; host points are shifted by its corner.
    origin_ = POINT{monitor_.rect.left, monitor_.rect.top};
    return RECT{0, 0, monitor_.rect.right - monitor_.rect.left, monitor_.rect.bottom - monitor_.rect.top};
  }
  int rootW = 0, rootH = 0;
  if (ReadHostRoot(pointer_, &rootW, &rootH)) {
    // X11: the root covers every head, including those SDL does not list.
    origin_ = POINT{0, 0};
    return RECT{0, 0, rootW, rootH};
  }
  RECT all{};
  bool any = false;
  for (int i = 0, n = SDL_GetNumVideoDisplays(); i < n; ++i) {
    SDL_Rect b;
    if (SDL_GetDisplayBounds(i, &b) != 0 || b.w <= 0 || b.h <= 0) continue;
    const RECT r{b.x, b.y, b.x + b.w, b.y + b.h};
    UnionRect(&all, &all, &r);
    any = true;
  }
  if (!any) all = RECT{0, 0, 640, 480};
  origin_ = POINT{all.left, all.top};
  return RECT{0, 0, all.right - all.left, all.bottom - all.top};
}

POINT SdlDriver::CursorPos() {
  int x = 0, y = 0;
  if (pointer_) {
    if (ReadHostPointer(pointer_, &x, &y)) lastCursor_ = POINT{x - origin_.x, y - origin_.y};
  } else if (wayland_) {
    // Only what the pointer's motion over our windows told us.
    return pointerKnown_ ? lastCursor_ : kPointerUnknown;
  } else {
    SDL_GetGlobalMouseState(&x, &y);
    lastCursor_ = POINT{x - origin_.x, y - origin_.y};
  }
  return lastCursor_;
}

void SdlDriver::SetCursorVisible(bool visible) {
  SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE);
}

SdlDriver::Host* SdlDriver::Find(HWND hwnd) {
  auto it = hosts_.find(hwnd);
  return it == hosts_.end() ? nullptr : &it->second;
}

HWND SdlDriver::HwndOf(unsigned windowId) {
  SDL_Window* window = SDL_GetWindowFromID(windowId);
  if (!window) return nullptr;
  for (auto& [hwnd, host] : hosts_)
    if (host.window == window) return hwnd;
  return nullptr;
}

void SdlDriver::WindowChanged(HWND hwnd) {
  WindowInfo info;
  if (!WindowState(hwnd, &info)) return;
  auto [it, added] = hosts_.try_emplace(hwnd);
  Host& host = it->second;
  if (added) {
    host.order = nextOrder_++;
    host.known = info.rect;
    // Under a daemon the saver's frameless window is the daemon's window.
    if (foreign_ && !foreignBound_ && !(info.style & WS_CAPTION)) {
      host.window = foreign_;
      host.foreign = true;
      host.shown = true;
      foreignBound_ = true;
      if (!visibility_) {
        visibility_ = WatchSaverWindow(foreign_);
        WatchNewXConnections();  // the watch's own connection dies as loudly as any
      }
    }
  }
  if (info.visible && closeWanted_) RequestCloseOfMainWindow();
  if (host.foreign) return;

  if (!info.visible) {
    if (host.window && host.shown) {
      SDL_HideWindow(host.window);
      host.shown = false;
    }
    return;
  }
  if (!host.window) {
    Create(hwnd, host, info);
    return;
  }
  if (!host.shown) {
    SDL_ShowWindow(host.window);
    host.shown = true;
    TakeFocus(host, info);
  }
  std::string title = info.title.empty() ? ProgramName() : info.title;
  if (title != SDL_GetWindowTitle(host.window)) SDL_SetWindowTitle(host.window, title.c_str());
  // Follow the program's moves, not every difference: the host may have placed the window
  // itself (centring, a window manager), and that placement is mirrored back in PollEvents.
  if (!EqualRect(&info.rect, &host.known)) {
    host.known = info.rect;
    int x = 0, y = 0, w = 0, h = 0;
    SDL_GetWindowPosition(host.window, &x, &y);
    SDL_GetWindowSize(host.window, &w, &h);
    int nw = std::max<int>(info.rect.right - info.rect.left, 1);
    int nh = std::max<int>(info.rect.bottom - info.rect.top, 1);
    int hx = info.rect.left + origin_.x, hy = info.rect.top + origin_.y;
    if (x != hx || y != hy) SDL_SetWindowPosition(host.window, hx, hy);
    if (w != nw || h != nh) {
      SDL_SetWindowSize(host.window, nw, nh);
      host.framebufferFresh = true;
    }
  }
}

void SdlDriver::Create(HWND, Host& host, const WindowInfo& info) {
  host.decorated = (info.style & WS_CAPTION) != 0;
  // The saver's own window is an ordinary one, framed and resizable, placed by the host.
  host.ownWindow = !host.decorated && GetSaverPlacement() == SaverPlacement::Window;
  if (host.ownWindow) host.decorated = true;
  int w = std::max<int>(info.rect.right - info.rect.left, 1);
  int h = std::max<int>(info.rect.bottom - info.rect.top, 1);
  int x = info.rect.left + origin_.x, y = info.rect.top + origin_.y;  // host coordinates
  Uint32 flags = SDL_WINDOW_SHOWN;
  // A captioned window goes where the core placed it (a dialog at its template's position); the
  // host's window manager may still move it.
  if (!host.decorated && wayland_) {
    // A Wayland client cannot place its window or keep it above others; only the compositor's
    // full screen covers an output, and it covers one: the output at the desktop's top-left by
    // SDL's account (SDL 2.26 can pair an output with another's bounds, so with several outputs
    // this is SDL's first one, not necessarily the focused one).
    flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    int display = 0;
    bool exact = false;
    for (int i = 0, n = SDL_GetNumVideoDisplays(); i < n && hasMonitor_; ++i) {
      // One output's saver: the display with that output's bounds.
      SDL_Rect b;
      if (SDL_GetDisplayBounds(i, &b) == 0 && b.x == x && b.y == y && b.w == w && b.h == h) {
        display = i;
        exact = true;
        break;
      }
    }
    for (int i = 0, n = exact ? 0 : SDL_GetNumVideoDisplays(); i < n; ++i) {
      SDL_Rect b;
      if (SDL_GetDisplayBounds(i, &b) == 0 && x >= b.x && y >= b.y && x < b.x + b.w && y < b.y + b.h) {
        display = i;
        break;
      }
    }
    x = y = static_cast<int>(SDL_WINDOWPOS_UNDEFINED_DISPLAY(display));
  } else if (!host.decorated) {
    // Borderless at the desktop's bounds starts at once; the host's full-screen mode is slow to
    // enter and, without a window manager, to leave.
    flags |= SDL_WINDOW_BORDERLESS | SDL_WINDOW_ALWAYS_ON_TOP | SDL_WINDOW_SKIP_TASKBAR;
  }
  // A tiling compositor stretches a window over its tile unless the window says it has one
  // size, between taking its role (when shown) and its first picture.
  bool fixedSize = wayland_ && host.decorated && !host.ownWindow;
  const bool markFirst = hasMonitor_ && !host.decorated && !wayland_;
  if (markFirst) flags = (flags & ~static_cast<Uint32>(SDL_WINDOW_SHOWN)) | SDL_WINDOW_HIDDEN;
  if (host.ownWindow) {
    flags |= SDL_WINDOW_RESIZABLE;
    x = y = static_cast<int>(SDL_WINDOWPOS_UNDEFINED);
  }
  std::string title = info.title.empty() ? ProgramName() : info.title;
  host.window = SDL_CreateWindow(title.c_str(), x, y, w, h, flags);
  if (!host.window) {
    PrintMessageLine(ProgramName() + ": cannot show a window on the display: " + SDL_GetError());
    return;
  }
  if (host.decorated && !host.ownWindow) ApplyFrameHints(host.window, info.style);
  if (host.ownWindow) AwaitFirstSize(host);
  if (fixedSize) {
    SDL_SetWindowMinimumSize(host.window, w, h);
    SDL_SetWindowMaximumSize(host.window, w, h);
  }
  if (markFirst) {
    // SDL gives a window the focus as it maps it where no window manager runs: a sibling that
    // loses it to this one must find the mark already there.
    MarkSaverWindow(pointer_, host.window, monitor_.group);
    SDL_ShowWindow(host.window);
  }
  host.shown = true;
  host.framebufferFresh = true;
  if (!host.decorated && !visibility_) {
    visibility_ = WatchSaverWindow(host.window);
    WatchNewXConnections();
  }
  // A window made after the cursor was hidden gets the hidden cursor too.
  SDL_SetCursor(nullptr);
  TakeFocus(host, info);
  if (x != info.rect.left + origin_.x || y != info.rect.top + origin_.y) placementChanged_ = true;
}

void SdlDriver::TakeFocus(Host& host, const WindowInfo& info) {
  if (!info.enabled) return;
  SDL_RaiseWindow(host.window);
  // Of several monitors' savers one has the keyboard; were each to take it, they would take it
  // from each other.
  if (hasMonitor_ && monitor_.index > 0 && !host.decorated) return;
  // Without a window manager nobody else gives it the keyboard, and a window that never had
  // the focus is never told it lost it. (A Wayland compositor gives it; a client cannot.)
  if (!wayland_) SDL_SetWindowInputFocus(host.window);
}

void SdlDriver::WindowDestroyed(HWND hwnd) {
  auto it = hosts_.find(hwnd);
  if (it == hosts_.end()) return;
  if (it->second.window && !it->second.foreign) SDL_DestroyWindow(it->second.window);
  hosts_.erase(it);
}

bool SdlDriver::CopyToHost(HWND hwnd, Host& host, const RECT& dirty) {
  const Surface* src = WindowSurface(hwnd);
  if (!src) return true;
  SDL_Surface* dst = SDL_GetWindowSurface(host.window);
  if (!dst) return false;
  if (dst != host.framebuffer || dst->w != host.framebufferW || dst->h != host.framebufferH) {
    host.framebuffer = dst;
    host.framebufferW = dst->w;
    host.framebufferH = dst->h;
    host.framebufferFresh = true;
  }
  RECT area = dirty;
  if (host.framebufferFresh) {
    // A new host surface holds nothing of ours: fill it whole, black where we have no pixels.
    SDL_FillRect(dst, nullptr, SDL_MapRGB(dst->format, 0, 0, 0));
    area = RECT{0, 0, src->width, src->height};
  }
  area.left = std::max<LONG>(area.left, 0);
  area.top = std::max<LONG>(area.top, 0);
  area.right = std::min<LONG>(area.right, std::min(src->width, dst->w));
  area.bottom = std::min<LONG>(area.bottom, std::min(src->height, dst->h));
  if (area.right > area.left && area.bottom > area.top) {
    int w = area.right - area.left;
    int h = area.bottom - area.top;
    const uint32_t* from = src->pixels.data() + static_cast<size_t>(area.top) * src->width + area.left;
    auto* to = static_cast<uint8_t*>(dst->pixels) + static_cast<size_t>(area.top) * dst->pitch +
               static_cast<size_t>(area.left) * dst->format->BytesPerPixel;
    if (dst->format->format == SDL_PIXELFORMAT_RGB888) {
      // The usual X visual: COLORREF's red and blue trade places.
      for (int y = 0; y < h; ++y) {
        const uint32_t* s = from + static_cast<size_t>(y) * src->width;
        auto* d = reinterpret_cast<uint32_t*>(to + static_cast<size_t>(y) * dst->pitch);
        for (int x = 0; x < w; ++x) {
          uint32_t p = s[x];
          d[x] = ((p & 0xFFu) << 16) | (p & 0xFF00u) | ((p >> 16) & 0xFFu);
        }
      }
    } else if (SDL_ConvertPixels(w, h, SDL_PIXELFORMAT_BGR888, from, src->width * 4, dst->format->format, to,
                                 dst->pitch) != 0) {
      return false;
    }
  }
  int status;
  if (host.framebufferFresh) {
    status = SDL_UpdateWindowSurface(host.window);
  } else {
    if (area.right <= area.left || area.bottom <= area.top) return true;
    SDL_Rect r{area.left, area.top, area.right - area.left, area.bottom - area.top};
    status = SDL_UpdateWindowSurfaceRects(host.window, &r, 1);
  }
  if (status != 0) return false;
  host.framebufferFresh = false;
  if (!host.decorated) SayShowing();
  return true;
}

void SdlDriver::SayShowing() {
  // The parent counts a saver that ends before this as a monitor left out, not as the end of all.
  if (showingSaid_) return;
  showingSaid_ = true;
  TellParent(kSaverShowing);
}

void SdlDriver::TellParent(char what) {
  if (monitor_.readyFd < 0) return;
  ssize_t written;
  do written = write(monitor_.readyFd, &what, 1);
  while (written < 0 && errno == EINTR);
  if (written < 0) {
    close(monitor_.readyFd);
    monitor_.readyFd = -1;
  }
}

void SdlDriver::Present(HWND hwnd, const RECT& dirty) {
  Host* host = Find(hwnd);
  if (!host || !host->window) return;
  if (host->foreign && DaemonWindowGone()) return;
  if (!CopyToHost(hwnd, *host, dirty)) {
    host->pending = true;
    host->framebufferFresh = true;  // the retry sends everything
  }
}

void SdlDriver::FlushPending() {
  for (auto& [hwnd, host] : hosts_) {
    if (!host.pending || !host.window) continue;
    host.pending = false;
    if (host.foreign && DaemonWindowGone()) continue;
    if (!CopyToHost(hwnd, host, RECT{}))
      PrintMessageLine(ProgramName() + ": cannot show a window's pixels: " + SDL_GetError());
  }
}

void SdlDriver::PollEvents() {
  long long now = NowNs();
  if (now - lastPump_ < kPumpIntervalNs) return;
  lastPump_ = now;
  if (placementChanged_) MirrorHostPlacement();
  SDL_Event event;
  while (SDL_PollEvent(&event)) Translate(event);
  FinishBatch();
}

bool SdlDriver::EventsPending() { return SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT) == SDL_TRUE; }

void SdlDriver::WaitEvents(int timeoutMs) {
  FlushPending();
  // The watch's wake-up can miss SDL's wait (SDL wakes itself through a window of its own, which
  // a daemon's window is not): while unseen, look again at least once a second.
  if (visibility_ && !reportedSeen_ && (timeoutMs == kWaitForever || timeoutMs > kUnseenLookMs))
    timeoutMs = kUnseenLookMs;
  SDL_Event event;
  const long long start = NowNs();
  const int got = timeoutMs == kWaitForever ? SDL_WaitEvent(&event) : SDL_WaitEventTimeout(&event, timeoutMs);
  if (!got) {
    // A limited wait also answers 0 when its time is up. Sooner than that it failed: there is
    // nothing to wait on, so do not spin, and say so once.
    const long long waitedMs = (NowNs() - start) / 1'000'000;
    if (timeoutMs != kWaitForever && waitedMs + 2 >= timeoutMs) {
      ReportSeen();
      return;
    }
    if (!waitFailed_)
      PrintMessageLine(ProgramName() + ": waiting for input failed: " + SDL_GetError());
    waitFailed_ = true;
    SDL_Delay(timeoutMs == kWaitForever ? 100 : static_cast<Uint32>(std::clamp(timeoutMs, 1, 100)));
    return;
  }
  Translate(event);
  while (SDL_PollEvent(&event)) Translate(event);
  FinishBatch();
  lastPump_ = NowNs();
}

void SdlDriver::Translate(const SDL_Event& e) {
  switch (e.type) {
    case SDL_SYSWMEVENT:
      NoteDaemonWindowEvent(e);  // FinishBatch acts on it
      break;
    case SDL_QUIT:
      // SDL's own SIGTERM and SIGINT handlers end up here: the daemon asking us to go.
      RequestCloseOfMainWindow();
      break;
    case SDL_WINDOWEVENT:
      TranslateWindowEvent(e);
      break;
    case SDL_MOUSEMOTION: {
      HWND hwnd = HwndOf(e.motion.windowID);
      if (!hwnd || !Enabled(hwnd)) break;
      if (wayland_) {
        TranslateWaylandMotion(hwnd, e.motion.x, e.motion.y);
        break;
      }
      // The event's own point can be off while a window manager is still placing the window;
      // the pointer's position is not, so an unmoved pointer reports the point it had.
      const POINT before = lastCursor_;
      POINT at = CursorPos();
      // The saver's own window appearing under a resting pointer is no move.
      if (Host* host = Find(hwnd); host && host->ownWindow && at.x == before.x && at.y == before.y) break;
      if (placementChanged_) MirrorHostPlacement();
      InjectMouseMove(at.x, at.y);
      break;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      HWND hwnd = HwndOf(e.button.windowID);
      Host* host = Find(hwnd);
      if (!host || !Enabled(hwnd)) break;
      MouseButton button;
      if (e.button.button == SDL_BUTTON_LEFT) button = MouseButton::Left;
      else if (e.button.button == SDL_BUTTON_RIGHT) button = MouseButton::Right;
      else if (e.button.button == SDL_BUTTON_MIDDLE) button = MouseButton::Middle;
      else break;
      bool down = e.type == SDL_MOUSEBUTTONDOWN;
      if (down && SDL_GetKeyboardFocus() != host->window) SDL_SetWindowInputFocus(host->window);
      if (placementChanged_) MirrorHostPlacement();
      int wx = 0, wy = 0;
      SDL_GetWindowPosition(host->window, &wx, &wy);
      InjectMouseButton(button, down, wx + e.button.x - origin_.x, wy + e.button.y - origin_.y);
      break;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      TranslateKey(e);
      break;
    case SDL_TEXTINPUT: {
      HWND hwnd = HwndOf(e.text.windowID);
      if (!hwnd || !Enabled(hwnd)) break;
      // With Alt held a key is a command, not text.
      if (SDL_GetModState() & KMOD_ALT) break;
      for (unsigned c : EightBitChars(e.text.text)) InjectChar(c);
      break;
    }
    default:
      break;
  }
}

void SdlDriver::TranslateWaylandMotion(HWND hwnd, int x, int y) {
  Host* host = Find(hwnd);
  if (!host || !host->window) return;
  if (placementChanged_) MirrorHostPlacement();
  int wx = 0, wy = 0;
  SDL_GetWindowPosition(host->window, &wx, &wy);
  POINT at{wx + x - origin_.x, wy + y - origin_.y};
  // The compositor reports the pointer as it enters a surface (the saver appearing under it, a
  // pointer device plugged in, a notification going away) as motion: where it rests is no move.
  bool moved = pointerKnown_ && (at.x != lastCursor_.x || at.y != lastCursor_.y);
  pointerKnown_ = true;
  lastCursor_ = at;
  if (moved) InjectMouseMove(at.x, at.y);
}

void SdlDriver::TranslateKey(const SDL_Event& e) {
  HWND hwnd = HwndOf(e.key.windowID);
  if (!hwnd || !Enabled(hwnd)) return;
  SDL_Keycode sym = e.key.keysym.sym;
  Uint16 mod = e.key.keysym.mod;
  UINT vk = VirtualKey(sym);
  bool down = e.type == SDL_KEYDOWN;
  bool alt = (mod & KMOD_ALT) != 0 || vk == VK_MENU;
  InjectKey(vk, down, alt);
  if (down && !alt) {
    if (unsigned ch = ControlChar(sym, mod)) InjectChar(ch);
  }
}

void SdlDriver::TranslateWindowEvent(const SDL_Event& e) {
  HWND hwnd = HwndOf(e.window.windowID);
  Host* host = Find(hwnd);
  if (!host) return;
  switch (e.window.event) {
    case SDL_WINDOWEVENT_FOCUS_GAINED:
      ReportFocus(hwnd);
      if (hasMonitor_ && wayland_) TellParent(kSaverFocused);
      break;
    case SDL_WINDOWEVENT_LEAVE:
      // Over several outputs the pointer leaves one saver for another's surface: a move, though
      // the saver it enters takes its first point there for where it rests.
      if (hasMonitor_ && wayland_ && pointerKnown_ && Enabled(hwnd)) InjectMouseMove(lastCursor_.x, lastCursor_.y);
      break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
      // Decided at the end of the batch: the focus may only be moving to another of ours.
      focusLost_ = true;
      break;
    case SDL_WINDOWEVENT_CLOSE:
      if (Enabled(hwnd)) InjectClose(hwnd);
      break;
    case SDL_WINDOWEVENT_EXPOSED:
      // The host surface still holds the last presentation; show it again.
      if (!host->framebufferFresh && host->window) SDL_UpdateWindowSurface(host->window);
      break;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
      host->framebufferFresh = true;
      placementChanged_ = true;
      break;
    case SDL_WINDOWEVENT_MOVED:
    case SDL_WINDOWEVENT_RESIZED:
      placementChanged_ = true;
      break;
    default:
      break;
  }
}

void SdlDriver::FinishBatch() {
  if (placementChanged_) MirrorHostPlacement();
  ReportSeen();
  if (foreign_ && !goneSeen_ && DaemonWindowGone()) {
    // The daemon took its window away: it is done with us.
    goneSeen_ = true;
    RequestCloseOfMainWindow();
  }
  if (focusLost_) {
    focusLost_ = false;
    SDL_Window* focus = SDL_GetKeyboardFocus();
    if (focus && HwndOf(SDL_GetWindowID(focus))) {
      // still ours
    } else if (hasMonitor_ && wayland_) {
      // A compositor gives the focus to each output's saver as it appears, and only the parent
      // hears where it went: it ends all when no sibling took it.
      TellParent(kSaverUnfocused);
    } else if (!(hasMonitor_ && FocusIsWithSibling(pointer_, monitor_.group))) {
      InjectActivation(false);
    }
  }
}

void SdlDriver::ReportSeen() {
  if (visibility_ && visibility_->Seen() != reportedSeen_) {
    reportedSeen_ = !reportedSeen_;
    ReportVisibility(reportedSeen_);
  }
}

void SdlDriver::MirrorHostPlacement() {
  placementChanged_ = false;
  // The core's rectangles follow where the host put our windows, so that screen coordinates
  // mean the same on both sides.
  for (auto& [hwnd, host] : hosts_) {
    if (!host.window || host.foreign || !host.shown) continue;
    WindowInfo info;
    if (!WindowState(hwnd, &info)) continue;
    int x = 0, y = 0, w = 0, h = 0;
    SDL_GetWindowPosition(host.window, &x, &y);
    SDL_GetWindowSize(host.window, &w, &h);
    x -= origin_.x;
    y -= origin_.y;
    RECT now{x, y, x + w, y + h};
    if (EqualRect(&now, &info.rect)) continue;
    host.known = now;
    ReportPlacement(hwnd, now);
  }
}

void SdlDriver::RequestCloseOfMainWindow() {
  // The main window is the oldest one still showing; closing it ends the program.
  HWND oldest = nullptr;
  long best = 0;
  for (HWND hwnd : TopLevelWindows()) {
    Host* host = Find(hwnd);
    if (host && (!oldest || host->order < best)) {
      oldest = hwnd;
      best = host->order;
    }
  }
  if (!oldest) {
    closeWanted_ = true;  // nothing to close yet: the first window that shows takes it
    return;
  }
  closeWanted_ = false;
  InjectClose(oldest);
}

bool SdlDriver::ShowMessageBox(HWND owner, const std::string& text, const std::string& caption) {
  SDL_Window* parent = nullptr;
  if (Host* host = Find(owner); host && host->window) parent = host->window;
  if (!parent) {
    // Over the saver rather than under it.
    auto tops = TopLevelWindows();
    for (auto it = tops.rbegin(); it != tops.rend() && !parent; ++it)
      if (Host* host = Find(*it); host && host->window && host->shown) parent = host->window;
  }
  // The window the box is for keeps the keyboard's return, whether or not the box is placed on it.
  SDL_Window* reportsFor = parent;
  // SDL centres the box on its parent; where that would push it off the screen (a dialog near
  // the screen's edge), the box is centred on the screen instead, so all of it can be read and its
  // button pressed. Its width is bounded by its longest line (8 pixels a column, 80 of frame).
  if (parent) {
    size_t longest = 0;
    for (size_t p = 0, end; p <= text.size(); p = end + 1) {
      end = std::min(text.find('\n', p), text.size());
      longest = std::max(longest, end - p);
    }
    const int half = static_cast<int>(std::min<size_t>(longest, 4096) * 8 + 80) / 2;
    int x = 0, y = 0, w = 0, h = 0;
    SDL_Rect screen{};
    SDL_GetWindowPosition(parent, &x, &y);
    SDL_GetWindowSize(parent, &w, &h);
    const int display = SDL_GetWindowDisplayIndex(parent);
    if (display < 0 || SDL_GetDisplayBounds(display, &screen) != 0 || x + w / 2 - half < screen.x ||
        x + w / 2 + half > screen.x + screen.w)
      parent = nullptr;
  }
  return ShowModalMessageBox(parent, reportsFor, text, caption);
}

}  // namespace sdl
}  // namespace platform
