// BMP files as the platform reads them (bitmap resources).
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/host.h"

namespace platform {

// Decodes an uncompressed 1, 4, 8, 24 or 32-bit BMP of at most 16384 pixels a side into out;
// false for anything else, a file cut short included. Reads only the size bytes at data.
bool DecodeBmp(const uint8_t* data, size_t size, Surface& out);

}  // namespace platform
