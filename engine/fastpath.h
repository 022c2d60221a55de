// The fast way to the same frames. Three things make it fast, none of them changes a pixel:
//
// - A count buffer (count_buffer.h): a pixel's count depends only on the pixel and the view, so
//   each one is iterated once per view and read from the buffer whenever a trace (the tall
//   split's second traces, the navigation's outline and walk) meets it again.
// - Work ahead (work_ahead.h): which rectangles exist depends only on counts, so worker threads
//   expand the subdivision tree ahead of the drawing, a whole level of rectangles at a time,
//   their borders in large batches through the iteration kernel. They only fill the buffer.
// - The drawing thread (here) does what the literal renderer does, in the same order (trace,
//   fill or split, pump the messages after every rectangle), straight into the bitmap's pixels.
//   It never waits for a worker: a count that is not there yet it computes itself.
//
// The fast path knows a view and a pump (render.h), never the engine. Start reading at
// FastPath::Draw, then Trace, then WorkAhead::Work.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/kernels/kernel.h"
#include "engine/options.h"
#include "engine/render.h"

namespace fastpath {

struct CountBuffer;
struct Counters;
class WorkAhead;

class FastPath final : public render::Renderer {
 public:
  FastPath(render::Pump pump, int workers, const kernels::Kernel& kernel,
           render::WorkerPriority priority = render::WorkerPriority::Lowest);
  ~FastPath() override;
  FastPath(const FastPath&) = delete;
  FastPath& operator=(const FastPath&) = delete;

  void Draw(const render::View& view, ValueStack<Rect>& rects, RenderWork& work) override;
  int16_t TraceBorder(const render::View& view, int left, int top, int right, int bottom, RenderWork& work) override;
  void FillBlock(const render::View& view, int left, int top, int right, int bottom, int16_t count) override;
  int16_t IsInside(const render::View& view, int x, int y, RenderWork& work) override;
  void AddOthersWork(RenderWork& work) const override;

  int Workers() const { return workers_; }
  const kernels::Kernel& IterationKernel() const { return *kernel_; }
  // Pixels of the current view whose count is in the buffer.
  int64_t KnownPixels() const;
  // Forgets every count, so the next frame of the same view computes them again (benchmarks).
  void ForgetCounts() { buffer_.reset(); }
  // The workers drop the frame in hand and stay asleep until the next frame starts; the drawing
  // thread finishes it alone. Between frames they have nothing to do anyway.
  void PauseWorkAhead();

 private:
  // Makes the buffer hold the view: the same buffer while the view and the ceiling stay, a
  // cleared (or, while a worker may still write the old one, a new) one when they change.
  CountBuffer& Buffer(const render::View& view);
  int16_t Trace(const render::View& view, COLORREF* pixels, int left, int top, int right, int bottom,
                RenderWork& work);
  void Fill(const render::View& view, COLORREF* pixels, int left, int top, int right, int bottom, int16_t count);
  // Counts for the pixels at these positions of points_ whose count is missing; the last first,
  // so that the drawing thread and the workers, who take the same border from its start, meet
  // in the middle instead of computing the same pixels.
  void ComputeMissing(const render::View& view, CountBuffer& buffer, RenderWork& work);
  // Adds to a batch of n the border pixels of the next rectangles on upcoming_ that nobody has
  // asked for, claimed for the drawing thread; the new size.
  size_t TakeAlong(CountBuffer& buffer, size_t n, double* xs, double* ys, int* which);

  render::Pump pump_;
  int workers_;
  const kernels::Kernel* kernel_;
  render::WorkerPriority priority_;
  std::shared_ptr<CountBuffer> buffer_;
  std::shared_ptr<Counters> counters_;  // shared with the frames' jobs
  std::unique_ptr<WorkAhead> ahead_;    // made at the first frame, when there are workers
  const ValueStack<Rect>* upcoming_ = nullptr;  // while a frame is drawn, its rectangles to come

  // Scratch of one trace, kept to spare the allocations.
  struct Point {
    int x, y;
    int slot;  // -1: outside the buffer
  };
  std::vector<Point> points_;
  std::vector<int16_t> counts_;
  std::vector<int> missing_;
  std::vector<Rect> taken_;  // by stack position, the rectangle whose border was last taken along
};

}  // namespace fastpath
