// The fast path's count buffer: one slot for every pixel a frame can evaluate, holding its
// count once someone has computed it, so that no pixel of a view is iterated twice. The drawing
// thread and the workers share it through relaxed atomic accesses to each 16-bit slot; a slot
// is written once with a count and never changes again while the view stays.
//
// Read fastpath.h first for how it is used.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <vector>

#include "engine/render.h"

namespace fastpath {

// Rows a chain of degenerate parts can reach beyond the image: each wide split of a part that is
// already outside its parent's rows moves one row further out and halves the width, so at most
// 16 rows for any width a 16-bit coordinate allows. A pixel further out simply goes uncached.
inline constexpr int kPad = 17;
// Slot values: 0 nobody has asked for the pixel; kQueued, a worker will compute it; kClaimed,
// the drawing thread is computing it. Counts are positive.
inline constexpr int16_t kQueued = -1;
inline constexpr int16_t kClaimed = -2;

inline int16_t LoadSlot(int16_t& slot) { return std::atomic_ref<int16_t>(slot).load(std::memory_order_relaxed); }
inline void StoreSlot(int16_t& slot, int16_t v) { std::atomic_ref<int16_t>(slot).store(v, std::memory_order_relaxed); }
inline bool ClaimSlot(int16_t& slot, int16_t mark) {
  // Most pixels of a new rectangle's border are known already: a plain look spares the exchange.
  if (LoadSlot(slot) != 0) return false;
  int16_t expected = 0;
  return std::atomic_ref<int16_t>(slot).compare_exchange_strong(expected, mark, std::memory_order_relaxed);
}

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
  // Workers inside a stretch of reads and writes; each looks at its frame's cancel flag after
  // counting itself in (both sequentially consistent), so once a frame is cancelled and this
  // reads 0, no worker touches the buffer again and it may take a new view.
  std::atomic<int> writers{0};

  bool Holds(const render::View& v) const {
    return width == v.width && height == v.height && xMin == v.xMin && yMin == v.yMin && pixelW == v.pixelW &&
           pixelH == v.pixelH && ceiling == v.ceiling;
  }

  void Take(const render::View& v) {
    if (width != v.width || height != v.height) {
      width = v.width;
      height = v.height;
      cols = width + 1;
      rows = height + 1 + 2 * kPad;
      slots.assign(static_cast<size_t>(cols) * rows, 0);
      colX.resize(cols);
      rowY.resize(rows);
    } else {
      std::fill(slots.begin(), slots.end(), int16_t{0});
    }
    xMin = v.xMin;
    yMin = v.yMin;
    pixelW = v.pixelW;
    pixelH = v.pixelH;
    ceiling = v.ceiling;
    for (int i = 0; i < cols; ++i) colX[i] = v.ColumnX(i);
    for (int j = 0; j < rows; ++j) rowY[j] = v.RowY(j - kPad);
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

}  // namespace fastpath
