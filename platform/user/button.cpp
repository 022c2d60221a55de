// BUTTON: push buttons, check boxes, three-state boxes and group boxes. A push button or box
// takes the focus when clicked and reports BN_CLICKED to its parent; a group box only frames.
#include <algorithm>

#include "user/control_parts.h"
#include "user/controls.h"

namespace platform::controls {
namespace {

constexpr int kCheckSize = 13;
constexpr int kCheckGap = 5;       // from the box to its text
constexpr int kGroupTextLeft = 8;  // where a group box's title starts

// The 7 x 7 check mark, leftmost pixel in the high bit.
constexpr uint8_t kCheckMark[7] = {0x01, 0x03, 0x47, 0x6E, 0x7C, 0x38, 0x10};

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

}  // namespace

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

}  // namespace platform::controls
