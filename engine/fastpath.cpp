// The fast path's drawing thread: the frame in the literal order, counts from the buffer, the
// missing ones computed on the spot. See fastpath.h for the idea; docs/algorithms.md for why the
// frames stay the same.
#include "engine/fastpath.h"

#include <algorithm>

#include "engine/count_buffer.h"
#include "engine/subdivide.h"
#include "engine/work_ahead.h"
#include "platform/assert.h"
#include "platform/winapi.h"

namespace fastpath {

namespace {

// Pixels the drawing thread computes between two looks at what the workers have done.
constexpr size_t kDrawChunk = 64;
// When a trace's own missing pixels leave the kernel's lanes idle, the drawing thread takes
// along the borders of the next rectangles it will draw, up to this many pixels in one call
// (at most about 250000 iteration passes at the highest ceiling, a millisecond or two).
constexpr size_t kDrawBatch = 256;
// How far down its stack of rectangles it looks for them.
constexpr int kLookAhead = 8;

}  // namespace

FastPath::FastPath(render::Pump pump, int workers, const kernels::Kernel& kernel, render::WorkerPriority priority)
    : pump_(pump), workers_(workers), kernel_(&kernel), priority_(priority), counters_(std::make_shared<Counters>()) {}

FastPath::~FastPath() = default;

void FastPath::AddOthersWork(RenderWork& w) const {
  w.iterated += counters_->iterated.load(std::memory_order_relaxed);
  w.iterations += counters_->iterations.load(std::memory_order_relaxed);
}

int64_t FastPath::KnownPixels() const {
  if (!buffer_) return 0;
  int64_t known = 0;
  for (int16_t& s : buffer_->slots) known += LoadSlot(s) > 0;
  return known;
}

void FastPath::PauseWorkAhead() {
  if (ahead_) ahead_->Cancel();
}

CountBuffer& FastPath::Buffer(const render::View& v) {
  if (buffer_ && buffer_->Holds(v)) return *buffer_;
  // A worker that has not yet seen its frame cancelled may still be using the old view: then
  // the new view gets a buffer of its own, and the worker keeps the old one alive.
  if (!buffer_ || (ahead_ && ahead_->Running()) || buffer_->writers.load() != 0)
    buffer_ = std::make_shared<CountBuffer>();
  buffer_->Take(v);
  return *buffer_;
}

void FastPath::ComputeMissing(const render::View& v, CountBuffer& b, RenderWork& work) {
  double xs[kDrawBatch], ys[kDrawBatch];
  int16_t counts[kDrawBatch];
  int which[kDrawBatch];  // the position in points_, or -1 - slot for a pixel taken along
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
        xs[n] = v.ColumnX(p.x);
        ys[n] = v.RowY(p.y);
        ++work.uncached;
      }
      which[n++] = at;
    }
    end = k;
    // The trace's last pixels: fill the call up with the borders of what comes next, pixels
    // nobody has asked for yet. Each is still computed once, so no count changes.
    if (end == 0 && upcoming_) n = TakeAlong(b, n, xs, ys, which);
    if (n == 0) continue;
    kernel_->run(xs, ys, static_cast<int>(n), b.ceiling, counts);
    for (size_t i = 0; i < n; ++i) {
      work.iterations += counts[i];
      if (which[i] < 0) {
        StoreSlot(b.At(-1 - which[i]), counts[i]);
        continue;
      }
      const Point& p = points_[static_cast<size_t>(which[i])];
      counts_[static_cast<size_t>(which[i])] = counts[i];
      if (p.slot >= 0) StoreSlot(b.At(p.slot), counts[i]);
    }
    work.iterated += static_cast<int64_t>(n);
  }
}

size_t FastPath::TakeAlong(CountBuffer& b, size_t n, double* xs, double* ys, int* which) {
  const ValueStack<Rect>& rects = *upcoming_;
  if (taken_.size() < static_cast<size_t>(rects.capacity)) taken_.resize(static_cast<size_t>(rects.capacity));
  for (int i = rects.TOS; i >= 0 && i > rects.TOS - kLookAhead && n < kDrawBatch; --i) {
    const Rect& r = rects.data[i];
    // A rectangle already taken along has nothing left to give, and a large one would cost
    // a long walk over its border for every trace.
    if (taken_[static_cast<size_t>(i)] == r) continue;
    if ((r.right - r.left) + (r.bottom - r.top) > static_cast<int>(kDrawBatch)) continue;
    subdivide::ForEachBorderPixel(r.left, r.top, r.right, r.bottom, [&](int x, int y) {
      if (n == kDrawBatch) return;
      const int slot = b.Slot(x, y);
      if (slot < 0 || !ClaimSlot(b.At(slot), kClaimed)) return;
      xs[n] = b.X(slot);
      ys[n] = b.Y(slot);
      which[n++] = -1 - slot;
    });
    if (n < kDrawBatch) taken_[static_cast<size_t>(i)] = r;
  }
  return n;
}

int16_t FastPath::Trace(const render::View& v, COLORREF* pixels, int left, int top, int right, int bottom,
                        RenderWork& work) {
  CountBuffer& b = Buffer(v);
  points_.clear();
  // The trace's own test of the stop flag: nothing can set it while a trace runs on this thread
  // (it changes only in the message pump), so looking once is the same as looking after every
  // pixel; under a stop only the corner is evaluated.
  if (pump_.Stopped()) {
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
  work.evaluations += static_cast<int64_t>(points_.size());
  if (!missing_.empty()) ComputeMissing(v, b, work);

  int16_t result = 0;
  for (size_t k = 0; k < points_.size(); ++k) {
    const Point& p = points_[k];
    int16_t c = counts_[k];
    if (c <= 0) c = LoadSlot(b.At(p.slot));  // a pixel met twice in one chunk
    if (p.x >= 0 && p.y >= 0 && p.x < v.width && p.y < v.height)
      pixels[static_cast<size_t>(p.y) * v.width + p.x] = v.ColorOf(c);
    if (k == 0) result = c;
    else if (c != result) result = -1;
  }
  return result;
}

void FastPath::Fill(const render::View& v, COLORREF* pixels, int left, int top, int right, int bottom,
                    int16_t count) {
  // As FillRect paints it: right and bottom exclusive, clipped to the bitmap.
  const int l = std::max(left, 0), t = std::max(top, 0);
  const int r = std::min(right, static_cast<int>(v.width)), b = std::min(bottom, static_cast<int>(v.height));
  if (r <= l || b <= t) return;
  const COLORREF colour = v.ColorOf(count);
  for (int y = t; y < b; ++y) std::fill_n(pixels + static_cast<size_t>(y) * v.width + l, r - l, colour);
}

namespace {

COLORREF* PixelsOf(const render::View& v) {
  SIZE size{0, 0};
  COLORREF* pixels = GetBitmapPixels(v.bitmap, &size);
  VG_ASSERT("MANDELBR", pixels && size.cx == v.width && size.cy == v.height);
  return pixels;
}

}  // namespace

int16_t FastPath::TraceBorder(const render::View& v, int left, int top, int right, int bottom, RenderWork& work) {
  return Trace(v, PixelsOf(v), left, top, right, bottom, work);
}

void FastPath::FillBlock(const render::View& v, int left, int top, int right, int bottom, int16_t count) {
  Fill(v, PixelsOf(v), left, top, right, bottom, count);
}

int16_t FastPath::IsInside(const render::View& v, int x, int y, RenderWork& work) {
  CountBuffer& b = Buffer(v);
  const int slot = b.Slot(x, y);
  int16_t c = slot >= 0 ? LoadSlot(b.At(slot)) : int16_t{0};
  if (c <= 0) {
    const double px = v.ColumnX(x), py = v.RowY(y);
    kernel_->run(&px, &py, 1, v.ceiling, &c);
    if (slot >= 0) StoreSlot(b.At(slot), c);
    else ++work.uncached;
    ++work.iterated;
    work.iterations += c;
  }
  return c >= v.ceiling ? 1 : 0;
}

void FastPath::Draw(const render::View& v, ValueStack<Rect>& rects, RenderWork& work) {
  COLORREF* pixels = PixelsOf(v);
  Buffer(v);
  const Rect whole(0, 0, static_cast<int16_t>(v.width - 1), static_cast<int16_t>(v.height - 1));
  if (workers_ > 0) {
    // Workers told to end by a stop are made anew (only tests render after a stop).
    if (ahead_ && ahead_->Quitting()) ahead_.reset();
    if (!ahead_) ahead_ = std::make_unique<WorkAhead>(workers_, priority_);
    ahead_->Start(buffer_, kernel_->run, counters_, whole);
  }

  rects.Push(whole);
  upcoming_ = &rects;
  while (!rects.IsEmpty() && !pump_.Stopped()) {
    const Rect r = rects.Pop();
    ++work.rectangles;
    const int16_t n = Trace(v, pixels, r.left, r.top, r.right, r.bottom, work);
    if (n > -1) {
      ++work.fills;
      Fill(v, pixels, r.left, r.top, r.right, r.bottom, n);
    } else {
      Rect parts[2];
      const int k = subdivide::Split(r, parts);
      for (int i = 0; i < k; ++i) rects.Push(parts[i]);
    }
    pump_.run();
  }
  upcoming_ = nullptr;
  // Whatever the workers were doing is of no more use to this frame; after a stop, no frame
  // follows.
  if (ahead_) {
    ahead_->Cancel();
    if (pump_.Stopped()) ahead_->Quit();
  }
}

}  // namespace fastpath
