// EDIT: one line of text with a caret and a selection, kept between UTF-8 characters; typing
// is held to the field's width unless it scrolls (ES_AUTOHSCROLL).
#include <algorithm>
#include <cstdlib>

#include "user/control_parts.h"
#include "user/controls.h"

namespace platform::controls {
namespace {

constexpr int kEditMargin = 2;  // blank pixels inside an edit field's border, each side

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

// A double click selects the word at a caret position: the run of non-blank characters it is
// in or just after, or the run of blanks when it falls between blanks (a word break at blanks
// only, as the system's default, so "2.5" or "1e3" is one word).
void SelectWordAt(HWND hwnd, size_t at) {
  const std::string text = TextOf(hwnd);
  auto blank = [&](size_t i) { return text[i] == ' ' || text[i] == '\t'; };
  // The character the click is on: the one after the caret, or before it at the end or a blank.
  size_t i = at;
  if (i >= text.size() || (blank(i) && i > 0 && !blank(i - 1))) i = i > 0 ? i - 1 : 0;
  if (text.empty()) return;
  const bool kind = blank(i);
  size_t start = i, end = i + 1;
  while (start > 0 && blank(start - 1) == kind) --start;
  while (end < text.size() && blank(end) == kind) ++end;
  ControlState& st = StateOf(hwnd);
  st.tracking = false;
  st.anchor = start;
  st.caret = end;
  KeepCaretInView(hwnd, st);
  PaintEdit(hwnd);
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

}  // namespace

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
    case WM_LBUTTONDBLCLK: {
      if (!HasFocus(hwnd)) SetFocus(hwnd);
      if (!FindWindowRec(hwnd)) return 0;
      SelectWordAt(hwnd, HitTest(hwnd, PointOf(lParam).x));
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

}  // namespace platform::controls
