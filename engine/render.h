// What a renderer is given and what it gives back: the view of one frame (its size, ceiling,
// pixel mapping, colour rule and bitmap), the pump it runs between rectangles with the stop flag
// it obeys, the work figures, and the small interface the engine calls every renderer through.
//
// The engine (mandelbr.h) chooses a renderer once and knows it only through Renderer; a renderer
// never sees the engine. The literal renderer (literal.h) is the oracle, the fast path
// (fastpath.h) the way the saver draws by default; both give the same pixels.
#pragma once

#include <cstdint>

#include "engine/palette.h"
#include "engine/vstack.h"
#include "platform/winapi.h"

// What the renderer and the navigation have spent since the engine was made.
struct RenderWork {
  int64_t evaluations = 0;  // pixels traced (a pixel traced twice counts twice)
  int64_t iterated = 0;     // pixels put through the iteration, on any thread
  int64_t iterations = 0;   // iteration passes those took
  int64_t rectangles = 0;   // rectangles popped by a frame's drawing
  int64_t fills = 0;        // of those, the uniform ones that were filled
  int64_t uncached = 0;     // fast path: iterations of pixels outside its count buffer
};

namespace render {

// One frame's view of the plane and where it is drawn.
struct View {
  int width = 0;  // image size; pixels outside it are evaluated but never drawn
  int height = 0;
  int16_t ceiling = 0;  // a count equal to it means inside
  double xMin = 0;      // real part of column 0
  double yMin = 0;      // imaginary part of row 0, the top row
  long double pixelW = 0;
  long double pixelH = 0;
  HWND window = nullptr;     // the window whose contexts draw into the bitmap
  HBITMAP bitmap = nullptr;  // the frame being drawn, width x height

  // Pixel (i, j) is the point (xMin + pixelW*i, yMin + pixelH*j), each sum formed in extended
  // precision and rounded to double where it is passed.
  double ColumnX(int i) const { return static_cast<double>(xMin + pixelW * static_cast<int16_t>(i)); }
  double RowY(int j) const { return static_cast<double>(yMin + pixelH * static_cast<int16_t>(j)); }
  // Black for a count at the ceiling, else the palette colour of the count.
  COLORREF ColorOf(int16_t count) const { return count == ceiling ? kInsideColor : vertexSequence.Color(count); }
};

// What a renderer runs after every rectangle, and the flag that says the frame is to be dropped.
// The flag changes only inside the pump (a message handler sets it), on the drawing thread.
struct Pump {
  void (*run)() = nullptr;
  const volatile int16_t* stop = nullptr;

  bool Stopped() const { return *stop != 0; }
};

class Renderer {
 public:
  virtual ~Renderer() = default;

  // Draws the frame into view.bitmap: the whole image pushed on rects, then each rectangle
  // popped, traced, filled or split, and the pump run, until rects is empty or a stop came.
  virtual void Draw(const View& view, ValueStack<Rect>& rects, RenderWork& work) = 0;
  // Evaluates and draws the border pixels (inclusive bounds); their common count, or -1.
  virtual int16_t TraceBorder(const View& view, int left, int top, int right, int bottom, RenderWork& work) = 0;
  // Paints columns left .. right - 1 and rows top .. bottom - 1 in the colour of count.
  virtual void FillBlock(const View& view, int left, int top, int right, int bottom, int16_t count) = 0;
  // 1 when the pixel's count reaches the ceiling.
  virtual int16_t IsInside(const View& view, int x, int y, RenderWork& work) = 0;
  // Adds what threads other than the drawing one have spent.
  virtual void AddOthersWork(RenderWork& work) const { (void)work; }
};

}  // namespace render
