// The literal renderer; see literal.h. Start reading at Draw.
#include "engine/literal.h"

#include "engine/kernels/kernel.h"

namespace render {

namespace {

Rect MakeRect(int left, int top, int right, int bottom) {
  return Rect(static_cast<int16_t>(left), static_cast<int16_t>(top), static_cast<int16_t>(right),
              static_cast<int16_t>(bottom));
}

}  // namespace

void LiteralRenderer::Draw(const View& view, ValueStack<Rect>& rects, RenderWork& work) {
  rects.Push(MakeRect(0, 0, view.width - 1, view.height - 1));
  while (!rects.IsEmpty() && !pump_.Stopped()) {
    const Rect r = rects.Pop();
    ++work.rectangles;
    const int16_t n = TraceBorder(view, r.left, r.top, r.right, r.bottom, work);
    const int dx = r.right - r.left;
    const int dy = r.bottom - r.top;
    if (n > -1) {
      ++work.fills;
      FillBlock(view, r.left, r.top, r.right, r.bottom, n);
    } else if (dx >= 2 || dy >= 2) {
      // At most 2 x 2 pixels, the trace has drawn every pixel; anything larger is split.
      if (dx > dy) {
        // The wide parts lie inside the traced border, so they shrink by one on every side.
        const int m = r.left + (dx + 1) / 2;
        rects.Push(MakeRect(r.left + 1, r.top + 1, m, r.bottom - 1));
        rects.Push(MakeRect(m + 1, r.top + 1, r.right - 1, r.bottom - 1));
      } else {
        const int m = r.top + (dy + 1) / 2;
        rects.Push(MakeRect(r.left, r.top, r.right, m));
        rects.Push(MakeRect(r.left, m + 1, r.right, r.bottom));
      }
    }
    pump_.run();
  }
}

int16_t LiteralRenderer::TraceBorder(const View& view, int left, int top, int right, int bottom, RenderWork& work) {
  HDC windowDc = GetDC(view.window);
  HDC mem = CreateCompatibleDC(windowDc);
  HGDIOBJ previous = SelectObject(mem, view.bitmap);

  auto evaluate = [&](int x, int y) {
    const int16_t count = kernels::IterateScalar(view.ColumnX(x), view.RowY(y), view.ceiling);
    ++work.evaluations;
    ++work.iterated;
    work.iterations += count;
    SetPixel(mem, x, y, view.ColorOf(count));
    return count;
  };
  // The corner is evaluated even under a stop request; the sides stop at once.
  int16_t result = evaluate(left, top);
  auto visit = [&](int x, int y) {
    if (evaluate(x, y) != result) result = -1;
  };
  for (int x = left + 1; x <= right && !pump_.Stopped(); ++x) visit(x, top);
  for (int y = top + 1; y <= bottom && !pump_.Stopped(); ++y) visit(right, y);
  for (int x = right - 1; x >= left && !pump_.Stopped(); --x) visit(x, bottom);
  for (int y = bottom - 1; y >= top + 1 && !pump_.Stopped(); --y) visit(left, y);

  SelectObject(mem, previous);
  DeleteDC(mem);
  ReleaseDC(view.window, windowDc);
  return result;
}

void LiteralRenderer::FillBlock(const View& view, int left, int top, int right, int bottom, int16_t count) {
  HDC windowDc = GetDC(view.window);
  HDC mem = CreateCompatibleDC(windowDc);
  HGDIOBJ previous = SelectObject(mem, view.bitmap);
  HBRUSH brush = CreateSolidBrush(view.ColorOf(count));
  // Exclusive right and bottom: the trace has already drawn that column and row in this colour.
  const RECT area{left, top, right, bottom};
  FillRect(mem, &area, brush);
  DeleteObject(brush);
  SelectObject(mem, previous);
  DeleteDC(mem);
  ReleaseDC(view.window, windowDc);
}

int16_t LiteralRenderer::IsInside(const View& view, int x, int y, RenderWork& work) {
  const int16_t count = kernels::IterateScalar(view.ColumnX(x), view.RowY(y), view.ceiling);
  ++work.iterated;
  work.iterations += count;
  return count >= view.ceiling ? 1 : 0;
}

}  // namespace render
