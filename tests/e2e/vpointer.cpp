// A pointer for the Wayland end-to-end tests: a virtual pointer device on the compositor's seat
// (wlroots' virtual-pointer protocol), there from start to end as a mouse would be, driven by
// one command a line on standard input:
//
//   move-to X Y WIDTH HEIGHT   the pointer to (X, Y) of a WIDTH x HEIGHT layout
//   move DX DY                 the pointer moved by (DX, DY) pixels
//   click 1|2|3                left, middle or right button pressed and released
//   unplug                     the device taken away, and the program ends
//
// After each command, once the compositor has taken it in, it prints "done" and the command's
// number on standard output, so a test can wait for it. Exits 0 once unplugged or at the end of
// its input, 2 when a command cannot be given.
#include <linux/input-event-codes.h>
#include <wayland-client.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <sstream>
#include <ctime>
#include <string>

#include "wlr-virtual-pointer-unstable-v1-client-protocol.h"

namespace {

zwlr_virtual_pointer_manager_v1* manager = nullptr;
wl_seat* seat = nullptr;

void Global(void*, wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
  if (std::strcmp(interface, zwlr_virtual_pointer_manager_v1_interface.name) == 0)
    manager = static_cast<zwlr_virtual_pointer_manager_v1*>(
        wl_registry_bind(registry, name, &zwlr_virtual_pointer_manager_v1_interface, 1));
  else if (std::strcmp(interface, wl_seat_interface.name) == 0 && !seat)
    seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
}

void GlobalRemove(void*, wl_registry*, uint32_t) {}

const wl_registry_listener kRegistry = {Global, GlobalRemove};

uint32_t NowMs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<uint32_t>(t.tv_sec * 1000 + t.tv_nsec / 1000000);
}

bool Number(const std::string& text, long* out) {
  char* end = nullptr;
  *out = std::strtol(text.c_str(), &end, 10);
  return !text.empty() && *end == 0;
}

// One command to the device; false when the line is not one.
bool Give(zwlr_virtual_pointer_v1* pointer, const std::string& line) {
  std::istringstream in(line);
  std::string what, word;
  in >> what;
  long n[4] = {0, 0, 0, 0};
  int count = what == "move-to" ? 4 : what == "move" ? 2 : what == "click" ? 1 : -1;
  if (count < 0) return false;
  for (int i = 0; i < count; ++i)
    if (!(in >> word) || !Number(word, &n[i])) return false;
  if (in >> word) return false;
  if (what == "move-to") {
    if (n[0] < 0 || n[1] < 0 || n[2] <= 0 || n[3] <= 0) return false;
    zwlr_virtual_pointer_v1_motion_absolute(pointer, NowMs(), static_cast<uint32_t>(n[0]), static_cast<uint32_t>(n[1]),
                                            static_cast<uint32_t>(n[2]), static_cast<uint32_t>(n[3]));
    zwlr_virtual_pointer_v1_frame(pointer);
  } else if (what == "move") {
    zwlr_virtual_pointer_v1_motion(pointer, NowMs(), wl_fixed_from_int(static_cast<int>(n[0])),
                                   wl_fixed_from_int(static_cast<int>(n[1])));
    zwlr_virtual_pointer_v1_frame(pointer);
  } else {
    uint32_t button = n[0] == 1 ? BTN_LEFT : n[0] == 2 ? BTN_MIDDLE : n[0] == 3 ? BTN_RIGHT : 0;
    if (!button) return false;
    zwlr_virtual_pointer_v1_button(pointer, NowMs(), button, WL_POINTER_BUTTON_STATE_PRESSED);
    zwlr_virtual_pointer_v1_frame(pointer);
    zwlr_virtual_pointer_v1_button(pointer, NowMs(), button, WL_POINTER_BUTTON_STATE_RELEASED);
    zwlr_virtual_pointer_v1_frame(pointer);
  }
  return true;
}

}  // namespace

int main() {
  wl_display* display = wl_display_connect(nullptr);
  if (!display) {
    std::fprintf(stderr, "vg_vpointer: cannot connect to the Wayland display\n");
    return 2;
  }
  wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &kRegistry, nullptr);
  wl_display_roundtrip(display);
  if (!manager) {
    std::fprintf(stderr, "vg_vpointer: the compositor offers no virtual pointers\n");
    return 2;
  }
  zwlr_virtual_pointer_v1* pointer = zwlr_virtual_pointer_manager_v1_create_virtual_pointer(manager, seat);
  if (wl_display_roundtrip(display) < 0) return 2;
  std::printf("ready\n");
  std::fflush(stdout);
  std::string line;
  for (long done = 1; std::getline(std::cin, line); ++done) {
    // Asked for, not at the end of the input: the test's other programs may hold the pipe open.
    if (line == "unplug") break;
    if (!Give(pointer, line)) {
      std::fprintf(stderr, "vg_vpointer: not a command: \"%s\"\n", line.c_str());
      return 2;
    }
    if (wl_display_roundtrip(display) < 0) {
      std::fprintf(stderr, "vg_vpointer: the compositor closed the connection\n");
      return 2;
    }
    std::printf("done %ld\n", done);
    std::fflush(stdout);
  }
  zwlr_virtual_pointer_v1_destroy(pointer);
  zwlr_virtual_pointer_manager_v1_destroy(manager);
  if (seat) wl_seat_destroy(seat);
  wl_registry_destroy(registry);
  wl_display_roundtrip(display);
  wl_display_disconnect(display);
  return 0;
}
