// The literal renderer: the frame as the rules give it, one pixel at a time (no count kept, one
// thread, the scalar iteration, SetPixel per pixel, FillRect per fill). It is the oracle the fast
// path is held to; keep it plain.
#pragma once

#include "engine/render.h"

namespace render {

class LiteralRenderer final : public Renderer {
 public:
  explicit LiteralRenderer(Pump pump) : pump_(pump) {}

  void Draw(const View& view, ValueStack<Rect>& rects, RenderWork& work) override;
  int16_t TraceBorder(const View& view, int left, int top, int right, int bottom, RenderWork& work) override;
  void FillBlock(const View& view, int left, int top, int right, int bottom, int16_t count) override;
  int16_t IsInside(const View& view, int x, int y, RenderWork& work) override;

 private:
  Pump pump_;
};

}  // namespace render
