// GDI on in-memory bitmaps: pixels, fills, copies, selection, stock objects and the live counts.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/host/inspect.h"
#include "platform/winapi.h"
#include "tests/support/support.h"

namespace {

using testing_support::PlatformTest;

// Each test starts with an 8 by 6 white bitmap selected into mem. TearDown then compares the live
// object counts with those taken at the start, so a test that creates a bitmap, brush or context
// must delete it again or it fails there, even if its own checks passed.
class GdiTest : public PlatformTest {
 protected:
  void SetUp() override {
    PlatformTest::SetUp();
    // Taken before the fixture creates anything, so its own context and bitmap must be gone too
    // when the counts are compared.
    base = platform::GetGdiCounts();
    mem = CreateCompatibleDC(nullptr);
    bmp = CreateCompatibleBitmap(mem, 8, 6);
    old = SelectObject(mem, bmp);
    RECT all{0, 0, 8, 6};
    HBRUSH white = reinterpret_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    FillRect(mem, &all, white);
  }
  void TearDown() override {
    // The bitmap has to leave the context first: DeleteObject refuses one that is still selected,
    // and the bitmap count would then stay one too high.
    SelectObject(mem, old);
    DeleteObject(bmp);
    DeleteDC(mem);
    platform::GdiCounts now = platform::GetGdiCounts();
    EXPECT_EQ(now.bitmaps, base.bitmaps);
    EXPECT_EQ(now.brushes, base.brushes);
    EXPECT_EQ(now.dcs, base.dcs);
    PlatformTest::TearDown();
  }
  // Reads the surface of bmp itself rather than going through mem, so the result does not depend
  // on what mem has selected.
  int Count(COLORREF c) {
    int n = 0;
    for (uint32_t p : platform::BitmapSurface(bmp)->pixels) n += p == c;
    return n;
  }
  platform::GdiCounts base;
  HDC mem = nullptr;
  HBITMAP bmp = nullptr;
  HGDIOBJ old = nullptr;
};

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kRed = RGB(255, 0, 0);

// Valid columns are 0..7 and rows 0..5, so (7,5) is the last pixel inside, while (8,0) and (0,6)
// are the first ones past each edge.
TEST_F(GdiTest, SetPixelOutsideTheBitmapHasNoEffect) {
  struct Case {
    int x, y;
    bool inside;
  } cases[] = {{0, 0, true}, {7, 5, true}, {8, 0, false}, {0, 6, false}, {-1, 2, false}, {3, -1, false}};
  for (const Case& c : cases) {
    COLORREF r = SetPixel(mem, c.x, c.y, kRed);
    EXPECT_EQ(r != CLR_INVALID, c.inside) << c.x << "," << c.y;
    if (c.inside) {
      EXPECT_EQ(GetPixel(mem, c.x, c.y), kRed);
    }
  }
  // Only the two inside points may be red. A write at (8,0) that wrapped into the next row would
  // colour (0,1) and make this three.
  EXPECT_EQ(Count(kRed), 2);
}

TEST_F(GdiTest, FillRectExcludesRightAndBottomAndIsClipped) {
  struct Case {
    RECT r;
    int painted;
  } cases[] = {
      {{1, 1, 3, 4}, 2 * 3},   // columns 1..2, rows 1..3
      {{2, 2, 2, 5}, 0},       // right == left
      {{2, 5, 4, 2}, 0},       // bottom < top
      {{5, 4, 20, 20}, 3 * 2}, // clipped to the bitmap
      {{-3, -3, 1, 1}, 1},
  };
  HBRUSH red = CreateSolidBrush(kRed);
  for (const Case& c : cases) {
    // Back to white before each case, so that red from the previous rectangle is not counted
    // again.
    RECT all{0, 0, 8, 6};
    FillRect(mem, &all, reinterpret_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    FillRect(mem, &c.r, red);
    EXPECT_EQ(Count(kRed), c.painted) << c.r.left << "," << c.r.top << "," << c.r.right << "," << c.r.bottom;
  }
  FillRect(mem, &cases[0].r, reinterpret_cast<HBRUSH>(GetStockObject(NULL_BRUSH)));
  DeleteObject(red);
}

TEST_F(GdiTest, SelectionReturnsThePreviousObjectAndGuardsDeletion) {
  HDC other = CreateCompatibleDC(nullptr);
  EXPECT_EQ(SelectObject(other, bmp), nullptr) << "a bitmap sits in one context at a time";
  EXPECT_FALSE(DeleteObject(bmp)) << "a selected bitmap cannot be deleted";
  HBITMAP second = CreateCompatibleBitmap(mem, 2, 2);
  // Selecting another bitmap releases bmp from mem, which is what lets the other context take it
  // next.
  EXPECT_EQ(SelectObject(mem, second), bmp);
  HGDIOBJ otherDefault = SelectObject(other, bmp);
  EXPECT_NE(otherDefault, nullptr) << "free again once its context selected another";
  EXPECT_EQ(SelectObject(mem, bmp), nullptr) << "still in the other context";
  // Putting the default back frees bmp for mem. The selection after it returns mem to its SetUp
  // state and leaves second deletable.
  SelectObject(other, otherDefault);
  EXPECT_EQ(SelectObject(mem, bmp), second);
  DeleteObject(second);
  DeleteDC(other);
}

TEST_F(GdiTest, BitBltCopiesAndClips) {
  SetPixel(mem, 0, 0, kRed);
  SetPixel(mem, 7, 5, kRed);
  HDC dst = CreateCompatibleDC(mem);
  HBITMAP target = CreateCompatibleBitmap(mem, 4, 4);
  HGDIOBJ prev = SelectObject(dst, target);
  // The source is shifted by one, so its red corner (0,0) lands on (1,1) and its white (2,2) on
  // (3,3). Everything past column or row 3 is cut off by the 4 by 4 target.
  EXPECT_TRUE(BitBlt(dst, 1, 1, 8, 6, mem, 0, 0, SRCCOPY));
  EXPECT_EQ(GetPixel(dst, 1, 1), kRed);
  EXPECT_EQ(GetPixel(dst, 0, 0), 0u) << "outside the copy: left as created";
  EXPECT_EQ(GetPixel(dst, 3, 3), kWhite);
  // With a negative origin the source's last pixel (7,5) lands on 7-7, 5-5, the target's first
  // pixel.
  EXPECT_TRUE(BitBlt(dst, -7, -5, 8, 6, mem, 0, 0, SRCCOPY));
  EXPECT_EQ(GetPixel(dst, 0, 0), kRed);
  EXPECT_FALSE(BitBlt(dst, 0, 0, 2, 2, mem, 0, 0, 0x00EE0086));
  SelectObject(dst, prev);
  DeleteObject(target);
  DeleteDC(dst);
}

TEST_F(GdiTest, WindowContextPresentsWhatWasDrawnOnRelease) {
  WNDCLASS wc;
  wc.lpfnWndProc = DefWindowProc;
  wc.lpszClassName = "Canvas";
  wc.hbrBackground = reinterpret_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  RegisterClass(&wc);
  HWND w = CreateWindow("Canvas", "", WS_POPUP, 100, 100, 20, 10, nullptr, nullptr, nullptr, nullptr);
  ShowWindow(w, SW_SHOW);
  std::vector<RECT> presented;
  // Set after the window is shown, so the list holds only what is presented from here on.
  screen->onPresent = [&](HWND, const RECT& r) { presented.push_back(r); };
  HDC dc = GetDC(w);
  BitBlt(dc, 2, 3, 8, 6, mem, 0, 0, SRCCOPY);
  EXPECT_TRUE(presented.empty()) << "nothing reaches the screen before the release";
  ReleaseDC(w, dc);
  ASSERT_EQ(presented.size(), 1u);
  // The rectangle is in window coordinates and covers just the copy: left is 2, bottom is 3 + 6 =
  // 9. On the screen the window's origin is added, so the copy starts at (102,103).
  EXPECT_EQ(presented[0].left, 2);
  EXPECT_EQ(presented[0].bottom, 9);
  platform::Surface s = screen->ReadScreen();
  EXPECT_EQ(s.At(102, 103), kWhite);
  EXPECT_EQ(s.At(100, 100), 0u) << "the class's black background";
  EXPECT_EQ(s.At(99, 99), platform::kDesktopColor);
}

TEST_F(GdiTest, TextOutDrawsOpaqueTextInTheDefaultFont) {
  HBITMAP wide = CreateCompatibleBitmap(mem, 200, 30);
  HGDIOBJ prev = SelectObject(mem, wide);
  RECT all{0, 0, 200, 30};
  HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
  // Blue is neither the text nor the background colour, so a pixel of the measured cell that
  // TextOut left unpainted is counted in other.
  FillRect(mem, &all, blue);
  ASSERT_TRUE(TextOut(mem, 4, 4, "zoom 1", 6));
  SIZE size;
  ASSERT_TRUE(GetTextExtentPoint(mem, "zoom 1", 6, &size));
  EXPECT_GT(size.cx, 20);
  int black = 0, white = 0, other = 0;
  platform::Surface* s = platform::BitmapSurface(wide);
  for (int y = 4; y < 4 + size.cy; ++y)
    for (int x = 4; x < 4 + size.cx; ++x) {
      uint32_t c = s->At(x, y);
      black += c == 0;
      white += c == kWhite;
      other += c != 0 && c != kWhite;
    }
  EXPECT_GT(black, 10) << "black text";
  EXPECT_GT(white, black) << "on an opaque white background";
  EXPECT_EQ(other, 0) << "monochrome glyphs";
  EXPECT_EQ(s->At(4 + size.cx + 2, 10), RGB(0, 0, 255)) << "nothing right of the text";
  SelectObject(mem, prev);
  DeleteObject(wide);
  DeleteObject(blue);
}

TEST_F(GdiTest, SplashResourceLoadsAsA320By240Bitmap) {
  HBITMAP splash = LoadBitmap(GetModuleInstance(), MAKEINTRESOURCE(121));
  ASSERT_NE(splash, nullptr);
  SIZE size;
  ASSERT_TRUE(GetBitmapSize(splash, &size));
  EXPECT_EQ(size.cx, 320);
  EXPECT_EQ(size.cy, 240);
  // Every pixel is one of the 16 standard colours.
  const COLORREF vga[] = {0x000000, 0x000080, 0x008000, 0x008080, 0x800000, 0x800080, 0x808000, 0xC0C0C0,
                          0x808080, 0x0000FF, 0x00FF00, 0x00FFFF, 0xFF0000, 0xFF00FF, 0xFFFF00, 0xFFFFFF};
  for (uint32_t p : platform::BitmapSurface(splash)->pixels)
    ASSERT_NE(std::find(std::begin(vga), std::end(vga), p), std::end(vga));
  // COLORREF keeps red in the low byte, so this cyan is the 0xFFFF00 entry of the table.
  EXPECT_EQ(platform::BitmapSurface(splash)->At(2, 2), RGB(0, 255, 255)) << "cyan ground";
  EXPECT_EQ(LoadBitmap(GetModuleInstance(), MAKEINTRESOURCE(999)), nullptr);
  DeleteObject(splash);
}

// The pixels a renderer writes directly are the ones every GDI call sees, row by row from the
// top; anything that is not a live bitmap of the program's own has none.
TEST_F(GdiTest, BitmapPixelsAreTheBitmapItself) {
  SIZE size{0, 0};
  COLORREF* pixels = GetBitmapPixels(bmp, &size);
  ASSERT_NE(pixels, nullptr);
  EXPECT_EQ(size.cx, 8);
  EXPECT_EQ(size.cy, 6);
  // The index is y * width + x with no padding between rows: 2 * 8 + 5 is column 5, row 2. The
  // check below goes the other way, from SetPixel to the array, at 5 * 8 + 7 = 47, the last of the
  // 48 pixels.
  pixels[2 * 8 + 5] = RGB(9, 8, 7);
  EXPECT_EQ(GetPixel(mem, 5, 2), RGB(9, 8, 7));
  SetPixel(mem, 7, 5, RGB(1, 2, 3));
  EXPECT_EQ(pixels[5 * 8 + 7], RGB(1, 2, 3));

  HBRUSH brush = CreateSolidBrush(RGB(1, 1, 1));
  HBITMAP gone = CreateCompatibleBitmap(mem, 2, 2);
  DeleteObject(gone);
  // Three handles that must give null: a live object of another kind, a bitmap already deleted,
  // and null itself.
  EXPECT_EQ(GetBitmapPixels(reinterpret_cast<HBITMAP>(brush), &size), nullptr);
  EXPECT_EQ(GetBitmapPixels(gone, &size), nullptr);
  EXPECT_EQ(GetBitmapPixels(nullptr, &size), nullptr);
  DeleteObject(brush);
}

}  // namespace
