#define SDL_MAIN_HANDLED
#include "sdl_driver.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "keys.h"
#include "visibility.h"
#include "platform/drivers/sdl.h"
#include "platform/host/text.h"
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

SdlDriver::SdlDriver(SDL_Window* foreign) : foreign_(foreign) {
  const char* video = SDL_GetCurrentVideoDriver();
  if (video && std::strcmp(video, "x11") == 0) pointer_ = OpenHostPointer();
  wayland_ = video && std::strcmp(video, "wayland") == 0;
  if (wayland_ && !KeyboardGuardInstalled())
    std::fprintf(stderr, "%s: SDL's keyboard lookups bypass our guard; a new keyboard may crash us\n",
                 ProgramName().c_str());
}

SdlDriver::~SdlDriver() {
  visibility_.reset();  // its thread wakes SDL, so it ends first
  for (auto& [hwnd, host] : hosts_)
    if (host.window && !host.foreign) SDL_DestroyWindow(host.window);
  hosts_.clear();
  // SDL forgets the daemon's window without destroying it: it is not ours.
  if (foreign_) SDL_DestroyWindow(foreign_);
  CloseHostPointer(pointer_);
  SDL_Quit();
}

RECT SdlDriver::DesktopRect() {
  if (foreign_) {
    int w = 0, h = 0;
    SDL_GetWindowSize(foreign_, &w, &h);
    return RECT{0, 0, std::max(w, 1), std::max(h, 1)};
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
      if (!visibility_) visibility_ = WatchSaverWindow(foreign_);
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
    for (int i = 0, n = SDL_GetNumVideoDisplays(); i < n; ++i) {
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
  bool fixedSize = wayland_ && host.decorated;
  std::string title = info.title.empty() ? ProgramName() : info.title;
  host.window = SDL_CreateWindow(title.c_str(), x, y, w, h, flags);
  if (!host.window) {
    std::fprintf(stderr, "%s: cannot show a window on the display: %s\n", ProgramName().c_str(), SDL_GetError());
    return;
  }
  if (fixedSize) {
    SDL_SetWindowMinimumSize(host.window, w, h);
    SDL_SetWindowMaximumSize(host.window, w, h);
  }
  host.shown = true;
  host.framebufferFresh = true;
  if (!host.decorated && !visibility_) visibility_ = WatchSaverWindow(host.window);
  // A window made after the cursor was hidden gets the hidden cursor too.
  SDL_SetCursor(nullptr);
  TakeFocus(host, info);
  if (x != info.rect.left + origin_.x || y != info.rect.top + origin_.y) placementChanged_ = true;
}

void SdlDriver::TakeFocus(Host& host, const WindowInfo& info) {
  if (!info.enabled) return;
  SDL_RaiseWindow(host.window);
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
  return true;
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
      std::fprintf(stderr, "%s: cannot show a window's pixels: %s\n", ProgramName().c_str(), SDL_GetError());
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
      std::fprintf(stderr, "%s: waiting for input failed: %s\n", ProgramName().c_str(), SDL_GetError());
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
      POINT at = CursorPos();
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
    if (!focus || !HwndOf(SDL_GetWindowID(focus))) InjectActivation(false);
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
  return SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, caption.c_str(), text.c_str(), parent) == 0;
}

}  // namespace sdl

namespace {

// What the environment names; empty for a variable that is unset or empty.
std::string Named(const char* variable) {
  const char* v = std::getenv(variable);
  return v ? v : "";
}

// The one display check: which displays the environment names.
struct NamedDisplays {
  std::string daemonWindow = Named("XSCREENSAVER_WINDOW");
  std::string x11 = Named("DISPLAY");
  std::string wayland = Named("WAYLAND_DISPLAY");
  bool Any() const { return !daemonWindow.empty() || !x11.empty() || !wayland.empty(); }
};

std::string DisplayProblem(const NamedDisplays& named, const char* sdlError) {
  std::string what;
  if (!named.x11.empty()) what = "the X display \"" + named.x11 + "\" named by DISPLAY";
  else if (!named.wayland.empty()) what = "the Wayland display \"" + named.wayland + "\"";
  else what = "a graphical display";
  std::string why = "cannot open " + what;
  if (sdlError && *sdlError) why += std::string(" (") + sdlError + ")";
  return why;
}

// Only where a display is named: SDL would otherwise settle for an invisible one.
bool CanStart(std::string* why) {
  if (NamedDisplays().Any()) return true;
  *why = "no graphical display, DISPLAY is not set";
  return false;
}

std::unique_ptr<Driver> Create(std::string* why) {
  sdl::InstallXErrorFilter();
  const NamedDisplays named;
  unsigned long daemonWindow = 0;
  sdl::EndWhenDisplayGoes(ProgramName().c_str());
  if (!named.daemonWindow.empty()) {
    if (!sdl::ParseWindowId(named.daemonWindow, &daemonWindow)) {
      *why = "XSCREENSAVER_WINDOW is not a window id (decimal or 0x hex): \"" + named.daemonWindow + "\"";
      return nullptr;
    }
    if (!sdl::DaemonWindowExists(daemonWindow, why)) return nullptr;
    sdl::WatchDaemonWindow(daemonWindow);
  }
  SDL_SetMainReady();
  // SDL would hold the host's idle timers off while it runs. A saver runs while the user is
  // away: the display must still go to sleep and the locker still come when they are due.
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
  SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
  if (Named("SDL_VIDEODRIVER").empty()) {
    // Only the displays that are named; SDL would otherwise settle for an invisible one. In a
    // Wayland session that also runs Xwayland, the compositor's own protocol first: an X client
    // there cannot cover the output or stay above other windows.
    std::string drivers;
    bool wayland = !daemonWindow && !named.wayland.empty();
    if (wayland) drivers = "wayland";
    if (daemonWindow || !named.x11.empty()) drivers += drivers.empty() ? "x11" : ",x11";
    if (!drivers.empty()) SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers.c_str());
  }
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    *why = DisplayProblem(named, SDL_GetError());
    SDL_Quit();
    return nullptr;
  }
  const char* current = SDL_GetCurrentVideoDriver();
  if (!current || std::strcmp(current, "offscreen") == 0 || std::strcmp(current, "dummy") == 0) {
    *why = DisplayProblem(named, current ? (std::string("SDL found only its \"") + current + "\" driver").c_str() : "");
    SDL_Quit();
    return nullptr;
  }
  // On X11 the server's shared-memory images, not a GL texture: with software GL (a server
  // without a GPU, Xvfb) a texture costs several times as much per frame. Wayland has no window
  // surface but the texture SDL keeps behind it.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, std::strcmp(current, "x11") == 0 ? "0" : "1");
  SDL_Window* foreign = nullptr;
  if (daemonWindow) {
    foreign = SDL_CreateWindowFrom(reinterpret_cast<const void*>(static_cast<uintptr_t>(daemonWindow)));
    if (!foreign) {
      *why = std::string("cannot draw into the window named by XSCREENSAVER_WINDOW (") + SDL_GetError() + ")";
      SDL_Quit();
      return nullptr;
    }
    sdl::HearDaemonWindowGo(foreign);
  }
  auto driver = std::make_unique<sdl::SdlDriver>(foreign);
  driver->DesktopRect();  // learns where the desktop starts before any point is read
  return driver;
}

}  // namespace

const DriverEntry sdl::kEntry{"sdl", CanStart, Create};

}  // namespace platform
