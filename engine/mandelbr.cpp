// MANDELBR: the engine object, its settings, the choice of renderer, the frame's hold and
// presentation, the tour navigation and the entry points the saver window calls. The drawing
// of a frame is the renderer's (render.h: the literal one in literal.cpp, the fast path).
//
// A step (Step, at the end) renders the current view (RenderView) and then picks the next one
// (NextView). All arithmetic on the plane is carried in 80-bit extended precision and rounded to
// double exactly where a double is stored or passed; ToDouble marks every such point.
#include "engine/mandelbr.h"

#include "engine/fastpath.h"
#include "engine/kernels/kernel.h"
#include "engine/literal.h"
#include "engine/options.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

#include "platform/assert.h"
#include "platform/runtime.h"
#include "settings/settings.h"

Mandelbrot* theEngine = nullptr;
volatile int16_t stopRequested = 0;

namespace {

// The full view and the tour's constants, as the double values of their literals.
constexpr double kLeft = -2.0;
constexpr double kRight = 1.2;
constexpr double kTop = -1.2;
constexpr double kBottom = 1.2;
constexpr double kReferenceWidth = 3.2;
constexpr double kZoomLimit = 1e13;
constexpr int kCeilingBase = 100;
constexpr double kCeilingSlope = 5.0;
constexpr int32_t kRandomScale = 32768;

// What the settings fall back to when their text is no number or out of range: the numbers of
// their default texts.
constexpr int kFallbackMaxIter = settings::DefaultNumber(settings::DefaultMaxIterations);
constexpr double kFallbackZoomFactor = settings::DefaultNumber(settings::DefaultZoomFactor);
constexpr int kFallbackFrameSeconds = settings::DefaultNumber(settings::DefaultFrameSeconds);

// The engine's one timer on the saver window: it ends the wait of a hold.
constexpr UINT_PTR kHoldTimer = 1;

// Column and row steps of the eight walk directions: left, down-left, down, down-right, right,
// up-right, up, up-left (rows grow downwards).
constexpr int16_t kStepX[8] = {-1, -1, 0, 1, 1, 1, 0, -1};
constexpr int16_t kStepY[8] = {0, 1, 1, 1, 0, -1, -1, -1};

// Where the arithmetic changes precision, named so every rounding can be found: Extended
// widens a double (exactly), ToDouble rounds to double.
inline long double Extended(double v) { return static_cast<long double>(v); }
inline double ToDouble(long double v) { return static_cast<double>(v); }

int16_t ToInt16(int v) { return static_cast<int16_t>(v); }

// A setting's text, read into the 32-byte buffer every reader uses.
struct SettingText {
  char text[settings::ValueSize];
  SettingText(const char* key, const char* defaultText) { settings::ReadSetting(key, defaultText, text); }
};

// "%d" into an int, then the range checked on the int, so a value such as 65686 that would wrap
// into range in 16 bits is still refused. No number or out of range gives fallback; whatever the
// C library makes of a number too long for an int, the result is a valid setting.
int16_t CheckedSetting(const SettingText& setting, int lo, int hi, int fallback) {
  int value = 0;
  if (!settings::ScanInt(setting.text, &value) || value < lo || value > hi) value = fallback;
  return ToInt16(value);
}

}  // namespace

// ---- Construction ---------------------------------------------------------------------------

Mandelbrot::Mandelbrot(HWND window)
    : hwnd(window), xMin(kLeft), xMax(kRight), yMin(kTop), yMax(kBottom), zoom(1.0),
      zoomFactor(kFallbackZoomFactor), rects() {
  rt::srand(static_cast<unsigned>(rt::time(nullptr)) + rt::SeedOffset());

  const SettingText maxIterations(settings::MaxIterations, settings::DefaultMaxIterations);
  const SettingText zoomFactorText(settings::ZoomFactor, settings::DefaultZoomFactor);
  const SettingText showStatus(settings::ShowStatus, settings::DefaultShowStatus);
  const SettingText frameSecondsText(settings::FrameSeconds, settings::DefaultFrameSeconds);
  MaxIter =
      CheckedSetting(maxIterations, settings::MinMaxIterations, settings::MaxMaxIterations, kFallbackMaxIter);
  // Text that is no number leaves the default set above; a NaN fails both tests and falls back too.
  settings::ScanDouble(zoomFactorText.text, &zoomFactor);
  if (!(zoomFactor > settings::ZoomFactorAbove && zoomFactor < settings::ZoomFactorBelow))
    zoomFactor = kFallbackZoomFactor;
  showStatusLine = static_cast<int16_t>(settings::ShowStatusOf(showStatus.text));
  frameSeconds =
      CheckedSetting(frameSecondsText, settings::MinFrameSeconds, settings::MaxFrameSeconds, kFallbackFrameSeconds);

  HDC dc = GetDC(hwnd);
  screenW = ToInt16(GetSystemMetrics(SM_CXSCREEN));
  screenH = ToInt16(GetSystemMetrics(SM_CYSCREEN));
  width = screenW;
  height = screenH;
  pixelW = (Extended(xMax) - xMin) / width;
  pixelH = (Extended(yMax) - yMin) / height;
  bitmap = CreateCompatibleBitmap(dc, width, height);
  workBmp = CreateCompatibleBitmap(dc, width, height);
  VG_ASSERT("MANDELBR", bitmap);
  VG_ASSERT("MANDELBR", workBmp);
  ReleaseDC(hwnd, dc);
  UseRenderer(render::OptionsFromEnvironment());
}

Mandelbrot::~Mandelbrot() {
  // The workers end before the bitmaps go; none outlives the engine.
  renderer.reset();
  DeleteObject(bitmap);
  DeleteObject(workBmp);
}

void Mandelbrot::UseRenderer(const render::RenderOptions& options) {
  fast = nullptr;
  renderer.reset();
  const render::Pump pump{PumpMessages, &stopRequested};
  if (options.mode == render::RenderMode::Fast) {
    const kernels::Kernel& kernel = options.kernel ? *options.kernel : kernels::Chosen();
    auto f = std::make_unique<fastpath::FastPath>(pump, options.workers, kernel, options.priority);
    fast = f.get();
    renderer = std::move(f);
  } else {
    renderer = std::make_unique<render::LiteralRenderer>(pump);
  }
}

RenderWork Mandelbrot::Work() const {
  RenderWork w = work;
  renderer->AddOthersWork(w);
  return w;
}

render::View Mandelbrot::CurrentView() const {
  render::View v;
  v.width = width;
  v.height = height;
  v.ceiling = MaxIter;
  v.xMin = xMin;
  v.yMin = yMin;
  v.pixelW = pixelW;
  v.pixelH = pixelH;
  v.window = hwnd;
  v.bitmap = workBmp;
  return v;
}

// ---- Iteration ------------------------------------------------------------------------------

int16_t Mandelbrot::Iterate(double x, double y) const { return kernels::IterateScalar(x, y, MaxIter); }

COLORREF Mandelbrot::ColorOf(int16_t count) const { return CurrentView().ColorOf(count); }

// ---- Renderer -------------------------------------------------------------------------------

double Mandelbrot::ColumnX(int i) const { return CurrentView().ColumnX(i); }
double Mandelbrot::RowY(int j) const { return CurrentView().RowY(j); }

void Mandelbrot::RenderView() {
  renderer->Draw(CurrentView(), rects, work);
  // An abandoned frame is never shown: the window keeps the frame it has.
  if (stopRequested) return;
  // Input during the hold drops the finished frame just the same.
  WaitForHold();
  if (stopRequested) return;
  std::swap(bitmap, workBmp);
  Present();
}

int16_t Mandelbrot::TraceBorder(int16_t left, int16_t top, int16_t right, int16_t bottom) {
  return renderer->TraceBorder(CurrentView(), left, top, right, bottom, work);
}

void Mandelbrot::FillBlock(int16_t left, int16_t top, int16_t right, int16_t bottom, int16_t count) {
  renderer->FillBlock(CurrentView(), left, top, right, bottom, count);
}

void Mandelbrot::StatusText(char (&text)[128]) const {
  std::snprintf(text, sizeof text, " (%g,%g}-{%g,%g}   zoom %.2g   threshold %d ", xMin, yMin, xMax, yMax, zoom,
                static_cast<int>(MaxIter));
}

void Mandelbrot::Present() {
  HDC windowDc = GetDC(hwnd);
  HDC mem = CreateCompatibleDC(windowDc);
  HGDIOBJ previous = SelectObject(mem, bitmap);
  BitBlt(windowDc, 0, 0, width, height, mem, 0, 0, SRCCOPY);
  if (showStatusLine) {
    // On the window, not in the bitmap, so the next frame's copy covers it.
    char text[128];
    StatusText(text);
    TextOut(windowDc, 16, 16, text, static_cast<int>(std::strlen(text)));
  }
  ReleaseDC(hwnd, windowDc);
  SelectObject(mem, previous);
  DeleteDC(mem);
  // Released, the frame is on the screen: its hold starts now.
  PictureShownAt(GetTickCount());
}

void Mandelbrot::PictureShownAt(DWORD tick) {
  pictureShown = 1;
  shownSince = tick;
}

void Mandelbrot::WaitForHold() {
  if (!pictureShown || frameSeconds <= 0) return;
  const DWORD hold = static_cast<DWORD>(frameSeconds) * 1000u;
  MSG quit;
  while (!stopRequested) {
    // Unsigned differences stay right when the tick count wraps.
    const DWORD elapsed = GetTickCount() - shownSince;
    if (elapsed >= hold) break;
    // The application's loop is waiting for that quit; the frame goes up now instead.
    if (PeekMessage(&quit, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE)) break;
    // Without a timer nothing would end the wait, so the frame goes up now.
    if (!SetTimer(hwnd, kHoldTimer, hold - elapsed, nullptr)) break;
    WaitMessage();
    PumpMessages();
  }
  KillTimer(hwnd, kHoldTimer);
}

void PumpMessages() {
  MSG msg;
  while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      // The application's loop must see it; the rest of the queue is left for that loop too.
      PostQuitMessage(static_cast<int>(msg.wParam));
      return;
    }
    TranslateMessage(&msg);
    DispatchMessage(&msg);
  }
}

// ---- Navigation -----------------------------------------------------------------------------

void Mandelbrot::NextView() {
  // The zoom limit is judged on the frame just shown. A search that gave up found an image
  // with no boundary to follow: start over from the full view.
  const Search found = FindBoundaryPoint();
  if (found == Search::GaveUp || zoom >= kZoomLimit) {
    ResetView();
  } else {
    ZoomIn(ToDouble(1.0L - 1.0L / zoomFactor));
  }
  // The traced outline runs along the view's own edges, one column and row past the bitmap.
  if (TraceBorder(0, 0, width, height) != -1) ResetView();
}

Mandelbrot::Search Mandelbrot::FindBoundaryPoint() {
  // The queue is serviced after every start pixel and every few walk steps, so a stop request
  // can end a long search; the start-pixel limit ends a search in an image that has no inside
  // pixel (every walk leaves it) or no outside pixel (no start pixel qualifies).
  int16_t x = 0;
  int16_t y = 0;
  bool found = false;
  int drawn = 0;
  while (!found && !stopRequested) {
    while (!stopRequested) {
      if (drawn == kStartPixelLimit) return Search::GaveUp;
      x = ToInt16(rt::rand() * int32_t{width} / kRandomScale);
      y = ToInt16(rt::rand() * int32_t{height} / kRandomScale);
      ++drawn;
      const bool outside = IsInside(x, y) == 0;
      PumpMessages();
      if (outside) break;
    }
    const int d = rt::rand() * 8 / kRandomScale;
    int steps = 0;
    while (!stopRequested) {
      x = ToInt16(x + kStepX[d]);
      y = ToInt16(y + kStepY[d]);
      if (x < 0 || x >= width || y < 0 || y >= height) break;  // left the image: a new start
      if (IsInside(x, y)) {
        found = true;
        break;
      }
      if (++steps % kWalkStepsPerPump == 0) PumpMessages();
    }
  }
  if (stopRequested) return Search::Stopped;

  // The first inside pixel after outside ones: it lies on the boundary the image shows.
  const int16_t nx = ToInt16(x - width / 2);
  const int16_t ny = ToInt16(y - height / 2);
  xMin = ToDouble(xMin + pixelW * nx);
  xMax = ToDouble(xMax + pixelW * nx);
  yMin = ToDouble(yMin + pixelH * ny);
  yMax = ToDouble(yMax + pixelH * ny);
  return Search::Found;
}

void Mandelbrot::ZoomIn(double f) {
  const double hx = ToDouble((Extended(xMax) - xMin) * f / 2);
  const double hy = ToDouble((Extended(yMax) - yMin) * f / 2);
  xMin = ToDouble(Extended(xMin) + hx);
  xMax = ToDouble(Extended(xMax) - hx);
  yMin = ToDouble(Extended(yMin) + hy);
  yMax = ToDouble(Extended(yMax) - hy);

  // Shift back inside the full view without changing the size; an edge at its bound stays.
  if (xMin < kLeft) {
    xMax = ToDouble((Extended(kLeft) - xMin) + xMax);
    xMin = kLeft;
  }
  if (xMax > kRight) {
    xMin = ToDouble(xMin - (Extended(xMax) - kRight));
    xMax = kRight;
  }
  if (yMin < kTop) {
    yMax = ToDouble((Extended(kTop) - yMin) + yMax);
    yMin = kTop;
  }
  if (yMax > kBottom) {
    yMin = ToDouble(yMin - (Extended(yMax) - kBottom));
    yMax = kBottom;
  }

  pixelW = (Extended(xMax) - xMin) / width;
  pixelH = (Extended(yMax) - yMin) / height;
  zoom = ToDouble(Extended(kReferenceWidth) / (Extended(xMax) - xMin));
  // The ceiling follows the magnification, whatever the settings said.
  MaxIter = ToInt16(kCeilingBase + static_cast<int>(std::trunc(Extended(kCeilingSlope) * std::log(Extended(zoom)))));
}

void Mandelbrot::ResetView() {
  xMin = kLeft;
  xMax = kRight;
  yMin = kTop;
  yMax = kBottom;
  pixelW = (Extended(xMax) - xMin) / width;
  pixelH = (Extended(yMax) - yMin) / height;
  zoom = 1.0;
}

int16_t Mandelbrot::IsInside(int16_t x, int16_t y) { return renderer->IsInside(CurrentView(), x, y, work); }

// ---- Entry points ---------------------------------------------------------------------------

int16_t Mandelbrot::Step() {
  if (!stopRequested) RenderView();
  if (!stopRequested) NextView();
  return stopRequested ? 0 : 1;
}

int16_t CreateEngine(HWND hwnd) {
  // The window has just put up its splash: the first picture, held like every frame after it.
  const DWORD splashShown = GetTickCount();
  // An out-of-memory exception leaves theEngine null; the new-expression frees the object.
  theEngine = new Mandelbrot(hwnd);
  theEngine->PictureShownAt(splashShown);
  return theEngine != nullptr ? 1 : 0;
}

int16_t StepEngine() {
  if (theEngine) return theEngine->Step();
  return stopRequested ? 0 : 1;
}

void RequestStop() { stopRequested = 1; }

void DestroyEngine() {
  delete theEngine;
  theEngine = nullptr;
}

void ResetStopForTesting() { stopRequested = 0; }

Static::~Static() {
  if (theEngine) {
    delete theEngine;
    theEngine = nullptr;
  }
}

// Does nothing until the program's static objects are destroyed.
static Static guard;
