// The BMP decoder: the file header, the BITMAPINFOHEADER (or a longer header that starts with
// it), the palette, then the rows, each padded to four bytes, bottom row first unless the height
// is negative. Every offset is checked against the file's size before it is read.
#include "gdi/bmp.h"

#include <utility>

#include "platform/winapi.h"

namespace platform::gdi {
namespace {

constexpr size_t kFileHeaderSize = 14;
constexpr uint32_t kInfoHeaderSize = 40;
constexpr int32_t kMaxSide = 16384;

uint32_t U16(const uint8_t* p) { return static_cast<uint32_t>(p[0] | (p[1] << 8)); }
uint32_t U32(const uint8_t* p) { return U16(p) | (U16(p + 2) << 16); }

}  // namespace

bool DecodeBmp(const uint8_t* data, size_t size, Surface& out) {
  out = Surface{};
  if (!data || size < kFileHeaderSize + kInfoHeaderSize || data[0] != 'B' || data[1] != 'M') return false;
  const uint32_t pixelOffset = U32(data + 10);
  const uint32_t headerSize = U32(data + 14);
  if (headerSize < kInfoHeaderSize || headerSize > size - kFileHeaderSize) return false;
  const auto width = static_cast<int32_t>(U32(data + 18));
  const auto height = static_cast<int32_t>(U32(data + 22));
  const uint32_t bits = U16(data + 28);
  const uint32_t compression = U32(data + 30);
  const uint32_t colorsUsed = U32(data + 46);
  if (compression != 0 || width <= 0 || width > kMaxSide || height == 0 || height > kMaxSide || height < -kMaxSide)
    return false;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) return false;
  const bool topDown = height < 0;
  const int h = topDown ? -height : height;
  const uint32_t paletteCount = bits <= 8 ? (colorsUsed ? colorsUsed : (1u << bits)) : 0;
  const size_t paletteAt = kFileHeaderSize + headerSize;
  if (paletteCount > 256 || paletteCount * 4 > size - paletteAt) return false;
  const size_t stride = ((static_cast<size_t>(width) * bits + 31) / 32) * 4;
  if (pixelOffset > size || stride * static_cast<size_t>(h) > size - pixelOffset) return false;

  Surface decoded;
  decoded.Resize(width, h, 0);
  for (int row = 0; row < h; ++row) {
    const uint8_t* line = data + pixelOffset + stride * static_cast<size_t>(row);
    const int y = topDown ? row : h - 1 - row;
    for (int x = 0; x < width; ++x) {
      const uint8_t* p;
      if (bits <= 8) {
        uint32_t index;
        if (bits == 8) index = line[x];
        else if (bits == 4) index = (x & 1) ? (line[x / 2] & 0x0F) : (line[x / 2] >> 4);
        else index = (line[x / 8] >> (7 - (x & 7))) & 1;
        // A pixel naming a colour the palette does not have: the file is broken, not dark.
        if (index >= paletteCount) return false;
        p = data + paletteAt + index * 4;
      } else {
        p = line + static_cast<size_t>(x) * (bits / 8);
      }
      decoded.pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] = RGB(p[2], p[1], p[0]);
    }
  }
  out = std::move(decoded);
  return true;
}

}  // namespace platform::gdi
