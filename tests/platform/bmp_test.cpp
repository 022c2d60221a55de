// The BMP decoder behind LoadBitmap: each bit depth it reads, and the files it refuses, so that a
// damaged resource never reads past its bytes.
#include "platform/bmp.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/winapi.h"

namespace {

void Put16(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  Put16(b, at, v & 0xFFFF);
  Put16(b, at + 2, v >> 16);
}

// A file with the given header fields, palette (as COLORREFs) and pixel rows in file order.
std::vector<uint8_t> MakeBmp(int32_t width, int32_t height, uint32_t bits, const std::vector<COLORREF>& palette,
                             const std::vector<uint8_t>& rows) {
  std::vector<uint8_t> b(54 + palette.size() * 4, 0);
  b[0] = 'B';
  b[1] = 'M';
  Put32(b, 10, static_cast<uint32_t>(b.size()));
  Put32(b, 14, 40);
  Put32(b, 18, static_cast<uint32_t>(width));
  Put32(b, 22, static_cast<uint32_t>(height));
  Put16(b, 26, 1);
  Put16(b, 28, bits);
  Put32(b, 46, static_cast<uint32_t>(palette.size()));
  for (size_t i = 0; i < palette.size(); ++i) {
    b[54 + i * 4] = GetBValue(palette[i]);
    b[54 + i * 4 + 1] = GetGValue(palette[i]);
    b[54 + i * 4 + 2] = GetRValue(palette[i]);
  }
  b.insert(b.end(), rows.begin(), rows.end());
  Put32(b, 2, static_cast<uint32_t>(b.size()));
  return b;
}

constexpr COLORREF kRed = RGB(255, 0, 0), kGreen = RGB(0, 255, 0), kBlue = RGB(0, 0, 255);

TEST(Bmp, EachBitDepthDecodes) {
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
    std::vector<COLORREF> pixels;  // top row first
    int width, height;
  };
  const Case cases[] = {
      // Rows are stored bottom row first unless the height is negative.
      {"1 bit", MakeBmp(3, 2, 1, {kRed, kGreen}, {0b10100000, 0, 0, 0, 0b01000000, 0, 0, 0}),
       {kRed, kGreen, kRed, kGreen, kRed, kGreen}, 3, 2},
      {"4 bits", MakeBmp(3, 1, 4, {kRed, kGreen, kBlue}, {0x21, 0x00, 0, 0}), {kBlue, kGreen, kRed}, 3, 1},
      {"8 bits, an index past the palette is colour 0", MakeBmp(2, 1, 8, {kRed, kGreen}, {1, 7, 0, 0}),
       {kGreen, kRed}, 2, 1},
      {"24 bits", MakeBmp(1, 2, 24, {}, {0, 0, 255, 0, 255, 0, 0, 0}), {kBlue, kRed}, 1, 2},
      {"32 bits, top-down", MakeBmp(2, -1, 32, {}, {255, 0, 0, 0, 0, 255, 0, 0}), {kBlue, kGreen}, 2, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    platform::Surface out;
    ASSERT_TRUE(platform::DecodeBmp(c.file.data(), c.file.size(), out));
    ASSERT_EQ(out.width, c.width);
    ASSERT_EQ(out.height, c.height);
    EXPECT_EQ(out.pixels, c.pixels);
  }
}

TEST(Bmp, DamagedFilesAreRefused) {
  const std::vector<uint8_t> good = MakeBmp(2, 2, 24, {}, std::vector<uint8_t>(16, 7));
  auto with = [&good](size_t at, uint32_t v, bool wide = true) {
    std::vector<uint8_t> b = good;
    wide ? Put32(b, at, v) : Put16(b, at, v);
    return b;
  };
  std::vector<uint8_t> paletteTooLong = MakeBmp(1, 1, 8, std::vector<COLORREF>(2), {0, 0, 0, 0});
  Put32(paletteTooLong, 46, 200);
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
  };
  const Case cases[] = {
      {"cut short in the pixels", std::vector<uint8_t>(good.begin(), good.end() - 1)},
      {"cut short in the header", std::vector<uint8_t>(good.begin(), good.begin() + 53)},
      {"not BM", with(0, 0x4D43, false)},
      {"compressed", with(30, 1)},
      {"no width", with(18, 0)},
      {"negative width", with(18, 0xFFFFFFFF)},
      {"no height", with(22, 0)},
      {"too wide", with(18, 16385)},
      {"a header size that would wrap around", with(14, 0xFFFFFFF2)},
      {"a header larger than the file", with(14, 1000)},
      {"pixels beyond the file", with(10, 0xFFFFFF00)},
      {"16 bits", with(28, 16, false)},
      {"a palette past the file", paletteTooLong},
  };
  platform::Surface out;
  ASSERT_TRUE(platform::DecodeBmp(good.data(), good.size(), out));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(platform::DecodeBmp(c.file.data(), c.file.size(), out));
  }
}

}  // namespace
