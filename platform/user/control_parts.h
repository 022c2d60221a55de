// The standard controls that dialog templates use: BUTTON (push buttons, check boxes, three-state
// boxes, group boxes), EDIT (one line of text) and STATIC (a label), in the classic grey 3D look.
//
// One window procedure per class. A control's text is its window text; the rest of its state
// (check state, pressed look, caret and selection) sits in a table beside it. A control repaints
// itself through its own device context as soon as its state changes, and on WM_PAINT, so what
// the user sees is presented at once.
//
// The classes' procedures are in button.cpp, edit.cpp and static.cpp; what they share is here:
// the classic grey 3D colours, the state table beside each control's window, and a canvas that
// draws through the control's own device context. What the rest of the platform calls (the
// procedures, the focus note for the dialog manager) is in controls.h. The classes are among the
// system's (system_classes.cpp), there before any program asks for them.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "gdi/font.h"
#include "platform/winapi.h"
#include "user/controls.h"
#include "user/window_record.h"

namespace platform::controls {

constexpr COLORREF kFace = RGB(192, 192, 192);
constexpr COLORREF kLight = RGB(255, 255, 255);
constexpr COLORREF kShadow = RGB(128, 128, 128);
constexpr COLORREF kDark = RGB(0, 0, 0);
constexpr COLORREF kWindow = RGB(255, 255, 255);
constexpr COLORREF kText = RGB(0, 0, 0);
constexpr COLORREF kSelection = RGB(0, 0, 128);
constexpr COLORREF kSelectionText = RGB(255, 255, 255);
constexpr int kFallbackLineHeight = 13;

struct ControlState {
  UINT check = BST_UNCHECKED;
  bool pushed = false;     // drawn pressed
  bool tracking = false;   // the left button went down on it and is still held
  bool spaceDown = false;  // the space bar went down on it
  size_t caret = 0;        // edit: byte offsets into the text
  size_t anchor = 0;       // the fixed end of the selection
  int scroll = 0;          // edit with ES_AUTOHSCROLL: pixels scrolled out on the left
};

// Every live control's state, by handle.
// One table for every control, whichever file asks.
inline std::map<uintptr_t, ControlState>& States() {
  static std::map<uintptr_t, ControlState> states;
  return states;
}
inline ControlState& StateOf(HWND hwnd) { return States()[reinterpret_cast<uintptr_t>(hwnd)]; }

inline DWORD StyleOf(HWND hwnd) {
  WindowRec* w = FindWindowRec(hwnd);
  return w ? w->style : 0;
}

inline std::string TextOf(HWND hwnd) {
  WindowRec* w = FindWindowRec(hwnd);
  return w ? w->title : std::string();
}

inline bool HasFocus(HWND hwnd) { return GetFocus() == hwnd; }

inline POINT PointOf(LPARAM lParam) {
  return POINT{static_cast<int16_t>(LOWORD(static_cast<uintptr_t>(lParam))),
               static_cast<int16_t>(HIWORD(static_cast<uintptr_t>(lParam)))};
}

inline bool Inside(HWND hwnd, POINT pt) {
  RECT r;
  GetClientRect(hwnd, &r);
  return PtInRect(&r, pt);
}

inline RECT Inset(RECT r, int by) {
  InflateRect(&r, -by, -by);
  return r;
}

// Measuring uses the same face the dialog font stock object draws with.
inline int TextWidth(std::string_view text) {
  std::shared_ptr<Font> font = DialogFont();
  return font ? font->TextWidth(text) : 0;
}

inline int LineHeight() {
  std::shared_ptr<Font> font = DialogFont();
  return font ? font->Height() : kFallbackLineHeight;
}

// A window DC with the dialog font selected and transparent text; everything is put back and the
// drawing presented when it goes.
class Canvas {
 public:
  explicit Canvas(HWND hwnd) : hwnd_(hwnd), dc_(GetDC(hwnd)) {
    GetClientRect(hwnd, &client_);
    if (!dc_) return;
    oldFont_ = SelectObject(dc_, GetStockObject(DEFAULT_GUI_FONT));
    SetBkMode(dc_, TRANSPARENT);
  }
  ~Canvas() {
    if (!dc_) return;
    if (oldFont_) SelectObject(dc_, oldFont_);
    ReleaseDC(hwnd_, dc_);
  }
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  const RECT& Client() const { return client_; }
  int Width() const { return client_.right - client_.left; }
  int Height() const { return client_.bottom - client_.top; }

  void Fill(const RECT& r, COLORREF color) {
    HBRUSH brush = CreateSolidBrush(color);
    FillRect(dc_, &r, brush);
    DeleteObject(brush);
  }
  // A one-pixel frame lit from the top left: those two edges in one colour, the others in another.
  void Bevel(const RECT& r, COLORREF topLeft, COLORREF bottomRight) {
    Fill(RECT{r.left, r.top, r.right - 1, r.top + 1}, topLeft);
    Fill(RECT{r.left, r.top, r.left + 1, r.bottom - 1}, topLeft);
    Fill(RECT{r.left, r.bottom - 1, r.right, r.bottom}, bottomRight);
    Fill(RECT{r.right - 1, r.top, r.right, r.bottom}, bottomRight);
  }
  void Frame(const RECT& r, COLORREF color) { Bevel(r, color, color); }
  // The focus rectangle: every other pixel, so it reads as dotted on any background.
  void DottedFrame(const RECT& r) {
    for (int x = r.left; x < r.right; x += 2) {
      SetPixel(dc_, x, r.top, kDark);
      SetPixel(dc_, x + ((r.bottom - r.top + 1) & 1), r.bottom - 1, kDark);
    }
    for (int y = r.top; y < r.bottom; y += 2) {
      SetPixel(dc_, r.left, y, kDark);
      SetPixel(dc_, r.right - 1, y + ((r.right - r.left + 1) & 1), kDark);
    }
  }
  void Pixel(int x, int y, COLORREF color) { SetPixel(dc_, x, y, color); }
  void Text(int x, int y, std::string_view text, COLORREF color) {
    SetTextColor(dc_, color);
    TextOut(dc_, x, y, text.data(), static_cast<int>(text.size()));
  }
  // A disabled control's text: etched, a white copy under a grey one.
  void Label(int x, int y, std::string_view text, bool enabled) {
    if (enabled) {
      Text(x, y, text, kText);
      return;
    }
    Text(x + 1, y + 1, text, kLight);
    Text(x, y, text, kShadow);
  }

 private:
  HWND hwnd_;
  HDC dc_;
  HGDIOBJ oldFont_ = nullptr;
  RECT client_;
};

}  // namespace platform::controls
