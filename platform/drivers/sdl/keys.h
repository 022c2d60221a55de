// The SDL driver's key translation: host key codes to the program's virtual keys, and the
// characters a key makes that SDL's text input never reports.
#pragma once

#include <SDL.h>

#include "platform/winapi.h"

namespace platform::sdl {

// A key with no code of its own still counts as a key.
constexpr UINT kVkUnknown = 0xFF;

UINT VirtualKey(SDL_Keycode sym);
// '\r', '\b', '\t', Escape, Ctrl+letter as 1..26; 0 for every other key.
unsigned ControlChar(SDL_Keycode sym, Uint16 mod);

}  // namespace platform::sdl
