// The BMP decoder behind LoadBitmap: the file's bytes come from the program's resources.
#include "platform/bmp.h"

#include "platform/winapi.h"

namespace platform {

bool DecodeBmp(const uint8_t* data, size_t size, Surface& out) {
  auto u16 = [&](size_t at) { return static_cast<uint32_t>(data[at] | (data[at + 1] << 8)); };
  auto u32 = [&](size_t at) { return u16(at) | (u16(at + 2) << 16); };
  // The 54 bytes are the 14-byte file header plus the 40-byte info header, so every fixed-offset
  // read below stays inside data; the two lambdas check nothing themselves.
  if (size < 54 || data[0] != 'B' || data[1] != 'M') return false;
  uint32_t pixelOffset = u32(10);
  uint32_t headerSize = u32(14);
  // In size_t: a header size near 4 GB must not wrap around to a small one.
  if (headerSize < 40 || size_t{14} + headerSize > size) return false;
  int32_t width = static_cast<int32_t>(u32(18));
  int32_t height = static_cast<int32_t>(u32(22));
  uint32_t bits = u16(28);
  uint32_t compression = u32(30);
  uint32_t colorsUsed = u32(46);
  // The lower bound on height also keeps the negation below from overflowing at INT32_MIN.
  if (compression != 0 || width <= 0 || height == 0 || width > 16384 || height > 16384 || height < -16384) return false;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) return false;
  bool topDown = height < 0;
  int h = topDown ? -height : height;
  // A colour count of zero means a full palette, so 4 bits give 16 entries.
  uint32_t paletteCount = bits <= 8 ? (colorsUsed ? colorsUsed : (1u << bits)) : 0;
  size_t paletteAt = size_t{14} + headerSize;
  if (paletteCount > 256 || paletteAt + paletteCount * 4 > size) return false;
  // Rows are padded to whole 32-bit words: 3 pixels at 24 bits are 72 bits, (72 + 31) / 32 = 3
  // words, 12 bytes.
  size_t stride = ((static_cast<size_t>(width) * bits + 31) / 32) * 4;
  if (pixelOffset > size || stride * h > size - pixelOffset) return false;
  out.Resize(width, h, 0);
  for (int row = 0; row < h; ++row) {
    const uint8_t* line = data + pixelOffset + stride * row;
    // A positive height stores the bottom row first: with h = 3, file row 0 lands on y = 2.
    int y = topDown ? row : h - 1 - row;
    for (int x = 0; x < width; ++x) {
      uint32_t c;
      if (bits <= 8) {
        uint32_t index;
        if (bits == 8) index = line[x];
        else if (bits == 4) index = (x & 1) ? (line[x / 2] & 0x0F) : (line[x / 2] >> 4);
        else index = (line[x / 8] >> (7 - (x & 7))) & 1;
        // A palette may be shorter than the index range; entry 0 stands in, so the read stays
        // within the bytes checked above.
        if (index >= paletteCount) index = 0;
        const uint8_t* p = data + paletteAt + index * 4;
        c = RGB(p[2], p[1], p[0]);
      } else {
        const uint8_t* p = line + x * (bits / 8);
        c = RGB(p[2], p[1], p[0]);
      }
      out.pixels[static_cast<size_t>(y) * width + x] = c;
    }
  }
  return true;
}

}  // namespace platform
