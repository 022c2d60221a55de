// MANDELBR: the tour engine. One Mandelbrot object holds the view, the settings that steer the
// tour and two screen-sized bitmaps; each step renders the view by rectangle subdivision into the
// work bitmap, shows it, then walks to a random boundary pixel and zooms in.
//
// Start reading at Step (mandelbr.cpp), then RenderView and NextView. docs/algorithms.md explains
// subdivision, border tracing and where the arithmetic rounds from extended precision to double.
//
// The pace: a finished frame is not shown before the picture on show (the splash, then each
// frame) has been up for frameSeconds; the wait is a message loop on a timer (WaitForHold).
#pragma once

#include <cfloat>
#include <cstdint>
#include <memory>

#include "engine/vstack.h"
#include "platform/winapi.h"

// The pixel steps and every intermediate of the iteration are 80-bit extended reals; the counts
// the tour sees depend on it.
static_assert(LDBL_MANT_DIG == 64, "long double must be the 80-bit extended real");

// The 64-colour vertex palette: entry 8k + j is step j + 1 of 8 from vertex k to vertex k + 1 of
// red, green, blue, yellow, cyan, magenta, white, black (then red again). COLORREF is 0x00BBGGRR.
inline constexpr COLORREF kPalette[64] = {
    0x000020E0, 0x000040C0, 0x000060A0, 0x00008080, 0x0000A060, 0x0000C040, 0x0000E020, 0x0000FF00,
    0x0020E000, 0x0040C000, 0x0060A000, 0x00808000, 0x00A06000, 0x00C04000, 0x00E02000, 0x00FF0000,
    0x00E02020, 0x00C04040, 0x00A06060, 0x00808080, 0x0060A0A0, 0x0040C0C0, 0x0020E0E0, 0x0000FFFF,
    0x0020FFE0, 0x0040FFC0, 0x0060FFA0, 0x0080FF80, 0x00A0FF60, 0x00C0FF40, 0x00E0FF20, 0x00FFFF00,
    0x00FFE020, 0x00FFC040, 0x00FFA060, 0x00FF8080, 0x00FF60A0, 0x00FF40C0, 0x00FF20E0, 0x00FF00FF,
    0x00FF20FF, 0x00FF40FF, 0x00FF60FF, 0x00FF80FF, 0x00FFA0FF, 0x00FFC0FF, 0x00FFE0FF, 0x00FFFFFF,
    0x00E0E0E0, 0x00C0C0C0, 0x00A0A0A0, 0x00808080, 0x00606060, 0x00404040, 0x00202020, 0x00000000,
    0x00000020, 0x00000040, 0x00000060, 0x00000080, 0x000000A0, 0x000000C0, 0x000000E0, 0x000000FF,
};

// Points that reach the ceiling are taken as inside the set.
inline constexpr COLORREF kInsideColor = 0x00000000;

// A colour for every iteration count (counts are never negative).
class ColorSequence {
 public:
  virtual COLORREF Color(int16_t count) const = 0;

 protected:
  // Sequences live in static storage and are never deleted through the base.
  ~ColorSequence() = default;
};

// Runs through the palette: count n has entry n mod 64.
class VertexSequence final : public ColorSequence {
 public:
  COLORREF Color(int16_t count) const override;
};

// The one sequence the engine colours with.
extern const VertexSequence vertexSequence;

namespace fastpath {
class FastPath;
struct RenderOptions;
}  // namespace fastpath

// What the renderer and the navigation have spent since the engine was made.
struct RenderWork {
  int64_t evaluations = 0;  // pixels traced (a pixel traced twice counts twice)
  int64_t iterated = 0;     // pixels put through the iteration, on any thread
  int64_t iterations = 0;   // iteration passes those took
  int64_t rectangles = 0;   // rectangles popped by RenderView
  int64_t fills = 0;        // of those, the uniform ones that were filled
  int64_t uncached = 0;     // fast path: iterations of pixels outside its count buffer
};

class Mandelbrot {
 public:
  int16_t showStatusLine = 0;  // 1: draw the status line over each finished frame
  int16_t MaxIter = 0;         // iteration ceiling; a count equal to it means inside
  HWND hwnd = nullptr;         // the saver window; never changes
  int16_t screenW = 0;
  int16_t screenH = 0;
  int16_t width = 0;   // image size, equal to the screen's
  int16_t height = 0;
  double xMin = 0;     // real part of column 0
  double xMax = 0;     // real part of column width, one step past the last column
  double yMin = 0;     // imaginary part of row 0, the top row
  double yMax = 0;     // imaginary part of row height
  long double pixelW = 0;  // (xMax - xMin) / width
  long double pixelH = 0;  // (yMax - yMin) / height
  double zoom = 0;         // 3.2 / (xMax - xMin); 1 for the full view
  double zoomFactor = 0;   // magnification of one tour step, > 1 and < 1000
  HBITMAP bitmap = nullptr;   // the frame on show
  HBITMAP workBmp = nullptr;  // the frame being drawn
  ValueStack<Rect> rects;     // rectangles of the frame still to draw
  int16_t frameSeconds = 0;   // least time a picture stays on show, 0 .. 3600; 0: no wait
  int16_t pictureShown = 0;   // 1 once a picture is on show, the splash or a frame
  DWORD shownSince = 0;       // GetTickCount when that picture appeared
  // How frames are computed: null is the literal algorithm (no count kept, one thread, the
  // scalar iteration, SetPixel per pixel); otherwise the fast path, which gives the same
  // pixels. Chosen from the environment at construction (fastpath.h).
  std::unique_ptr<fastpath::FastPath> fast;
  RenderWork work;  // the drawing thread's share of Work()

  // Reads the settings, sizes the engine to the screen and makes both bitmaps; asserts when a
  // bitmap cannot be made.
  explicit Mandelbrot(HWND window);
  ~Mandelbrot();
  Mandelbrot(const Mandelbrot&) = delete;
  Mandelbrot& operator=(const Mandelbrot&) = delete;

  // Escape-time count of c = x + iy under MaxIter: 2 .. MaxIter.
  int16_t Iterate(double x, double y) const;
  // Black for a count at the ceiling, else the palette colour of the count.
  COLORREF ColorOf(int16_t count) const;
  // The point of pixel column i and row j, rounded to double as Iterate takes it.
  double ColumnX(int i) const;
  double RowY(int j) const;

  // Changes how the next frames are computed (tests, benchmarks).
  void UseRenderer(const fastpath::RenderOptions& options);
  // Everything spent so far, worker threads included.
  RenderWork Work() const;

  // Draws the view into workBmp; a completed frame swaps the bitmaps and is presented. A stop
  // request drops the frame unseen.
  void RenderView();
  // RenderView's drawing by the literal algorithm: the frame into workBmp, nothing shown.
  void DrawLiterally();
  // Evaluates and draws the border pixels (inclusive bounds); their common count, or -1.
  int16_t TraceBorder(int16_t left, int16_t top, int16_t right, int16_t bottom);
  // Paints columns left .. right - 1 and rows top .. bottom - 1 in the colour of count.
  void FillBlock(int16_t left, int16_t top, int16_t right, int16_t bottom, int16_t count);
  // Copies bitmap to the window, then the status line when it is enabled.
  void Present();
  // The picture on show appeared at tick; the next frame's hold counts from then.
  void PictureShownAt(DWORD tick);
  // Keeps the finished frame back until the picture on show has been up for frameSeconds,
  // dispatching messages meanwhile; returns at once on a stop request or a quit message.
  void WaitForHold();
  // The status line for the current view, as Present draws it.
  void StatusText(char (&text)[128]) const;

  // How a boundary search ended.
  enum class Search : int16_t { Found, Stopped, GaveUp };
  // Start pixels a search may draw before it gives up on the image.
  static constexpr int kStartPixelLimit = 4096;
  // Walk steps between two services of the message queue.
  static constexpr int kWalkStepsPerPump = 64;

  // Moves to the next frame's view: a boundary pixel, then a zoom step or the full view.
  void NextView();
  // Re-centres the view on a random boundary pixel of the image; the size stays.
  Search FindBoundaryPoint();
  // Takes the share f (0 < f < 1) off the width and height around the centre, clamps to the
  // full view and sets the steps, zoom and ceiling.
  void ZoomIn(double f);
  // The full view with zoom 1; the ceiling stays.
  void ResetView();
  // 1 when the pixel's count reaches the ceiling.
  int16_t IsInside(int16_t x, int16_t y);

  // One tour step: render, then choose the next view. 1 to go on, 0 once a stop is requested.
  int16_t Step();
};

// Drains the program's queue; a quit message is posted again for the application's loop.
void PumpMessages();

// The one engine, or null.
extern Mandelbrot* theEngine;
// Set once by RequestStop and never cleared. volatile, not atomic: one thread only, but the flag
// changes inside message handlers the loops call into, so every test must read memory afresh.
extern volatile int16_t stopRequested;

int16_t CreateEngine(HWND hwnd);
int16_t StepEngine();
void RequestStop();
void DestroyEngine();

// Only tests call this: each test starts as a fresh process would, with no stop requested.
void ResetStopForTesting();

// Deletes an engine still alive when the program's static objects are destroyed.
class Static {
 public:
  ~Static();
};
