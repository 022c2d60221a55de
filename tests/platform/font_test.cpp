#include "gdi/font.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using platform::Font;
using platform::Surface;

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);
constexpr COLORREF kSentinel = RGB(1, 2, 3);

Surface Filled(int w, int h, COLORREF fill) {
  Surface s;
  s.Resize(w, h, fill);
  return s;
}

RECT Whole(const Surface& s) { return RECT{0, 0, s.width, s.height}; }

int CountNot(const Surface& s, COLORREF value) {
  int n = 0;
  for (uint32_t p : s.pixels) n += p != value;
  return n;
}

struct Faces : ::testing::Test {
  std::shared_ptr<Font> system = platform::SystemFont();
  std::shared_ptr<Font> dialog = platform::DialogFont();
  void SetUp() override {
    ASSERT_NE(system, nullptr);
    ASSERT_NE(dialog, nullptr);
  }
  std::vector<Font*> Both() const { return {system.get(), dialog.get()}; }
};

TEST_F(Faces, OpenFindsRealFilesAndCachesBySpec) {
  for (Font* f : Both()) {
    EXPECT_TRUE(std::filesystem::is_regular_file(f->FilePath())) << f->FilePath();
    EXPECT_GT(f->Ascent(), f->Descent());
    EXPECT_GT(f->Descent(), 0);
  }
  EXPECT_EQ(platform::SystemFont(), system);
  EXPECT_NE(system, dialog);
  EXPECT_NE(platform::Font::Open({"DejaVu Sans", 20, false}), dialog);
}

TEST_F(Faces, MetricsResembleTheClassicFonts) {
  EXPECT_GE(dialog->AverageCharWidth(), 5);
  EXPECT_LE(dialog->AverageCharWidth(), 8);
  EXPECT_GE(dialog->Height(), 11);
  EXPECT_LE(dialog->Height(), 16);
  EXPECT_GE(system->Height(), 13);
  EXPECT_LE(system->Height(), 18);
  // The system font is the bold one.
  EXPECT_GT(system->TextWidth("Mandelbrot"), dialog->TextWidth("Mandelbrot"));
}

TEST_F(Faces, GlyphsAreOneBit) {
  for (Font* f : Both()) {
    Surface s = Filled(80, 24, kWhite);
    f->Draw(s, 2, 2, "Hello", kRed, false, kBlack, Whole(s));
    int red = 0;
    for (uint32_t p : s.pixels) {
      ASSERT_TRUE(p == kRed || p == kWhite) << std::hex << p;
      red += p == kRed;
    }
    EXPECT_GT(red, 20);
  }
}

TEST_F(Faces, CapitalsSitOnTheBaseline) {
  for (Font* f : Both()) {
    Surface s = Filled(40, 40, kWhite);
    const int x = 5, y = 7;
    f->Draw(s, x, y, "H", kBlack, false, kWhite, Whole(s));
    int top = s.height, bottom = -1, left = s.width, right = -1;
    for (int row = 0; row < s.height; ++row)
      for (int col = 0; col < s.width; ++col)
        if (s.At(col, row) == kBlack) {
          top = std::min(top, row), bottom = std::max(bottom, row);
          left = std::min(left, col), right = std::max(right, col);
        }
    EXPECT_EQ(bottom, y + f->Ascent() - 1);
    EXPECT_GE(top, y);
    EXPECT_GE(left, x);
    EXPECT_LT(right, x + f->TextWidth("H"));
  }
}

TEST_F(Faces, OpaqueFillsTheCellAndTransparentKeepsIt) {
  for (bool opaque : {true, false}) {
    for (Font* f : Both()) {
      Surface s = Filled(60, 30, kSentinel);
      const int x = 4, y = 3;
      f->Draw(s, x, y, "Hi", kBlack, opaque, kBlue, Whole(s));
      const int w = f->TextWidth("Hi");
      int ink = 0;
      for (int row = 0; row < s.height; ++row)
        for (int col = 0; col < s.width; ++col) {
          const uint32_t p = s.At(col, row);
          const bool inCell = col >= x && col < x + w && row >= y && row < y + f->Height();
          if (!inCell) {
            ASSERT_EQ(p, kSentinel) << col << "," << row;
          } else {
            ASSERT_TRUE(p == kBlack || p == (opaque ? kBlue : kSentinel)) << col << "," << row;
            ink += p == kBlack;
          }
        }
      EXPECT_GT(ink, 5) << opaque;
    }
  }
}

// Drawing onto a small surface must give exactly the pixels of the same drawing on a larger one
// seen through a window of the small one's size: anything else means the edge clip is off or a
// write wrapped into another row.
TEST_F(Faces, ClipsToTheSurfaceAndTheClipRect) {
  struct Case {
    int x, y;
    RECT clip;  // in the small surface's coordinates
  };
  const Case cases[] = {
      {-6, -5, {-50, -50, 500, 500}},  // off the top-left corner, clip wider than the surface
      {20, 12, {-50, -50, 500, 500}},  // running off the right and bottom edges
      {-3, 4, {4, 3, 22, 15}},         // clip rect inside the surface
      {2, 10, {10, 12, 34, 40}},       // clip cuts left and top, surface cuts bottom
      {0, 0, {12, 12, 12, 30}},        // empty clip
      {40, 0, {-50, -50, 500, 500}},   // starts past the right edge
  };
  constexpr int kW = 36, kH = 20, kMargin = 30;
  for (const Case& c : cases) {
    for (bool opaque : {true, false}) {
      Surface small = Filled(kW, kH, kSentinel);
      system->Draw(small, c.x, c.y, "Wgj|Q", kBlack, opaque, kBlue, c.clip);

      Surface big = Filled(kW + 2 * kMargin, kH + 2 * kMargin, kSentinel);
      RECT window{kMargin, kMargin, kMargin + kW, kMargin + kH};
      RECT clip{std::max(c.clip.left + kMargin, window.left), std::max(c.clip.top + kMargin, window.top),
                std::min(c.clip.right + kMargin, window.right), std::min(c.clip.bottom + kMargin, window.bottom)};
      system->Draw(big, c.x + kMargin, c.y + kMargin, "Wgj|Q", kBlack, opaque, kBlue, clip);

      SCOPED_TRACE(testing::Message() << "at " << c.x << "," << c.y << " opaque " << opaque);
      int changed = 0;
      for (int row = 0; row < big.height; ++row)
        for (int col = 0; col < big.width; ++col) {
          const int sx = col - kMargin, sy = row - kMargin;
          const bool inClip = sx >= c.clip.left && sx < c.clip.right && sy >= c.clip.top && sy < c.clip.bottom;
          if (small.Contains(sx, sy)) {
            ASSERT_EQ(small.At(sx, sy), big.At(col, row)) << sx << "," << sy;
            if (!inClip) {
              ASSERT_EQ(small.At(sx, sy), kSentinel) << sx << "," << sy;
            }
            changed += small.At(sx, sy) != kSentinel;
          } else {
            ASSERT_EQ(big.At(col, row), kSentinel) << sx << "," << sy;
          }
        }
      const bool visible = c.clip.left < c.clip.right && c.x < kW;
      EXPECT_EQ(changed > 0, visible);
    }
  }
}

TEST_F(Faces, WidthGrowsWithText) {
  for (Font* f : Both()) {
    EXPECT_EQ(f->TextWidth(""), 0);
    int last = 0;
    std::string text;
    for (char c : std::string("zoom 1.5")) {
      text += c;
      const int w = f->TextWidth(text);
      EXPECT_GT(w, last) << text;
      last = w;
    }
    EXPECT_LT(f->TextWidth("ii"), f->TextWidth("WW"));
    // Opaque drawing fills exactly the measured width.
    Surface s = Filled(200, 30, kSentinel);
    f->Draw(s, 0, 0, text, kBlue, true, kBlue, Whole(s));
    int filled = 0;
    for (int col = 0; col < s.width; ++col) filled += s.At(col, 0) == kBlue;
    EXPECT_EQ(filled, last);
  }
}

// Text that is not UTF-8 is read byte by byte as Latin-1; it never breaks drawing.
TEST_F(Faces, MalformedUtf8DrawsAsLatin1) {
  const std::string malformed[] = {
      "\xE9",              // a lone Latin-1 letter
      "caf\xE9",           // Latin-1 text
      "\xC3",              // a sequence cut short at the end
      "\xE2\x82",          // likewise, two of three bytes
      "\xC0\xAF",          // overlong
      "\xED\xA0\x80",      // a surrogate
      "\xF5\x80\x80\x80",  // past the last code point
      "\x80\xBF",          // stray continuation bytes
  };
  for (Font* f : Both()) {
    for (const std::string& text : malformed) {
      SCOPED_TRACE(testing::PrintToString(text));
      EXPECT_GT(f->TextWidth(text), 0);
      Surface s = Filled(100, 30, kWhite);
      f->Draw(s, 1, 1, text, kBlack, false, kWhite, Whole(s));
      EXPECT_GT(CountNot(s, kWhite), 0);
    }
    // The lone byte 0xE9 is the same letter as the UTF-8 "é".
    Surface latin1 = Filled(40, 30, kWhite), utf8 = Filled(40, 30, kWhite);
    f->Draw(latin1, 1, 1, "\xE9", kBlack, false, kWhite, Whole(latin1));
    f->Draw(utf8, 1, 1, "\xC3\xA9", kBlack, false, kWhite, Whole(utf8));
    EXPECT_EQ(latin1.pixels, utf8.pixels);
    EXPECT_EQ(f->TextWidth("\xE9"), f->TextWidth("\xC3\xA9"));
    EXPECT_NE(f->TextWidth("\xC3\xA9"), f->TextWidth("\xC3") + f->TextWidth("\xA9"));
  }
}

TEST_F(Faces, MissingGlyphDrawsTheNotdefBox) {
  for (Font* f : Both()) {
    const std::string text = "\xF4\x8F\xBF\xBD";  // U+10FFFD, which no face has
    EXPECT_GT(f->TextWidth(text), 0);
    Surface s = Filled(40, 30, kWhite);
    f->Draw(s, 1, 1, text, kBlack, false, kWhite, Whole(s));
    EXPECT_GT(CountNot(s, kWhite), 0);
  }
}

TEST(SurfaceResize, SetsSizeAndFill) {
  struct Case {
    int w, h;
    int wantW, wantH;
  };
  for (const Case& c : {Case{3, 2, 3, 2}, Case{0, 5, 0, 5}, Case{-4, 3, 0, 3}, Case{2, -1, 2, 0}}) {
    Surface s = Filled(7, 7, kBlack);
    s.Resize(c.w, c.h, kRed);
    EXPECT_EQ(s.width, c.wantW);
    EXPECT_EQ(s.height, c.wantH);
    ASSERT_EQ(s.pixels.size(), static_cast<size_t>(c.wantW * c.wantH));
    EXPECT_EQ(CountNot(s, kRed), 0);
  }
}

}  // namespace
