// The renderer's speed: the same seeded tours, and the 1080p full view, computed by the literal
// renderer and by the fast path in the same run, on a headless screen (the 8K tour by the fast
// path alone: the literal one would take minutes a frame). Each benchmark reports
// wall time and the whole process's CPU time (worker threads included); the table at the end
// gives the ratios literal / fast. The work counters come from the engine itself.
//
// Measures only. VG_THREADS, VG_KERNEL and VG_PRIORITY choose the fast path's threads, kernel
// and worker priority as they do for the saver; the literal renderer always uses one thread and
// the scalar iteration. "peak MB" is the process's largest resident size so far: run one
// benchmark alone (--benchmark_filter) to read it for that one.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/fastpath.h"
#include "engine/kernels/kernel.h"
#include "engine/options.h"
#include "engine/mandelbr.h"
#include "platform/drivers/headless.h"
#include "platform/host/inspect.h"
#include "platform/runtime.h"
#include "platform/winapi.h"

namespace {

using render::RenderMode;

// The tours start from this clock, so every run shows the same frames.
constexpr std::time_t kSeed = 1;

LRESULT BenchProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return DefWindowProc(hwnd, msg, wParam, lParam);
}

// A settings folder of the bench's own: the default settings, and no hold between frames.
const char* BenchWindir() {
  static std::string dir = [] {
    char folder[] = "/tmp/vg-bench.XXXXXX";
    std::string d = mkdtemp(folder) ? folder : "/tmp";
    if (FILE* f = std::fopen((d + "/control.ini").c_str(), "w")) {
      std::fputs("[Vortiglade ScreenSaver]\nFrameSeconds=0\n", f);
      std::fclose(f);
    }
    return d;
  }();
  return dir.c_str();
}

// A shown window over a fresh headless screen, and an engine for it, seeded.
struct Session {
  HWND window = nullptr;
  std::unique_ptr<Mandelbrot> engine;

  Session(int w, int h, RenderMode mode) {
    setenv("WINDIR", BenchWindir(), 1);
    platform::ResetWindowSystem();
    platform::headless::Install(w, h);
    WNDCLASS wc;
    wc.lpfnWndProc = BenchProc;
    wc.hInstance = GetModuleInstance();
    wc.lpszClassName = "RenderBench";
    RegisterClass(&wc);
    window = CreateWindow("RenderBench", "", WS_POPUP, 0, 0, w, h, nullptr, nullptr, GetModuleInstance(), nullptr);
    ShowWindow(window, SW_SHOW);
    rt::FixTime(kSeed);
    engine = std::make_unique<Mandelbrot>(window);
    rt::UnfixTime();
    render::RenderOptions options = render::OptionsFromEnvironment();
    options.mode = mode;
    engine->UseRenderer(options);
  }
  ~Session() {
    engine.reset();
    platform::ResetWindowSystem();
  }
};

void Counters(benchmark::State& state, const RenderWork& w, int frames, const Mandelbrot& m) {
  const double f = frames;
  state.counters["frames"] = f;
  state.counters["evaluated/frame"] = static_cast<double>(w.evaluations) / f;
  state.counters["iterated/frame"] = static_cast<double>(w.iterated) / f;
  state.counters["iterations/frame"] = static_cast<double>(w.iterations) / f;
  state.counters["rects/frame"] = static_cast<double>(w.rectangles) / f;
  state.counters["threads"] = m.fast ? m.fast->Workers() + 1 : 1;
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["peak MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}

RenderWork Minus(const RenderWork& a, const RenderWork& b) {
  return {a.evaluations - b.evaluations, a.iterated - b.iterated, a.iterations - b.iterations,
          a.rectangles - b.rectangles,   a.fills - b.fills,       a.uncached - b.uncached};
}

// `frames` steps of the seeded tour: each renders a frame and chooses the next view.
void Tour(benchmark::State& state, int w, int h, int frames, RenderMode mode) {
  RenderWork spent;
  for (auto _ : state) {
    state.PauseTiming();
    Session session(w, h, mode);
    Mandelbrot& m = *session.engine;
    state.ResumeTiming();
    for (int k = 0; k < frames; ++k) m.Step();
    state.PauseTiming();
    spent = m.Work();
    Counters(state, spent, frames, m);
    if (m.fast) state.SetLabel(m.fast->IterationKernel().name);
    state.ResumeTiming();
  }
}

// The first frame of every tour: the full view at ceiling 100.
void FullView(benchmark::State& state, RenderMode mode) {
  Session session(1920, 1080, mode);
  Mandelbrot& m = *session.engine;
  m.MaxIter = 100;
  RenderWork spent;
  int frames = 0;
  for (auto _ : state) {
    if (m.fast) m.fast->ForgetCounts();
    const RenderWork before = m.Work();
    m.RenderView();
    spent = Minus(m.Work(), before);
    ++frames;
  }
  Counters(state, spent, 1, m);
  if (m.fast) state.SetLabel(m.fast->IterationKernel().name);
}

void Register() {
  for (RenderMode mode : {RenderMode::Literal, RenderMode::Fast}) {
    const std::string how = mode == RenderMode::Literal ? "literal" : "fast";
    benchmark::RegisterBenchmark(("Tour1080p30/" + how).c_str(), Tour, 1920, 1080, 30, mode)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1)
        ->UseRealTime()
        ->MeasureProcessCPUTime();
    benchmark::RegisterBenchmark(("Tour1080p6/" + how).c_str(), Tour, 1920, 1080, 6, mode)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1)
        ->UseRealTime()
        ->MeasureProcessCPUTime();
    benchmark::RegisterBenchmark(("Tour2160p10/" + how).c_str(), Tour, 3840, 2160, 10, mode)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1)
        ->UseRealTime()
        ->MeasureProcessCPUTime();
    benchmark::RegisterBenchmark(("FullView1080p/" + how).c_str(), FullView, mode)
        ->Unit(benchmark::kMillisecond)
        ->MinTime(mode == RenderMode::Literal ? 0.1 : 1.0)
        ->UseRealTime()
        ->MeasureProcessCPUTime();
  }
  benchmark::RegisterBenchmark("Tour4320p5/fast", Tour, 7680, 4320, 5, RenderMode::Fast)
      ->Unit(benchmark::kMillisecond)
      ->Iterations(1)
      ->UseRealTime()
      ->MeasureProcessCPUTime();
}

// The console report, then literal / fast for each pair: wall, CPU, and the fast path's wall
// time per frame.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      if (r.run_type != Run::RT_Iteration || r.error_occurred) continue;
      const std::string name = r.benchmark_name();
      const size_t slash = name.find('/');
      if (slash == std::string::npos) continue;
      Times& t = times_[name.substr(0, slash)];
      const std::string how = name.substr(slash + 1, name.find('/', slash + 1) - slash - 1);
      const double iterations = static_cast<double>(r.iterations);
      const double wall = r.real_accumulated_time / iterations, cpu = r.cpu_accumulated_time / iterations;
      auto frames = r.counters.find("frames");
      const double perFrame = frames != r.counters.end() ? frames->second.value : 1.0;
      if (how == "literal") t.literal = {wall, cpu, perFrame};
      else if (how == "fast") t.fast = {wall, cpu, perFrame};
    }
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\n%-16s %12s %12s %12s %12s %10s %10s %14s\n", "", "literal wall", "fast wall", "literal CPU",
                "fast CPU", "wall ratio", "CPU ratio", "fast ms/frame");
    for (const auto& [name, t] : times_) {
      if (t.literal.wall <= 0 || t.fast.wall <= 0) continue;
      std::printf("%-16s %10.0f ms %10.0f ms %10.0f ms %10.0f ms %9.1fx %9.1fx %14.1f\n", name.c_str(),
                  t.literal.wall * 1e3, t.fast.wall * 1e3, t.literal.cpu * 1e3, t.fast.cpu * 1e3,
                  t.literal.wall / t.fast.wall, t.literal.cpu / t.fast.cpu, t.fast.wall * 1e3 / t.fast.frames);
    }
  }

 private:
  struct Time {
    double wall = 0, cpu = 0, frames = 1;
  };
  struct Times {
    Time literal, fast;
  };
  std::map<std::string, Times> times_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  Register();
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
