// The dialog manager: builds a dialog and its controls from a template, runs it modally in a
// nested message loop, and gives every dialog its keyboard interface.
//
// A dialog is an ordinary top-level window of the predefined dialog class, whose procedure is
// DefDlgProc below. The program's dialog procedure is kept per dialog and asked first; what it
// leaves gets the default handling here. Keys are looked at in the modal loop, before they reach
// a control (IsDialogMessage), so Tab, Enter, Esc and Alt+F4 work whichever control has the
// focus, and the controls (button.cpp, edit.cpp, static.cpp) only see the keys that are theirs.
//
// Start reading at DialogBoxIndirectParam.
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "user/controls.h"
#include "gdi/font.h"
#include "platform/host/text.h"
#include "platform/resource.h"
#include "user/window_record.h"
#include "platform/winapi.h"

namespace platform {
namespace {

struct DialogRec {
  DLGPROC proc = nullptr;
  bool ended = false;
  int result = 0;
  HWND lastFocus = nullptr;  // given back when the dialog gets the focus again
  int defaultId = IDOK;      // the template's default push button
};

// Shared, so a loop still holds its record when the dialog is destroyed under it.
std::map<uintptr_t, std::shared_ptr<DialogRec>>& Dialogs() {
  static std::map<uintptr_t, std::shared_ptr<DialogRec>> dialogs;
  return dialogs;
}

std::shared_ptr<DialogRec> FindDialog(HWND hwnd) {
  auto it = Dialogs().find(reinterpret_cast<uintptr_t>(hwnd));
  return it == Dialogs().end() ? nullptr : it->second;
}

// Used only when no font can be opened at all: the base units of the dialog font we stand in for.
constexpr int kFallbackBaseX = 7;
constexpr int kFallbackBaseY = 14;

POINT BaseUnits(const DialogTemplate& t) {
  std::shared_ptr<Font> font = (t.style & DS_SETFONT) ? DialogFont() : SystemFont();
  if (!font || font->AverageCharWidth() <= 0 || font->Height() <= 0) return POINT{kFallbackBaseX, kFallbackBaseY};
  return POINT{font->AverageCharWidth(), font->Height()};
}

// Rounds to nearest, halves away from zero, as Windows' MulDiv does.
int MulDiv(int value, int numerator, int denominator) {
  int64_t p = static_cast<int64_t>(value) * numerator;
  int64_t half = denominator / 2;
  return static_cast<int>(p >= 0 ? (p + half) / denominator : -((-p + half) / denominator));
}

bool IsDescendant(HWND ancestor, HWND hwnd) {
  for (WindowRec* w = FindWindowRec(hwnd); w && IsChild(*w); w = FindWindowRec(w->parent))
    if (w->parent == ancestor) return true;
  return false;
}

bool IsKeyMessage(UINT msg) {
  return msg == WM_KEYDOWN || msg == WM_KEYUP || msg == WM_CHAR || msg == WM_SYSKEYDOWN || msg == WM_SYSKEYUP ||
         msg == WM_SYSCHAR;
}

UINT DlgCode(HWND control) { return static_cast<UINT>(SendMessage(control, WM_GETDLGCODE, 0, 0)); }

bool CanTakeFocus(HWND control) {
  WindowRec* w = FindWindowRec(control);
  return w && w->visible && !(w->style & WS_DISABLED) && (w->style & WS_TABSTOP);
}

// The next tab stop after `from` in template order (before it when step is -1), wrapping; a
// control that is no tab stop itself still marks where to start.
HWND NextTabStop(HWND dialog, HWND from, int step) {
  WindowRec* d = FindWindowRec(dialog);
  if (!d || d->children.empty()) return nullptr;
  const auto& kids = d->children;
  const int n = static_cast<int>(kids.size());
  int at = step > 0 ? -1 : n;
  for (int i = 0; i < n; ++i)
    if (kids[i] == from) at = i;
  for (int k = 1; k <= n; ++k) {
    int i = ((at + step * k) % n + n) % n;
    if (CanTakeFocus(kids[i])) return kids[i];
  }
  return nullptr;
}

// Focus by keyboard: an edit field then has its whole text selected, so typing replaces it.
void FocusByKeyboard(HWND control) {
  if (!control) return;
  SetFocus(control);
  if (GetFocus() == control && (DlgCode(control) & DLGC_HASSETSEL)) SendMessage(control, EM_SETSEL, 0, -1);
}

// A command as its button would send it; nothing when that button exists and is disabled.
void Command(HWND dialog, int id, bool post) {
  HWND button = GetDlgItem(dialog, id);
  if (button && !IsWindowEnabled(button)) return;
  WPARAM wp = MAKEWPARAM(static_cast<unsigned>(id), BN_CLICKED);
  LPARAM lp = reinterpret_cast<LPARAM>(button);
  if (post) PostMessage(dialog, WM_COMMAND, wp, lp);
  else SendMessage(dialog, WM_COMMAND, wp, lp);
}

// Enter: a focused push button answers for itself; otherwise the default button does.
int EnterCommand(HWND dialog, HWND focus) {
  if (focus && focus != dialog && (DlgCode(focus) & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)))
    return GetDlgCtrlID(focus);
  std::shared_ptr<DialogRec> d = FindDialog(dialog);
  return d ? d->defaultId : IDOK;
}

int DefaultButtonOf(const DialogTemplate& t) {
  for (int i = 0; i < t.itemCount; ++i) {
    const DialogItemTemplate& item = t.items[i];
    if (item.className && SameAsciiName(item.className, "BUTTON") &&
        (item.style & BS_TYPEMASK) == BS_DEFPUSHBUTTON)
      return item.id;
  }
  return IDOK;
}

// At the template's position: from the owner's client area, or from the screen's corner when
// there is no owner; moved back where it would stick out of the screen.
RECT PlaceDialog(POINT at, int width, int height, HWND owner) {
  const int screenW = GetSystemMetrics(SM_CXSCREEN);
  const int screenH = GetSystemMetrics(SM_CYSCREEN);
  POINT origin{0, 0};
  if (owner) ClientToScreen(owner, &origin);
  int x = origin.x + at.x;
  int y = origin.y + at.y;
  if (x + width > screenW) x = screenW - width;
  if (y + height > screenH) y = screenH - height;
  if (x < 0) x = 0;
  if (y < 0) y = 0;
  return RECT{x, y, x + width, y + height};
}

// The dialog window with its controls, set up and given its focus, not yet shown; null if the
// template cannot be built.
HWND CreateFromTemplate(HINSTANCE instance, const DialogTemplate& t, HWND owner, DLGPROC proc, LPARAM param) {
  const POINT base = BaseUnits(t);
  auto px = [&](int units) { return MulDiv(units, base.x, 4); };
  auto py = [&](int units) { return MulDiv(units, base.y, 8); };
  // The host's window manager draws the caption and frame, so the window is the client area.
  const RECT r = PlaceDialog(POINT{px(t.x), py(t.y)}, px(t.cx), py(t.cy), owner);
  const DWORD style = (t.style & ~(WS_VISIBLE | WS_CHILD)) | WS_POPUP;
  HWND dialog = CreateWindow(MAKEINTATOM(DIALOG_CLASS_ATOM), t.caption ? t.caption : "", style, r.left, r.top,
                             r.right - r.left, r.bottom - r.top, owner, nullptr, instance, nullptr);
  if (!dialog) return nullptr;
  auto rec = std::make_shared<DialogRec>();
  rec->proc = proc;
  rec->defaultId = DefaultButtonOf(t);
  Dialogs()[reinterpret_cast<uintptr_t>(dialog)] = rec;

  for (int i = 0; i < t.itemCount; ++i) {
    const DialogItemTemplate& item = t.items[i];
    HWND control = item.className
                       ? CreateWindow(item.className, item.text ? item.text : "", item.style | WS_CHILD, px(item.x),
                                      py(item.y), px(item.cx), py(item.cy), dialog,
                                      reinterpret_cast<HMENU>(static_cast<intptr_t>(item.id)), instance, nullptr)
                       : nullptr;
    if (!control) {
      DestroyWindow(dialog);
      return nullptr;
    }
  }

  HWND first = NextTabStop(dialog, nullptr, 1);
  LRESULT focusFirst = SendMessage(dialog, WM_INITDIALOG, reinterpret_cast<WPARAM>(first), param);
  if (!IsWindow(dialog)) return nullptr;
  // FALSE means the procedure placed the focus itself.
  if (focusFirst && first && IsWindow(first)) FocusByKeyboard(first);
  return dialog;
}

int RunModal(HWND dialog, HWND owner) {
  std::shared_ptr<DialogRec> rec = FindDialog(dialog);
  const bool reenableOwner = owner && IsWindowEnabled(owner);
  if (owner) EnableWindow(owner, FALSE);
  if (!rec->ended) ShowWindow(dialog, SW_SHOW);
  while (!rec->ended && IsWindow(dialog)) {
    MSG msg;
    if (!PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
      WaitMessage();
      continue;
    }
    if (msg.message == WM_QUIT) {
      // The program is ending: the dialog closes as cancelled and the outer loop gets the quit.
      PostQuitMessage(static_cast<int>(msg.wParam));
      rec->ended = true;
      rec->result = IDCANCEL;
      break;
    }
    // Keys queued behind a Tab belong to the control the Tab moved to, as typed-ahead keys do.
    if (IsKeyMessage(msg.message) && IsDescendant(dialog, msg.hwnd) && IsDescendant(dialog, GetFocus()))
      msg.hwnd = GetFocus();
    if (!IsDialogMessage(dialog, &msg)) {
      TranslateMessage(&msg);
      DispatchMessage(&msg);
    }
  }
  // A dialog destroyed without EndDialog was closed, not confirmed.
  const int result = rec->ended ? rec->result : IDCANCEL;
  if (reenableOwner && IsWindow(owner)) EnableWindow(owner, TRUE);
  if (IsWindow(dialog)) ShowWindow(dialog, SW_HIDE);
  if (owner && IsWindow(owner) && FindWindowRec(owner)->visible) SetActiveWindow(owner);
  if (IsWindow(dialog)) DestroyWindow(dialog);
  return result;
}

}  // namespace

void NoteControlFocus(HWND control) {
  HWND dialog = GetParent(control);
  std::shared_ptr<DialogRec> rec = FindDialog(dialog);
  if (!rec) return;
  rec->lastFocus = control;
  // The push button that Enter would press wears the default look.
  HWND wearer = (DlgCode(control) & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) ? control
                                                                                  : GetDlgItem(dialog, rec->defaultId);
  WindowRec* d = FindWindowRec(dialog);
  if (!d) return;
  std::vector<HWND> kids = d->children;
  for (HWND kid : kids) {
    UINT code = DlgCode(kid);
    if (!(code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON))) continue;
    const bool isDefault = (code & DLGC_DEFPUSHBUTTON) != 0;
    if (isDefault != (kid == wearer))
      SendMessage(kid, BM_SETSTYLE, kid == wearer ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON, TRUE);
  }
}

}  // namespace platform

using platform::FindDialog;
using platform::FindWindowRec;

int DialogBoxIndirectParam(HINSTANCE instance, const DialogTemplate* tmpl, HWND owner, DLGPROC proc, LPARAM param) {
  if (!tmpl || tmpl->itemCount < 0 || (tmpl->itemCount > 0 && !tmpl->items)) return -1;
  if (owner) {
    // A control's dialog, or the desktop (no owner at all), stands in for the handle given.
    platform::WindowRec* top = platform::TopLevelOf(owner, nullptr);
    if (!top && owner != GetDesktopWindow()) return -1;
    owner = top ? top->handle : nullptr;
  }
  HWND dialog = platform::CreateFromTemplate(instance, *tmpl, owner, proc, param);
  if (!dialog) return -1;
  return platform::RunModal(dialog, owner);
}

BOOL EndDialog(HWND dialog, int result) {
  std::shared_ptr<platform::DialogRec> rec = FindDialog(dialog);
  if (!rec) return FALSE;
  rec->ended = true;
  rec->result = result;
  // A loop blocked in WaitMessage must wake up to see it.
  PostMessage(dialog, WM_NULL, 0, 0);
  return TRUE;
}

LRESULT DefDlgProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  std::shared_ptr<platform::DialogRec> rec = FindDialog(hwnd);
  if (msg == WM_NCDESTROY) {
    if (rec && rec->proc) rec->proc(hwnd, msg, wParam, lParam);
    platform::Dialogs().erase(reinterpret_cast<uintptr_t>(hwnd));
    return DefWindowProc(hwnd, msg, wParam, lParam);
  }
  if (rec && rec->proc) {
    BOOL handled = rec->proc(hwnd, msg, wParam, lParam);
    if (msg == WM_INITDIALOG) return handled;
    if (handled) return 0;
  }
  switch (msg) {
    case WM_INITDIALOG:
      return TRUE;
    case WM_CLOSE:
      platform::Command(hwnd, IDCANCEL, true);
      return 0;
    case WM_SYSCOMMAND:
      // The window menu's Close cancels; it never destroys the dialog behind the loop's back.
      if ((wParam & 0xFFF0) == SC_CLOSE) {
        platform::Command(hwnd, IDCANCEL, true);
        return 0;
      }
      break;
    case WM_SETFOCUS: {
      // The dialog itself was focused (reactivation): give the focus back to its control.
      HWND back = rec ? rec->lastFocus : nullptr;
      if (back && IsWindow(back) && GetParent(back) == hwnd && IsWindowEnabled(back)) SetFocus(back);
      else platform::FocusByKeyboard(platform::NextTabStop(hwnd, nullptr, 1));
      return 0;
    }
    default:
      break;
  }
  return DefWindowProc(hwnd, msg, wParam, lParam);
}

BOOL IsDialogMessage(HWND dialog, MSG* msg) {
  if (!msg || !FindWindowRec(dialog)) return FALSE;
  if (msg->hwnd != dialog && !platform::IsDescendant(dialog, msg->hwnd)) return FALSE;
  const bool onControl = msg->hwnd != dialog;
  const UINT code = onControl ? platform::DlgCode(msg->hwnd) : 0;
  if (!(code & DLGC_WANTALLKEYS)) {
    switch (msg->message) {
      case WM_KEYDOWN:
        switch (msg->wParam) {
          case VK_TAB:
            if (code & DLGC_WANTTAB) break;
            platform::FocusByKeyboard(
                platform::NextTabStop(dialog, onControl ? msg->hwnd : nullptr, GetKeyState(VK_SHIFT) < 0 ? -1 : 1));
            return TRUE;
          case VK_RETURN:
            platform::Command(dialog, platform::EnterCommand(dialog, msg->hwnd), false);
            return TRUE;
          case VK_ESCAPE:
            platform::Command(dialog, IDCANCEL, false);
            return TRUE;
          default:
            break;
        }
        break;
      case WM_CHAR:
        // The characters of the keys handled above are not text.
        if (msg->wParam == '\t' || msg->wParam == '\r' || msg->wParam == '\n' || msg->wParam == 0x1B) return TRUE;
        break;
      case WM_SYSKEYDOWN:
        if (msg->wParam == VK_F4) {
          PostMessage(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
          return TRUE;
        }
        break;
      default:
        break;
    }
  }
  TranslateMessage(msg);
  DispatchMessage(msg);
  return TRUE;
}

LRESULT SendDlgItemMessage(HWND dialog, int id, UINT msg, WPARAM wParam, LPARAM lParam) {
  return SendMessage(GetDlgItem(dialog, id), msg, wParam, lParam);
}

BOOL CheckDlgButton(HWND dialog, int id, UINT check) {
  HWND button = GetDlgItem(dialog, id);
  if (!button) return FALSE;
  SendMessage(button, BM_SETCHECK, check, 0);
  return TRUE;
}

UINT IsDlgButtonChecked(HWND dialog, int id) {
  return static_cast<UINT>(SendDlgItemMessage(dialog, id, BM_GETCHECK, 0, 0));
}

BOOL SetDlgItemText(HWND dialog, int id, const char* text) { return SetWindowText(GetDlgItem(dialog, id), text); }

UINT GetDlgItemText(HWND dialog, int id, char* buffer, int size) {
  return static_cast<UINT>(GetWindowText(GetDlgItem(dialog, id), buffer, size));
}
