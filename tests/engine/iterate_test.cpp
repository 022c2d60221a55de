// The escape-time count, the palette and the status text: pure functions of the engine's fields.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/mandelbr.h"
#include "tests/engine/engine_support.h"

namespace {

using engine_test::EngineTest;

class IterateTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    Make(8, 6);
  }
};

TEST_F(IterateTest, CountsAndColours) {
  struct Case {
    double x, y;
    int16_t maxIter;
    int16_t count;
    COLORREF color;
  } cases[] = {
      {0.0, 0.0, 100, 100, kInsideColor},
      {-1.0, 0.0, 100, 100, kInsideColor},
      {0.0, 1.0, 100, 100, kInsideColor},
      {0.25, 0.0, 100, 100, kInsideColor},
      {1.0, 0.0, 100, 3, RGB(128, 128, 0)},  // |z2|^2 is exactly 4: escaped
      {0.5, 0.0, 100, 6, RGB(32, 224, 0)},
      {2.0, 0.0, 100, 2, RGB(160, 96, 0)},
      {-2.0, 0.0, 100, 2, RGB(160, 96, 0)},   // |z1|^2 is exactly 4, though the orbit stays bounded
      {-2.0, -1.2, 100, 2, RGB(160, 96, 0)},  // the full view's top-left corner
      {0.5, 0.0, 6, 6, kInsideColor},    // would escape in pass 6, but the ceiling comes first
  };
  for (const Case& c : cases) {
    engine->MaxIter = c.maxIter;
    const int16_t n = engine->Iterate(c.x, c.y);
    EXPECT_EQ(n, c.count) << c.x << "+" << c.y << "i, ceiling " << c.maxIter;
    EXPECT_EQ(engine->ColorOf(n), c.color) << c.x << "+" << c.y << "i, ceiling " << c.maxIter;
  }
}

TEST_F(IterateTest, PaletteRowsAndColorOf) {
  struct Row {
    int index;
    COLORREF color;
  } rows[] = {{0, 0x000020E0},  {2, 0x000060A0},  {7, 0x0000FF00},  {19, 0x00808080},
              {48, 0x00E0E0E0}, {55, 0x00000000}, {56, 0x00000020}, {63, 0x000000FF}};
  for (const Row& r : rows) {
    EXPECT_EQ(kPalette[r.index], r.color) << r.index;
    EXPECT_EQ(vertexSequence.Color(static_cast<int16_t>(r.index)), r.color) << r.index;
  }
  engine->MaxIter = 100;
  EXPECT_EQ(engine->ColorOf(64), 0x000020E0u);  // wraps to entry 0
  EXPECT_EQ(engine->ColorOf(2), RGB(160, 96, 0));
  EXPECT_EQ(engine->ColorOf(55), kInsideColor);  // black from the palette, not the inside colour
  EXPECT_EQ(engine->ColorOf(63), RGB(255, 0, 0));
  EXPECT_EQ(engine->ColorOf(127), RGB(255, 0, 0));
}

// Every literal of the table against the rule that builds it: a channel that differs between
// two vertices rises as 32, 64 .. 224, 255 or falls as 224 .. 32, 0.
TEST(Palette, EveryEntryFollowsTheVertexRule) {
  const int vertex[8][3] = {{255, 0, 0},     {0, 255, 0},   {0, 0, 255},     {255, 255, 0},
                            {0, 255, 255},   {255, 0, 255}, {255, 255, 255}, {0, 0, 0}};
  for (int k = 0; k < 8; ++k) {
    for (int j = 0; j < 8; ++j) {
      int channel[3];
      for (int c = 0; c < 3; ++c) {
        const int from = vertex[k][c], to = vertex[(k + 1) % 8][c];
        channel[c] = from == to ? from : from < to ? std::min(255, 32 * (j + 1)) : 256 - 32 * (j + 1);
      }
      EXPECT_EQ(kPalette[8 * k + j], RGB(channel[0], channel[1], channel[2])) << 8 * k + j;
    }
  }
  int black = 0;
  for (COLORREF c : kPalette) black += c == kInsideColor;
  EXPECT_EQ(black, 1);
}

// The same loop with every value kept in double: what the count would be without the extended
// intermediates.
int16_t PlainDoubleCount(double x, double y, int16_t maxIter) {
  double a = 0, b = 0;
  int16_t n = 0;
  for (;;) {
    const double A = a * a, B = b * b;
    b = 2.0 * a * b + y;
    a = A - B + x;
    ++n;
    if (n >= maxIter) return n;
    if (!(A + B < 4.0)) return n;
  }
}

// Points whose count depends on the extended intermediates. At -1.92 + 0.56i, |c|^2 rounds to
// exactly 4 in double but lies just below 4 in extended precision, so the second pass's escape
// test lets the orbit go on. Near the boundary, last-bit differences grow over hundreds of
// passes until the escape comes at another pass: at -0.325 - 0.625i those of the updates of a
// and b; at 0.064 - 0.618i (for b) and -0.5504 - 0.4928i (for a) those of the squares, which
// are rounded twice (to extended, then to double) where a plain double product rounds once.
TEST_F(IterateTest, CountsDependOnTheExtendedIntermediates) {
  struct Case {
    double x, y;
    int16_t maxIter;
    int16_t count;
  } cases[] = {
      {-1.92, 0.56, 100, 3},
      {-0.325, -0.625, 999, 510},
      {0.064, -0.618, 999, 518},
      {-0.5504, -0.4928, 999, 717},
  };
  for (const Case& c : cases) {
    engine->MaxIter = c.maxIter;
    EXPECT_EQ(engine->Iterate(c.x, c.y), c.count) << c.x << "+" << c.y << "i";
    EXPECT_NE(PlainDoubleCount(c.x, c.y, c.maxIter), c.count) << c.x << "+" << c.y << "i";
  }
}

TEST_F(IterateTest, StatusText) {
  struct Case {
    double zoom;
    int16_t maxIter;
    const char* text;
  } cases[] = {
      {1.0, 100, " (-2,-1.2}-{1.2,1.2}   zoom 1   threshold 100 "},
      {1.234e12, 252, " (-2,-1.2}-{1.2,1.2}   zoom 1.2e+12   threshold 252 "},
  };
  for (const Case& c : cases) {
    engine->zoom = c.zoom;
    engine->MaxIter = c.maxIter;
    char text[128];
    engine->StatusText(text);
    EXPECT_EQ(std::string(text), c.text);
  }
}

}  // namespace
