// The fast path's work ahead: worker threads that expand a frame's subdivision tree ahead of the
// drawing, a whole level of rectangles at a time, the borders of each level in large batches
// through the iteration kernel. They only fill the count buffer; the drawing thread never waits
// for them. Which rectangles exist depends only on counts, so this changes no pixel.
//
// Start reading at WorkAhead::Work (work_ahead.cpp), then Job::Decide and Job::Publish.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/count_buffer.h"
#include "engine/kernels/kernel.h"
#include "engine/options.h"
#include "engine/vstack.h"

namespace fastpath {

// What the workers have spent, added up as they go.
struct Counters {
  std::atomic<int64_t> iterated{0};
  std::atomic<int64_t> iterations{0};
};

struct Job;

// The worker threads. They sleep until a frame has work, take chunks and segments of its current
// level, and let go of it as soon as it is cancelled. They never touch a renderer, only a frame's
// Job and what they share with this object.
class WorkAhead {
 public:
  // Starts `count` workers (fewer when the process is out of threads) at that priority.
  WorkAhead(int count, render::WorkerPriority priority);
  // Tells the workers to end and joins those that have within a few milliseconds; any other is
  // let go and ends by itself, touching nothing but what it holds.
  ~WorkAhead();
  WorkAhead(const WorkAhead&) = delete;
  WorkAhead& operator=(const WorkAhead&) = delete;

  // Tells every worker to end, without waiting for it: after a stop request the engine is about
  // to go, and the workers end while the window closes.
  void Quit();
  bool Quitting();
  // A new frame: the workers expand the tree from `whole`, filling `buffer`, until it is done
  // or cancelled.
  void Start(std::shared_ptr<CountBuffer> buffer, kernels::RunFn run, std::shared_ptr<Counters> counters,
             const Rect& whole);
  // Whatever the workers were doing is of no more use.
  void Cancel();
  // A frame started and not cancelled.
  bool Running();

 private:
  // How long the end waits for the workers to leave their loops.
  static constexpr std::chrono::milliseconds kEndWait{5};

  struct Shared;
  std::shared_ptr<Shared> s_;
  std::vector<std::thread> threads_;
};

}  // namespace fastpath
