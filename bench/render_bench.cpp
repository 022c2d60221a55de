// Frame rendering speed on a 1920 x 1080 headless screen: the full view at ceiling 100 and a
// fixed deep view near the Misiurewicz point -0.1011 + 0.9563i. Counters: the pixels one frame evaluates, and the
// evaluated pixels and iteration passes per second.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <memory>

#include "engine/mandelbr.h"
#include "platform/drivers/headless.h"
#include "platform/host/inspect.h"
#include "platform/winapi.h"

namespace {

LRESULT BenchProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return DefWindowProc(hwnd, msg, wParam, lParam);
}

// A shown window over a fresh headless screen, and an engine for it.
struct Session {
  HWND window = nullptr;
  std::unique_ptr<Mandelbrot> engine;

  Session(int w, int h) {
    // No settings file: the engine's defaults, whatever the machine has configured.
    setenv("WINDIR", "/nonexistent/vortiglade-bench", 1);
    platform::ResetWindowSystem();
    platform::headless::Install(w, h);
    WNDCLASS wc;
    wc.lpfnWndProc = BenchProc;
    wc.hInstance = GetModuleInstance();
    wc.lpszClassName = "RenderBench";
    RegisterClass(&wc);
    window = CreateWindow("RenderBench", "", WS_POPUP, 0, 0, w, h, nullptr, nullptr, GetModuleInstance(), nullptr);
    ShowWindow(window, SW_SHOW);
    engine = std::make_unique<Mandelbrot>(window);
  }
  ~Session() {
    engine.reset();
    platform::ResetWindowSystem();
  }
};

// What one frame costs, found by replaying the renderer's subdivision on the same counts:
// pixels evaluated (a pixel traced twice counts twice) and iteration passes spent on them.
struct Work {
  int64_t pixels = 0;
  int64_t passes = 0;
};

Work FrameWork(const Mandelbrot& m) {
  Work work;
  auto count = [&](int i, int j) {
    const int16_t n = m.Iterate(static_cast<double>(m.xMin + m.pixelW * static_cast<int16_t>(i)),
                                static_cast<double>(m.yMin + m.pixelH * static_cast<int16_t>(j)));
    ++work.pixels;
    work.passes += n;
    return n;
  };
  ValueStack<Rect> stack;
  stack.Push(Rect(0, 0, static_cast<int16_t>(m.width - 1), static_cast<int16_t>(m.height - 1)));
  while (!stack.IsEmpty()) {
    const Rect r = stack.Pop();
    int result = count(r.left, r.top);
    auto visit = [&](int i, int j) {
      if (count(i, j) != result) result = -1;
    };
    for (int x = r.left + 1; x <= r.right; ++x) visit(x, r.top);
    for (int y = r.top + 1; y <= r.bottom; ++y) visit(r.right, y);
    for (int x = r.right - 1; x >= r.left; --x) visit(x, r.bottom);
    for (int y = r.bottom - 1; y >= r.top + 1; --y) visit(r.left, y);
    const int dx = r.right - r.left, dy = r.bottom - r.top;
    if (result > -1 || (dx < 2 && dy < 2)) continue;
    auto push = [&](int l, int t, int rr, int b) {
      stack.Push(Rect(static_cast<int16_t>(l), static_cast<int16_t>(t), static_cast<int16_t>(rr),
                      static_cast<int16_t>(b)));
    };
    if (dx > dy) {
      const int mid = r.left + (dx + 1) / 2;
      push(r.left + 1, r.top + 1, mid, r.bottom - 1);
      push(mid + 1, r.top + 1, r.right - 1, r.bottom - 1);
    } else {
      const int mid = r.top + (dy + 1) / 2;
      push(r.left, r.top, r.right, mid);
      push(r.left, mid + 1, r.right, r.bottom);
    }
  }
  return work;
}

void RenderFrames(benchmark::State& state, Session& session) {
  Mandelbrot& m = *session.engine;
  const Work work = FrameWork(m);
  for (auto _ : state) m.RenderView();
  const double frames = static_cast<double>(state.iterations());
  state.counters["pixels/frame"] = static_cast<double>(work.pixels);
  state.counters["pixels/s"] = benchmark::Counter(work.pixels * frames, benchmark::Counter::kIsRate);
  state.counters["passes/s"] = benchmark::Counter(work.passes * frames, benchmark::Counter::kIsRate);
}

void BM_FullView(benchmark::State& state) {
  Session session(1920, 1080);
  session.engine->MaxIter = 100;
  RenderFrames(state, session);
}
BENCHMARK(BM_FullView)->Unit(benchmark::kMillisecond);

// Zoom 2^14 around -0.1011 + 0.9563i, at the ceiling the tour gives that zoom.
void BM_DeepView(benchmark::State& state) {
  Session session(1920, 1080);
  Mandelbrot& m = *session.engine;
  const double cx = -0.1011, cy = 0.9563, zoom = 16384.0;
  m.xMin = cx - 1.6 / zoom;
  m.xMax = cx + 1.6 / zoom;
  m.yMin = cy - 1.2 / zoom;
  m.yMax = cy + 1.2 / zoom;
  m.pixelW = (static_cast<long double>(m.xMax) - m.xMin) / m.width;
  m.pixelH = (static_cast<long double>(m.yMax) - m.yMin) / m.height;
  m.zoom = zoom;
  m.MaxIter = 148;
  RenderFrames(state, session);
}
BENCHMARK(BM_DeepView)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
