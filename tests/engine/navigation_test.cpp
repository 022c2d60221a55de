// Tour navigation: the boundary search on hand-made images, re-centring, the zoom step with its
// clamping and ceiling, the resets, and how stop requests and hopeless images end a search.
#include <gtest/gtest.h>

#include <cmath>
#include <ctime>
#include <string>
#include <vector>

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

// Seeded tours computed independently of this program pin the random draws: the generator, the
// start pixel's column drawn before its row, both scaled by 32768, then the direction. Each
// frame's view (as the shortest text that reads back exactly) and ceiling must follow from the
// seed. The 128 x 96 tour with factor 10 passes the magnification limit at frame 15.
TEST_F(NavigationTest, SeededToursFollowTheirDraws) {
  struct View {
    double xMin, xMax, yMin, yMax;
    int maxIter;
  };
  struct Tour {
    int width, height;
    std::time_t time;
    const char* zoomFactor;
    std::vector<View> frames;
  } tours[] = {
      {128, 96, 99, "10",
       {
          {-2, 1.2, -1.2, 1.2, 100},
          {-0.68500000000000005, -0.36499999999999999, -0.61999999999999988, -0.38000000000000012, 111},
          {-0.59350000000000003, -0.5615, -0.497, -0.47299999999999998, 123},
          {-0.58260000000000001, -0.57939999999999992, -0.48044999999999993, -0.47804999999999997, 134},
          {-0.58166000000000007, -0.58133999999999997, -0.47939499999999996, -0.47915499999999994, 146},
          {-0.5814435, -0.58141149999999997, -0.47935449999999996, -0.47933049999999994, 157},
          {-0.58142735000000001, -0.58142414999999992, -0.47935419999999995, -0.47935179999999999, 169},
          {-0.58142731000000003, -0.58142698999999998, -0.47935276999999998, -0.47935253, 180},
          {-0.58142704599999995, -0.58142701399999996, -0.47935260699999999, -0.479352583, 192},
          {-0.58142702759999998, -0.58142702439999994, -0.47935259544999997, -0.47935259305, 203},
          {-0.58142702600999996, -0.58142702568999993, -0.47935259484499998, -0.47935259460499996, 215},
          {-0.58142702591349993, -0.58142702588149997, -0.47935259473199998, -0.47935259470799996, 226},
          {-0.58142702589085005, -0.58142702588764994, -0.47935259471194996, -0.47935259470955, 238},
          {-0.58142702588978501, -0.58142702588946504, -0.47935259471154501, -0.47935259471130498, 249},
          {-2, 1.2, -1.2, 1.2, 249},
          {-0.68500000000000005, -0.36499999999999999, 0.45500000000000007, 0.69499999999999984, 111},
          {-0.59600000000000009, -0.56400000000000006, 0.47800000000000004, 0.502, 123},
          {-0.58810000000000007, -0.58489999999999998, 0.48130000000000001, 0.48370000000000002, 134},
          {-0.58618500000000007, -0.58586499999999997, 0.48168000000000005, 0.48192000000000002, 146},
          {-0.5861860000000001, -0.58615400000000006, 0.48178050000000006, 0.48180450000000002, 157},
       }},
      {160, 100, 555, "5",
       {
          {-2, 1.2, -1.2, 1.2, 100},
          {-0.58000000000000007, 0.059999999999999831, 0.38400000000000001, 0.86399999999999988, 108},
          {-0.64400000000000013, -0.51600000000000001, 0.44159999999999999, 0.53759999999999997, 116},
          {-0.58720000000000006, -0.56159999999999999, 0.47519999999999996, 0.49439999999999995, 124},
          {-0.56864000000000003, -0.56352000000000002, 0.48940799999999995, 0.49324799999999991, 132},
          {-0.56825599999999998, -0.56723200000000007, 0.49025279999999993, 0.49102079999999992, 140},
          {-0.56826879999999991, -0.56806400000000001, 0.49045247999999997, 0.49060607999999994, 148},
          {-0.56827263999999988, -0.56823167999999991, 0.49058611199999991, 0.49061683199999995, 156},
          {-0.56824345599999981, -0.56823526399999991, 0.49061160959999994, 0.49061775359999993, 164},
          {-0.56824371199999979, -0.5682420735999999, 0.49061228543999996, 0.49061351423999994, 172},
       }},
  };
  for (const Tour& tour : tours) {
    testing_support::WriteFile(windir.File("control.ini"),
                               std::string("[Vortiglade ScreenSaver]\nZoomFactor=") + tour.zoomFactor + "\n");
    rt::FixTime(tour.time);
    Mandelbrot& m = Make(tour.width, tour.height);
    rt::UnfixTime();
    for (size_t k = 0; k < tour.frames.size(); ++k) {
      const View& v = tour.frames[k];
      const std::string where = std::to_string(tour.width) + "x" + std::to_string(tour.height) + " frame " +
                                std::to_string(k + 1);
      EXPECT_EQ(m.xMin, v.xMin) << where;
      EXPECT_EQ(m.xMax, v.xMax) << where;
      EXPECT_EQ(m.yMin, v.yMin) << where;
      EXPECT_EQ(m.yMax, v.yMax) << where;
      EXPECT_EQ(m.MaxIter, v.maxIter) << where;
      if (m.xMin != v.xMin || m.yMin != v.yMin) break;  // the rest of the tour follows from here
      ASSERT_EQ(m.Step(), 1) << where;
    }
  }
}

}  // namespace
