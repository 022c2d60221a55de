// The desktop driver's message box: SDL's simple one, shown from a process of our own so that it
// can be ended, and made modal on the host for the keyboard.
#pragma once

#include <string>

struct SDL_Window;

namespace platform::sdl {

// Shows the box over parent (may be null) and waits until it is closed. While it is up the box
// has the keyboard (X11: the focus is given to it, since without a window manager nobody else
// would), input typed at our own windows meanwhile is dropped, and SIGTERM, SIGINT or SIGHUP
// take the box down at once and are then handled as usual. False when no box could be shown.
bool ShowModalMessageBox(SDL_Window* parent, const std::string& text, const std::string& caption);

}  // namespace platform::sdl
