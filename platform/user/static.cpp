// STATIC: a label, left, centred or right in its rectangle.
#include "user/control_parts.h"

namespace platform::controls {
namespace {

// ---- Static labels --------------------------------------------------------------------------

constexpr DWORD kStaticAlignMask = 0x3;  // SS_LEFT, SS_CENTER, SS_RIGHT
constexpr DWORD kStaticCenter = 0x1;

void PaintStatic(HWND hwnd) {
  Canvas c(hwnd);
  c.Fill(c.Client(), kFace);
  const std::string text = TextOf(hwnd);
  const int width = TextWidth(text);
  int x = 0;
  switch (StyleOf(hwnd) & kStaticAlignMask) {
    case SS_RIGHT: x = c.Width() - width; break;
    case kStaticCenter: x = (c.Width() - width) / 2; break;
    default: break;
  }
  // Centred in its height, so a label lines up with the text of an edit field beside it.
  c.Label(x, (c.Height() - LineHeight()) / 2, text, IsWindowEnabled(hwnd));
}

}  // namespace

LRESULT StaticProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT:
      PaintStatic(hwnd);
      return 0;
    case WM_SETTEXT:
      DefWindowProc(hwnd, msg, wParam, lParam);
      PaintStatic(hwnd);
      return TRUE;
    case WM_GETDLGCODE:
      return DLGC_STATIC;
    default:
      return DefWindowProc(hwnd, msg, wParam, lParam);
  }
}

}  // namespace platform::controls
