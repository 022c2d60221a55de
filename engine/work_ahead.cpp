// The work ahead's threads and the frame they share; see work_ahead.h.
#include "engine/work_ahead.h"

#include <algorithm>
#include <system_error>

#include "engine/subdivide.h"
#include "platform/runtime.h"

namespace fastpath {

namespace {

// Pixels a worker takes at a time: enough to keep a wide kernel's lanes full (hundreds of
// pixels, where a level has enough for every worker), few enough that a worker asked to end gets
// there soon: at most about 65536 iteration passes, a third of a millisecond for the AVX2 kernel
// (a worker told to end is raised to the ordinary priority for that last chunk).
constexpr size_t kChunk = 512;
constexpr size_t kLeastChunk = 32;
size_t ChunkFor(int16_t ceiling, size_t pending, size_t workers) {
  const size_t byCeiling = std::clamp<size_t>(65536 / std::max<int>(ceiling, 1), kLeastChunk, kChunk);
  // A small level still goes round every worker.
  const size_t share = std::max<size_t>(pending / std::max<size_t>(workers, 1), kLeastChunk);
  return std::min(byCeiling, share);
}


// Rectangles a worker decides at a time when it builds the next level.
constexpr size_t kSegment = 128;

// What one segment of a level's rectangles gives the next level.
struct Part {
  std::vector<Rect> rects;
  std::vector<int> pending;
};

// One level of the subdivision tree: its rectangles, and the border pixels of theirs that no
// one had asked for when the level was made. A level is worked in two phases: its pending
// pixels are computed, chunk by chunk; then its rectangles are decided, segment by segment,
// each segment's split parts going to the next level.
struct Level {
  std::vector<Rect> rects;
  std::vector<int> pending;  // slots
  // Their sizes, fixed when the level is made: a worker late to the level may still read them
  // after the vectors above have been let go.
  size_t pendingCount = 0;
  size_t segments = 0;
  std::atomic<bool> building{false};
  std::atomic<size_t> cursor{0};  // next pending pixel to take
  std::atomic<size_t> done{0};    // pending pixels computed
  std::vector<Part> parts;        // one per segment
  std::atomic<size_t> segment{0};  // next segment to take
  std::atomic<size_t> decided{0};  // segments decided

  size_t Segments() const { return segments; }
};

}  // namespace

// The work ahead of one frame, shared by the workers. The worker that computes a level's last
// chunk opens its building phase; the one that decides its last segment gathers the next level
// and publishes it. Nothing here is read by the drawing thread but the buffer.
struct Job {
  std::shared_ptr<CountBuffer> buffer;
  kernels::RunFn run = nullptr;
  int16_t ceiling = 0;
  std::shared_ptr<Counters> counters;
  std::atomic<bool> cancel{false};
  std::atomic<bool> finished{false};
  std::vector<std::unique_ptr<Level>> levels;  // only the one who publishes a level touches it
  std::atomic<Level*> current{nullptr};

  bool HasWork() const {
    if (cancel.load(std::memory_order_relaxed) || finished.load(std::memory_order_acquire)) return false;
    const Level* level = current.load(std::memory_order_acquire);
    if (!level) return false;
    if (level->building.load(std::memory_order_acquire))
      return level->segment.load(std::memory_order_relaxed) < level->Segments();
    return level->cursor.load(std::memory_order_relaxed) < level->pendingCount;
  }

  // Queues the border pixels of r that no one has asked for yet.
  void Queue(std::vector<int>& pending, const Rect& r) {
    CountBuffer& b = *buffer;
    subdivide::ForEachBorderPixel(r.left, r.top, r.right, r.bottom, [&](int x, int y) {
      const int slot = b.Slot(x, y);
      if (slot >= 0 && ClaimSlot(b.At(slot), kQueued)) pending.push_back(slot);
    });
  }

  // Makes a level of these rectangles, computing first or, when every border pixel is asked
  // for already, deciding at once.
  std::unique_ptr<Level> MakeLevel(std::vector<Rect> rects, std::vector<int> pending) {
    auto level = std::make_unique<Level>();
    level->rects = std::move(rects);
    level->pending = std::move(pending);
    level->pendingCount = level->pending.size();
    level->segments = (level->rects.size() + kSegment - 1) / kSegment;
    level->parts.resize(level->segments);
    level->building.store(level->pending.empty(), std::memory_order_relaxed);
    return level;
  }

  // The common count of r's border, or -1; -2 when that is not known here: part of the border
  // lies beyond the buffer, or the drawing thread is computing a pixel of it at this moment
  // (every other pixel was queued on this level or an earlier one and is known). The work ahead
  // then leaves that rectangle's subtree to the drawing thread, which is already there.
  int16_t BorderCount(const Rect& r) {
    CountBuffer& b = *buffer;
    int16_t result = 0;
    bool first = true;
    bool decided = false;
    subdivide::ForEachBorderPixel(r.left, r.top, r.right, r.bottom, [&](int x, int y) {
      if (decided) return;
      const int slot = b.Slot(x, y);
      const int16_t c = slot >= 0 ? LoadSlot(b.At(slot)) : int16_t{0};
      if (c <= 0) {
        decided = true;
        result = -2;
        return;
      }
      if (first) {
        result = c;
        first = false;
      } else if (c != result) {
        decided = true;
        result = -1;
      }
    });
    return result;
  }

  // Decides segment s of the level: the split parts of its non-uniform rectangles, and their
  // border pixels no one has asked for.
  void Decide(Level& level, size_t s) {
    Part& part = level.parts[s];
    const size_t end = std::min(level.rects.size(), (s + 1) * kSegment);
    for (size_t i = s * kSegment; i < end && !cancel.load(std::memory_order_relaxed); ++i) {
      const Rect& r = level.rects[i];
      if (BorderCount(r) != -1) continue;  // uniform: filled; or beyond the buffer
      Rect parts[2];
      const int n = subdivide::Split(r, parts);
      // The part pushed last is drawn first: each level is then in the drawing's order, and
      // the workers reach first what the drawing thread will ask for first.
      for (int k = n - 1; k >= 0; --k) {
        part.rects.push_back(parts[k]);
        Queue(part.pending, parts[k]);
      }
    }
  }

  // Every chunk of the level is computed and every segment decided, so nobody reads its
  // vectors again; at 8K they would hold tens of megabytes to the end of the frame.
  static void Release(Level& level) {
    level.rects = {};
    level.pending = {};
    level.parts = {};
  }

  // Called by the worker that decided the level's last segment: gathers the parts into the next
  // level and publishes it, or marks the frame finished.
  void Publish(Level& level) {
    std::vector<Rect> rects;
    std::vector<int> pending;
    size_t nr = 0, np = 0;
    for (const Part& p : level.parts) {
      nr += p.rects.size();
      np += p.pending.size();
    }
    if (nr == 0) {
      Release(level);
      finished.store(true, std::memory_order_release);
      return;
    }
    rects.reserve(nr);
    pending.reserve(np);
    for (Part& p : level.parts) {
      rects.insert(rects.end(), p.rects.begin(), p.rects.end());
      pending.insert(pending.end(), p.pending.begin(), p.pending.end());
      p = Part{};
    }
    Release(level);
    levels.push_back(MakeLevel(std::move(rects), std::move(pending)));
    current.store(levels.back().get(), std::memory_order_release);
  }
};

// What the workers share with the engine's side. Each worker holds it too, so one that is let
// go at the end (see ~WorkAhead) never touches freed memory; the last holder frees it.
struct WorkAhead::Shared {
  explicit Shared(int count, render::WorkerPriority p) : priority(p), ids(static_cast<size_t>(count)) {}

  void Run(int index);
  void WakeAll();
  void Work(Job& job);

  const render::WorkerPriority priority;
  std::mutex mutex;
  std::condition_variable wake;
  std::shared_ptr<Job> frame;  // the frame being worked ahead, null between frames
  int busy = 0;
  int started = 0;
  int running = 0;
  bool quit = false;
  std::vector<std::atomic<int>> ids;  // each worker's thread id, once it has set its priority
  std::vector<char> ended;            // by worker, under the mutex: out of its loop
};

WorkAhead::WorkAhead(int count, render::WorkerPriority priority)
    : s_(std::make_shared<Shared>(count, priority)) {
  s_->ended.assign(static_cast<size_t>(count), 0);
  // A process out of threads gets fewer workers, or none: the drawing thread needs no help.
  try {
    for (int i = 0; i < count; ++i) {
      {
        std::lock_guard<std::mutex> lock(s_->mutex);
        ++s_->running;
      }
      try {
        threads_.emplace_back([shared = s_, i] { shared->Run(i); });
      } catch (...) {
        std::lock_guard<std::mutex> lock(s_->mutex);
        --s_->running;
        throw;
      }
    }
  } catch (const std::system_error&) {
  }
  // A new thread starts at the drawing thread's priority and lowers its own first thing; it
  // does no work before, and the engine goes on once every worker is down there.
  std::unique_lock<std::mutex> lock(s_->mutex);
  s_->wake.wait(lock, [this] { return s_->started == static_cast<int>(threads_.size()); });
}

WorkAhead::~WorkAhead() {
  Quit();
  // A worker ends within its chunk; but on a busy machine one at the lowest priority may not get
  // the processor for a long while, and the saver's exit must not wait for it. Such a worker
  // is let go: it holds everything it still touches.
  std::vector<char> ended;
  {
    std::unique_lock<std::mutex> lock(s_->mutex);
    s_->wake.wait_for(lock, kEndWait, [this] { return s_->running == 0; });
    ended = s_->ended;
  }
  for (size_t i = 0; i < threads_.size(); ++i) {
    if (ended[i]) threads_[i].join();
    else threads_[i].detach();
  }
}

void WorkAhead::Quit() {
  {
    std::lock_guard<std::mutex> lock(s_->mutex);
    if (s_->quit) return;
    s_->quit = true;
    if (s_->frame) s_->frame->cancel.store(true);
    s_->frame.reset();
  }
  s_->wake.notify_all();
  // At the lowest priority a worker on a busy machine may wait long for the processor just to
  // see that it should end; give it an ordinary share for its last chunk (where allowed).
  if (s_->priority == render::WorkerPriority::Lowest)
    for (std::atomic<int>& id : s_->ids) rt::OrdinaryThreadPriority(id.load());
}

bool WorkAhead::Quitting() {
  std::lock_guard<std::mutex> lock(s_->mutex);
  return s_->quit;
}

void WorkAhead::Start(std::shared_ptr<CountBuffer> buffer, kernels::RunFn run, std::shared_ptr<Counters> counters,
                      const Rect& whole) {
  // The first level is the whole image; the workers build the rest as they go.
  auto job = std::make_shared<Job>();
  job->buffer = std::move(buffer);
  job->run = run;
  job->ceiling = job->buffer->ceiling;
  job->counters = std::move(counters);
  std::vector<int> pending;
  job->Queue(pending, whole);
  job->levels.push_back(job->MakeLevel({whole}, std::move(pending)));
  job->current.store(job->levels.back().get(), std::memory_order_relaxed);
  {
    std::lock_guard<std::mutex> lock(s_->mutex);
    s_->frame = std::move(job);
  }
  s_->wake.notify_all();
}

void WorkAhead::Cancel() {
  std::lock_guard<std::mutex> lock(s_->mutex);
  if (s_->frame) s_->frame->cancel.store(true);
  s_->frame.reset();
}

bool WorkAhead::Running() {
  std::lock_guard<std::mutex> lock(s_->mutex);
  return s_->frame != nullptr;
}

void WorkAhead::Shared::Run(int index) {
  ids[static_cast<size_t>(index)].store(priority == render::WorkerPriority::Lowest ? rt::LowestThreadPriority() : 0);
  std::unique_lock<std::mutex> lock(mutex);
  ++started;
  wake.notify_all();
  for (;;) {
    wake.wait(lock, [this] { return quit || (frame && frame->HasWork()); });
    if (quit) break;
    std::shared_ptr<Job> mine = frame;
    ++busy;
    lock.unlock();
    Work(*mine);
    lock.lock();
    mine.reset();
    --busy;
  }
  ended[static_cast<size_t>(index)] = 1;
  --running;
  wake.notify_all();
}

// The others may be asleep waiting for the phase this worker has just opened.
void WorkAhead::Shared::WakeAll() {
  { std::lock_guard<std::mutex> lock(mutex); }
  wake.notify_all();
}

namespace {

// Counts the worker in among those who use the buffer, unless the frame has been cancelled.
bool BeginWrites(Job& job) {
  job.buffer->writers.fetch_add(1);
  if (!job.cancel.load()) return true;
  job.buffer->writers.fetch_sub(1);
  return false;
}

}  // namespace

// Takes chunks and segments of the current level while there are any.
void WorkAhead::Shared::Work(Job& job) {
  double xs[kChunk], ys[kChunk];
  int16_t counts[kChunk];
  CountBuffer& b = *job.buffer;
  while (!job.cancel.load(std::memory_order_relaxed) && !job.finished.load(std::memory_order_acquire)) {
    Level* level = job.current.load(std::memory_order_acquire);
    if (level->building.load(std::memory_order_acquire)) {
      const size_t s = level->segment.fetch_add(1, std::memory_order_relaxed);
      if (s >= level->Segments()) return;
      if (!BeginWrites(job)) return;
      job.Decide(*level, s);
      b.writers.fetch_sub(1);
      if (level->decided.fetch_add(1, std::memory_order_acq_rel) + 1 == level->Segments()) {
        job.Publish(*level);
        WakeAll();
      }
      continue;
    }
    const size_t total = level->pendingCount;
    const size_t chunk = ChunkFor(job.ceiling, total, ids.size());
    const size_t start = level->cursor.fetch_add(chunk, std::memory_order_relaxed);
    if (start >= total) return;
    const size_t n = std::min(chunk, total - start);
    // The coordinates too: a buffer that takes a new view rewrites them.
    if (!BeginWrites(job)) return;
    for (size_t k = 0; k < n; ++k) {
      const int slot = level->pending[start + k];
      xs[k] = b.X(slot);
      ys[k] = b.Y(slot);
    }
    job.run(xs, ys, static_cast<int>(n), job.ceiling, counts);
    int64_t passes = 0;
    for (size_t k = 0; k < n; ++k) {
      StoreSlot(b.At(level->pending[start + k]), counts[k]);
      passes += counts[k];
    }
    b.writers.fetch_sub(1);
    job.counters->iterated.fetch_add(static_cast<int64_t>(n), std::memory_order_relaxed);
    job.counters->iterations.fetch_add(passes, std::memory_order_relaxed);
    if (level->done.fetch_add(n, std::memory_order_acq_rel) + n == total) {
      // Every border of the level is known: its rectangles can be decided.
      level->building.store(true, std::memory_order_release);
      WakeAll();
    }
  }
}

}  // namespace fastpath
