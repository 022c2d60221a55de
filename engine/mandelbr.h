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

#include "engine/render.h"
#include "engine/vstack.h"
#include "platform/winapi.h"

// The pixel steps and every intermediate of the iteration are 80-bit extended reals; the counts
// the tour sees depend on it.
static_assert(LDBL_MANT_DIG == 64, "long double must be the 80-bit extended real");

namespace fastpath {
class FastPath;
}  // namespace fastpath
namespace render {
struct RenderOptions;
}  // namespace render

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
  // How frames are computed: the literal algorithm (literal.h) or the fast path (fastpath.h),
  // which gives the same pixels. Chosen from the environment at construction (options.h).
  std::unique_ptr<render::Renderer> renderer;
  fastpath::FastPath* fast = nullptr;  // the renderer when it is the fast path, else null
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
  void UseRenderer(const render::RenderOptions& options);
  // The view being drawn, as the renderer is given it.
  render::View CurrentView() const;
  // Everything spent so far, worker threads included.
  RenderWork Work() const;

  // Draws the view into workBmp; a completed frame swaps the bitmaps and is presented. A stop
  // request drops the frame unseen.
  void RenderView();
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
