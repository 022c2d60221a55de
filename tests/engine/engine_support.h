// The engine's test fixture: a shown popup window over a headless screen of a chosen size, an
// engine for it, views laid out on a coarse grid, and a record of what each message pump saw.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/mandelbr.h"
#include "platform/host/inspect.h"
#include "platform/winapi.h"
#include "tests/support/support.h"

namespace engine_test {

// A colour the palette never holds, so a pixel that keeps it was never drawn.
constexpr COLORREF kSentinel = RGB(1, 2, 3);
// Posting this to the test window makes its handler request a stop, as a close would.
constexpr UINT kStopMessage = WM_USER + 1;
// Counted, and otherwise ignored.
constexpr UINT kCountedMessage = WM_USER + 2;

struct Pixel {
  int x;
  int y;
  friend bool operator==(const Pixel&, const Pixel&) = default;
};

// What one pump saw: the stack's contents (bottom first) and the work bitmap's undrawn pixels.
struct PumpRecord {
  std::vector<Rect> stack;
  std::vector<Pixel> undrawn;
};

inline std::string Describe(const std::vector<Rect>& rects) {
  std::string s = "[";
  for (const Rect& r : rects)
    s += " (" + std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
         std::to_string(r.bottom) + ")";
  return s + " ]";
}

class EngineTest : public testing_support::PlatformTest {
 protected:
  void SetUp() override {
    PlatformTest::SetUp();
    ResetStopForTesting();
    messages().clear();
  }

  void TearDown() override {
    DestroyEngine();
    Drop();
    ResetStopForTesting();
    PlatformTest::TearDown();
  }

  // Everything the test window's handler was sent.
  static std::vector<UINT>& messages() {
    static std::vector<UINT> seen;
    return seen;
  }

  static LRESULT WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    messages().push_back(msg);
    if (msg == kStopMessage) {
      RequestStop();
      return 0;
    }
    return DefWindowProc(hwnd, msg, wParam, lParam);
  }

  // A fresh w x h screen with the test window shown over all of it and its queue drained.
  HWND MakeWindow(int w, int h) {
    Screen(w, h);
    WNDCLASS wc;
    wc.lpfnWndProc = &EngineTest::WindowProc;
    wc.hInstance = GetModuleInstance();
    wc.lpszClassName = "EngineTestWindow";
    RegisterClass(&wc);
    window = CreateWindow("EngineTestWindow", "", WS_POPUP, 0, 0, w, h, nullptr, nullptr, GetModuleInstance(),
                          nullptr);
    ShowWindow(window, SW_SHOW);
    MSG msg;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&msg);
    messages().clear();
    return window;
  }

  // An engine of its own (not theEngine) for a new w x h screen; the settings file, if any, must
  // be written before.
  Mandelbrot& Make(int w, int h) {
    Drop();
    MakeWindow(w, h);
    before = platform::GetGdiCounts();
    engine = std::make_unique<Mandelbrot>(window);
    made = platform::GetGdiCounts();
    return *engine;
  }

  // Deleting the engine returns every GDI object and context it made.
  void Drop() {
    if (!engine) return;
    engine.reset();
    const platform::GdiCounts now = platform::GetGdiCounts();
    EXPECT_EQ(now.bitmaps, before.bitmaps);
    EXPECT_EQ(now.brushes, before.brushes);
    EXPECT_EQ(now.dcs, before.dcs);
  }

  // No operation keeps a context or brush, and the bitmaps are still the engine's two.
  void ExpectGdiAsMade() {
    const platform::GdiCounts now = platform::GetGdiCounts();
    EXPECT_EQ(now.bitmaps, made.bitmaps);
    EXPECT_EQ(now.brushes, made.brushes);
    EXPECT_EQ(now.dcs, made.dcs);
  }

  // Pixel (i, j) shows (x0 + step*i) + (y0 + step*j) i.
  static void SetView(Mandelbrot& m, double x0, double y0, double step) {
    m.xMin = x0;
    m.yMin = y0;
    m.xMax = x0 + step * m.width;
    m.yMax = y0 + step * m.height;
    m.pixelW = step;
    m.pixelH = step;
  }

  // With a step of 3 only the pixel on c = 0 stays below radius 2: it counts MaxIter, every
  // other pixel 2. The pixel may lie outside the image.
  static void OneInsidePixel(Mandelbrot& m, int i, int j) { SetView(m, -3.0 * i, -3.0 * j, 3.0); }
  // Every pixel far outside: count 2 throughout.
  static void AllOutside(Mandelbrot& m) { SetView(m, 30.0, 30.0, 3.0); }
  // Every pixel deep in the main cardioid: count MaxIter throughout.
  static void AllInside(Mandelbrot& m) { SetView(m, -0.01, -0.01, 0.001); }

  static void Fill(HBITMAP bmp, COLORREF c) {
    platform::Surface* s = platform::BitmapSurface(bmp);
    ASSERT_NE(s, nullptr);
    std::fill(s->pixels.begin(), s->pixels.end(), c);
  }

  static std::vector<Pixel> Undrawn(HBITMAP bmp) {
    std::vector<Pixel> out;
    const platform::Surface* s = platform::BitmapSurface(bmp);
    if (!s) return out;
    for (int y = 0; y < s->height; ++y)
      for (int x = 0; x < s->width; ++x)
        if (s->At(x, y) == kSentinel) out.push_back({x, y});
    return out;
  }

  static std::vector<Rect> StackOf(const Mandelbrot& m) { return {m.rects.data, m.rects.data + m.rects.TOS + 1}; }

  // Records every pump of the engine; the queue is empty, so each pump polls the driver once.
  void RecordPumps() {
    screen->onPoll = [this] { pumps.push_back({StackOf(*engine), Undrawn(engine->workBmp)}); };
  }

  // The colour a pixel has when it is drawn with its own count.
  static COLORREF OwnColor(const Mandelbrot& m, int i, int j) {
    const double x = static_cast<double>(m.xMin + m.pixelW * i);
    const double y = static_cast<double>(m.yMin + m.pixelH * j);
    return m.ColorOf(m.Iterate(x, y));
  }

  HWND window = nullptr;
  std::unique_ptr<Mandelbrot> engine;
  platform::GdiCounts before;
  platform::GdiCounts made;
  std::vector<PumpRecord> pumps;
};

}  // namespace engine_test
