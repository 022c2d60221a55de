// Tour navigation: the boundary search on hand-made images, re-centring, the zoom step with its
// clamping and ceiling, the resets, and how stop requests and hopeless images end a search.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/mandelbr.h"
#include "platform/runtime.h"
#include "tests/engine/engine_support.h"

namespace {

using engine_test::EngineTest;
using engine_test::kStopMessage;
using Search = Mandelbrot::Search;

class NavigationTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    rt::srand(1);
  }
  static void ExpectFullView(const Mandelbrot& m) {
    EXPECT_EQ(m.xMin, -2.0);
    EXPECT_EQ(m.xMax, 1.2);
    EXPECT_EQ(m.yMin, -1.2);
    EXPECT_EQ(m.yMax, 1.2);
    EXPECT_EQ(m.zoom, 1.0);
    EXPECT_EQ(m.pixelW, (static_cast<long double>(1.2) + 2.0L) / m.width);
  }
};

// On a 5 x 3 image (centre pixel (2, 1)) with a step of 3, the view moves by whole steps so the
// found pixel lands on the centre. An inside point in column 5 or row 3 is outside the image:
// a walk that reaches it has already left.
TEST_F(NavigationTest, BoundarySearchOnHandMadeImages) {
  enum Layout { OnePixel, Outside, Inside };
  struct Case {
    const char* name;
    Layout layout;
    int i, j;
    Search result;
    double dx, dy;  // expected move of every edge
  } cases[] = {
      {"centre", OnePixel, 2, 1, Search::Found, 0, 0},
      {"top left", OnePixel, 0, 0, Search::Found, -6, -3},
      {"bottom right", OnePixel, 4, 2, Search::Found, 6, 3},
      {"column width", OnePixel, 5, 1, Search::GaveUp, 0, 0},
      {"row height", OnePixel, 2, 3, Search::GaveUp, 0, 0},
      {"no inside pixel", Outside, 0, 0, Search::GaveUp, 0, 0},
      {"no outside pixel", Inside, 0, 0, Search::GaveUp, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Mandelbrot& m = Make(5, 3);
    m.MaxIter = 100;
    if (c.layout == OnePixel) OneInsidePixel(m, c.i, c.j);
    else if (c.layout == Outside) AllOutside(m);
    else AllInside(m);
    const double x0 = m.xMin, x1 = m.xMax, y0 = m.yMin, y1 = m.yMax;

    EXPECT_EQ(m.FindBoundaryPoint(), c.result);
    EXPECT_EQ(m.xMin, x0 + c.dx);
    EXPECT_EQ(m.xMax, x1 + c.dx);
    EXPECT_EQ(m.yMin, y0 + c.dy);
    EXPECT_EQ(m.yMax, y1 + c.dy);
    if (c.result == Search::GaveUp) {
      // Nothing to follow: the tour starts over from the full view, ceiling untouched.
      m.NextView();
      ExpectFullView(m);
      EXPECT_EQ(m.MaxIter, 100);
    }
  }
}

// The search services the queue, so a close arriving during a hopeless search ends it.
TEST_F(NavigationTest, StopArrivingDuringTheSearchEndsIt) {
  Mandelbrot& m = Make(5, 3);
  AllOutside(m);
  const double x0 = m.xMin, y0 = m.yMin;
  PostMessage(window, kStopMessage, 0, 0);
  EXPECT_EQ(m.FindBoundaryPoint(), Search::Stopped);
  EXPECT_EQ(m.xMin, x0);
  EXPECT_EQ(m.yMin, y0);
}

// A stop requested before the step is seen before the first start pixel is drawn.
TEST_F(NavigationTest, StopBeforeTheSearchLeavesTheCentre) {
  Mandelbrot& m = Make(5, 3);
  OneInsidePixel(m, 0, 0);
  const double x0 = m.xMin, x1 = m.xMax, y0 = m.yMin, y1 = m.yMax;
  RequestStop();
  EXPECT_EQ(m.FindBoundaryPoint(), Search::Stopped);
  EXPECT_EQ(m.xMin, x0);
  EXPECT_EQ(m.xMax, x1);
  EXPECT_EQ(m.yMin, y0);
  EXPECT_EQ(m.yMax, y1);
}

// The limit is judged on the frame just shown; after a reset the full view keeps the ceiling
// of the deepest step.
TEST_F(NavigationTest, MagnificationLimit) {
  struct Case {
    double zoom;
    int16_t maxIter;
  } cases[] = {
      {1e13, 252},                       // reset, ceiling kept
      {std::nextafter(1e13, 0.0), 103},  // one more zoom step: the ceiling of zoom 2
  };
  for (const Case& c : cases) {
    Mandelbrot& m = Make(64, 48);
    m.zoom = c.zoom;
    m.MaxIter = 252;
    m.NextView();
    EXPECT_EQ(m.MaxIter, c.maxIter) << c.zoom;
    if (c.maxIter == 252) {
      ExpectFullView(m);
    }
  }
}

TEST_F(NavigationTest, ZoomInFromTheFullView) {
  Mandelbrot& m = Make(640, 480);
  m.ZoomIn(0.5);
  EXPECT_NEAR(m.xMin, -1.2, 1e-15);
  EXPECT_NEAR(m.xMax, 0.4, 1e-15);
  EXPECT_NEAR(m.yMin, -0.6, 1e-15);
  EXPECT_NEAR(m.yMax, 0.6, 1e-15);
  EXPECT_NEAR(m.zoom, 2.0, 1e-14);
  EXPECT_EQ(m.MaxIter, 103);
  EXPECT_EQ(m.pixelW, (static_cast<long double>(m.xMax) - m.xMin) / 640);
  EXPECT_EQ(m.pixelH, (static_cast<long double>(m.yMax) - m.yMin) / 480);
}

TEST_F(NavigationTest, CeilingFollowsTheMagnification) {
  struct Case {
    double zoom;
    int16_t maxIter;
  } cases[] = {{2, 103}, {10, 111}, {1000, 134}, {1e6, 169}, {17592186044416.0 /* 2^44 */, 252}};
  for (const Case& c : cases) {
    Mandelbrot& m = Make(64, 48);
    m.MaxIter = 500;  // replaced whatever it was
    // Twice the target's size around 0, so halving it gives the target's zoom.
    m.xMin = -3.2 / c.zoom;
    m.xMax = 3.2 / c.zoom;
    m.yMin = -2.4 / c.zoom;
    m.yMax = 2.4 / c.zoom;
    m.ZoomIn(0.5);
    EXPECT_NEAR(m.zoom / c.zoom, 1.0, 1e-9) << c.zoom;
    EXPECT_EQ(m.MaxIter, c.maxIter) << c.zoom;
  }
}

// A view pushed past a bound by the re-centring is shifted back: the edge lands exactly on the
// bound and the size is what the shrink made it.
TEST_F(NavigationTest, ClampingShiftsTheViewBackInside) {
  struct Case {
    const char* name;
    double xMin, xMax, yMin, yMax;            // before the zoom step
    double wantXMin, wantXMax, wantYMin, wantYMax;
  } cases[] = {
      {"left", -3.0, -1.0, -0.5, 0.5, -2.0, -1.0, -0.25, 0.25},
      {"right", 0.5, 2.5, -0.5, 0.5, 0.2, 1.2, -0.25, 0.25},
      {"top", -1.0, 0.0, -2.0, 0.0, -0.75, -0.25, -1.2, -0.2},
      {"bottom", -1.0, 0.0, 0.0, 2.0, -0.75, -0.25, 0.2, 1.2},
      {"on the bound", -2.5, -0.5, -0.5, 0.5, -2.0, -1.0, -0.25, 0.25},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Mandelbrot& m = Make(64, 48);
    m.xMin = c.xMin;
    m.xMax = c.xMax;
    m.yMin = c.yMin;
    m.yMax = c.yMax;
    m.ZoomIn(0.5);
    EXPECT_NEAR(m.xMin, c.wantXMin, 1e-15);
    EXPECT_NEAR(m.xMax, c.wantXMax, 1e-15);
    EXPECT_NEAR(m.yMin, c.wantYMin, 1e-15);
    EXPECT_NEAR(m.yMax, c.wantYMax, 1e-15);
    // The clamped edge is its bound exactly.
    if (c.wantXMin == -2.0) {
      EXPECT_EQ(m.xMin, -2.0);
    }
    if (c.wantXMax == 1.2) {
      EXPECT_EQ(m.xMax, 1.2);
    }
    if (c.wantYMin == -1.2) {
      EXPECT_EQ(m.yMin, -1.2);
    }
    if (c.wantYMax == 1.2) {
      EXPECT_EQ(m.yMax, 1.2);
    }
    EXPECT_NEAR(m.xMax - m.xMin, (c.xMax - c.xMin) / 2, 1e-15);
    EXPECT_NEAR(m.yMax - m.yMin, (c.yMax - c.yMin) / 2, 1e-15);
  }
}

// A zoomed view whose outline has one count is not worth rendering: back to the full view, with
// the ceiling the zoom step set. The outline includes the column and row past the bitmap.
TEST_F(NavigationTest, UniformNewViewResets) {
  struct Case {
    const char* name;
    int w, h;
    double cx, cy;  // the only inside point, shown at pixel (2, 1); none for the full view
    double zoomFactor;
    bool reset;
    int16_t maxIter;
  } cases[] = {
      // 1/999 of the view around (1.5, 1.5), clamped into the corner near 1.19 + 1.19i, counts
      // 3 throughout. Zoom 213 gives ceiling 126.
      {"corner", 5, 3, 0.0, 0.0, 999, true, 126},
      // On an even image the found pixel becomes the view's centre. Around -1.754 - 0.003i at
      // zoom 266 every outline pixel inside the bitmap is inside the set at ceiling 127; only
      // the column past the bitmap escapes.
      {"extra column", 4, 2, -1.754, -0.003, 999, false, 127},
      {"full view", 64, 48, 0.0, 0.0, 2, false, 103},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Mandelbrot& m = Make(c.w, c.h);
    if (c.w < 8) SetView(m, c.cx - 6, c.cy - 3, 3.0);
    m.MaxIter = 100;
    m.zoomFactor = c.zoomFactor;
    m.NextView();
    EXPECT_EQ(m.MaxIter, c.maxIter);
    if (c.reset) {
      ExpectFullView(m);
    } else {
      EXPECT_GT(m.zoom, 1.5);
    }
  }
}

// With MaxIterations 500 the first frame and its search run at 500; from the first zoom step
// on the ceiling comes from the magnification.
TEST_F(NavigationTest, ConfiguredCeilingGovernsOnlyTheFirstFrame) {
  testing_support::WriteFile(windir.File("control.ini"), "[Vortiglade ScreenSaver]\nMaxIterations=500\n");
  Mandelbrot& m = Make(32, 24);
  std::vector<int16_t> seen;
  screen->onPoll = [&] { seen.push_back(m.MaxIter); };
  EXPECT_EQ(m.Step(), 1);
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.front(), 500);
  EXPECT_EQ(m.MaxIter, 103);
  seen.clear();
  m.Step();
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.front(), 103);
  screen->onPoll = nullptr;
}

// 1280 x 1024 has different steps on the two axes: rows are mapped with pixelH, as the
// renderer maps them, so the pixel judged is the pixel shown.
TEST_F(NavigationTest, RowsMapWithTheirOwnStep) {
  Mandelbrot& m = Make(1280, 1024);
  ASSERT_NE(m.pixelW, m.pixelH);
  const int16_t x = 640;
  int differing = 0;
  for (int16_t y = 0; y < m.height; ++y) {
    const double re = static_cast<double>(m.xMin + m.pixelW * x);
    const bool byRowStep = m.Iterate(re, static_cast<double>(m.yMin + m.pixelH * y)) >= m.MaxIter;
    const bool byColumnStep = m.Iterate(re, static_cast<double>(m.yMin + m.pixelW * y)) >= m.MaxIter;
    if (byRowStep == byColumnStep) continue;
    ++differing;
    EXPECT_EQ(m.IsInside(x, y), byRowStep ? 1 : 0) << y;
  }
  EXPECT_GT(differing, 0);
}

}  // namespace
