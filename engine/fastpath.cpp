// The fast path: count buffer, work ahead on worker threads, drawing in the literal order. See
// fastpath.h for the idea; docs/algorithms.md for why the frames stay the same.
#include "engine/fastpath.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string_view>
#include <system_error>
#include <thread>

#include "engine/mandelbr.h"
#include "engine/subdivide.h"
#include "platform/assert.h"
#include "platform/runtime.h"
#include "platform/winapi.h"

namespace fastpath {

namespace {

// Rows a chain of degenerate parts can reach beyond the image: each wide split of a part that is
// already outside its parent's rows moves one row further out and halves the width, so at most
// 16 rows for any width a 16-bit coordinate allows. A pixel further out simply goes uncached.
constexpr int kPad = 17;
// Pixels a worker takes at a time: enough to keep a wide kernel's lanes busy, few enough that a
// worker asked to end gets there soon even with the little processor time the lowest priority
// leaves it: at most about 8192 iteration passes (a sixth of a millisecond for the scalar one).
constexpr size_t kChunk = 256;
size_t ChunkFor(int16_t ceiling) { return std::clamp<size_t>(8192 / std::max<int>(ceiling, 1), 16, kChunk); }
// Pixels the drawing thread computes between two looks at what the workers have done.
constexpr size_t kDrawChunk = 64;
// Slot values: 0 nobody has asked for the pixel; kQueued, a worker will compute it; kClaimed,
// the drawing thread is computing it. Counts are positive.
constexpr int16_t kQueued = -1;
constexpr int16_t kClaimed = -2;

int16_t LoadSlot(int16_t& slot) { return std::atomic_ref<int16_t>(slot).load(std::memory_order_relaxed); }
void StoreSlot(int16_t& slot, int16_t v) { std::atomic_ref<int16_t>(slot).store(v, std::memory_order_relaxed); }
bool ClaimSlot(int16_t& slot, int16_t mark) {
  // Most pixels of a new rectangle's border are known already: a plain look spares the exchange.
  if (LoadSlot(slot) != 0) return false;
  int16_t expected = 0;
  return std::atomic_ref<int16_t>(slot).compare_exchange_strong(expected, mark, std::memory_order_relaxed);
}

}  // namespace

// ---- Count buffer ---------------------------------------------------------------------------

// A slot for every pixel a frame can evaluate: columns 0 .. width (the navigation's outline
// runs along column width) and rows -kPad .. height + kPad. It also keeps the view it holds
// counts for, and each column's and row's coordinate as the pixel mapping rounds it.
struct CountBuffer {
  int width = 0;
  int height = 0;
  int cols = 0;
  int rows = 0;
  std::vector<int16_t> slots;
  std::vector<double> colX;
  std::vector<double> rowY;  // row j at j + kPad
  // The view the counts belong to.
  double xMin = 0;
  double yMin = 0;
  long double pixelW = 0;
  long double pixelH = 0;
  int16_t ceiling = 0;

  bool Holds(const Mandelbrot& m) const {
    return width == m.width && height == m.height && xMin == m.xMin && yMin == m.yMin && pixelW == m.pixelW &&
           pixelH == m.pixelH && ceiling == m.MaxIter;
  }

  void Take(const Mandelbrot& m) {
    if (width != m.width || height != m.height) {
      width = m.width;
      height = m.height;
      cols = width + 1;
      rows = height + 1 + 2 * kPad;
      slots.assign(static_cast<size_t>(cols) * rows, 0);
      colX.resize(cols);
      rowY.resize(rows);
    } else {
      std::fill(slots.begin(), slots.end(), int16_t{0});
    }
    xMin = m.xMin;
    yMin = m.yMin;
    pixelW = m.pixelW;
    pixelH = m.pixelH;
    ceiling = m.MaxIter;
    for (int i = 0; i < cols; ++i) colX[i] = m.ColumnX(i);
    for (int j = 0; j < rows; ++j) rowY[j] = m.RowY(j - kPad);
  }

  // The pixel's slot, or -1 outside the buffer.
  int Slot(int x, int y) const {
    if (x < 0 || x > width || y < -kPad || y > height + kPad) return -1;
    return (y + kPad) * cols + x;
  }
  int16_t& At(int slot) { return slots[static_cast<size_t>(slot)]; }
  double X(int slot) const { return colX[static_cast<size_t>(slot % cols)]; }
  double Y(int slot) const { return rowY[static_cast<size_t>(slot / cols)]; }
};

// ---- Work ahead -----------------------------------------------------------------------------

namespace {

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
  std::atomic<bool> building{false};
  std::atomic<size_t> cursor{0};  // next pending pixel to take
  std::atomic<size_t> done{0};    // pending pixels computed
  std::vector<Part> parts;        // one per segment
  std::atomic<size_t> segment{0};  // next segment to take
  std::atomic<size_t> decided{0};  // segments decided

  size_t Segments() const { return parts.size(); }
};

}  // namespace

// What the workers have spent, added up as they go.
struct Counters {
  std::atomic<int64_t> iterated{0};
  std::atomic<int64_t> iterations{0};
};

// The work ahead of one frame, shared by the workers. The worker that computes a level's last
// chunk opens its building phase; the one that decides its last segment gathers the next level
// and publishes it. Nothing here is read by the drawing thread but the buffer.
struct Job {
  std::shared_ptr<CountBuffer> buffer;
  kernels::RunFn run = nullptr;
  int16_t ceiling = 0;
  Counters* counters = nullptr;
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
    return level->cursor.load(std::memory_order_relaxed) < level->pending.size();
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
    level->parts.resize((level->rects.size() + kSegment - 1) / kSegment);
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
    levels.push_back(MakeLevel(std::move(rects), std::move(pending)));
    current.store(levels.back().get(), std::memory_order_release);
  }
};

// The worker threads. They sleep until a frame has work, take chunks and segments of its current
// level, and let go of it as soon as it is cancelled. They never touch the engine, only a frame's Job.
class WorkAhead {
 public:
  explicit WorkAhead(int count) : ids_(static_cast<size_t>(count)) {
    // A process out of threads gets fewer workers, or none: the drawing thread needs no help.
    try {
      for (int i = 0; i < count; ++i) threads_.emplace_back([this, i] { Run(i); });
    } catch (const std::system_error&) {
    }
    // A new thread starts at the drawing thread's priority and lowers its own first thing; it
    // does no work before, and the engine goes on once every worker is down there.
    std::unique_lock<std::mutex> lock(mutex_);
    wake_.wait(lock, [this] { return started_ == static_cast<int>(threads_.size()); });
  }

  ~WorkAhead() {
    Quit();
    for (std::thread& t : threads_) t.join();
  }

  // Tells every worker to end, without waiting for it: after a stop request the engine is about
  // to go, and the workers end while the window closes.
  void Quit() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (quit_) return;
      quit_ = true;
      if (job_) job_->cancel.store(true, std::memory_order_relaxed);
      job_.reset();
    }
    wake_.notify_all();
    // At the lowest priority a worker on a busy machine may wait long for the processor just to
    // see that it should end; give it an ordinary share for its last chunk (where allowed).
    for (std::atomic<int>& id : ids_) rt::OrdinaryThreadPriority(id.load());
  }

  bool Quitting() {
    std::lock_guard<std::mutex> lock(mutex_);
    return quit_;
  }

  void Start(std::shared_ptr<Job> job) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      job_ = std::move(job);
    }
    wake_.notify_all();
  }

  void Cancel() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (job_) job_->cancel.store(true, std::memory_order_relaxed);
    job_.reset();
  }

  // No frame started and no worker still busy with an old one: nobody else writes a buffer.
  bool Idle() {
    std::lock_guard<std::mutex> lock(mutex_);
    return !job_ && busy_ == 0;
  }


 private:
  void Run(int index) {
    ids_[static_cast<size_t>(index)].store(rt::LowestThreadPriority());
    std::unique_lock<std::mutex> lock(mutex_);
    ++started_;
    wake_.notify_all();
    for (;;) {
      wake_.wait(lock, [this] { return quit_ || (job_ && job_->HasWork()); });
      if (quit_) return;
      std::shared_ptr<Job> job = job_;
      ++busy_;
      lock.unlock();
      Work(*job);
      lock.lock();
      job.reset();
      --busy_;
    }
  }

  // The others may be asleep waiting for the phase this worker has just opened.
  void WakeAll() {
    { std::lock_guard<std::mutex> lock(mutex_); }
    wake_.notify_all();
  }

  // Takes chunks and segments of the current level while there are any.
  void Work(Job& job) {
    double xs[kChunk], ys[kChunk];
    int16_t counts[kChunk];
    CountBuffer& b = *job.buffer;
    const size_t chunk = ChunkFor(job.ceiling);
    while (!job.cancel.load(std::memory_order_relaxed) && !job.finished.load(std::memory_order_acquire)) {
      Level* level = job.current.load(std::memory_order_acquire);
      if (level->building.load(std::memory_order_acquire)) {
        const size_t s = level->segment.fetch_add(1, std::memory_order_relaxed);
        if (s >= level->Segments()) return;
        job.Decide(*level, s);
        if (level->decided.fetch_add(1, std::memory_order_acq_rel) + 1 == level->Segments()) {
          job.Publish(*level);
          WakeAll();
        }
        continue;
      }
      const size_t total = level->pending.size();
      const size_t start = level->cursor.fetch_add(chunk, std::memory_order_relaxed);
      if (start >= total) return;
      const size_t n = std::min(chunk, total - start);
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
      job.counters->iterated.fetch_add(static_cast<int64_t>(n), std::memory_order_relaxed);
      job.counters->iterations.fetch_add(passes, std::memory_order_relaxed);
      if (level->done.fetch_add(n, std::memory_order_acq_rel) + n == total) {
        // Every border of the level is known: its rectangles can be decided.
        level->building.store(true, std::memory_order_release);
        WakeAll();
      }
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::shared_ptr<Job> job_;
  int busy_ = 0;
  int started_ = 0;
  bool quit_ = false;
  std::vector<std::atomic<int>> ids_;  // each worker's thread id, once it has set its priority
  std::vector<std::thread> threads_;
};

// ---- Options --------------------------------------------------------------------------------

int DefaultWorkerCount() { return std::clamp(rt::ProcessorCount() - 1, 0, 256); }

RenderOptions ParseOptions(const char* render, const char* threads) {
  RenderOptions o;
  if (render && std::string_view(render) == "literal") o.mode = RenderMode::Literal;
  o.workers = DefaultWorkerCount();
  if (threads) {
    const std::string_view t(threads);
    int n = 0;
    auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), n);
    if (!t.empty() && ec == std::errc() && end == t.data() + t.size() && n >= 0 && n <= 256) o.workers = n;
  }
  return o;
}

RenderOptions OptionsFromEnvironment() { return ParseOptions(std::getenv("VG_RENDER"), std::getenv("VG_THREADS")); }

// ---- The drawing thread ---------------------------------------------------------------------

FastPath::FastPath(int workers, const kernels::Kernel& kernel)
    : workers_(workers), kernel_(&kernel), counters_(std::make_unique<Counters>()) {}

FastPath::~FastPath() = default;

FastWork FastPath::Work() const {
  FastWork w = work_;
  w.iterated += counters_->iterated.load(std::memory_order_relaxed);
  w.iterations += counters_->iterations.load(std::memory_order_relaxed);
  return w;
}

int64_t FastPath::KnownPixels() const {
  if (!buffer_) return 0;
  int64_t known = 0;
  for (int16_t& s : buffer_->slots) known += LoadSlot(s) > 0;
  return known;
}

CountBuffer& FastPath::Buffer(const Mandelbrot& m) {
  if (buffer_ && buffer_->Holds(m)) return *buffer_;
  // A worker may still be finishing a chunk of an old frame; it keeps that buffer alive.
  if (!buffer_ || (ahead_ && !ahead_->Idle()) || buffer_.use_count() > 1) buffer_ = std::make_shared<CountBuffer>();
  buffer_->Take(m);
  return *buffer_;
}

void FastPath::ComputeMissing(const Mandelbrot& m, CountBuffer& b) {
  double xs[kDrawChunk], ys[kDrawChunk];
  int16_t counts[kDrawChunk];
  int which[kDrawChunk];
  size_t end = missing_.size();
  while (end > 0) {
    // From the back, in chunks, looking again at each pixel: a worker may have done it since.
    size_t n = 0;
    size_t k = end;
    while (k > 0 && n < kDrawChunk) {
      const int at = missing_[--k];
      const Point& p = points_[static_cast<size_t>(at)];
      if (p.slot >= 0) {
        int16_t& slot = b.At(p.slot);
        const int16_t c = LoadSlot(slot);
        if (c > 0) {
          counts_[static_cast<size_t>(at)] = c;
          continue;
        }
        if (c == kClaimed) continue;  // the same pixel earlier in this chunk (a one-row border)
        StoreSlot(slot, kClaimed);
        xs[n] = b.X(p.slot);
        ys[n] = b.Y(p.slot);
      } else {
        // Beyond the buffer: computed on the spot, never kept.
        xs[n] = m.ColumnX(p.x);
        ys[n] = m.RowY(p.y);
        ++work_.uncached;
      }
      which[n++] = at;
    }
    end = k;
    if (n == 0) continue;
    kernel_->run(xs, ys, static_cast<int>(n), b.ceiling, counts);
    for (size_t i = 0; i < n; ++i) {
      const Point& p = points_[static_cast<size_t>(which[i])];
      counts_[static_cast<size_t>(which[i])] = counts[i];
      if (p.slot >= 0) StoreSlot(b.At(p.slot), counts[i]);
      work_.iterations += counts[i];
    }
    work_.iterated += static_cast<int64_t>(n);
  }
}

int16_t FastPath::Trace(Mandelbrot& m, COLORREF* pixels, int left, int top, int right, int bottom) {
  CountBuffer& b = Buffer(m);
  points_.clear();
  // The trace's own test of the stop flag: nothing can set it while a trace runs on this thread
  // (it changes only in the message pump), so looking once is the same as looking after every
  // pixel; under a stop only the corner is evaluated.
  if (stopRequested) {
    points_.push_back({left, top, b.Slot(left, top)});
  } else {
    subdivide::ForEachBorderPixel(left, top, right, bottom,
                                  [&](int x, int y) { points_.push_back({x, y, b.Slot(x, y)}); });
  }
  counts_.assign(points_.size(), 0);
  missing_.clear();
  for (size_t k = 0; k < points_.size(); ++k) {
    const Point& p = points_[k];
    const int16_t c = p.slot >= 0 ? LoadSlot(b.At(p.slot)) : int16_t{0};
    if (c > 0) counts_[k] = c;
    else missing_.push_back(static_cast<int>(k));
  }
  m.work.evaluations += static_cast<int64_t>(points_.size());
  if (!missing_.empty()) ComputeMissing(m, b);

  int16_t result = 0;
  for (size_t k = 0; k < points_.size(); ++k) {
    const Point& p = points_[k];
    int16_t c = counts_[k];
    if (c <= 0) c = LoadSlot(b.At(p.slot));  // a pixel met twice in one chunk
    if (p.x >= 0 && p.y >= 0 && p.x < m.width && p.y < m.height)
      pixels[static_cast<size_t>(p.y) * m.width + p.x] = m.ColorOf(c);
    if (k == 0) result = c;
    else if (c != result) result = -1;
  }
  return result;
}

void FastPath::Fill(const Mandelbrot& m, COLORREF* pixels, int left, int top, int right, int bottom,
                    int16_t count) {
  // As FillRect paints it: right and bottom exclusive, clipped to the bitmap.
  const int l = std::max(left, 0), t = std::max(top, 0);
  const int r = std::min(right, static_cast<int>(m.width)), b = std::min(bottom, static_cast<int>(m.height));
  if (r <= l || b <= t) return;
  const COLORREF colour = m.ColorOf(count);
  for (int y = t; y < b; ++y) std::fill_n(pixels + static_cast<size_t>(y) * m.width + l, r - l, colour);
}

namespace {

COLORREF* PixelsOf(const Mandelbrot& m, HBITMAP bitmap) {
  SIZE size{0, 0};
  COLORREF* pixels = GetBitmapPixels(bitmap, &size);
  VG_ASSERT("MANDELBR", pixels && size.cx == m.width && size.cy == m.height);
  return pixels;
}

}  // namespace

int16_t FastPath::TraceBorder(Mandelbrot& m, int left, int top, int right, int bottom) {
  return Trace(m, PixelsOf(m, m.workBmp), left, top, right, bottom);
}

void FastPath::FillBlock(Mandelbrot& m, int left, int top, int right, int bottom, int16_t count) {
  Fill(m, PixelsOf(m, m.workBmp), left, top, right, bottom, count);
}

int16_t FastPath::IsInside(Mandelbrot& m, int x, int y) {
  CountBuffer& b = Buffer(m);
  const int slot = b.Slot(x, y);
  int16_t c = slot >= 0 ? LoadSlot(b.At(slot)) : int16_t{0};
  if (c <= 0) {
    const double px = m.ColumnX(x), py = m.RowY(y);
    kernel_->run(&px, &py, 1, m.MaxIter, &c);
    if (slot >= 0) StoreSlot(b.At(slot), c);
    else ++work_.uncached;
    ++work_.iterated;
    work_.iterations += c;
  }
  return c >= m.MaxIter ? 1 : 0;
}

void FastPath::Draw(Mandelbrot& m) {
  COLORREF* pixels = PixelsOf(m, m.workBmp);
  CountBuffer& b = Buffer(m);
  const Rect whole(0, 0, static_cast<int16_t>(m.width - 1), static_cast<int16_t>(m.height - 1));
  if (workers_ > 0) {
    // Workers told to end by a stop are made anew (only tests render after a stop).
    if (ahead_ && ahead_->Quitting()) ahead_.reset();
    if (!ahead_) ahead_ = std::make_unique<WorkAhead>(workers_);
    // The first level is the whole image; the workers build the rest as they go.
    auto job = std::make_shared<Job>();
    job->buffer = buffer_;
    job->run = kernel_->run;
    job->ceiling = b.ceiling;
    job->counters = counters_.get();
    std::vector<int> pending;
    job->Queue(pending, whole);
    job->levels.push_back(job->MakeLevel({whole}, std::move(pending)));
    job->current.store(job->levels.back().get(), std::memory_order_relaxed);
    ahead_->Start(std::move(job));
  }

  m.rects.Push(whole);
  while (!m.rects.IsEmpty() && !stopRequested) {
    const Rect r = m.rects.Pop();
    ++m.work.rectangles;
    const int16_t n = Trace(m, pixels, r.left, r.top, r.right, r.bottom);
    if (n > -1) {
      ++m.work.fills;
      Fill(m, pixels, r.left, r.top, r.right, r.bottom, n);
    } else {
      Rect parts[2];
      const int k = subdivide::Split(r, parts);
      for (int i = 0; i < k; ++i) m.rects.Push(parts[i]);
    }
    PumpMessages();
  }
  // Whatever the workers were doing is of no more use to this frame; after a stop, no frame
  // follows.
  if (ahead_) {
    ahead_->Cancel();
    if (stopRequested) ahead_->Quit();
  }
}

}  // namespace fastpath
