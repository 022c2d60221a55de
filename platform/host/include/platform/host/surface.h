// A window's or a bitmap's pixels as the host side sees them: drivers show them, tests and the
// recorder read them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform {

// A 32-bit pixel buffer; each pixel is a COLORREF (0x00BBGGRR).
struct Surface {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;

  void Resize(int w, int h, uint32_t fill = 0);
  uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
  bool Contains(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
};

}  // namespace platform
