// What one presentation of a 1920 x 1080 frame costs on the desktop driver: the copy into the
// host's surface with its colour conversion, and the host's update. Also a status line's worth.
// Needs an X display (run it under Xvfb: xvfb-run bench_present_bench); without one it skips.
#include <benchmark/benchmark.h>

#include <string>

#include "platform/drivers/registry.h"
#include "platform/host/inspect.h"
#include "platform/winapi.h"

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

// One shown 1920 x 1080 saver-style window on the desktop driver, made on first use; null with
// the reason when there is no display.
HWND FrameWindow(std::string* why) {
  static HWND hwnd = nullptr;
  static std::string reason;
  static bool tried = false;
  if (!tried) {
    tried = true;
    const platform::DriverEntry* sdl = platform::FindDriver("sdl");
    if (!sdl) {
      reason = "this build has no desktop driver";
    } else if (!sdl->canStart(&reason)) {
    } else if (auto driver = sdl->create(&reason)) {
      platform::SetDriver(std::move(driver));
      WNDCLASS wc;
      wc.lpfnWndProc = DefWindowProc;
      wc.lpszClassName = "PresentBench";
      RegisterClass(&wc);
      hwnd = CreateWindow("PresentBench", "present bench", WS_POPUP, 0, 0, kWidth, kHeight, nullptr, nullptr,
                          nullptr, nullptr);
      ShowWindow(hwnd, SW_SHOW);
      // Varied pixels, as a frame of the tour has.
      platform::Surface* s = platform::WindowSurface(hwnd);
      for (size_t i = 0; i < s->pixels.size(); ++i) s->pixels[i] = static_cast<uint32_t>(i * 2654435761u) & 0xFFFFFF;
    }
  }
  *why = reason;
  return hwnd;
}

void Present(benchmark::State& state, RECT area) {
  std::string why;
  HWND hwnd = FrameWindow(&why);
  if (!hwnd) {
    state.SkipWithError(("no display: " + why).c_str());
    return;
  }
  for (auto _ : state) platform::GetDriver().Present(hwnd, area);
  state.SetItemsProcessed(state.iterations());
}

void BM_PresentWholeFrame(benchmark::State& state) { Present(state, RECT{0, 0, kWidth, kHeight}); }
BENCHMARK(BM_PresentWholeFrame)->Unit(benchmark::kMillisecond);

void BM_PresentStatusLine(benchmark::State& state) { Present(state, RECT{0, 0, kWidth, 16}); }
BENCHMARK(BM_PresentStatusLine)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
