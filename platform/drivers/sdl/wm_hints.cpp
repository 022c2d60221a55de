// What a captioned window's style says of its frame, told to the X window manager: the Motif
// hints (_MOTIF_WM_HINTS), which managers read for the buttons and actions a frame offers, so a
// dialog without a minimise or maximise box gets no such button nor action, and one without a
// sizing border cannot be resized. (SDL already gives a window it does not let resize equal
// smallest and largest sizes.) Other hosts draw no frame of ours to ask about.
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include "platform/winapi.h"
#include "sdl_driver.h"

namespace platform::sdl {
namespace {

// The Motif window manager's hint words, as every X window manager reads them.
constexpr long kHintsFunctions = 1L << 0;
constexpr long kHintsDecorations = 1L << 1;
constexpr long kFuncResize = 1L << 1;
constexpr long kFuncMove = 1L << 2;
constexpr long kFuncMinimize = 1L << 3;
constexpr long kFuncMaximize = 1L << 4;
constexpr long kFuncClose = 1L << 5;
constexpr long kDecorBorder = 1L << 1;
constexpr long kDecorResizeHandle = 1L << 2;
constexpr long kDecorTitle = 1L << 3;
constexpr long kDecorMenu = 1L << 4;
constexpr long kDecorMinimize = 1L << 5;
constexpr long kDecorMaximize = 1L << 6;

}  // namespace

void ApplyFrameHints(SDL_Window* window, DWORD style) {
  SDL_SysWMinfo wm;
  SDL_VERSION(&wm.version);
  if (!SDL_GetWindowWMInfo(window, &wm) || wm.subsystem != SDL_SYSWM_X11) return;
  long functions = kFuncMove | kFuncClose;
  long decorations = kDecorBorder | kDecorTitle;
  if (style & WS_SYSMENU) decorations |= kDecorMenu;
  if (style & WS_THICKFRAME) {
    functions |= kFuncResize;
    decorations |= kDecorResizeHandle;
  }
  if (style & WS_MINIMIZEBOX) {
    functions |= kFuncMinimize;
    decorations |= kDecorMinimize;
  }
  if (style & WS_MAXIMIZEBOX) {
    functions |= kFuncMaximize;
    decorations |= kDecorMaximize;
  }
  long hints[5] = {kHintsFunctions | kHintsDecorations, functions, decorations, 0, 0};
  Display* display = wm.info.x11.display;
  const Atom atom = XInternAtom(display, "_MOTIF_WM_HINTS", False);
  XChangeProperty(display, wm.info.x11.window, atom, atom, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(hints), 5);
  XFlush(display);
}

}  // namespace platform::sdl
