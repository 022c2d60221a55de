// The rectangle stack: growth, order and values, what a growth leaves above the top, what
// destruction leaves, out-of-memory during growth, and the assertion on an empty pop.
#include "engine/vstack.h"

#include <gtest/gtest.h>

#include <new>
#include <optional>
#include <vector>

namespace {

TEST(Rect, DefaultIsAllZeroAndCoordinatesKeepTheirOrder) {
  const Rect none;
  EXPECT_EQ(none.left, 0);
  EXPECT_EQ(none.top, 0);
  EXPECT_EQ(none.right, 0);
  EXPECT_EQ(none.bottom, 0);
  const Rect r(1, 2, 3, 4);
  EXPECT_EQ(r.left, 1);
  EXPECT_EQ(r.top, 2);
  EXPECT_EQ(r.right, 3);
  EXPECT_EQ(r.bottom, 4);
}

TEST(ValueStack, NewStackIsEmptyWithOneDefaultSlot) {
  ValueStack<Rect> stack;
  EXPECT_TRUE(stack.IsEmpty());
  EXPECT_EQ(stack.TOS, -1);
  EXPECT_EQ(stack.capacity, 1);
  ASSERT_NE(stack.data, nullptr);
  EXPECT_EQ(stack.data[0], Rect());
}

TEST(ValueStack, CapacityGrowsOnlyWhenFull) {
  // Capacity after the n-th push.
  const int16_t expected[] = {1, 3, 3, 7, 7, 7, 7, 15, 15, 15, 15, 15, 15, 15, 15, 31, 31};
  ValueStack<Rect> stack;
  int16_t n = 0;
  for (int16_t want : expected) {
    ++n;
    stack.Push(Rect(n, n, n, n));
    EXPECT_EQ(stack.capacity, want) << "after push " << n;
    EXPECT_EQ(stack.TOS, n - 1);
    EXPECT_FALSE(stack.IsEmpty());
  }
}

TEST(ValueStack, PopsReturnPushesInReverseAcrossGrowths) {
  ValueStack<Rect> stack;
  std::vector<Rect> pushed;
  for (int i = 0; i < 40; ++i) {
    pushed.emplace_back(static_cast<int16_t>(i), static_cast<int16_t>(-i), static_cast<int16_t>(1000 + i),
                        static_cast<int16_t>(-1000 - i));
    stack.Push(pushed.back());
  }
  EXPECT_EQ(stack.capacity, 63);
  for (auto it = pushed.rbegin(); it != pushed.rend(); ++it) {
    ASSERT_FALSE(stack.IsEmpty());
    EXPECT_EQ(stack.Pop(), *it);
  }
  EXPECT_TRUE(stack.IsEmpty());
  EXPECT_EQ(stack.capacity, 63) << "capacity never shrinks";
}

TEST(ValueStack, SlotsAboveTheCopiedElementsAreDefaultAfterAGrowth) {
  ValueStack<Rect> stack;
  const Rect a(1, 2, 3, 4), b(5, 6, 7, 8), c(9, 10, 11, 12), d(13, 14, 15, 16);
  stack.Push(a);
  stack.Push(b);  // grows to 3
  ASSERT_EQ(stack.capacity, 3);
  EXPECT_EQ(stack.data[0], a);
  EXPECT_EQ(stack.data[1], b);
  EXPECT_EQ(stack.data[2], Rect());
  stack.Push(c);
  stack.Push(d);  // grows to 7
  ASSERT_EQ(stack.capacity, 7);
  const Rect expected[] = {a, b, c, d, Rect(), Rect(), Rect()};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(stack.data[i], expected[i]) << "slot " << i;
}

TEST(ValueStack, DegenerateRectsComeBackUnchanged) {
  const Rect cases[] = {
      Rect(5, 5, 4, 5),                                     // right = left - 1
      Rect(5, 9, 5, 3),                                     // bottom < top
      Rect(-1, -1, -2, -2),                                 // both, negative
      Rect(INT16_MIN, INT16_MAX, INT16_MAX, INT16_MIN),     // extremes
      Rect(),
  };
  ValueStack<Rect> stack;
  for (const Rect& r : cases) stack.Push(r);
  for (int i = static_cast<int>(std::size(cases)) - 1; i >= 0; --i) EXPECT_EQ(stack.Pop(), cases[i]) << i;
}

// An element that counts its destructions, so the array's release can be seen from outside.
struct Counted {
  static inline int destroyed = 0;
  int value = 0;
  ~Counted() { ++destroyed; }
};

TEST(ValueStack, DestructionReleasesTheWholeArray) {
  std::optional<ValueStack<Counted>> stack(std::in_place);
  for (int i = 0; i < 5; ++i) stack->Push(Counted{i});
  const int capacity = stack->capacity;
  const int before = Counted::destroyed;
  stack.reset();
  const int destroyedByTheStack = Counted::destroyed - before;
  EXPECT_GE(capacity, 5);
  EXPECT_EQ(destroyedByTheStack, capacity) << "every slot of the array, pushed or not, is destroyed once";
}

// An element whose default construction can be made to run out of memory, as new[] would.
struct Fragile {
  static inline bool outOfMemory = false;
  int value = 0;
  Fragile() {
    if (outOfMemory) throw std::bad_alloc();
  }
  explicit Fragile(int v) : value(v) {}
};

TEST(ValueStack, GrowthWithoutMemoryLeavesTheStackAsItWas) {
  ValueStack<Fragile> stack;
  stack.Push(Fragile(7));
  Fragile* const before = stack.data;
  Fragile::outOfMemory = true;
  EXPECT_THROW(stack.Push(Fragile(8)), std::bad_alloc);
  Fragile::outOfMemory = false;
  EXPECT_EQ(stack.data, before);
  EXPECT_EQ(stack.capacity, 1);
  EXPECT_EQ(stack.TOS, 0);
  EXPECT_EQ(stack.data[0].value, 7);
  // And it goes on working once memory is back.
  stack.Push(Fragile(8));
  EXPECT_EQ(stack.Pop().value, 8);
  EXPECT_EQ(stack.Pop().value, 7);
}

// The 16-bit capacity ends at 32767; one more element is memory the stack cannot have.
TEST(ValueStack, CapacityBeyondSixteenBitsIsOutOfMemory) {
  ValueStack<Rect> stack;
  for (int i = 0; i < INT16_MAX; ++i) stack.Push(Rect(static_cast<int16_t>(i), 0, 0, 0));
  ASSERT_EQ(stack.capacity, INT16_MAX);
  EXPECT_THROW(stack.Push(Rect()), std::bad_alloc);
  EXPECT_EQ(stack.capacity, INT16_MAX);
  EXPECT_EQ(stack.TOS, INT16_MAX - 1);
  EXPECT_EQ(stack.Pop(), Rect(INT16_MAX - 1, 0, 0, 0));
}

TEST(ValueStackDeathTest, PopOnEmptyReportsTheAssertion) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const char* report = "Assertion failed: TOS>=0, file VSTACK, line [0-9]+";
  EXPECT_DEATH(
      {
        ValueStack<Rect> stack;
        stack.Pop();
      },
      report);
  EXPECT_DEATH(
      {
        ValueStack<Rect> stack;
        stack.Push(Rect(1, 1, 1, 1));
        stack.Pop();
        stack.Pop();
      },
      report);
}

}  // namespace
