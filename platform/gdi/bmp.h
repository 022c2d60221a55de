// Internal to the platform: the BMP decoder behind LoadBitmap.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/host/surface.h"

namespace platform::gdi {

// Decodes an uncompressed 1, 4, 8, 24 or 32-bit BMP file (bottom-up or top-down) into COLORREF
// pixels. False, with out left empty, for anything else: another format or compression, a file
// shorter than its header says, or a palette index past the palette. Never reads outside data.
bool DecodeBmp(const uint8_t* data, size_t size, Surface& out);

}  // namespace platform::gdi
