// The fast way to the same frames. Three things make it fast, none of them changes a pixel:
//
// - A count buffer: a pixel's count depends only on the pixel and the view, so each one is
//   iterated once per view and read from the buffer whenever a trace (the tall split's second
//   traces, the navigation's outline and walk) meets it again.
// - Work ahead: which rectangles exist depends only on counts, so worker threads expand the
//   subdivision tree ahead of the drawing, a whole level of rectangles at a time, their borders
//   in large batches through the iteration kernel. They only fill the buffer.
// - The drawing thread does what the literal renderer does, in the same order (trace, fill or
//   split, pump the messages after every rectangle), straight into the work bitmap's pixels. It
//   never waits for a worker: a count that is not there yet it computes itself.
//
// Start reading at FastPath::Draw, then Trace, then WorkAhead::Work, Job::Decide and Job::Publish.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/kernels/kernel.h"
#include "engine/vstack.h"
#include "platform/winapi.h"

class Mandelbrot;

namespace fastpath {

enum class RenderMode : int16_t { Literal, Fast };

struct RenderOptions {
  RenderMode mode = RenderMode::Fast;
  int workers = 0;  // worker threads of the fast path; 0 draws on the one thread
  const kernels::Kernel* kernel = nullptr;  // null: kernels::Chosen()
};

// Hardware threads this process may run on, less one for the drawing thread.
int DefaultWorkerCount();
// VG_RENDER ("literal" or "fast", default fast) and VG_THREADS (worker threads, 0 to 256,
// default DefaultWorkerCount()); a value that is neither gives the default.
RenderOptions OptionsFromEnvironment();
// The same from the two texts (null: not set).
RenderOptions ParseOptions(const char* render, const char* threads);

struct CountBuffer;
struct Counters;
class WorkAhead;

// What the fast path has spent; the literal renderer keeps the same figures in the engine.
struct FastWork {
  int64_t iterated = 0;    // pixels put through the iteration, on any thread
  int64_t iterations = 0;  // iteration passes of those pixels
  int64_t uncached = 0;    // evaluations of pixels outside the buffer
};

class FastPath {
 public:
  FastPath(int workers, const kernels::Kernel& kernel);
  ~FastPath();
  FastPath(const FastPath&) = delete;
  FastPath& operator=(const FastPath&) = delete;

  // Draws the engine's view into its work bitmap, as RenderView's literal drawing does; the
  // engine then shows the frame unless a stop came.
  void Draw(Mandelbrot& m);
  int16_t TraceBorder(Mandelbrot& m, int left, int top, int right, int bottom);
  void FillBlock(Mandelbrot& m, int left, int top, int right, int bottom, int16_t count);
  int16_t IsInside(Mandelbrot& m, int x, int y);

  int Workers() const { return workers_; }
  const kernels::Kernel& Kernel() const { return *kernel_; }
  // Everything spent so far, the workers' share included.
  FastWork Work() const;
  // Pixels of the current view whose count is in the buffer.
  int64_t KnownPixels() const;
  // Forgets every count, so the next frame of the same view computes them again (benchmarks).
  void ForgetCounts() { buffer_.reset(); }

 private:
  // Makes the buffer hold the engine's current view: the same buffer while the view and the
  // ceiling stay, a cleared (or, while a worker may still write the old one, a new) one when
  // they change.
  CountBuffer& Buffer(const Mandelbrot& m);
  int16_t Trace(Mandelbrot& m, COLORREF* pixels, int left, int top, int right, int bottom);
  void Fill(const Mandelbrot& m, COLORREF* pixels, int left, int top, int right, int bottom, int16_t count);
  // Counts for the pixels at these positions of points_ whose count is missing; the last first,
  // so that the drawing thread and the workers, who take the same border from its start, meet
  // in the middle instead of computing the same pixels.
  void ComputeMissing(const Mandelbrot& m, CountBuffer& buffer);

  int workers_;
  const kernels::Kernel* kernel_;
  std::shared_ptr<CountBuffer> buffer_;
  std::unique_ptr<Counters> counters_;  // before ahead_: the workers end before it goes
  std::unique_ptr<WorkAhead> ahead_;    // made at the first frame, when there are workers
  FastWork work_;                     // the drawing thread's share

  // Scratch of one trace, kept to spare the allocations.
  struct Point {
    int x, y;
    int slot;  // -1: outside the buffer
  };
  std::vector<Point> points_;
  std::vector<int16_t> counts_;
  std::vector<int> missing_;
};

}  // namespace fastpath
