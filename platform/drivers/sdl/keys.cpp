// Host key codes to the program's virtual keys, as tables where the codes run in no order.
#include "keys.h"

namespace platform::sdl {

// Both functions are stateless lookups on an SDL keycode. VirtualKey handles the contiguous runs
// by arithmetic, then scans a table, and falls back to kVkUnknown. The driver calls it for presses
// and releases, and calls ControlChar just for presses without Alt, injecting a character when the
// result is nonzero.
UINT VirtualKey(SDL_Keycode sym) {
  // SDL's letter codes are the lowercase characters, so they are rebased to uppercase whatever
  // Shift is: SDLK_c gives 'A' + 2, 'C'.
  if (sym >= SDLK_a && sym <= SDLK_z) return 'A' + static_cast<UINT>(sym - SDLK_a);
  if (sym >= SDLK_0 && sym <= SDLK_9) return '0' + static_cast<UINT>(sym - SDLK_0);
  if (sym >= SDLK_F1 && sym <= SDLK_F12) return 0x70 + static_cast<UINT>(sym - SDLK_F1);
  // SDL numbers F13 to F24 apart from F1 to F12, hence two tests, though the results join up: F12
  // gives 0x7B, F13 0x7C.
  if (sym >= SDLK_F13 && sym <= SDLK_F24) return 0x7C + static_cast<UINT>(sym - SDLK_F13);
  // SDL's keypad 0 comes after 9, so it cannot join this run and has its own table row.
  if (sym >= SDLK_KP_1 && sym <= SDLK_KP_9) return 0x61 + static_cast<UINT>(sym - SDLK_KP_1);
  // Left and right modifiers share a code, so the mapping cannot be reversed.
  static constexpr struct {
    SDL_Keycode sym;
    UINT vk;
  } kKeys[] = {
      {SDLK_RETURN, VK_RETURN},   {SDLK_KP_ENTER, VK_RETURN},  {SDLK_ESCAPE, VK_ESCAPE},
      {SDLK_TAB, VK_TAB},         {SDLK_BACKSPACE, VK_BACK},   {SDLK_DELETE, VK_DELETE},
      {SDLK_INSERT, 0x2D},        {SDLK_HOME, VK_HOME},        {SDLK_END, VK_END},
      {SDLK_PAGEUP, 0x21},        {SDLK_PAGEDOWN, 0x22},       {SDLK_LEFT, VK_LEFT},
      {SDLK_UP, VK_UP},           {SDLK_RIGHT, VK_RIGHT},      {SDLK_DOWN, VK_DOWN},
      {SDLK_SPACE, VK_SPACE},     {SDLK_LSHIFT, VK_SHIFT},     {SDLK_RSHIFT, VK_SHIFT},
      {SDLK_LCTRL, VK_CONTROL},   {SDLK_RCTRL, VK_CONTROL},    {SDLK_LALT, VK_MENU},
      {SDLK_RALT, VK_MENU},       {SDLK_CAPSLOCK, 0x14},       {SDLK_PAUSE, 0x13},
      {SDLK_PRINTSCREEN, 0x2C},   {SDLK_SCROLLLOCK, 0x91},     {SDLK_NUMLOCKCLEAR, 0x90},
      {SDLK_LGUI, 0x5B},          {SDLK_RGUI, 0x5C},           {SDLK_APPLICATION, 0x5D},
      {SDLK_KP_0, 0x60},          {SDLK_KP_MULTIPLY, 0x6A},    {SDLK_KP_PLUS, 0x6B},
      {SDLK_KP_MINUS, 0x6D},      {SDLK_KP_PERIOD, 0x6E},      {SDLK_KP_DIVIDE, 0x6F},
      {SDLK_SEMICOLON, 0xBA},     {SDLK_EQUALS, 0xBB},         {SDLK_COMMA, 0xBC},
      {SDLK_MINUS, 0xBD},         {SDLK_PERIOD, 0xBE},         {SDLK_SLASH, 0xBF},
      {SDLK_BACKQUOTE, 0xC0},     {SDLK_LEFTBRACKET, 0xDB},    {SDLK_BACKSLASH, 0xDC},
      {SDLK_RIGHTBRACKET, 0xDD},  {SDLK_QUOTE, 0xDE},
  };
  for (const auto& k : kKeys)
    if (k.sym == sym) return k.vk;
  return kVkUnknown;
}

// The characters a key makes that the host's text input never reports.
unsigned ControlChar(SDL_Keycode sym, Uint16 mod) {
  switch (sym) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return '\r';
    case SDLK_BACKSPACE: return '\b';
    case SDLK_TAB: return '\t';
    case SDLK_ESCAPE: return 0x1B;
    default: break;
  }
  // Ctrl+C gives 1 + 2 = 3. The switch runs first, so Ctrl+Enter is still '\r'.
  if ((mod & KMOD_CTRL) && sym >= SDLK_a && sym <= SDLK_z) return 1 + static_cast<unsigned>(sym - SDLK_a);
  return 0;
}

}  // namespace platform::sdl
