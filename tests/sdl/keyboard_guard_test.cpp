// The guard around SDL's early keyboard lookups: the calls SDL makes before a keyboard's keymap
// and layout group are known must neither crash nor read out of bounds, and must reach the guard
// (not libxkbcommon directly) from SDL's side of the dynamic linker.
#include <gtest/gtest.h>
#include <xkbcommon/xkbcommon.h>

#include <memory>
#include <vector>

#include "sdl_driver.h"

namespace {

// The kind of keymap a virtual keyboard uploads (wtype's): one group without a layout name,
// its keys numbered from 9 up, no includes.
constexpr char kVirtualKeymap[] = R"(xkb_keymap {
  xkb_keycodes "virtual" { minimum = 8; maximum = 255; <K1> = 9; <K2> = 10; };
  xkb_types "virtual" { type "ONE_LEVEL" { modifiers = none; level_name[Level1] = "Any"; }; };
  xkb_compatibility "virtual" { };
  xkb_symbols "virtual" { key <K1> { [ a ] }; key <K2> { [ Escape ] }; };
};
)";

struct Keymap {
  Keymap() {
    context = xkb_context_new(
        static_cast<xkb_context_flags>(XKB_CONTEXT_NO_ENVIRONMENT_NAMES | XKB_CONTEXT_NO_DEFAULT_INCLUDES));
    if (context)
      keymap = xkb_keymap_new_from_string(context, kVirtualKeymap, XKB_KEYMAP_FORMAT_TEXT_V1,
                                          XKB_KEYMAP_COMPILE_NO_FLAGS);
  }
  ~Keymap() {
    xkb_keymap_unref(keymap);
    xkb_context_unref(context);
  }
  xkb_context* context = nullptr;
  xkb_keymap* keymap = nullptr;
};

TEST(KeyboardGuard, SdlsCallsResolveToIt) { EXPECT_TRUE(platform::sdl::KeyboardGuardInstalled()); }

TEST(KeyboardGuard, HeldKeyOfAKeyboardWithNoGroupYetReadsTheFirstGroup) {
  Keymap k;
  ASSERT_NE(k.keymap, nullptr);
  ASSERT_EQ(xkb_keymap_num_layouts(k.keymap), 1u);
  struct Case {
    xkb_keycode_t key;
    xkb_layout_index_t layout;
    xkb_keysym_t sym;
  } cases[] = {
      {9, 0, XKB_KEY_a},                   // the first group, as it is
      {9, XKB_LAYOUT_INVALID, XKB_KEY_a},  // "no group yet": before the fix, group 1 of one
      {10, XKB_LAYOUT_INVALID, XKB_KEY_Escape},
      {10, 0x80000000u, XKB_KEY_Escape},  // any group read as negative
      {9, 3, XKB_KEY_a},                  // a group past the end wraps as before
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "key " << c.key << " layout " << c.layout);
    const xkb_keysym_t* syms = nullptr;
    ASSERT_EQ(xkb_keymap_key_get_syms_by_level(k.keymap, c.key, c.layout, 0, &syms), 1);
    EXPECT_EQ(syms[0], c.sym);
  }
  const xkb_keysym_t* syms = nullptr;
  EXPECT_EQ(xkb_keymap_key_get_syms_by_level(k.keymap, 9, 0, 1, &syms), 0) << "a level the key does not have";
  EXPECT_EQ(xkb_keymap_key_get_syms_by_level(k.keymap, 20, 0, 0, &syms), 0) << "a key the keymap does not have";
}

TEST(KeyboardGuard, ModifiersAndLayoutBeforeAnyKeymapDoNothing) {
  const xkb_keysym_t* syms = reinterpret_cast<const xkb_keysym_t*>(&syms);
  EXPECT_EQ(xkb_keymap_key_get_syms_by_level(nullptr, 9, XKB_LAYOUT_INVALID, 0, &syms), 0);
  EXPECT_EQ(syms, nullptr);
  EXPECT_EQ(xkb_state_update_mask(nullptr, 1, 0, 0, 0, 0, 0), 0);
  int visited = 0;
  xkb_keymap_key_for_each(
      nullptr, [](xkb_keymap*, xkb_keycode_t, void* data) { ++*static_cast<int*>(data); }, &visited);
  EXPECT_EQ(visited, 0);
}

TEST(KeyboardGuard, PassesEverythingElseOn) {
  Keymap k;
  ASSERT_NE(k.keymap, nullptr);
  std::vector<xkb_keycode_t> visited;
  xkb_keymap_key_for_each(
      k.keymap,
      [](xkb_keymap*, xkb_keycode_t key, void* data) { static_cast<std::vector<xkb_keycode_t>*>(data)->push_back(key); },
      &visited);
  EXPECT_EQ(visited, (std::vector<xkb_keycode_t>{9, 10}));
  std::unique_ptr<xkb_state, decltype(&xkb_state_unref)> state(xkb_state_new(k.keymap), xkb_state_unref);
  ASSERT_NE(state, nullptr);
  xkb_mod_index_t caps = xkb_keymap_mod_get_index(k.keymap, XKB_MOD_NAME_CAPS);
  ASSERT_NE(caps, XKB_MOD_INVALID);
  EXPECT_NE(xkb_state_update_mask(state.get(), 0, 0, 1u << caps, 0, 0, 0), 0);
  EXPECT_EQ(xkb_state_mod_index_is_active(state.get(), caps, XKB_STATE_MODS_LOCKED), 1);
}

}  // namespace
