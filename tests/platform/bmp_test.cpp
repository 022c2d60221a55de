// The BMP decoder behind LoadBitmap, on small files built here: every depth it reads, both row
// orders, and the broken files it must refuse without reading past them.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "gdi/bmp.h"
#include "platform/winapi.h"

namespace {

using platform::Surface;
using platform::gdi::DecodeBmp;

// Stores the low 16 bits of v in little-endian order, as BMP fields are laid out; higher bits are
// dropped. Nothing checks the index, so at and at + 1 must both lie inside b.
void Put16(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}
// The low half goes first, so 0x7FFFFFF0 ends up in the file as F0 FF FF 7F.
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  Put16(b, at, v & 0xFFFF);
  Put16(b, at + 2, v >> 16);
}

// A file of the given depth: palette entries as COLORREFs, and rows of pixel values in the
// order they are stored (bottom row first unless height is negative), each value a palette
// index or, for 24 and 32 bits, a COLORREF.
std::vector<uint8_t> MakeBmp(int bits, int width, int height, const std::vector<COLORREF>& palette,
                             const std::vector<std::vector<uint32_t>>& rows) {
  // Each row is padded to a multiple of 4 bytes: 9 pixels of 1 bit take (9 + 31) / 32 * 4 = 4
  // bytes, 3 pixels of 24 bits take (72 + 31) / 32 * 4 = 12. The width must be positive here.
  const size_t stride = ((static_cast<size_t>(width) * bits + 31) / 32) * 4;
  const size_t pixelsAt = 14 + 40 + palette.size() * 4;
  // The size follows the rows given, not height, which goes into the header alone and may be
  // negative. The zero fill is needed: padding, compression and the other fields not set below
  // rely on it, and the 1-bit and 4-bit pixels are ORed into it.
  std::vector<uint8_t> b(pixelsAt + stride * rows.size(), 0);
  b[0] = 'B';
  b[1] = 'M';
  Put32(b, 2, static_cast<uint32_t>(b.size()));
  Put32(b, 10, static_cast<uint32_t>(pixelsAt));
  Put32(b, 14, 40);
  Put32(b, 18, static_cast<uint32_t>(width));
  // A height of -2 is stored as 0xFFFFFFFE, whose sign marks the rows as running from the top
  // down.
  Put32(b, 22, static_cast<uint32_t>(height));
  Put16(b, 26, 1);
  Put16(b, 28, static_cast<uint32_t>(bits));
  Put32(b, 46, static_cast<uint32_t>(palette.size()));
  for (size_t i = 0; i < palette.size(); ++i) {
    // The file wants blue, green, red, while a COLORREF keeps red in its lowest byte. The fourth
    // byte of the entry stays 0.
    b[54 + i * 4] = GetBValue(palette[i]);
    b[54 + i * 4 + 1] = GetGValue(palette[i]);
    b[54 + i * 4 + 2] = GetRValue(palette[i]);
  }
  for (size_t r = 0; r < rows.size(); ++r) {
    uint8_t* line = b.data() + pixelsAt + stride * r;
    for (size_t x = 0; x < rows[r].size(); ++x) {
      const uint32_t v = rows[r][x];
      // The leftmost pixel takes the highest bits: at 1 bit, pixel 8 is bit 7 of the second byte;
      // at 4 bits, pixel 0 is the high half of the first. Values are not checked against the
      // palette, which lets the bad cases store an index past its end.
      switch (bits) {
        case 1: line[x / 8] |= static_cast<uint8_t>((v & 1) << (7 - x % 8)); break;
        case 4: line[x / 2] |= static_cast<uint8_t>((v & 0xF) << ((x & 1) ? 0 : 4)); break;
        case 8: line[x] = static_cast<uint8_t>(v); break;
        default: {
          uint8_t* p = line + x * static_cast<size_t>(bits / 8);
          p[0] = GetBValue(v);
          p[1] = GetGValue(v);
          p[2] = GetRValue(v);
        }
      }
    }
  }
  return b;
}

constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kTeal = RGB(0, 128, 128);
constexpr COLORREF kGrey = RGB(192, 192, 192);
constexpr COLORREF kOdd = RGB(1, 2, 3);

struct GoodCase {
  const char* name;
  std::vector<uint8_t> file;
  int width, height;
  std::vector<COLORREF> pixels;  // top row first
};

TEST(BmpDecoder, ReadsEveryDepthInBothRowOrders) {
  const std::vector<COLORREF> pal16 = {0, kRed, kTeal, kGrey, kOdd, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, RGB(255, 255, 255)};
  // The two 8-bit cases store the same rows, {0, 1} and then {2, 0}. Bottom-up they read grey,
  // red, red, teal; with the height negated they read red, teal, grey, red.
  const GoodCase cases[] = {
      // 9 pixels wide: the row is padded past one byte, and the last pixel sits in the second.
      {"1-bit", MakeBmp(1, 9, 2, {kTeal, kRed}, {{1, 0, 0, 0, 0, 0, 0, 0, 1}, {0, 1, 0, 0, 0, 0, 0, 0, 0}}), 9, 2,
       {kTeal, kRed, kTeal, kTeal, kTeal, kTeal, kTeal, kTeal, kTeal,
        kRed, kTeal, kTeal, kTeal, kTeal, kTeal, kTeal, kTeal, kRed}},
      {"4-bit, odd width", MakeBmp(4, 3, 2, pal16, {{1, 2, 15}, {3, 4, 0}}), 3, 2,
       {kGrey, kOdd, 0, kRed, kTeal, RGB(255, 255, 255)}},
      {"8-bit", MakeBmp(8, 2, 2, {kRed, kTeal, kGrey}, {{0, 1}, {2, 0}}), 2, 2, {kGrey, kRed, kRed, kTeal}},
      {"24-bit", MakeBmp(24, 3, 1, {}, {{kRed, kOdd, kTeal}}), 3, 1, {kRed, kOdd, kTeal}},
      {"32-bit", MakeBmp(32, 2, 2, {}, {{kRed, kOdd}, {kTeal, kGrey}}), 2, 2, {kTeal, kGrey, kRed, kOdd}},
      {"8-bit top-down", MakeBmp(8, 2, -2, {kRed, kTeal, kGrey}, {{0, 1}, {2, 0}}), 2, 2, {kRed, kTeal, kGrey, kRed}},
      {"24-bit top-down", MakeBmp(24, 1, -2, {}, {{kOdd}, {kTeal}}), 1, 2, {kOdd, kTeal}},
  };
  for (const GoodCase& c : cases) {
    Surface out;
    ASSERT_TRUE(DecodeBmp(c.file.data(), c.file.size(), out)) << c.name;
    EXPECT_EQ(out.width, c.width) << c.name;
    EXPECT_EQ(out.height, c.height) << c.name;
    EXPECT_EQ(out.pixels, c.pixels) << c.name;
  }
}

// Works on its own copy, so one good file serves many cases. The header is left alone and still
// promises the full picture.
std::vector<uint8_t> Cut(std::vector<uint8_t> file, size_t size) {
  file.resize(size);
  return file;
}

std::vector<uint8_t> With32(std::vector<uint8_t> file, size_t at, uint32_t v) {
  Put32(file, at, v);
  return file;
}

std::vector<uint8_t> With16(std::vector<uint8_t> file, size_t at, uint32_t v) {
  Put16(file, at, v);
  return file;
}

struct BadCase {
  const char* name;
  std::vector<uint8_t> file;
};

TEST(BmpDecoder, RefusesBrokenFilesWithoutReadingPastThem) {
  // This file is 54 + 8 + 3 * 4 = 74 bytes and its rows have no padding, so cutting a single byte
  // already loses a pixel. The 24-bit file below pads each 6-byte row to 8, so 3 bytes must go
  // before a pixel is damaged.
  const std::vector<uint8_t> good8 = MakeBmp(8, 4, 3, {kRed, kTeal}, {{0, 1, 0, 1}, {1, 1, 0, 0}, {0, 0, 1, 1}});
  const std::vector<uint8_t> good24 = MakeBmp(24, 2, 2, {}, {{kRed, kOdd}, {kTeal, kGrey}});
  std::vector<uint8_t> notBmp = good8;
  notBmp[1] = 'A';
  // Each file breaks one thing. A header size of 0xFFFFFFF2 plus the 14 bytes before it is exactly
  // 2 to the 32nd, which a 32-bit sum would turn into 0 and accept as inside the file.
  const BadCase cases[] = {
      {"empty", {}},
      {"shorter than the headers", Cut(good8, 53)},
      {"palette cut short", Cut(good8, 54 + 5)},
      {"last row cut short", Cut(good8, good8.size() - 1)},
      {"24-bit rows cut short", Cut(good24, good24.size() - 3)},
      {"pixels said to start past the end", With32(good8, 10, static_cast<uint32_t>(good8.size() + 4))},
      {"header longer than the file", With32(good8, 14, 0x7FFFFFF0)},
      {"header too short", With32(good8, 14, 12)},
      {"header size that would wrap around", With32(good24, 14, 0xFFFFFFF2)},
      {"wider than the limit", With32(good24, 18, 16385)},
      {"pixels said to start far past the end", With32(good24, 10, 0xFFFFFF00)},
      {"palette of more than 256", With32(good8, 46, 257)},
      {"palette larger than the file", With32(good8, 46, 200)},
      {"index past a 2-colour palette", MakeBmp(8, 2, 1, {kRed, kTeal}, {{1, 2}})},
      {"4-bit index past a 3-colour palette", MakeBmp(4, 2, 1, {kRed, kTeal, kGrey}, {{15, 0}})},
      {"1-bit index past a 1-colour palette", MakeBmp(1, 2, 1, {kRed}, {{0, 1}})},
      {"RLE compression", With32(good8, 30, 1)},
      {"16 bits per pixel", With16(good24, 28, 16)},
      {"zero width", With32(good8, 18, 0)},
      {"negative width", With32(good8, 18, static_cast<uint32_t>(-4))},
      {"zero height", With32(good8, 22, 0)},
      {"height past the limit", With32(good8, 22, 20000)},
      {"not a BMP", notBmp},
  };
  for (const BadCase& c : cases) {
    // An exact-size copy on the heap, so a read past the end has nothing to find.
    std::vector<uint8_t> file = c.file;
    Surface out;
    // The surface starts out holding a picture, so the checks below prove that a refusal clears it
    // and does not merely leave it untouched.
    out.Resize(2, 2, 7);
    EXPECT_FALSE(DecodeBmp(file.data(), file.size(), out)) << c.name;
    EXPECT_EQ(out.width, 0) << c.name << ": a refused file leaves no picture";
    EXPECT_TRUE(out.pixels.empty()) << c.name;
  }
}

}  // namespace
