// The fast path against the literal renderer: whole seeded tours compared frame for frame on
// odd image sizes, each kernel and thread count; the count buffer's promise that no pixel is
// iterated twice, checked against work figures computed independently of this program; a stop
// in the middle of a heavy frame; the worker threads' priority and lifetime; the options.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/count_buffer.h"
#include "engine/fastpath.h"
#include "engine/kernels/kernel.h"
#include "engine/options.h"
#include "engine/work_ahead.h"
#include "engine/mandelbr.h"
#include "platform/runtime.h"
#include "tests/engine/engine_support.h"

namespace {

using engine_test::EngineTest;
using engine_test::kStopMessage;
using render::RenderMode;
using render::RenderOptions;

// What one step of a tour left: the frame on show and the view chosen next.
struct StepRecord {
  std::vector<uint32_t> frame;
  std::vector<uint32_t> window;
  double xMin, xMax, yMin, yMax, zoom;
  int16_t maxIter;
  int16_t result;
};

// Threads of this process, the calling one included.
std::vector<int> Tasks() {
  std::vector<int> ids;
  if (DIR* d = opendir("/proc/self/task")) {
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.') ids.push_back(std::stoi(e->d_name));
    closedir(d);
  }
  return ids;
}

// A thread's nice value and scheduling policy, from /proc (fields 19 and 41 of its stat line).
struct Scheduling {
  int nice = 0;
  int policy = 0;
};
Scheduling SchedulingOf(int tid) {
  std::ifstream f("/proc/self/task/" + std::to_string(tid) + "/stat");
  std::string line;
  std::getline(f, line);
  std::istringstream rest(line.substr(line.rfind(')') + 2));  // the name may hold blanks
  std::vector<std::string> fields;
  for (std::string v; rest >> v;) fields.push_back(v);
  Scheduling s;
  // fields[0] is field 3 (the state).
  if (fields.size() > 38) {
    s.nice = std::stoi(fields[16]);
    s.policy = std::stoi(fields[38]);
  }
  return s;
}

class FastPathTest : public EngineTest {
 protected:
  // A tour of `frames` steps from the seed, on a w x h screen, rendered as `options` say.
  std::vector<StepRecord> Tour(int w, int h, std::time_t seed, double zoomFactor, int frames,
                               const RenderOptions& options) {
    testing_support::WriteFile(windir.File("control.ini"),
                               "[Vortiglade ScreenSaver]\nZoomFactor=" + std::to_string(zoomFactor) + "\n");
    rt::FixTime(seed);
    Mandelbrot& m = Make(w, h);
    rt::UnfixTime();
    m.UseRenderer(options);
    std::vector<StepRecord> out;
    for (int k = 0; k < frames; ++k) {
      StepRecord r;
      r.result = m.Step();
      r.frame = platform::BitmapSurface(m.bitmap)->pixels;
      r.window = platform::WindowSurface(window)->pixels;
      r.xMin = m.xMin;
      r.xMax = m.xMax;
      r.yMin = m.yMin;
      r.yMax = m.yMax;
      r.zoom = m.zoom;
      r.maxIter = m.MaxIter;
      out.push_back(std::move(r));
    }
    // Every pixel degenerate parts and the outline reach has its slot in the count buffer.
    EXPECT_EQ(m.Work().uncached, 0);
    ExpectGdiAsMade();
    Drop();
    return out;
  }

  static RenderOptions Literal() { return {RenderMode::Literal, 0, nullptr}; }
  static RenderOptions Fast(int workers, const kernels::Kernel* kernel = nullptr) {
    return {RenderMode::Fast, workers, kernel};
  }
};

TEST_F(FastPathTest, ToursMatchTheLiteralRendererFrameForFrame) {
  struct Case {
    int w, h;
    std::time_t seed;
    double zoomFactor;
    int frames;
  } cases[] = {
      {1, 1, 3, 2, 3},      {2, 2, 5, 2, 3},     {3, 3, 7, 2, 4},      {2, 3, 11, 2, 4},
      {3, 2, 13, 2, 4},     {1, 9, 17, 2, 4},    {9, 1, 19, 2, 4},     {2, 41, 23, 2, 5},
      {41, 3, 29, 2, 5},    {17, 11, 31, 3, 6},  {101, 37, 37, 5, 6},  {37, 101, 41, 5, 6},
      {160, 100, 43, 2, 6}, {257, 143, 47, 4, 6}, {300, 200, 53, 8, 5},
      // A factor this large reaches the magnification limit within a few steps: the tour
      // starts over from the full view, with the deepest step's ceiling.
      {64, 48, 5, 999, 9},
  };
  std::vector<RenderOptions> fast = {Fast(0), Fast(3)};
  for (const kernels::Kernel& k : kernels::All())
    if (k.supported()) fast.push_back(Fast(2, &k));

  bool sawLimitReset = false;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    const std::vector<StepRecord> want = Tour(c.w, c.h, c.seed, c.zoomFactor, c.frames, Literal());
    for (size_t k = 1; k < want.size(); ++k)
      if (want[k - 1].zoom >= 1e13 && want[k].zoom == 1.0) sawLimitReset = true;
    for (const RenderOptions& o : fast) {
      SCOPED_TRACE(std::string("kernel ") + (o.kernel ? o.kernel->name : "chosen") + ", workers " +
                   std::to_string(o.workers));
      const std::vector<StepRecord> got = Tour(c.w, c.h, c.seed, c.zoomFactor, c.frames, o);
      ASSERT_EQ(got.size(), want.size());
      for (size_t k = 0; k < got.size(); ++k) {
        SCOPED_TRACE("frame " + std::to_string(k + 1));
        EXPECT_EQ(got[k].result, want[k].result);
        EXPECT_TRUE(got[k].frame == want[k].frame);
        EXPECT_TRUE(got[k].window == want[k].window);
        EXPECT_EQ(got[k].xMin, want[k].xMin);
        EXPECT_EQ(got[k].xMax, want[k].xMax);
        EXPECT_EQ(got[k].yMin, want[k].yMin);
        EXPECT_EQ(got[k].yMax, want[k].yMax);
        EXPECT_EQ(got[k].zoom, want[k].zoom);
        EXPECT_EQ(got[k].maxIter, want[k].maxIter);
      }
    }
  }
  EXPECT_TRUE(sawLimitReset) << "no case passed the magnification limit";
}

// Work figures of the first three frames of a seeded 192 x 144 tour (clock 8080, factor 2),
// computed by an independent implementation of the literal algorithm: pixel evaluations,
// distinct pixels, iterations, rectangles, fills.
struct GoldenWork {
  int64_t evaluations, distinct, iterations, rectangles, fills;
};
constexpr GoldenWork kGolden192[] = {
    {37298, 22015, 770183, 2133, 921},
    {37210, 21707, 1054897, 2229, 944},
    {32132, 18893, 946047, 1863, 785},
};

TEST_F(FastPathTest, LiteralWorkFiguresMatchAnIndependentCount) {
  rt::FixTime(8080);
  Mandelbrot& m = Make(192, 144);
  rt::UnfixTime();
  m.UseRenderer(Literal());
  for (const GoldenWork& g : kGolden192) {
    SCOPED_TRACE(&g - kGolden192 + 1);
    const RenderWork start = m.Work();
    m.RenderView();
    const RenderWork after = m.Work();
    EXPECT_EQ(after.evaluations - start.evaluations, g.evaluations);
    EXPECT_EQ(after.iterated - start.iterated, g.evaluations);  // nothing kept: every evaluation iterates
    EXPECT_EQ(after.iterations - start.iterations, g.iterations);
    EXPECT_EQ(after.rectangles - start.rectangles, g.rectangles);
    EXPECT_EQ(after.fills - start.fills, g.fills);
    m.NextView();
  }
}

// Each pixel a frame needs is iterated once: the tall split's second traces, degenerate parts
// and the render's reuse of the navigation's outline read the buffer. With no workers nothing races the drawing
// thread, so the figures are exact.
TEST_F(FastPathTest, CountBufferIteratesEachPixelOnce) {
  rt::FixTime(8080);
  Mandelbrot& m = Make(192, 144);
  rt::UnfixTime();
  m.UseRenderer(Fast(0));
  for (const GoldenWork& g : kGolden192) {
    const size_t frame = static_cast<size_t>(&g - kGolden192 + 1);
    SCOPED_TRACE(frame);
    const RenderWork start = m.Work();
    const int64_t knownBefore = m.fast->KnownPixels();
    m.RenderView();
    const RenderWork after = m.Work();
    const int64_t iterated = after.iterated - start.iterated;
    EXPECT_EQ(after.evaluations - start.evaluations, g.evaluations);
    EXPECT_EQ(after.rectangles - start.rectangles, g.rectangles);
    EXPECT_EQ(after.fills - start.fills, g.fills);
    EXPECT_EQ(iterated, m.fast->KnownPixels() - knownBefore);
    // The first frame has nothing before it; later ones start from the outline NextView traced.
    if (frame == 1) EXPECT_EQ(iterated, g.distinct);
    else EXPECT_LT(iterated, g.distinct);
    EXPECT_EQ(after.uncached, 0);
    m.NextView();
  }
}

// A stop arriving in the pump of the heaviest kind of frame (the highest starting ceiling, the
// full view): nothing more is drawn or shown, and no worker outlives the engine. While the
// frame runs the workers exist, at the lowest priority.
TEST_F(FastPathTest, StopDuringAHeavyFrameEndsTheWorkers) {
  const std::vector<int> earlier = Tasks();
  Mandelbrot& m = Make(320, 240);
  m.UseRenderer(Fast(4));
  m.MaxIter = 999;
  const HBITMAP shown = m.bitmap, drawn = m.workBmp;
  const int presents = screen->PresentCount();
  const std::vector<uint32_t> onShow = platform::WindowSurface(window)->pixels;

  int polls = 0, pollsAfterStop = 0;
  std::vector<int> during;
  std::vector<Scheduling> workers;
  screen->onPoll = [&] {
    ++polls;
    if (stopRequested) ++pollsAfterStop;
    if (polls == 5) {
      during = Tasks();
      for (int tid : during)
        if (std::find(earlier.begin(), earlier.end(), tid) == earlier.end()) workers.push_back(SchedulingOf(tid));
      PostMessage(window, kStopMessage, 0, 0);
    }
  };
  m.RenderView();
  screen->onPoll = nullptr;

  EXPECT_EQ(stopRequested, 1);
  EXPECT_EQ(pollsAfterStop, 1);  // the pump that dispatched the stop, then no further rectangle
  EXPECT_EQ(m.bitmap, shown);
  EXPECT_EQ(m.workBmp, drawn);
  EXPECT_EQ(screen->PresentCount(), presents);
  EXPECT_TRUE(platform::WindowSurface(window)->pixels == onShow);
  ExpectGdiAsMade();

  ASSERT_EQ(during.size(), earlier.size() + 4);
  for (const Scheduling& s : workers)
    EXPECT_TRUE(s.policy == SCHED_IDLE || s.nice == 19) << "policy " << s.policy << " nice " << s.nice;
  Drop();
  // A joined thread has ended; the kernel may list it a moment longer while it tidies up.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (Tasks().size() != earlier.size() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
  EXPECT_EQ(Tasks().size(), earlier.size());
}

// Paused in the middle of a heavy frame, the workers take no further chunk (those they hold
// they finish) and the drawing thread finishes the frame alone, pixel for pixel the same.
TEST_F(FastPathTest, PausedWorkAheadLeavesTheFrameToTheDrawingThread) {
  auto frame = [&](bool pause, int64_t* afterPause) {
    Mandelbrot& m = Make(320, 240);
    m.UseRenderer(Fast(4));
    m.MaxIter = 999;
    int polls = 0;
    int64_t atPause = 0;
    auto others = [&] {
      RenderWork w;
      m.fast->AddOthersWork(w);
      return w.iterated;
    };
    screen->onPoll = [&] {
      if (++polls == 20 && pause) {
        m.fast->PauseWorkAhead();
        atPause = others();
      }
    };
    m.RenderView();
    screen->onPoll = nullptr;
    if (pause) *afterPause = others() - atPause;
    std::vector<uint32_t> pixels = platform::BitmapSurface(m.bitmap)->pixels;
    Drop();
    return pixels;
  };
  int64_t afterPause = 0;
  const std::vector<uint32_t> whole = frame(false, nullptr);
  const std::vector<uint32_t> paused = frame(true, &afterPause);
  EXPECT_TRUE(paused == whole);
  // At most the chunk each worker had in hand.
  EXPECT_LE(afterPause, 4 * 512);
}

// A kernel that holds its caller until the test opens the gate, as a worker that gets no
// processor time would be held.
std::atomic<bool> gateOpen{false};
std::atomic<int> heldInKernel{0};
void HeldKernel(const double*, const double*, int n, int16_t ceiling, int16_t* counts) {
  heldInKernel.fetch_add(1);
  while (!gateOpen.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  for (int i = 0; i < n; ++i) counts[i] = ceiling;
}

// The end of the work ahead does not wait for a worker that cannot get on: it lets it go. The
// worker, once it runs again, finishes its chunk into the buffer it holds (counted among its
// users, so nobody reuses that buffer meanwhile), counts itself out and ends.
TEST_F(FastPathTest, TheEndLetsGoOfAWorkerThatCannotRun) {
  render::View view;
  view.width = 64;
  view.height = 48;
  view.ceiling = 10;
  view.xMin = -2.0;
  view.yMin = -1.2;
  view.pixelW = 0.05;
  view.pixelH = 0.05;
  auto buffer = std::make_shared<fastpath::CountBuffer>();
  buffer->Take(view);
  auto counters = std::make_shared<fastpath::Counters>();
  const size_t threadsBefore = Tasks().size();
  gateOpen = false;
  heldInKernel = 0;

  auto ahead = std::make_unique<fastpath::WorkAhead>(1, render::WorkerPriority::Ordinary);
  ahead->Start(buffer, HeldKernel, counters, Rect(0, 0, 63, 47));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (heldInKernel.load() == 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_EQ(heldInKernel.load(), 1);

  // The end on a thread of its own, so that a wait for the held worker shows as a missed
  // deadline rather than a test that never ends (the gate opens either way).
  std::atomic<bool> ended{false};
  std::thread end([&] {
    ahead.reset();
    ended = true;
  });
  while (!ended.load() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  const bool endedWhileHeld = ended.load();
  gateOpen = true;
  end.join();
  EXPECT_TRUE(endedWhileHeld);

  while (Tasks().size() != threadsBefore && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(Tasks().size(), threadsBefore);
  EXPECT_EQ(buffer->writers.load(), 0);
  // The whole image's border, 2 x (63 + 47) pixels, was its one chunk.
  EXPECT_EQ(counters->iterated.load(), 220);
  EXPECT_EQ(std::count_if(buffer->slots.begin(), buffer->slots.end(), [](int16_t c) { return c > 0; }), 220);
}

// Traces of any rectangle, degenerate ones and ones reaching far beyond the count buffer
// included, give the literal result and draw the literal pixels; so does the inside test.
TEST_F(FastPathTest, TracesAnywhereMatchTheLiteralOnes) {
  const Rect rects[] = {
      {0, 0, 10, 6},    {2, 3, 2, 3},       {3, 1, 5, -1},  {6, 2, 5, 4},      {0, 6, 10, 6},
      {0, 0, 11, 7},    {-40, -40, -30, -3}, {9, -30, 10, 40}, {1, 5, 9, 25},   {4, -25, 7, 2},
  };
  const int16_t points[][2] = {{0, 0}, {5, 3}, {10, 6}, {11, 7}, {-3, 2}, {4, 40}};
  auto run = [&](const RenderOptions& o, std::vector<int16_t>* results, std::vector<uint32_t>* pixels) {
    Mandelbrot& m = Make(11, 7);
    m.UseRenderer(o);
    SetView(m, -1.9, -0.9, 0.25);
    m.MaxIter = 60;
    Fill(m.workBmp, engine_test::kSentinel);
    for (const Rect& r : rects) results->push_back(m.TraceBorder(r.left, r.top, r.right, r.bottom));
    for (const auto& p : points) results->push_back(m.IsInside(p[0], p[1]));
    *pixels = platform::BitmapSurface(m.workBmp)->pixels;
    if (m.fast) {
      EXPECT_GT(m.Work().uncached, 0) << "some pixels lie beyond the buffer";
    }
    ExpectGdiAsMade();
    Drop();
  };
  std::vector<int16_t> want, got;
  std::vector<uint32_t> wantPixels, gotPixels;
  run(Literal(), &want, &wantPixels);
  run(Fast(0), &got, &gotPixels);
  EXPECT_EQ(got, want);
  EXPECT_TRUE(gotPixels == wantPixels);
  EXPECT_NE(std::count(want.begin(), want.end(), int16_t{-1}), 0) << "a varied view";
}

// The environment chooses the renderer and the worker count; anything else gives the default.
TEST_F(FastPathTest, OptionsFromTheEnvironment) {
  const int def = render::DefaultWorkerCount();
  struct Case {
    const char* render;
    const char* threads;
    RenderMode mode;
    int workers;
  } cases[] = {
      {nullptr, nullptr, RenderMode::Fast, def}, {"literal", nullptr, RenderMode::Literal, def},
      {"fast", "0", RenderMode::Fast, 0},        {"literal", "3", RenderMode::Literal, 3},
      {"Literal", "256", RenderMode::Fast, 256}, {"", "257", RenderMode::Fast, def},
      {"slow", "-1", RenderMode::Fast, def},     {"fast", " 2", RenderMode::Fast, def},
      {"fast", "2x", RenderMode::Fast, def},     {"fast", "", RenderMode::Fast, def},
  };
  for (const Case& c : cases) {
    const RenderOptions o = render::ParseOptions(c.render, c.threads);
    EXPECT_EQ(o.mode, c.mode) << (c.render ? c.render : "(unset)");
    EXPECT_EQ(o.workers, c.workers) << (c.threads ? c.threads : "(unset)");
  }
}

// VG_KERNEL forces a kernel this processor can run; anything else gets the default. VG_PRIORITY
// sets the workers' priority either way; anything else leaves the default, which a host may set.
TEST_F(FastPathTest, KernelAndPriorityFromTheEnvironment) {
  const kernels::Kernel* byDefault = &kernels::Chosen();
  EXPECT_EQ(render::ParseOptions(nullptr, nullptr, nullptr).kernel, nullptr);
  for (const kernels::Kernel& k : kernels::All()) {
    const render::RenderOptions o = render::ParseOptions(nullptr, nullptr, k.name);
    EXPECT_EQ(o.kernel, k.supported() ? &k : nullptr) << k.name;
  }
  for (const char* name : {"", "SCALAR", "avx", "x87x4 "})
    EXPECT_EQ(render::ParseOptions(nullptr, nullptr, name).kernel, nullptr) << '"' << name << '"';
  EXPECT_EQ(&kernels::Chosen(), byDefault);

  using render::WorkerPriority;
  struct Case {
    const char* text;
    WorkerPriority byDefault, want;
  } cases[] = {
      {nullptr, WorkerPriority::Lowest, WorkerPriority::Lowest},
      {nullptr, WorkerPriority::Ordinary, WorkerPriority::Ordinary},
      {"ordinary", WorkerPriority::Lowest, WorkerPriority::Ordinary},
      {"lowest", WorkerPriority::Ordinary, WorkerPriority::Lowest},
      {"Ordinary", WorkerPriority::Lowest, WorkerPriority::Lowest},
      {"", WorkerPriority::Ordinary, WorkerPriority::Ordinary},
  };
  for (const Case& c : cases) {
    render::SetDefaultWorkerPriority(c.byDefault);
    EXPECT_EQ(render::ParseOptions(nullptr, nullptr, nullptr, c.text).priority, c.want)
        << (c.text ? c.text : "(unset)");
  }
  render::SetDefaultWorkerPriority(WorkerPriority::Lowest);
}

// One core (taskset -c 0): no workers at all, the drawing thread does everything.
TEST_F(FastPathTest, OneCoreGetsNoWorkers) {
  cpu_set_t all;
  ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
  int first = 0;
  while (!CPU_ISSET(first, &all)) ++first;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(first, &one);
  ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
  const int workers = render::DefaultWorkerCount();
  sched_setaffinity(0, sizeof all, &all);
  EXPECT_EQ(workers, 0);
  EXPECT_EQ(render::DefaultWorkerCount(), std::max(CPU_COUNT(&all) - 1, 0));
}

}  // namespace
