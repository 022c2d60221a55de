// A power daemon's first step, repeated: asks the compositor for control of every output's power
// (wlr-output-power-management) `rounds` times, `gapMs` apart, and prints how often control was
// refused ("failed") out of how often it was asked. wlroots gives one client at a time control of
// an output, so a refusal means another client held it just then.
#include <wayland-client.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "wlr-output-power-management-unstable-v1-client-protocol.h"

namespace {

std::vector<wl_output*> outputs;
zwlr_output_power_manager_v1* manager = nullptr;
int answered = 0;
int refused = 0;

void Global(void*, wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
  if (std::strcmp(interface, wl_output_interface.name) == 0)
    outputs.push_back(static_cast<wl_output*>(wl_registry_bind(registry, name, &wl_output_interface, 1)));
  else if (std::strcmp(interface, zwlr_output_power_manager_v1_interface.name) == 0)
    manager = static_cast<zwlr_output_power_manager_v1*>(
        wl_registry_bind(registry, name, &zwlr_output_power_manager_v1_interface, 1));
}
void GlobalRemove(void*, wl_registry*, uint32_t) {}
const wl_registry_listener kRegistry{Global, GlobalRemove};

void Mode(void*, zwlr_output_power_v1*, uint32_t) { ++answered; }
void Failed(void*, zwlr_output_power_v1*) {
  ++answered;
  ++refused;
}
const zwlr_output_power_v1_listener kPower{Mode, Failed};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: vg_power_probe ROUNDS GAP_MS\n");
    return 2;
  }
  const int rounds = std::atoi(argv[1]), gapMs = std::atoi(argv[2]);
  wl_display* display = wl_display_connect(nullptr);
  if (!display) {
    std::fprintf(stderr, "vg_power_probe: cannot reach the compositor\n");
    return 2;
  }
  wl_registry_add_listener(wl_display_get_registry(display), &kRegistry, nullptr);
  wl_display_roundtrip(display);
  if (!manager || outputs.empty()) {
    std::fprintf(stderr, "vg_power_probe: the compositor has no output power management\n");
    return 2;
  }
  int asked = 0;
  for (int i = 0; i < rounds; ++i) {
    std::vector<zwlr_output_power_v1*> held;
    for (wl_output* o : outputs) {
      held.push_back(zwlr_output_power_manager_v1_get_output_power(manager, o));
      zwlr_output_power_v1_add_listener(held.back(), &kPower, nullptr);
      ++asked;
    }
    wl_display_roundtrip(display);
    for (auto* p : held) zwlr_output_power_v1_destroy(p);
    wl_display_flush(display);
    std::this_thread::sleep_for(std::chrono::milliseconds(gapMs));
  }
  wl_display_roundtrip(display);
  std::printf("refused %d of %d (answered %d)\n", refused, asked, answered);
  wl_display_disconnect(display);
  return 0;
}
