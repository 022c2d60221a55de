// Building an engine: the settings it reads and what it does with text it cannot use, its size
// and pixel steps, its bitmaps, its seed, and what deleting it leaves behind.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "engine/mandelbr.h"
#include "platform/runtime.h"
#include "tests/engine/engine_support.h"

namespace {

using engine_test::EngineTest;

class LifecycleTest : public EngineTest {
 protected:
  // Writes the saver's section with the keys that have a value; a missing key is left out.
  void WriteSettings(std::optional<std::string> maxIterations, std::optional<std::string> zoomFactor,
                     std::optional<std::string> showStatus) {
    std::string text = "[Vortiglade ScreenSaver]\n";
    if (maxIterations) text += "MaxIterations=" + *maxIterations + "\n";
    if (zoomFactor) text += "ZoomFactor=" + *zoomFactor + "\n";
    if (showStatus) text += "ShowStatus=" + *showStatus + "\n";
    testing_support::WriteFile(windir.File("control.ini"), text);
  }
};

TEST_F(LifecycleTest, SettingsAndTheirFallbacks) {
  const auto none = std::nullopt;
  struct Case {
    std::optional<std::string> maxIterations, zoomFactor, showStatus;
    int16_t maxIter;
    double zoomFactorValue;
    int16_t showStatusLine;
  } cases[] = {
      {none, none, none, 100, 2.0, 0},          // no key: the defaults
      {"150", "2.5x", "1", 150, 2.5, 1},        // a number followed by a letter
      {" 150", "", none, 150, 2.0, 0},          // leading blank; empty value keeps 2.0
      {"150.7", "2,5", "0", 150, 2.0, 0},       // the conversions stop at '.' and ','
      {"6", "1.0001", "1", 6, 1.0001, 1},       // the edges of the ranges
      {"999", "999.9", "0", 999, 999.9, 0},
      {"5", "1", "2", 100, 2.0, 0},             // just outside
      {"1000", "1000", "-1", 100, 2.0, 0},
      {"65686", "0.5", "65537", 100, 2.0, 0},   // these would wrap into range in 16 bits
      {"-5", "-3", "x", 100, 2.0, 0},
      {"abc", "nan", "", 100, 2.0, 0},          // no number at all
      {"", "inf", " ", 100, 2.0, 0},
      {"99999999999", "1e400", "1.9", 100, 2.0, 1},  // "1.9" reads as 1
      // Decimal only: hexadecimal reads as the 0 before the 'x'.
      {"0x64", "0x10", "0x1", 100, 2.0, 0},
      {"+7", "0x1.8p1", " +1", 7, 2.0, 1},
      {"50", "5.", "1", 50, 5.0, 1},
      {"50", "4ergs", "1", 50, 4.0, 1},
  };
  for (const Case& c : cases) {
    WriteSettings(c.maxIterations, c.zoomFactor, c.showStatus);
    Mandelbrot& m = Make(8, 6);
    const std::string label = c.maxIterations.value_or("<none>") + " / " + c.zoomFactor.value_or("<none>") + " / " +
                              c.showStatus.value_or("<none>");
    EXPECT_EQ(m.MaxIter, c.maxIter) << label;
    EXPECT_EQ(m.zoomFactor, c.zoomFactorValue) << label;
    EXPECT_EQ(m.showStatusLine, c.showStatusLine) << label;
  }
}

TEST_F(LifecycleTest, SizeStepsAndInitialView) {
  struct Case {
    int w, h;
    double stepW, stepH;
  } cases[] = {
      {640, 480, 0.005, 0.005},
      {800, 600, 0.004, 0.004},
      {1024, 768, 0.003125, 0.003125},
      {1280, 1024, 0.0025, 0.00234375},
  };
  for (const Case& c : cases) {
    Mandelbrot& m = Make(c.w, c.h);
    EXPECT_EQ(m.hwnd, window);
    EXPECT_EQ(m.screenW, c.w);
    EXPECT_EQ(m.screenH, c.h);
    EXPECT_EQ(m.width, c.w);
    EXPECT_EQ(m.height, c.h);
    EXPECT_EQ(m.xMin, -2.0);
    EXPECT_EQ(m.xMax, 1.2);
    EXPECT_EQ(m.yMin, -1.2);
    EXPECT_EQ(m.yMax, 1.2);
    EXPECT_EQ(m.zoom, 1.0);
    EXPECT_NEAR(static_cast<double>(m.pixelW), c.stepW, 1e-17) << c.w;
    EXPECT_NEAR(static_cast<double>(m.pixelH), c.stepH, 1e-17) << c.h;
    // Two distinct bitmaps of the screen's size, and an empty stack with room for one.
    SIZE a, b;
    ASSERT_TRUE(GetBitmapSize(m.bitmap, &a));
    ASSERT_TRUE(GetBitmapSize(m.workBmp, &b));
    EXPECT_NE(m.bitmap, m.workBmp);
    EXPECT_EQ(a.cx, c.w);
    EXPECT_EQ(a.cy, c.h);
    EXPECT_EQ(b.cx, c.w);
    EXPECT_EQ(b.cy, c.h);
    EXPECT_TRUE(m.rects.IsEmpty());
    EXPECT_EQ(m.rects.capacity, 1);
    EXPECT_EQ(made.bitmaps, before.bitmaps + 2);
    EXPECT_EQ(made.dcs, before.dcs);  // the window's context was released
  }
}

// The generator is seeded from the clock once, at construction, so a fixed clock replays a tour.
TEST_F(LifecycleTest, SeedsTheGeneratorFromTheClock) {
  for (std::time_t seed : {std::time_t{1234}, std::time_t{987654321}}) {
    rt::FixTime(seed);
    Make(8, 6);
    const int first = rt::rand();
    rt::srand(static_cast<unsigned>(seed));
    EXPECT_EQ(first, rt::rand()) << seed;
  }
  rt::UnfixTime();
}

using LifecycleDeathTest = LifecycleTest;

// A window without a context gives no bitmap; the report names the condition and the source.
TEST_F(LifecycleDeathTest, MissingBitmapIsAnAssertion) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  MakeWindow(8, 6);
  DestroyWindow(window);
  EXPECT_DEATH({ Mandelbrot m(window); }, "Assertion failed: bitmap, file MANDELBR");
}

}  // namespace
