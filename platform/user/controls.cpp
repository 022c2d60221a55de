// The standard controls that dialog templates use: BUTTON (push buttons, check boxes, three-state
// boxes, group boxes), EDIT (one line of text) and STATIC (a label), in the classic grey 3D look.
//
// One window procedure per class. A control's text is its window text; the rest of its state
// (check state, pressed look, caret and selection) sits in a table beside it. A control repaints
// itself through its own device context as soon as its state changes, and on WM_PAINT, so what
// the user sees is presented at once.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "user/controls.h"
#include "gdi/font.h"
#include "user/wincore.h"
#include "platform/winapi.h"

namespace platform {
namespace {

constexpr COLORREF kFace = RGB(192, 192, 192);
constexpr COLORREF kLight = RGB(255, 255, 255);
constexpr COLORREF kShadow = RGB(128, 128, 128);
constexpr COLORREF kDark = RGB(0, 0, 0);
constexpr COLORREF kWindow = RGB(255, 255, 255);
constexpr COLORREF kText = RGB(0, 0, 0);
constexpr COLORREF kSelection = RGB(0, 0, 128);
constexpr COLORREF kSelectionText = RGB(255, 255, 255);

constexpr int kCheckSize = 13;
constexpr int kCheckGap = 5;       // from the box to its text
constexpr int kGroupTextLeft = 8;  // where a group box's title starts
constexpr int kEditMargin = 2;     // blank pixels inside an edit field's border, each side
constexpr int kFallbackLineHeight = 13;

// The 7 x 7 check mark, leftmost pixel in the high bit.
constexpr uint8_t kCheckMark[7] = {0x01, 0x03, 0x47, 0x6E, 0x7C, 0x38, 0x10};

struct ControlState {
  UINT check = BST_UNCHECKED;
  bool pushed = false;     // drawn pressed
  bool tracking = false;   // the left button went down on it and is still held
  bool spaceDown = false;  // the space bar went down on it
  size_t caret = 0;        // edit: byte offsets into the text
  size_t anchor = 0;       // the fixed end of the selection
  int scroll = 0;          // edit with ES_AUTOHSCROLL: pixels scrolled out on the left
};

std::map<uintptr_t, ControlState>& States() {
  static std::map<uintptr_t, ControlState> states;
  return states;
}

ControlState& StateOf(HWND hwnd) { return States()[reinterpret_cast<uintptr_t>(hwnd)]; }

DWORD StyleOf(HWND hwnd) {
  WindowRec* w = FindWindowRec(hwnd);
  return w ? w->style : 0;
}

std::string TextOf(HWND hwnd) {
  WindowRec* w = FindWindowRec(hwnd);
  return w ? w->title : std::string();
}

bool HasFocus(HWND hwnd) { return GetFocus() == hwnd; }

POINT PointOf(LPARAM lParam) {
  return POINT{static_cast<int16_t>(LOWORD(static_cast<uintptr_t>(lParam))),
               static_cast<int16_t>(HIWORD(static_cast<uintptr_t>(lParam)))};
}

bool Inside(HWND hwnd, POINT pt) {
  RECT r;
  GetClientRect(hwnd, &r);
  return PtInRect(&r, pt);
}

RECT Inset(RECT r, int by) {
  InflateRect(&r, -by, -by);
  return r;
}

// Measuring uses the same face the dialog font stock object draws with.
int TextWidth(std::string_view text) {
  std::shared_ptr<Font> font = DialogFont();
  return font ? font->TextWidth(text) : 0;
}

int LineHeight() {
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

// ---- Buttons --------------------------------------------------------------------------------

enum class ButtonKind { Push, CheckBox, GroupBox };

DWORD TypeOf(HWND hwnd) { return StyleOf(hwnd) & BS_TYPEMASK; }

ButtonKind KindOf(DWORD type) {
  switch (type) {
    case BS_CHECKBOX:
    case BS_AUTOCHECKBOX:
    case BS_3STATE:
      return ButtonKind::CheckBox;
    case BS_GROUPBOX:
      return ButtonKind::GroupBox;
    default:
      return ButtonKind::Push;
  }
}

// 0 and 1 as given; 2 only where a box has a third state; any other value checks the box.
UINT NormalCheck(DWORD type, WPARAM value) {
  if (value == BST_UNCHECKED) return BST_UNCHECKED;
  if (value == BST_INDETERMINATE && type == BS_3STATE) return BST_INDETERMINATE;
  return BST_CHECKED;
}

void PaintPushButton(HWND hwnd, const ControlState& st) {
  Canvas c(hwnd);
  const bool isDefault = TypeOf(hwnd) == BS_DEFPUSHBUTTON;
  RECT r = c.Client();
  c.Fill(r, kFace);
  if (isDefault || st.pushed) {
    c.Frame(r, kDark);
    r = Inset(r, 1);
  }
  if (st.pushed) {
    c.Frame(r, kShadow);
  } else {
    c.Bevel(r, kLight, kDark);
    c.Bevel(Inset(r, 1), kFace, kShadow);
  }
  const std::string text = TextOf(hwnd);
  const int shift = st.pushed ? 1 : 0;
  c.Label((c.Width() - TextWidth(text)) / 2 + shift, (c.Height() - LineHeight()) / 2 + shift, text,
          IsWindowEnabled(hwnd));
  if (HasFocus(hwnd)) c.DottedFrame(Inset(c.Client(), 4));
}

void PaintCheckBox(HWND hwnd, const ControlState& st) {
  Canvas c(hwnd);
  const bool enabled = IsWindowEnabled(hwnd);
  c.Fill(c.Client(), kFace);
  const int top = (c.Height() - kCheckSize) / 2;
  const RECT box{0, top, kCheckSize, top + kCheckSize};
  c.Bevel(box, kShadow, kLight);
  c.Bevel(Inset(box, 1), kDark, kFace);
  const RECT well = Inset(box, 2);
  if (st.check == BST_INDETERMINATE) {
    for (int y = well.top; y < well.bottom; ++y)
      for (int x = well.left; x < well.right; ++x) c.Pixel(x, y, ((x + y) & 1) ? kLight : kFace);
  } else {
    c.Fill(well, (st.pushed || !enabled) ? kFace : kWindow);
  }
  if (st.check != BST_UNCHECKED) {
    const COLORREF ink = (st.check == BST_INDETERMINATE || !enabled) ? kShadow : kDark;
    for (int row = 0; row < 7; ++row)
      for (int col = 0; col < 7; ++col)
        if (kCheckMark[row] & (0x40 >> col)) c.Pixel(well.left + 1 + col, well.top + 1 + row, ink);
  }
  const std::string text = TextOf(hwnd);
  const int tx = kCheckSize + kCheckGap;
  const int ty = (c.Height() - LineHeight()) / 2;
  c.Label(tx, ty, text, enabled);
  if (HasFocus(hwnd) && !text.empty())
    c.DottedFrame(RECT{tx - 2, ty, std::min<LONG>(tx + TextWidth(text) + 2, c.Width()), ty + LineHeight()});
}

void PaintGroupBox(HWND hwnd) {
  // Only the frame and the title: the controls inside are not painted over.
  Canvas c(hwnd);
  const int lineHeight = LineHeight();
  const RECT frame{0, lineHeight / 2, c.Width(), c.Height()};
  c.Bevel(frame, kShadow, kLight);
  c.Bevel(Inset(frame, 1), kLight, kShadow);
  const std::string text = TextOf(hwnd);
  if (text.empty()) return;
  const int width = TextWidth(text);
  c.Fill(RECT{kGroupTextLeft - 2, 0, kGroupTextLeft + width + 2, lineHeight}, kFace);
  c.Label(kGroupTextLeft, 0, text, IsWindowEnabled(hwnd));
}

void PaintButton(HWND hwnd) {
  const ControlState& st = StateOf(hwnd);
  switch (KindOf(TypeOf(hwnd))) {
    case ButtonKind::Push: PaintPushButton(hwnd, st); break;
    case ButtonKind::CheckBox: PaintCheckBox(hwnd, st); break;
    case ButtonKind::GroupBox: PaintGroupBox(hwnd); break;
  }
}

void SetPushed(HWND hwnd, bool pushed) {
  ControlState& st = StateOf(hwnd);
  if (st.pushed == pushed) return;
  st.pushed = pushed;
  PaintButton(hwnd);
}

// A click: an automatic box toggles first, then the parent hears of it.
void Click(HWND hwnd) {
  if (TypeOf(hwnd) == BS_AUTOCHECKBOX) {
    ControlState& st = StateOf(hwnd);
    st.check = st.check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED;
    PaintButton(hwnd);
  }
  SendMessage(GetParent(hwnd), WM_COMMAND, MAKEWPARAM(static_cast<unsigned>(GetDlgCtrlID(hwnd)), BN_CLICKED),
              reinterpret_cast<LPARAM>(hwnd));
}

LRESULT ButtonProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  const DWORD type = TypeOf(hwnd);
  const ButtonKind kind = KindOf(type);
  switch (msg) {
    case WM_CREATE:
      StateOf(hwnd) = ControlState{};
      return 0;
    case WM_NCDESTROY:
      States().erase(reinterpret_cast<uintptr_t>(hwnd));
      return DefWindowProc(hwnd, msg, wParam, lParam);
    case WM_ERASEBKGND:
      return 1;  // painted whole in WM_PAINT; a group box must not cover what it frames
    case WM_PAINT:
      PaintButton(hwnd);
      return 0;
    case WM_SETTEXT:
      DefWindowProc(hwnd, msg, wParam, lParam);
      PaintButton(hwnd);
      return TRUE;
    case WM_NCHITTEST:
      // A group box only frames other controls: the mouse goes to what is under it.
      return kind == ButtonKind::GroupBox ? HTTRANSPARENT : HTCLIENT;
    case WM_GETDLGCODE:
      if (kind == ButtonKind::GroupBox) return DLGC_STATIC;
      if (kind == ButtonKind::CheckBox) return DLGC_BUTTON;
      return DLGC_BUTTON | (type == BS_DEFPUSHBUTTON ? DLGC_DEFPUSHBUTTON : DLGC_UNDEFPUSHBUTTON);
    case BM_GETCHECK:
      return kind == ButtonKind::CheckBox ? StateOf(hwnd).check : BST_UNCHECKED;
    case BM_SETCHECK: {
      if (kind != ButtonKind::CheckBox) return 0;
      ControlState& st = StateOf(hwnd);
      const UINT check = NormalCheck(type, wParam);
      if (st.check != check) {
        st.check = check;
        PaintButton(hwnd);
      }
      return 0;
    }
    case BM_GETSTATE: {
      const ControlState& st = StateOf(hwnd);
      return (kind == ButtonKind::CheckBox ? st.check : 0) | (st.pushed ? BST_PUSHED : 0) |
             (HasFocus(hwnd) ? BST_FOCUS : 0);
    }
    case BM_SETSTATE:
      if (kind != ButtonKind::GroupBox) SetPushed(hwnd, wParam != 0);
      return 0;
    case BM_SETSTYLE:
      SetWindowLong(hwnd, GWL_STYLE,
                    static_cast<LONG>((StyleOf(hwnd) & ~BS_TYPEMASK) | (static_cast<DWORD>(wParam) & BS_TYPEMASK)));
      if (lParam) PaintButton(hwnd);
      return 0;
    case WM_SETFOCUS:
      if (kind == ButtonKind::GroupBox) return 0;
      NoteControlFocus(hwnd);
      PaintButton(hwnd);
      return 0;
    case WM_KILLFOCUS: {
      ControlState& st = StateOf(hwnd);
      st.spaceDown = st.tracking = false;
      st.pushed = false;
      PaintButton(hwnd);
      return 0;
    }
    default:
      break;
  }
  if (kind == ButtonKind::GroupBox) return DefWindowProc(hwnd, msg, wParam, lParam);
  switch (msg) {
    case WM_LBUTTONDOWN: {
      // A button takes the focus when clicked, tab stop or not.
      SetFocus(hwnd);
      if (!FindWindowRec(hwnd)) return 0;
      StateOf(hwnd).tracking = true;
      SetPushed(hwnd, true);
      return 0;
    }
    case WM_MOUSEMOVE:
      // Pressed only while the pointer is over it; letting go outside is no click.
      if (StateOf(hwnd).tracking) SetPushed(hwnd, Inside(hwnd, PointOf(lParam)));
      return 0;
    case WM_LBUTTONUP: {
      ControlState& st = StateOf(hwnd);
      if (!st.tracking) return 0;
      st.tracking = false;
      const bool click = st.pushed && Inside(hwnd, PointOf(lParam));
      SetPushed(hwnd, false);
      if (click) Click(hwnd);
      return 0;
    }
    case WM_KEYDOWN:
      if (wParam == VK_SPACE && !StateOf(hwnd).tracking) {
        StateOf(hwnd).spaceDown = true;
        SetPushed(hwnd, true);
      }
      return 0;
    case WM_KEYUP:
      if (wParam == VK_SPACE && StateOf(hwnd).spaceDown) {
        StateOf(hwnd).spaceDown = false;
        SetPushed(hwnd, false);
        Click(hwnd);
      }
      return 0;
    default:
      return DefWindowProc(hwnd, msg, wParam, lParam);
  }
}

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

// ---- Edit fields ----------------------------------------------------------------------------

bool IsContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Caret positions fall between characters, never inside a UTF-8 sequence.
size_t NextBoundary(const std::string& text, size_t at) {
  if (at >= text.size()) return text.size();
  ++at;
  while (at < text.size() && IsContinuation(text[at])) ++at;
  return at;
}

size_t PrevBoundary(const std::string& text, size_t at) {
  if (at == 0) return 0;
  at = std::min(at, text.size()) - 1;
  while (at > 0 && IsContinuation(text[at])) --at;
  return at;
}

size_t ClampToBoundary(const std::string& text, size_t at) {
  at = std::min(at, text.size());
  while (at > 0 && at < text.size() && IsContinuation(text[at])) --at;
  return at;
}

// A typed character as UTF-8; empty for control characters (line breaks among them, so a field
// never holds one) and for values that are no character.
std::string CharText(WPARAM ch) {
  std::string out;
  if (ch < 0x20 || ch == 0x7F || (ch >= 0x80 && ch < 0xA0) || ch > 0x10FFFF || (ch >= 0xD800 && ch <= 0xDFFF))
    return out;
  auto c32 = static_cast<uint32_t>(ch);
  if (c32 < 0x80) {
    out += static_cast<char>(c32);
  } else if (c32 < 0x800) {
    out += static_cast<char>(0xC0 | (c32 >> 6));
    out += static_cast<char>(0x80 | (c32 & 0x3F));
  } else if (c32 < 0x10000) {
    out += static_cast<char>(0xE0 | (c32 >> 12));
    out += static_cast<char>(0x80 | ((c32 >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c32 & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c32 >> 18));
    out += static_cast<char>(0x80 | ((c32 >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c32 >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c32 & 0x3F));
  }
  return out;
}

// The area text is laid out in: inside the border, less the margins.
RECT TextArea(HWND hwnd) {
  RECT r;
  GetClientRect(hwnd, &r);
  if (StyleOf(hwnd) & WS_BORDER) r = Inset(r, 2);
  r.left += kEditMargin;
  r.right -= kEditMargin;
  return r;
}

// Room for the text with the caret after its last character.
int TextRoom(HWND hwnd) {
  const RECT area = TextArea(hwnd);
  return std::max<int>(0, area.right - area.left - 1);
}

void KeepCaretInView(HWND hwnd, ControlState& st) {
  if (!(StyleOf(hwnd) & ES_AUTOHSCROLL)) {
    st.scroll = 0;
    return;
  }
  const int x = TextWidth(std::string_view(TextOf(hwnd)).substr(0, st.caret));
  const int room = TextRoom(hwnd);
  if (x - st.scroll > room) st.scroll = x - room;
  if (x < st.scroll) st.scroll = x;
}

void PaintEdit(HWND hwnd) {
  const ControlState& st = StateOf(hwnd);
  Canvas c(hwnd);
  const bool enabled = IsWindowEnabled(hwnd);
  const bool focused = HasFocus(hwnd);
  const bool bordered = (StyleOf(hwnd) & WS_BORDER) != 0;
  const RECT inner = bordered ? Inset(c.Client(), 2) : c.Client();
  const COLORREF paper = enabled ? kWindow : kFace;
  c.Fill(inner, paper);

  const std::string text = TextOf(hwnd);
  const RECT area = TextArea(hwnd);
  const int lineHeight = LineHeight();
  const int y = area.top + (area.bottom - area.top - lineHeight) / 2;
  const int x0 = area.left - st.scroll;
  const size_t s0 = std::min({st.caret, st.anchor, text.size()});
  const size_t s1 = std::min(std::max(st.caret, st.anchor), text.size());
  const std::string_view all(text);
  if (focused && s0 < s1) {
    const int a = x0 + TextWidth(all.substr(0, s0));
    const int b = x0 + TextWidth(all.substr(0, s1));
    c.Label(x0, y, all.substr(0, s0), enabled);
    c.Fill(RECT{a, y, b, y + lineHeight}, kSelection);
    c.Text(a, y, all.substr(s0, s1 - s0), kSelectionText);
    c.Label(b, y, all.substr(s1), enabled);
  } else {
    c.Label(x0, y, all, enabled);
  }
  // Text longer than the field is cut at the margins, not drawn over the border.
  c.Fill(RECT{inner.left, inner.top, area.left, inner.bottom}, paper);
  c.Fill(RECT{area.right, inner.top, inner.right, inner.bottom}, paper);
  if (focused && s0 == s1) {
    const int x = x0 + TextWidth(all.substr(0, st.caret));
    if (x >= inner.left && x < inner.right) c.Fill(RECT{x, y, x + 1, y + lineHeight}, kDark);
  }
  if (bordered) {
    c.Bevel(c.Client(), kShadow, kLight);
    c.Bevel(Inset(c.Client(), 1), kDark, kFace);
  }
}

void NotifyChange(HWND hwnd) {
  SendMessage(GetParent(hwnd), WM_COMMAND, MAKEWPARAM(static_cast<unsigned>(GetDlgCtrlID(hwnd)), EN_CHANGE),
              reinterpret_cast<LPARAM>(hwnd));
}

// Puts `insert` in place of the selection. Without ES_AUTOHSCROLL the text must still fit the
// field; if it would not, nothing changes, as when a typed character is refused.
bool ReplaceSelection(HWND hwnd, std::string_view insert) {
  WindowRec* w = FindWindowRec(hwnd);
  if (!w) return false;
  ControlState& st = StateOf(hwnd);
  const std::string& text = w->title;
  const size_t s0 = std::min({st.caret, st.anchor, text.size()});
  const size_t s1 = std::min(std::max(st.caret, st.anchor), text.size());
  if (s0 == s1 && insert.empty()) return false;
  std::string next = text.substr(0, s0);
  next += insert;
  next += text.substr(s1);
  if (!(w->style & ES_AUTOHSCROLL) && !insert.empty() && TextWidth(next) > TextRoom(hwnd)) return false;
  w->title = std::move(next);
  st.caret = st.anchor = s0 + insert.size();
  KeepCaretInView(hwnd, st);
  PaintEdit(hwnd);
  NotifyChange(hwnd);
  return true;
}

void MoveCaret(HWND hwnd, size_t to, bool extend) {
  ControlState& st = StateOf(hwnd);
  st.caret = to;
  if (!extend) st.anchor = to;
  KeepCaretInView(hwnd, st);
  PaintEdit(hwnd);
}

// The caret position nearest to x (client coordinates).
size_t HitTest(HWND hwnd, int x) {
  const std::string text = TextOf(hwnd);
  const int target = x - TextArea(hwnd).left + StateOf(hwnd).scroll;
  size_t best = 0;
  int bestDistance = std::abs(target);
  for (size_t at = NextBoundary(text, 0); at <= text.size(); at = NextBoundary(text, at)) {
    const int d = std::abs(target - TextWidth(std::string_view(text).substr(0, at)));
    if (d < bestDistance) {
      best = at;
      bestDistance = d;
    }
    if (at == text.size()) break;
  }
  return best;
}

LRESULT EditKeyDown(HWND hwnd, WPARAM key) {
  ControlState& st = StateOf(hwnd);
  const std::string text = TextOf(hwnd);
  const bool extend = (GetKeyState(VK_SHIFT) < 0);
  switch (key) {
    case VK_LEFT: MoveCaret(hwnd, PrevBoundary(text, st.caret), extend); break;
    case VK_RIGHT: MoveCaret(hwnd, NextBoundary(text, st.caret), extend); break;
    case VK_HOME: MoveCaret(hwnd, 0, extend); break;
    case VK_END: MoveCaret(hwnd, text.size(), extend); break;
    case VK_BACK:
      if (st.caret == st.anchor) st.anchor = PrevBoundary(text, st.caret);
      ReplaceSelection(hwnd, {});
      break;
    case VK_DELETE:
      if (st.caret == st.anchor) st.anchor = NextBoundary(text, st.caret);
      ReplaceSelection(hwnd, {});
      break;
    default:
      break;
  }
  return 0;
}

LRESULT EditProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_CREATE:
      StateOf(hwnd) = ControlState{};
      return 0;
    case WM_NCDESTROY:
      States().erase(reinterpret_cast<uintptr_t>(hwnd));
      return DefWindowProc(hwnd, msg, wParam, lParam);
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT:
      PaintEdit(hwnd);
      return 0;
    case WM_SETTEXT: {
      // The program's own text is taken whole, however long: only typing is held to the width.
      DefWindowProc(hwnd, msg, wParam, lParam);
      ControlState& st = StateOf(hwnd);
      st.caret = st.anchor = 0;
      st.scroll = 0;
      PaintEdit(hwnd);
      return TRUE;
    }
    case WM_GETDLGCODE:
      return DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
    case EM_GETSEL: {
      const ControlState& st = StateOf(hwnd);
      return MAKELPARAM(static_cast<unsigned>(std::min(st.caret, st.anchor)),
                        static_cast<unsigned>(std::max(st.caret, st.anchor)));
    }
    case EM_SETSEL: {
      const std::string text = TextOf(hwnd);
      auto at = [&](intptr_t v) { return v < 0 ? text.size() : ClampToBoundary(text, static_cast<size_t>(v)); };
      ControlState& st = StateOf(hwnd);
      st.anchor = at(static_cast<intptr_t>(wParam));
      st.caret = at(lParam);
      KeepCaretInView(hwnd, st);
      PaintEdit(hwnd);
      return 0;
    }
    case WM_SETFOCUS:
      NoteControlFocus(hwnd);
      PaintEdit(hwnd);
      return 0;
    case WM_KILLFOCUS:
      StateOf(hwnd).tracking = false;
      PaintEdit(hwnd);
      return 0;
    case WM_LBUTTONDOWN: {
      if (!HasFocus(hwnd)) SetFocus(hwnd);
      if (!FindWindowRec(hwnd)) return 0;
      StateOf(hwnd).tracking = true;
      MoveCaret(hwnd, HitTest(hwnd, PointOf(lParam).x), (GetKeyState(VK_SHIFT) < 0));
      return 0;
    }
    case WM_MOUSEMOVE: {
      ControlState& st = StateOf(hwnd);
      if (!st.tracking) return 0;
      const size_t at = HitTest(hwnd, PointOf(lParam).x);
      if (at != st.caret) MoveCaret(hwnd, at, true);
      return 0;
    }
    case WM_LBUTTONUP:
      StateOf(hwnd).tracking = false;
      return 0;
    case WM_KEYDOWN:
      return EditKeyDown(hwnd, wParam);
    case WM_CHAR: {
      const std::string typed = CharText(wParam);
      if (!typed.empty()) ReplaceSelection(hwnd, typed);
      return 0;
    }
    default:
      return DefWindowProc(hwnd, msg, wParam, lParam);
  }
}

}  // namespace

void RegisterControlClasses() {
  struct Entry {
    const char* name;
    WNDPROC proc;
  };
  static constexpr Entry kClasses[] = {{"BUTTON", ButtonProc}, {"EDIT", EditProc}, {"STATIC", StaticProc}};
  for (const Entry& e : kClasses) {
    WNDCLASS existing;
    if (GetClassInfo(nullptr, e.name, &existing)) continue;
    WNDCLASS wc;
    wc.lpfnWndProc = e.proc;
    wc.lpszClassName = e.name;
    RegisterClass(&wc);
  }
}

}  // namespace platform
