// A guard around three libxkbcommon calls that SDL's Wayland keyboard code makes too early.
//
// SDL learns a keyboard's keymap from the compositor, and until it has one its keymap and
// state are null and its layout group is XKB_LAYOUT_INVALID. Two ways keyboards come and go
// make it use them so:
// - The keyboard last typed on goes away (a virtual keyboard such as wtype's, a USB keyboard
//   pulled) while another stays: a window that then takes the keyboard is told its modifiers
//   before any keymap, since the compositor has no current keymap to send. SDL hands the null
//   state to xkb_state_update_mask and, for the new group, the null keymap to
//   xkb_keymap_key_for_each: a crash on every start of the saver in such a session.
// - A virtual keyboard appears with a key already held (wtype presses before we bind it): the
//   compositor lists the held key as the keyboard enters our window, before the group. SDL
//   looks it up with group XKB_LAYOUT_INVALID, which libxkbcommon 1.5 wraps into range off by
//   one: a one-group key gets group 1, one past its group array, and the read of that array's
//   neighbour crashes or returns garbage, depending on the heap.
//
// SDL calls libxkbcommon through the dynamic linker, so a definition of these functions in our
// own program comes first: it does nothing for a null keymap or state (there is nothing to
// look up or update yet; the keymap, when it comes, sets all up afresh), hands a layout that
// names no layout on as the first one (the group a keyboard starts in), and passes every other
// call on unchanged.
#include <dlfcn.h>
#include <xkbcommon/xkbcommon.h>

#include <cstdint>

#include "sdl_driver.h"

namespace {

using GetSymsByLevel = int (*)(struct xkb_keymap*, xkb_keycode_t, xkb_layout_index_t, xkb_level_index_t,
                               const xkb_keysym_t**);
using UpdateMask = enum xkb_state_component (*)(struct xkb_state*, xkb_mod_mask_t, xkb_mod_mask_t, xkb_mod_mask_t,
                                                xkb_layout_index_t, xkb_layout_index_t, xkb_layout_index_t);
using KeyForEach = void (*)(struct xkb_keymap*, xkb_keymap_key_iter_t, void*);

template <typename F>
F Real(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" int xkb_keymap_key_get_syms_by_level(struct xkb_keymap* keymap, xkb_keycode_t key,
                                                xkb_layout_index_t layout, xkb_level_index_t level,
                                                const xkb_keysym_t** syms_out) {
  static const auto real = Real<GetSymsByLevel>("xkb_keymap_key_get_syms_by_level");
  if (!real || !keymap) {
    if (syms_out) *syms_out = nullptr;
    return 0;
  }
  // Read as libxkbcommon reads it, a signed group: a negative one is "no group yet".
  if (static_cast<int32_t>(layout) < 0) layout = 0;
  return real(keymap, key, layout, level, syms_out);
}

extern "C" enum xkb_state_component xkb_state_update_mask(struct xkb_state* state, xkb_mod_mask_t depressed_mods,
                                                          xkb_mod_mask_t latched_mods, xkb_mod_mask_t locked_mods,
                                                          xkb_layout_index_t depressed_layout,
                                                          xkb_layout_index_t latched_layout,
                                                          xkb_layout_index_t locked_layout) {
  static const auto real = Real<UpdateMask>("xkb_state_update_mask");
  if (!real || !state) return static_cast<enum xkb_state_component>(0);
  return real(state, depressed_mods, latched_mods, locked_mods, depressed_layout, latched_layout, locked_layout);
}

extern "C" void xkb_keymap_key_for_each(struct xkb_keymap* keymap, xkb_keymap_key_iter_t iter, void* data) {
  static const auto real = Real<KeyForEach>("xkb_keymap_key_for_each");
  if (!real || !keymap) return;
  real(keymap, iter, data);
}

namespace platform::sdl {

bool KeyboardGuardInstalled() {
  // What SDL's calls resolve to, not just what this file's callers do.
  return dlsym(RTLD_DEFAULT, "xkb_keymap_key_get_syms_by_level") ==
             reinterpret_cast<void*>(&xkb_keymap_key_get_syms_by_level) &&
         dlsym(RTLD_DEFAULT, "xkb_state_update_mask") == reinterpret_cast<void*>(&xkb_state_update_mask) &&
         dlsym(RTLD_DEFAULT, "xkb_keymap_key_for_each") == reinterpret_cast<void*>(&xkb_keymap_key_for_each);
}

}  // namespace platform::sdl
