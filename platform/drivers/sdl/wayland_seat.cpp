// Whether the Wayland compositor offers any input. SDL 2.26 takes a seat for granted and crashes
// in its start-up on a compositor without one (headless weston), so the start-up asks first.
#include <wayland-client.h>

#include <cstring>
#include <string>

#include "sdl_driver.h"

namespace platform::sdl {
namespace {

void Global(void* data, wl_registry*, uint32_t, const char* interface, uint32_t) {
  if (std::strcmp(interface, "wl_seat") == 0) *static_cast<bool*>(data) = true;
}
void GlobalRemove(void*, wl_registry*, uint32_t) {}
const wl_registry_listener kListener{Global, GlobalRemove};

}  // namespace

bool WaylandOffersInput(std::string* why) {
  wl_display* display = wl_display_connect(nullptr);
  if (!display) return true;  // SDL will say why it cannot connect
  bool seat = false;
  wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &kListener, &seat);
  const bool answered = wl_display_roundtrip(display) >= 0;
  wl_registry_destroy(registry);
  wl_display_disconnect(display);
  if (!answered || seat) return true;
  *why = "the Wayland compositor offers no input (no seat), so nothing could end the saver";
  return false;
}

}  // namespace platform::sdl
