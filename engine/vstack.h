// VSTACK: the renderer's work list. A last-in, first-out stack that keeps its elements by value
// in one array, grown to 2n + 1 when full, so the capacities run 1, 3, 7, 15, 31 and a whole
// engine life sees only a few growths. Rect is the pixel rectangle it carries.
#pragma once

#include <cstdint>
#include <memory>
#include <new>

#include "platform/assert.h"

// A rectangle of image pixels, all four bounds inclusive. right < left or bottom < top are
// legal values; the stack carries them unchanged.
struct Rect {
  int16_t left = 0;
  int16_t top = 0;
  int16_t right = 0;
  int16_t bottom = 0;

  constexpr Rect() = default;
  constexpr Rect(int16_t l, int16_t t, int16_t r, int16_t b) : left(l), top(t), right(r), bottom(b) {}

  friend constexpr bool operator==(const Rect&, const Rect&) = default;
};
static_assert(sizeof(Rect) == 8, "a Rect is four 16-bit coordinates");

template <typename T>
class ValueStack {
 public:
  T* data;           // capacity elements; 0 .. TOS are the contents, the rest never read
  int16_t capacity;  // never shrinks while the stack lives
  int16_t TOS;       // index of the top element, -1 when empty

  ValueStack() : data(new T[1]()), capacity(1), TOS(-1) {}

  // The fields are reset so a stale pointer to a dead stack finds it empty, not dangling.
  ~ValueStack() {
    delete[] data;
    data = nullptr;
    capacity = 0;
    TOS = -1;
  }

  ValueStack(const ValueStack&) = delete;
  ValueStack& operator=(const ValueStack&) = delete;

  // By value, so pushing one of the stack's own elements survives the growth.
  void Push(T value) {
    if (TOS == capacity - 1) Grow();
    ++TOS;
    data[TOS] = value;
  }

  T Pop() {
    // The report shows the condition exactly as written here.
    // clang-format off
    VG_ASSERT("VSTACK", TOS>=0);
    // clang-format on
    T top = data[TOS];
    --TOS;
    return top;
  }

  bool IsEmpty() const { return TOS == -1; }

  // Everything that can throw (the allocation, the copies) happens before the stack changes, so
  // an out-of-memory exception leaves it exactly as it was. A capacity beyond the 16-bit field
  // counts as memory that cannot be had.
  void Grow() {
    const int n = 2 * capacity + 1;
    if (n > INT16_MAX) throw std::bad_alloc();
    std::unique_ptr<T[]> bigger(new T[n]());
    for (int i = 0; i < capacity; ++i) bigger[i] = data[i];
    delete[] data;
    data = bigger.release();
    capacity = static_cast<int16_t>(n);
  }
};
