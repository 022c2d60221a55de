// The desktop driver's two parsers: the daemon's window id and the key translation.
#include <gtest/gtest.h>

#include <string>

#include "keys.h"
#include "sdl_driver.h"

namespace {

using platform::sdl::ControlChar;
using platform::sdl::kVkUnknown;
using platform::sdl::ParseWindowId;
using platform::sdl::VirtualKey;

struct IdCase {
  const char* text;
  bool ok;
  unsigned long id;  // when ok
};

// The limit is tested from both sides in both notations: 4294967295 is taken and 4294967296
// refused, even where unsigned long has 64 bits and could hold it. Blanks may surround the number,
// but a sign, a second number or a stray letter refuses the whole text.
TEST(DaemonWindowId, DecimalOrHexWithNothingElse) {
  const IdCase cases[] = {
      {"4194305", true, 4194305},
      {"0x400001", true, 0x400001},
      {"0X3FfFfFfE", true, 0x3FFFFFFE},
      {" \t0x1c00007 ", true, 0x1C00007},  // blanks around are the daemon's, not the id's
      {"4294967295", true, 0xFFFFFFFFul},  // X ids are 32 bits
      {"0xFFFFFFFF", true, 0xFFFFFFFFul},
      {"4294967296", false, 0},
      {"0x100000000", false, 0},
      {"99999999999999999999999", false, 0},  // past unsigned long
      {"0", false, 0},                        // no window is 0
      {"0x0", false, 0},
      {"", false, 0},
      {"   ", false, 0},
      {"0x", false, 0},
      {"banana", false, 0},
      {"-12", false, 0},
      {"+12", false, 0},
      {"12abc", false, 0},
      {"0x-1", false, 0},
      {"1 2", false, 0},
      {"0x1g", false, 0},
  };
  for (const IdCase& c : cases) {
    // No accepted row expects 77, so finding it afterwards shows that the parser did not write to
    // the id.
    unsigned long id = 77;
    EXPECT_EQ(ParseWindowId(c.text, &id), c.ok) << '"' << c.text << '"';
    EXPECT_EQ(id, c.ok ? c.id : 77ul) << '"' << c.text << "\": a refused text leaves the id alone";
  }
}

struct KeyCase {
  SDL_Keycode sym;
  UINT vk;
};

// The rows sit at the ends of ranges and where the two numberings part. Virtual keys for F1 to F24
// run without a break, 0x70 + 11 = 0x7B for F12 and 0x7C for F13, while SDL's codes jump between
// those two. SDL also places keypad 0 after keypad 9, whereas virtual keys start at 0x60 with 0.
// Left and right modifiers share one code.
TEST(SdlKeys, HostKeysBecomeVirtualKeys) {
  const KeyCase cases[] = {
      {SDLK_a, 'A'},           {SDLK_z, 'Z'},          {SDLK_0, '0'},           {SDLK_9, '9'},
      {SDLK_F1, 0x70},         {SDLK_F12, 0x7B},       {SDLK_F13, 0x7C},        {SDLK_F24, 0x87},
      {SDLK_KP_0, 0x60},       {SDLK_KP_1, 0x61},      {SDLK_KP_9, 0x69},       {SDLK_KP_ENTER, VK_RETURN},
      {SDLK_RETURN, VK_RETURN}, {SDLK_ESCAPE, VK_ESCAPE}, {SDLK_TAB, VK_TAB},    {SDLK_BACKSPACE, VK_BACK},
      {SDLK_DELETE, VK_DELETE}, {SDLK_HOME, VK_HOME},  {SDLK_END, VK_END},       {SDLK_LEFT, VK_LEFT},
      {SDLK_UP, VK_UP},        {SDLK_RIGHT, VK_RIGHT}, {SDLK_DOWN, VK_DOWN},     {SDLK_SPACE, VK_SPACE},
      {SDLK_LSHIFT, VK_SHIFT}, {SDLK_RSHIFT, VK_SHIFT}, {SDLK_LCTRL, VK_CONTROL}, {SDLK_RCTRL, VK_CONTROL},
      {SDLK_LALT, VK_MENU},    {SDLK_RALT, VK_MENU},   {SDLK_SEMICOLON, 0xBA},  {SDLK_QUOTE, 0xDE},
      // Keys without a code of their own still count as keys, so they still end the saver.
      {SDLK_VOLUMEUP, kVkUnknown}, {SDLK_MODE, kVkUnknown}, {SDLK_UNKNOWN, kVkUnknown},
  };
  for (const KeyCase& c : cases) EXPECT_EQ(VirtualKey(c.sym), c.vk) << SDL_GetKeyName(c.sym);
}

// A ch of 0 means the key yields no character here; mod is a mask of SDL's KMOD bits.
struct CharCase {
  SDL_Keycode sym;
  Uint16 mod;
  unsigned ch;
};

// Either Ctrl key with a letter gives the letter's place in the alphabet: a is 1, c is 3, z is 26,
// and adding Shift changes nothing. Ctrl with a digit or an arrow gives 0.
TEST(SdlKeys, KeysThatTypeCharactersTextInputNeverReports) {
  const CharCase cases[] = {
      {SDLK_RETURN, KMOD_NONE, '\r'}, {SDLK_KP_ENTER, KMOD_NONE, '\r'}, {SDLK_BACKSPACE, KMOD_NONE, '\b'},
      {SDLK_TAB, KMOD_NONE, '\t'},    {SDLK_ESCAPE, KMOD_NONE, 0x1B},   {SDLK_a, KMOD_LCTRL, 1},
      {SDLK_z, KMOD_RCTRL, 26},       {SDLK_c, KMOD_LCTRL | KMOD_LSHIFT, 3},
      // Text input reports these itself, or they type nothing.
      {SDLK_a, KMOD_NONE, 0},         {SDLK_a, KMOD_LSHIFT, 0},         {SDLK_1, KMOD_LCTRL, 0},
      {SDLK_SPACE, KMOD_NONE, 0},     {SDLK_F1, KMOD_NONE, 0},          {SDLK_LEFT, KMOD_LCTRL, 0},
  };
  // EXPECT lets the remaining rows run after a mismatch, so the key name and modifiers are printed
  // to tell which row failed.
  for (const CharCase& c : cases)
    EXPECT_EQ(ControlChar(c.sym, c.mod), c.ch) << SDL_GetKeyName(c.sym) << " with modifiers " << c.mod;
}

}  // namespace
