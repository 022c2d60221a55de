// The environment's say in how frames are computed; see options.h.
#include "engine/options.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/runtime.h"
#include "platform/safe_text.h"

namespace render {

namespace {

std::atomic<WorkerPriority> defaultPriority{WorkerPriority::Lowest};

// The kernel a VG_KERNEL text names, or null for the default.
const kernels::Kernel* NamedKernel(const char* name) {
  if (!name || !*name) return nullptr;
  const kernels::Kernel* k = kernels::Find(name);
  if (k && k->supported()) return k;
  // Said once: a forced kernel that silently fell back would make a check with it pass for nothing.
  static std::atomic<bool> told{false};
  if (!told.exchange(true))
    platform::PrintMessageLine(std::string("VG_KERNEL=") + name + ": " +
                               (k ? "this processor cannot run it" : "no such kernel") + "; using " +
                               kernels::Chosen().name);
  return nullptr;
}

}  // namespace

int DefaultWorkerCount() { return std::clamp(rt::ProcessorCount() - 1, 0, 256); }

void SetDefaultWorkerPriority(WorkerPriority priority) { defaultPriority.store(priority); }

RenderOptions ParseOptions(const char* render, const char* threads, const char* kernel, const char* priority) {
  RenderOptions o;
  if (render && std::string_view(render) == "literal") o.mode = RenderMode::Literal;
  o.workers = DefaultWorkerCount();
  if (threads) {
    const std::string_view t(threads);
    int n = 0;
    auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), n);
    if (!t.empty() && ec == std::errc() && end == t.data() + t.size() && n >= 0 && n <= 256) o.workers = n;
  }
  o.kernel = NamedKernel(kernel);
  o.priority = defaultPriority.load();
  if (priority && std::string_view(priority) == "lowest") o.priority = WorkerPriority::Lowest;
  if (priority && std::string_view(priority) == "ordinary") o.priority = WorkerPriority::Ordinary;
  return o;
}

RenderOptions OptionsFromEnvironment() {
  return ParseOptions(std::getenv("VG_RENDER"), std::getenv("VG_THREADS"), std::getenv("VG_KERNEL"),
                      std::getenv("VG_PRIORITY"));
}

}  // namespace render
