// The two rules of subdivision every renderer shares: how a non-uniform rectangle splits, and the
// order in which a trace visits a rectangle's border. The literal renderer (literal.cpp) keeps
// its own loops, with the stop tests between pixels; the fast path and its work ahead use these.
#pragma once

#include <cstdint>

#include "engine/vstack.h"

namespace subdivide {

// The parts a non-uniform rectangle splits into, in push order (the second is drawn first);
// 0 when the trace has drawn every pixel of it (at most 2 x 2).
inline int Split(const Rect& r, Rect (&parts)[2]) {
  auto make = [](int l, int t, int rr, int b) {
    return Rect(static_cast<int16_t>(l), static_cast<int16_t>(t), static_cast<int16_t>(rr), static_cast<int16_t>(b));
  };
  const int dx = r.right - r.left;
  const int dy = r.bottom - r.top;
  if (dx < 2 && dy < 2) return 0;
  if (dx > dy) {
    // Wide: the parts lie inside the traced border.
    const int m = r.left + (dx + 1) / 2;
    parts[0] = make(r.left + 1, r.top + 1, m, r.bottom - 1);
    parts[1] = make(m + 1, r.top + 1, r.right - 1, r.bottom - 1);
  } else {
    // Tall: the parts keep the full width, border included.
    const int m = r.top + (dy + 1) / 2;
    parts[0] = make(r.left, r.top, r.right, m);
    parts[1] = make(r.left, m + 1, r.right, r.bottom);
  }
  return 2;
}

// Calls visit(x, y) for every pixel a trace of the rectangle evaluates, in the trace's order:
// the corner, then the top row, the right column, the bottom row and the left column as far as
// each range runs. A one-row or one-column rectangle visits that row or column twice.
template <typename Visit>
inline void ForEachBorderPixel(int left, int top, int right, int bottom, Visit&& visit) {
  visit(left, top);
  for (int x = left + 1; x <= right; ++x) visit(x, top);
  for (int y = top + 1; y <= bottom; ++y) visit(right, y);
  for (int x = right - 1; x >= left; --x) visit(x, bottom);
  for (int y = bottom - 1; y >= top + 1; --y) visit(left, y);
}

}  // namespace subdivide
