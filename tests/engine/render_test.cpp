// The subdivision renderer on tiny images whose counts are laid out by hand: what is traced,
// filled and split in which order, what a frame leaves on the window, stops and quits met in the
// pump, the status line, and the GDI objects every operation returns.
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/mandelbr.h"
#include "tests/engine/engine_support.h"

namespace {

using engine_test::EngineTest;
using engine_test::kCountedMessage;
using engine_test::kSentinel;
using engine_test::kStopMessage;
using engine_test::Pixel;
using engine_test::PumpRecord;

class RenderTest : public EngineTest {
 protected:
  // A new engine on a w x h screen whose only inside pixel is (i, j), or none when i < 0; the
  // work bitmap starts in the sentinel colour.
  Mandelbrot& Prepare(int w, int h, int i, int j) {
    Mandelbrot& m = Make(w, h);
    if (i < 0) AllOutside(m);
    else OneInsidePixel(m, i, j);
    Fill(m.workBmp, kSentinel);
    pumps.clear();
    return m;
  }

  // A pump that went on after a quit would meet its own reposted quit forever; this ends it.
  void FailEndlessPumps() {
    screen->onPoll = [polls = 0]() mutable {
      if (++polls > 1000) throw std::runtime_error("the pump never returned");
    };
  }
};

struct RenderCase {
  const char* name;
  int w, h;
  int insideX, insideY;  // -1: no inside pixel
  std::vector<PumpRecord> pumps;
};

const std::vector<RenderCase>& RenderCases() {
  static const std::vector<RenderCase> cases = {
      // A uniform first border: one fill covers the rest, and the frame is done.
      {"uniform", 6, 6, -1, -1, {{{}, {}}}},
      // Every pixel of a 2 x 2 rectangle is on its border: neither filled nor split.
      {"2x2", 2, 2, 0, 0, {{{}, {}}}},
      // Square: the tall split, lower part first. The upper part's trace reaches the centre
      // through its bottom row; it is wide and splits into two one-pixel parts (their corners).
      {"3x3",
       3,
       3,
       0,
       0,
       {
           {{{0, 0, 2, 1}, {0, 2, 2, 2}}, {{1, 1}}},
           {{{0, 0, 2, 1}}, {{1, 1}}},
           {{{1, 1, 1, 0}, {2, 1, 1, 0}}, {}},
           {{{1, 1, 1, 0}}, {}},
           {{}, {}},
       }},
      // The bottom row (0, 3, 3, 3) is one row high and four wide: its wide split makes two
      // degenerate parts. (3, 4, 2, 2) evaluates only (3, 4), below the image; (1, 4, 2, 2)
      // evaluates (1, 4), (2, 4) and, inside the image, (1, 2).
      {"4x4",
       4,
       4,
       1,
       3,
       {
           {{{0, 0, 3, 2}, {0, 3, 3, 3}}, {{1, 1}, {2, 1}, {1, 2}, {2, 2}}},
           {{{0, 0, 3, 2}, {1, 4, 2, 2}, {3, 4, 2, 2}}, {{1, 1}, {2, 1}, {1, 2}, {2, 2}}},
           {{{0, 0, 3, 2}, {1, 4, 2, 2}}, {{1, 1}, {2, 1}, {1, 2}, {2, 2}}},
           {{{0, 0, 3, 2}}, {{1, 1}, {2, 1}, {2, 2}}},
           {{}, {}},
       }},
  };
  return cases;
}

TEST_F(RenderTest, SubdivisionOrderAndTheFrameItLeaves) {
  for (const RenderCase& c : RenderCases()) {
    SCOPED_TRACE(c.name);
    Mandelbrot& m = Prepare(c.w, c.h, c.insideX, c.insideY);
    const HBITMAP shown = m.bitmap, drawn = m.workBmp;
    const int presents = screen->PresentCount();
    RecordPumps();
    m.RenderView();
    screen->onPoll = nullptr;

    ASSERT_EQ(pumps.size(), c.pumps.size());
    for (size_t k = 0; k < pumps.size(); ++k) {
      EXPECT_EQ(pumps[k].stack, c.pumps[k].stack) << "pump " << k + 1 << ": " << engine_test::Describe(pumps[k].stack);
      EXPECT_EQ(pumps[k].undrawn, c.pumps[k].undrawn) << "pump " << k + 1;
    }
    // The bitmaps changed roles, and every pixel of the new frame has its own count's colour
    // (in these images a filled pixel's count is its rectangle's).
    EXPECT_EQ(m.bitmap, drawn);
    EXPECT_EQ(m.workBmp, shown);
    EXPECT_TRUE(m.rects.IsEmpty());
    const platform::Surface* frame = platform::BitmapSurface(m.bitmap);
    const platform::Surface* win = platform::WindowSurface(window);
    ASSERT_NE(frame, nullptr);
    ASSERT_NE(win, nullptr);
    for (int y = 0; y < c.h; ++y)
      for (int x = 0; x < c.w; ++x) {
        EXPECT_EQ(frame->At(x, y), OwnColor(m, x, y)) << x << "," << y;
        EXPECT_EQ(win->At(x, y), frame->At(x, y)) << x << "," << y;
      }
    EXPECT_EQ(screen->PresentCount(), presents + 1);
    ExpectGdiAsMade();
  }
}

// On a full-size view, not only on the hand-made ones: nothing of the previous contents of the
// work bitmap survives a completed frame.
TEST_F(RenderTest, CompletedFrameDrawsEveryPixel) {
  Mandelbrot& m = Make(64, 48);
  Fill(m.workBmp, kSentinel);
  m.RenderView();
  EXPECT_TRUE(Undrawn(m.bitmap).empty());
  // And a second frame into the bitmap that was on show.
  Fill(m.workBmp, kSentinel);
  m.ZoomIn(0.5);
  m.RenderView();
  EXPECT_TRUE(Undrawn(m.bitmap).empty());
  ExpectGdiAsMade();
}

// The outline of the view runs one column and one row past the bitmap: they count, but only
// row 0 and column 0 can be drawn.
TEST_F(RenderTest, TraceOfTheViewOutline) {
  struct Case {
    int insideX, insideY;
    int16_t result;
  } cases[] = {
      {-1, -1, 2},  // nothing inside: one count throughout
      {4, 1, -1},   // the extra column
      {2, 3, -1},   // the extra row
      {4, 3, -1},   // the corner beyond both
      {2, 1, 2},    // inside the image, but not on the outline
  };
  for (const Case& c : cases) {
    Mandelbrot& m = Prepare(4, 3, c.insideX, c.insideY);
    EXPECT_EQ(m.TraceBorder(0, 0, m.width, m.height), c.result) << c.insideX << "," << c.insideY;
    const std::vector<Pixel> interior = {{1, 1}, {2, 1}, {3, 1}, {1, 2}, {2, 2}, {3, 2}};
    EXPECT_EQ(Undrawn(m.workBmp), interior) << c.insideX << "," << c.insideY;
    ExpectGdiAsMade();
  }
}

// Under a stop the trace still evaluates its corner, and nothing after it.
TEST_F(RenderTest, TraceUnderAStopEvaluatesOnlyTheCorner) {
  Mandelbrot& m = Prepare(4, 4, 2, 0);
  RequestStop();
  EXPECT_EQ(m.TraceBorder(1, 1, 3, 3), 2);
  EXPECT_EQ(Undrawn(m.workBmp).size(), 15u);
  EXPECT_EQ(platform::BitmapSurface(m.workBmp)->At(1, 1), m.ColorOf(2));
  ExpectGdiAsMade();
}

TEST_F(RenderTest, OnePixelRectangleKeepsItsCountAndFillPaintsNothing) {
  Mandelbrot& m = Prepare(4, 4, 2, 1);
  m.MaxIter = 100;
  EXPECT_EQ(m.TraceBorder(2, 1, 2, 1), 100);
  EXPECT_EQ(m.TraceBorder(0, 0, 0, 0), 2);
  m.FillBlock(2, 1, 2, 1, 2);
  m.FillBlock(3, 3, 1, 1, 2);  // degenerate
  EXPECT_EQ(Undrawn(m.workBmp).size(), 14u);
  // A real block paints up to, not including, its right column and bottom row.
  m.FillBlock(1, 1, 3, 3, 2);
  EXPECT_EQ(Undrawn(m.workBmp).size(), 14u - 3u);  // (1,1) (1,2) (2,2); (2,1) was traced already
  ExpectGdiAsMade();
}

// A handler run by the pump after rectangle k requests the stop: nothing more is popped, the
// bitmaps keep their roles, and the window keeps the frame it showed, even when k was the last.
TEST_F(RenderTest, StopInThePumpAbandonsTheFrame) {
  const RenderCase& c = RenderCases()[3];
  for (size_t k = 1; k <= c.pumps.size(); ++k) {
    SCOPED_TRACE(k);
    ResetStopForTesting();
    Mandelbrot& m = Prepare(c.w, c.h, -1, -1);
    m.RenderView();  // a uniform frame on show
    const HBITMAP shown = m.bitmap, drawn = m.workBmp;
    const std::vector<uint32_t> onShow = platform::WindowSurface(window)->pixels;
    const int presents = screen->PresentCount();

    OneInsidePixel(m, c.insideX, c.insideY);
    size_t polls = 0;
    screen->onPoll = [&] {
      if (++polls == k) PostMessage(window, kStopMessage, 0, 0);
    };
    m.RenderView();
    screen->onPoll = nullptr;

    EXPECT_EQ(stopRequested, 1);
    EXPECT_EQ(StackOf(m), c.pumps[k - 1].stack) << engine_test::Describe(StackOf(m));
    EXPECT_EQ(m.bitmap, shown);
    EXPECT_EQ(m.workBmp, drawn);
    EXPECT_EQ(platform::WindowSurface(window)->pixels, onShow);
    EXPECT_EQ(screen->PresentCount(), presents);
    ExpectGdiAsMade();
  }
}

// The quit message is handed back, not dispatched, and ends the pumping: a paint queued behind
// it is left for the application's loop.
TEST_F(RenderTest, PumpHandsTheQuitMessageBack) {
  MakeWindow(4, 4);
  PostMessage(window, kCountedMessage, 0, 0);
  PostQuitMessage(7);
  InvalidateRect(window, nullptr, FALSE);
  FailEndlessPumps();
  EXPECT_NO_THROW(PumpMessages());
  EXPECT_EQ(messages(), std::vector<UINT>{kCountedMessage});

  MSG msg;
  ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_QUIT);
  EXPECT_EQ(msg.wParam, 7u);
  ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_PAINT);
}

// A quit waiting during a frame neither stops it nor is lost.
TEST_F(RenderTest, QuitDuringAFrameReachesTheLoopAfterIt) {
  Mandelbrot& m = Prepare(4, 4, 1, 3);
  const int presents = screen->PresentCount();
  PostQuitMessage(3);
  FailEndlessPumps();
  EXPECT_NO_THROW(m.RenderView());
  EXPECT_EQ(screen->PresentCount(), presents + 1);
  MSG msg;
  ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_QUIT);
  EXPECT_EQ(msg.wParam, 3u);
  EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
}

// The frame goes to the window at (0, 0); the status text, when enabled, on top of it with its
// opaque cell starting exactly at (16, 16).
TEST_F(RenderTest, PresentCopiesTheFrameAndDrawsTheStatusLine) {
  for (int16_t status : {int16_t{0}, int16_t{1}}) {
    Mandelbrot& m = Make(400, 48);
    m.showStatusLine = status;
    m.MaxIter = 100;
    Fill(m.bitmap, kSentinel);
    const HBITMAP shown = m.bitmap;
    m.Present();
    const platform::Surface* win = platform::WindowSurface(window);
    ASSERT_NE(win, nullptr);
    int changed = 0, left = m.width, top = m.height;
    for (int y = 0; y < m.height; ++y)
      for (int x = 0; x < m.width; ++x)
        if (win->At(x, y) != kSentinel) {
          ++changed;
          left = std::min(left, x);
          top = std::min(top, y);
        }
    if (status) {
      EXPECT_GT(changed, 0);
      EXPECT_EQ(left, 16);
      EXPECT_EQ(top, 16);
    } else {
      EXPECT_EQ(changed, 0);
    }
    // The text went onto the window only.
    EXPECT_TRUE(Undrawn(shown).size() == static_cast<size_t>(m.width) * m.height);
    ExpectGdiAsMade();
  }
}

}  // namespace
