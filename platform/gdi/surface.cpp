/*
 * Sizes a pixel buffer, discarding its old contents.
 */
#include <algorithm>

#include "platform/host/driver.h"

namespace platform {

void Surface::Resize(int w, int h, uint32_t fill) {
  width = std::max(w, 0);
  height = std::max(h, 0);
  // Widened before multiplying, so the product cannot overflow int.
  pixels.assign(static_cast<size_t>(width) * height, fill);
}

}  // namespace platform
