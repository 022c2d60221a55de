// Whether any output the saver may be on is powered, as a wlroots compositor says through
// wlr-output-power-management, on a connection of our own (see visibility.h for why all outputs
// must be off and why each output's power object is held only for the moment of a look).
#include <wayland-client.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "visibility.h"
#include "wlr-output-power-management-unstable-v1-client-protocol.h"

namespace platform::sdl {
namespace {

long long NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

struct Output {
  uint32_t name = 0;  // the registry's
  wl_output* output = nullptr;
  zwlr_output_power_v1* power = nullptr;  // only while a look is under way
  bool on = true;                         // as last answered; an output that cannot say is on
};

class WaylandWatch : public VisibilityWatch {
 public:
  WaylandWatch(wl_display* display, int lookMs) : display_(display), lookMs_(lookMs) {}
  ~WaylandWatch() override {
    for (auto& o : outputs_) Forget(*o);
    if (manager_) zwlr_output_power_manager_v1_destroy(manager_);
    if (registry_) wl_registry_destroy(registry_);
    wl_display_disconnect(display_);
  }

  bool Start() {
    registry_ = wl_display_get_registry(display_);
    wl_registry_add_listener(registry_, &kRegistryListener, this);
    if (wl_display_roundtrip(display_) < 0 || !manager_) return false;
    Look();
    return true;
  }

  int Fd() const override { return wl_display_get_fd(display_); }

  void BeforeWait() override {
    wl_display_dispatch_pending(display_);
    wl_display_flush(display_);
  }

  bool AfterWait(bool readable) override {
    if (readable && wl_display_dispatch(display_) < 0) return false;
    if (NowMs() - lastLook_ >= lookMs_) Look();
    return wl_display_get_error(display_) == 0;
  }

  int TimeoutMs() const override {
    const long long left = lookMs_ - (NowMs() - lastLook_);
    return left > 0 ? static_cast<int>(left) : 0;
  }

  bool Seen() const override {
    if (outputs_.empty()) return true;
    for (const auto& o : outputs_)
      if (o->on) return true;
    return false;
  }

 private:
  // Each output's power is asked for, answered with its mode at once, and let go of.
  void Look() {
    lastLook_ = NowMs();
    for (auto& o : outputs_) {
      if (o->power) continue;
      o->power = zwlr_output_power_manager_v1_get_output_power(manager_, o->output);
      zwlr_output_power_v1_add_listener(o->power, &kPowerListener, o.get());
    }
    if (wl_display_roundtrip(display_) < 0) return;
    for (auto& o : outputs_) {
      if (!o->power) continue;
      zwlr_output_power_v1_destroy(o->power);
      o->power = nullptr;
    }
    wl_display_flush(display_);
  }

  void Forget(Output& o) {
    if (o.power) zwlr_output_power_v1_destroy(o.power);
    if (o.output) wl_output_destroy(o.output);
    o.power = nullptr;
    o.output = nullptr;
  }

  static void Global(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
    auto* self = static_cast<WaylandWatch*>(data);
    if (std::strcmp(interface, wl_output_interface.name) == 0) {
      auto o = std::make_unique<Output>();
      o->name = name;
      o->output = static_cast<wl_output*>(wl_registry_bind(registry, name, &wl_output_interface, 1));
      self->outputs_.push_back(std::move(o));
    } else if (std::strcmp(interface, zwlr_output_power_manager_v1_interface.name) == 0 && !self->manager_) {
      self->manager_ = static_cast<zwlr_output_power_manager_v1*>(
          wl_registry_bind(registry, name, &zwlr_output_power_manager_v1_interface, 1));
    }
  }

  static void GlobalRemove(void* data, wl_registry*, uint32_t name) {
    auto* self = static_cast<WaylandWatch*>(data);
    // A destroyed proxy hears nothing more, so a look under way cannot reach a removed output.
    std::erase_if(self->outputs_, [self, name](const std::unique_ptr<Output>& o) {
      if (o->name != name) return false;
      self->Forget(*o);
      return true;
    });
  }

  static void Mode(void* data, zwlr_output_power_v1*, uint32_t mode) {
    static_cast<Output*>(data)->on = mode != ZWLR_OUTPUT_POWER_V1_MODE_OFF;
  }

  // Another client controls the output's power (or the output went): it cannot say, so it
  // counts as on.
  static void Failed(void* data, zwlr_output_power_v1*) { static_cast<Output*>(data)->on = true; }

  static constexpr wl_registry_listener kRegistryListener{Global, GlobalRemove};
  static constexpr zwlr_output_power_v1_listener kPowerListener{Mode, Failed};

  wl_display* display_;
  int lookMs_;
  wl_registry* registry_ = nullptr;
  zwlr_output_power_manager_v1* manager_ = nullptr;
  std::vector<std::unique_ptr<Output>> outputs_;
  long long lastLook_ = 0;
};

}  // namespace

std::unique_ptr<VisibilityWatch> WatchWaylandOutputs(std::string* why, int lookMs) {
  wl_display* display = wl_display_connect(nullptr);
  if (!display) {
    if (why) *why = "cannot reach the compositor";
    return nullptr;
  }
  auto watch = std::make_unique<WaylandWatch>(display, lookMs);
  if (!watch->Start()) {
    if (why) *why = "the compositor does not say whether its outputs are powered";
    return nullptr;
  }
  return watch;
}

}  // namespace platform::sdl
