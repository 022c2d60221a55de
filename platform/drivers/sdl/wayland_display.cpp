// What the Wayland compositor offers, asked on a connection of our own before SDL starts: whether
// it has a seat (SDL 2.26 takes one for granted and crashes in its start-up on a compositor
// without one, as headless weston is), and its outputs, where each is in the compositor's layout
// (SDL 2.26 can pair an output's name with another's bounds): xdg-output's logical place and
// size where the compositor has it, else wl_output's position and current mode.
#include <wayland-client.h>

#include "xdg-output-unstable-v1-client-protocol.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "monitors.h"
#include "sdl_driver.h"

namespace platform::sdl {
namespace {

struct Output {
  wl_output* output = nullptr;
  zxdg_output_v1* xdg = nullptr;
  int x = 0, y = 0, w = 0, h = 0;
  int transform = WL_OUTPUT_TRANSFORM_NORMAL;
  bool logical = false;  // xdg-output told its place and size in the layout
  int lx = 0, ly = 0, lw = 0, lh = 0;
};

struct Globals {
  bool seat = false;
  zxdg_output_manager_v1* xdgOutputs = nullptr;
  std::vector<std::unique_ptr<Output>> outputs;
};

void LogicalPosition(void* data, zxdg_output_v1*, int32_t x, int32_t y) {
  auto* o = static_cast<Output*>(data);
  o->logical = true;
  o->lx = x;
  o->ly = y;
}
void LogicalSize(void* data, zxdg_output_v1*, int32_t w, int32_t h) {
  auto* o = static_cast<Output*>(data);
  o->lw = w;
  o->lh = h;
}
void XdgDone(void*, zxdg_output_v1*) {}
void XdgName(void*, zxdg_output_v1*, const char*) {}
void XdgDescription(void*, zxdg_output_v1*, const char*) {}
const zxdg_output_v1_listener kXdgOutputListener{LogicalPosition, LogicalSize, XdgDone, XdgName, XdgDescription};

void Geometry(void* data, wl_output*, int32_t x, int32_t y, int32_t, int32_t, int32_t, const char*, const char*,
              int32_t transform) {
  auto* o = static_cast<Output*>(data);
  o->x = x;
  o->y = y;
  o->transform = transform;
}
void Mode(void* data, wl_output*, uint32_t flags, int32_t w, int32_t h, int32_t) {
  auto* o = static_cast<Output*>(data);
  if (!(flags & WL_OUTPUT_MODE_CURRENT)) return;
  o->w = w;
  o->h = h;
}
void Done(void*, wl_output*) {}
void Scale(void*, wl_output*, int32_t) {}
void Name(void*, wl_output*, const char*) {}
void Description(void*, wl_output*, const char*) {}
// (Version 2 is bound: the last two are never called.)
const wl_output_listener kOutputListener{Geometry, Mode, Done, Scale, Name, Description};

void Global(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t version) {
  auto* g = static_cast<Globals*>(data);
  if (std::strcmp(interface, "wl_seat") == 0) g->seat = true;
  if (std::strcmp(interface, "wl_output") == 0) {
    auto o = std::make_unique<Output>();
    o->output = static_cast<wl_output*>(wl_registry_bind(registry, name, &wl_output_interface, version < 2 ? version : 2));
    wl_output_add_listener(o->output, &kOutputListener, o.get());
    g->outputs.push_back(std::move(o));
  }
  if (std::strcmp(interface, "zxdg_output_manager_v1") == 0)
    g->xdgOutputs = static_cast<zxdg_output_manager_v1*>(
        wl_registry_bind(registry, name, &zxdg_output_manager_v1_interface, version < 2 ? version : 2));
}
void GlobalRemove(void*, wl_registry*, uint32_t) {}
const wl_registry_listener kListener{Global, GlobalRemove};

// The compositor's globals and its outputs' state; false when it cannot be asked.
bool Ask(Globals* g) {
  wl_display* display = wl_display_connect(nullptr);
  if (!display) return false;
  wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &kListener, g);
  // The first round trip lists the globals, the second the outputs' geometry, modes and places.
  bool answered = wl_display_roundtrip(display) >= 0;
  if (answered && g->xdgOutputs) {
    for (auto& o : g->outputs) {
      o->xdg = zxdg_output_manager_v1_get_xdg_output(g->xdgOutputs, o->output);
      zxdg_output_v1_add_listener(o->xdg, &kXdgOutputListener, o.get());
    }
  }
  answered = answered && wl_display_roundtrip(display) >= 0;
  for (auto& o : g->outputs) {
    if (o->xdg) zxdg_output_v1_destroy(o->xdg);
    wl_output_destroy(o->output);
  }
  if (g->xdgOutputs) zxdg_output_manager_v1_destroy(g->xdgOutputs);
  wl_registry_destroy(registry);
  wl_display_disconnect(display);
  return answered;
}

}  // namespace

bool WaylandOffersInput(std::string* why) {
  Globals g;
  if (!Ask(&g) || g.seat) return true;  // SDL will say why it cannot connect
  *why = "the Wayland compositor offers no input (no seat), so nothing could end the saver";
  return false;
}

std::vector<RECT> ListWaylandOutputs() {
  Globals g;
  if (!Ask(&g)) return {};
  std::vector<RECT> rects;
  for (const auto& o : g.outputs) {
    if (o->logical && o->lw > 0 && o->lh > 0) {
      rects.push_back(RECT{o->lx, o->ly, o->lx + o->lw, o->ly + o->lh});
      continue;
    }
    if (o->w <= 0 || o->h <= 0) continue;
    // A quarter turn swaps the mode's sides in the layout.
    const bool turned = o->transform % 2 == 1;
    const int w = turned ? o->h : o->w, h = turned ? o->w : o->h;
    rects.push_back(RECT{o->x, o->y, o->x + w, o->y + h});
  }
  return OrderMonitors(rects);
}

}  // namespace platform::sdl
