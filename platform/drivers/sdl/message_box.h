// The desktop driver's message box: SDL's simple one, shown from a process of our own so that it
// can be ended, and made modal on the host for the keyboard.
#pragma once

#include <string>

struct SDL_Window;

namespace platform::sdl {

// Shows the box over parent (null: centred on the screen) for owner, the window it reports for
// (may be null), and waits until it is closed. While it is up the box has the keyboard (X11: the
// focus is given to it, since without a window manager nobody else would, and given back to the
// owner after), input typed at our own windows meanwhile is dropped, and SIGTERM, SIGINT or
// SIGHUP take the box down at once and are then handled as usual. False when no box was shown.
bool ShowModalMessageBox(SDL_Window* parent, SDL_Window* owner, const std::string& text, const std::string& caption);

}  // namespace platform::sdl
