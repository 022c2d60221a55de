// The dialog manager and the standard controls: building a dialog from a template, the modal run
// with its owner, the keyboard interface, and what buttons, edit fields and labels do with the
// user's clicks and keys. Every case runs a real modal dialog on the headless screen; the steps
// of a case run one per blocking wait of the dialog's loop.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "gdi/font.h"
#include "platform/host/inspect.h"
#include "platform/resource.h"
#include "platform/winapi.h"
#include "tests/support/support.h"

namespace {

using testing_support::PlatformTest;

constexpr int kStillOpen = 99;  // what a run returns when its steps ran out with the dialog open
// The ids stay clear of IDOK and IDCANCEL, which are 1 and 2 and end the dialog in ProbeProc. 999
// is used below for a control that does not exist.
constexpr int kGroup = 10, kPlain = 11, kThree = 12, kAuto = 13, kEdit = 14, kLabel = 15;
constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;
constexpr DWORD kDialogStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;

// The order here is the Tab order that the keyboard cases expect. The group box, the three-state
// box and the label have no WS_TABSTOP on purpose, so kPlain is the first stop and Tab from it
// must skip kThree. The edit field is narrow so that typing can fill it.
constexpr DialogItemTemplate kItems[] = {
    {kGroup, "BUTTON", kChild | BS_GROUPBOX, "Group", 4, 4, 100, 60},
    {kPlain, "BUTTON", kChild | BS_CHECKBOX | WS_TABSTOP, "Plain", 8, 16, 60, 12},
    {kThree, "BUTTON", kChild | BS_3STATE, "Three", 8, 30, 60, 12},
    {kAuto, "BUTTON", kChild | BS_AUTOCHECKBOX | WS_TABSTOP, "Auto", 8, 44, 60, 12},
    {kEdit, "EDIT", kChild | WS_BORDER | WS_TABSTOP, "", 8, 70, 23, 12},
    {kLabel, "STATIC", kChild | SS_RIGHT, "Label", 40, 70, 60, 12},
    {IDOK, "BUTTON", kChild | BS_DEFPUSHBUTTON | WS_TABSTOP, "OK", 110, 8, 40, 14},
    {IDCANCEL, "BUTTON", kChild | BS_PUSHBUTTON | WS_TABSTOP, "Cancel", 110, 26, 40, 14},
};
// The last number is the count of kItems and must change with it.
constexpr DialogTemplate kTemplate = {10, 10, 160, 90, kDialogStyle, "Probe", "MS Sans Serif", 8, kItems, 8};

// What the dialog procedure saw; OK and Cancel end the dialog with their ids.
struct Log {
  // Set on WM_INITDIALOG and read by the steps, which have no other way to learn the handle. It
  // keeps its value after the dialog is gone, so a test can check that the window was destroyed.
  HWND dialog = nullptr;
  int initCount = 0;
  LPARAM initParam = 0;
  // Starts as true, so a test that expects false also proves that the procedure set it.
  bool visibleAtInit = true;
  BOOL initResult = TRUE;
  int focusAtInit = 0;  // the control the procedure focuses itself, 0 for none
  std::vector<std::pair<int, int>> commands;  // (id, notification)
};
// The dialog procedure is a plain function and cannot capture anything, so it shares this one log
// with the tests. A test that runs several dialogs must reset it between runs, since SetUp does so
// just once per test.
Log& TheLog() {
  static Log log;
  return log;
}

// Records what arrives and answers FALSE for messages it does not handle, which leaves them to the
// dialog manager. The result of WM_INITDIALOG comes from the log, so a test can choose who sets
// the first focus.
BOOL ProbeProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  Log& log = TheLog();
  if (msg == WM_INITDIALOG) {
    log.dialog = hwnd;
    ++log.initCount;
    log.initParam = lp;
    log.visibleAtInit = IsWindowVisible(hwnd);
    // Done before returning, so the manager's own choice of focus, if initResult asks for one,
    // comes afterwards and wins.
    if (log.focusAtInit) SetFocus(GetDlgItem(hwnd, log.focusAtInit));
    return log.initResult;
  }
  if (msg == WM_COMMAND) {
    // The cast gives the id back its sign: a low word of 0xFFFF becomes -1, not 65535.
    int id = static_cast<int16_t>(LOWORD(wp));
    log.commands.emplace_back(id, HIWORD(wp));
    // The command is logged first, so the one that closes the dialog is in the list as well.
    // Commands with other ids leave it open.
    if (id == IDOK || id == IDCANCEL) EndDialog(hwnd, id);
    return TRUE;
  }
  return FALSE;
}

using Step = std::function<void(HWND)>;

class DialogTest : public PlatformTest {
 protected:
  void SetUp() override {
    PlatformTest::SetUp();
    // The log outlives each test, so without this the commands of the previous test would still be
    // in it.
    TheLog() = Log{};
  }

  // Runs the template modally; a last step ends a dialog that is still open with kStillOpen.
  int Run(std::vector<Step> steps, HWND owner = nullptr, LPARAM param = 0, const DialogTemplate* t = &kTemplate) {
    // Each step is copied into the script and looks up the dialog only when it runs, because the
    // window does not exist yet at this point.
    for (Step& s : steps) screen->script.push_back([s] { s(TheLog().dialog); });
    screen->script.push_back([] { EndDialog(TheLog().dialog, kStillOpen); });
    // Blocks until the dialog ends; the steps run from inside this call.
    int result = DialogBoxIndirectParam(GetModuleInstance(), t, owner, ProbeProc, param);
    // A dialog that ends early leaves steps behind, at least the closing one above. They would
    // otherwise run in the next dialog.
    screen->script.clear();
    return result;
  }

  static RECT ScreenRect(HWND hwnd) {
    RECT r;
    GetWindowRect(hwnd, &r);
    return r;
  }
  static POINT Centre(HWND hwnd) {
    RECT r = ScreenRect(hwnd);
    return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  }
  void ClickOn(HWND dialog, int id) {
    POINT c = Centre(GetDlgItem(dialog, id));
    screen->ClickAt(c.x, c.y);
  }
  // No control here has the id 0, so 0 can stand for no focus.
  static int FocusId() { return GetFocus() ? GetDlgCtrlID(GetFocus()) : 0; }
  static std::string Text(HWND dialog, int id) {
    char buffer[256];
    GetDlgItemText(dialog, id, buffer, sizeof buffer);
    return buffer;
  }
  static std::pair<int, int> Selection(HWND dialog) {
    auto sel = static_cast<uintptr_t>(SendDlgItemMessage(dialog, kEdit, EM_GETSEL, 0, 0));
    return {LOWORD(sel), HIWORD(sel)};
  }
  // Shift is held down as a separate key around the press and released again, so that later keys
  // are not taken as shifted.
  void ShiftKey(UINT vk) {
    platform::InjectKey(VK_SHIFT, true);
    screen->PressKey(vk);
    platform::InjectKey(VK_SHIFT, false);
  }
};

// Windows' MulDiv, rounding to nearest.
int Scale(int units, int base, int per) { return static_cast<int>(std::lround(double(units) * base / per)); }

// Without an owner the template's position counts from the screen's corner.
TEST_F(DialogTest, BuildsTheTemplateInDialogUnitsAtItsPositionOnTheScreen) {
  auto font = platform::DialogFont();
  ASSERT_TRUE(font);
  // A horizontal dialog unit is a quarter of the font's average character width and a vertical one
  // an eighth of its height. With a width of 6, the template's 160 units make 160 * 6 / 4 = 240
  // pixels.
  const int bx = font->AverageCharWidth(), by = font->Height();
  Run({[&](HWND dialog) {
    RECT r = ScreenRect(dialog);
    EXPECT_EQ(r.right - r.left, Scale(160, bx, 4));
    EXPECT_EQ(r.bottom - r.top, Scale(90, by, 8));
    EXPECT_EQ(r.left, Scale(kTemplate.x, bx, 4));
    EXPECT_EQ(r.top, Scale(kTemplate.y, by, 8));
    char caption[32];
    GetWindowText(dialog, caption, sizeof caption);
    EXPECT_STREQ(caption, "Probe");
    EXPECT_TRUE(IsWindowVisible(dialog));
    // WS_CAPTION is made of two bits, so the masked style is compared with the whole value; a test
    // for nonzero would pass with a border alone.
    EXPECT_EQ(GetWindowLong(dialog, GWL_STYLE) & WS_CAPTION, static_cast<LONG>(WS_CAPTION));
    for (const DialogItemTemplate& item : kItems) {
      HWND control = GetDlgItem(dialog, item.id);
      // Inside a step a failed ASSERT returns from the lambda only. The dialog is still closed by
      // the last step of Run.
      ASSERT_NE(control, nullptr) << item.text;
      RECT c = ScreenRect(control);
      // Offsets are measured from the dialog's window rectangle, not its client area, so the test
      // also requires that caption and frame do not shift the controls.
      EXPECT_EQ(c.left - r.left, Scale(item.x, bx, 4)) << item.text;
      EXPECT_EQ(c.top - r.top, Scale(item.y, by, 8)) << item.text;
      EXPECT_EQ(c.right - c.left, Scale(item.cx, bx, 4)) << item.text;
      EXPECT_EQ(c.bottom - c.top, Scale(item.cy, by, 8)) << item.text;
      EXPECT_EQ(Text(dialog, item.id), item.text);
    }
  }});
}

// The template's position counts from the owner's client area; a dialog that would stick out of
// the screen is moved back onto it.
TEST_F(DialogTest, PlacedFromItsOwnersClientAreaAndKeptOnTheScreen) {
  auto font = platform::DialogFont();
  ASSERT_TRUE(font);
  // With an average width of 6, dx is 10 * 6 / 4 = 15, and the first owner, at 100, puts the
  // dialog at 115. In the second case 500 + 15 plus a dialog 240 wide passes 640, so the left edge
  // is expected at 640 - 240 = 400.
  const int dx = Scale(kTemplate.x, font->AverageCharWidth(), 4), dy = Scale(kTemplate.y, font->Height(), 8);
  struct Case {
    const char* what;
    RECT owner;
    bool clampedRight, clampedBottom;
  } cases[] = {
      {"inside", {100, 60, 500, 400}, false, false},
      {"near the bottom right", {500, 380, 640, 480}, true, true},
      {"partly off the top left", {-300, -200, 200, 150}, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HWND owner = CreateWindow(MAKEINTATOM(DIALOG_CLASS_ATOM), "Owner", WS_POPUP | WS_VISIBLE, c.owner.left,
                              c.owner.top, c.owner.right - c.owner.left, c.owner.bottom - c.owner.top, nullptr,
                              nullptr, nullptr, nullptr);
    Run({[&](HWND dialog) {
      RECT r = ScreenRect(dialog);
      // The screen is 640 by 480. The right and bottom clamps depend on the dialog's real size,
      // while the left and top ones are simply 0, as for the owner that starts at -300.
      const int expectX = c.clampedRight ? 640 - (r.right - r.left) : std::max<int>(0, c.owner.left + dx);
      const int expectY = c.clampedBottom ? 480 - (r.bottom - r.top) : std::max<int>(0, c.owner.top + dy);
      EXPECT_EQ(r.left, expectX);
      EXPECT_EQ(r.top, expectY);
    }},
        owner);
    // The dialog has ended by now, so the owner can go, and the next case starts without it.
    DestroyWindow(owner);
  }
}

TEST_F(DialogTest, SetsUpOnceBeforeShowingAndFocusesTheFirstTabStop) {
  struct Case {
    const char* what;
    BOOL initResult;
    int focusedByProc;
    int focusExpected;
  } cases[] = {
      {"TRUE: the first tab stop", TRUE, 0, kPlain},
      {"TRUE overrides the procedure's choice", TRUE, kAuto, kPlain},
      {"FALSE keeps the procedure's choice", FALSE, kEdit, kEdit},
  };
  for (const Case& c : cases) {
    // SetUp has cleared the log for the first case only; initCount would otherwise add up over the
    // cases.
    TheLog() = Log{};
    TheLog().initResult = c.initResult;
    TheLog().focusAtInit = c.focusedByProc;
    int focus = 0;
    // 1234 is the creation parameter, which must reach WM_INITDIALOG unchanged. The focus is read
    // in a step, when the manager has finished its own setup.
    EXPECT_EQ(Run({[&](HWND) { focus = FocusId(); }}, nullptr, 1234), kStillOpen) << c.what;
    EXPECT_EQ(TheLog().initCount, 1) << c.what;
    EXPECT_EQ(TheLog().initParam, 1234) << c.what;
    EXPECT_FALSE(TheLog().visibleAtInit) << c.what;
    EXPECT_EQ(focus, c.focusExpected) << c.what;
  }
}

TEST_F(DialogTest, OwnerIsDisabledWhileTheDialogRuns) {
  // An owner that was already disabled must stay so: the dialog has to restore the earlier state,
  // not just enable the owner at the end.
  for (bool enabledBefore : {true, false}) {
    HWND owner = CreateWindow(MAKEINTATOM(DIALOG_CLASS_ATOM), "Owner", WS_POPUP | WS_VISIBLE, 0, 0, 200, 100,
                              nullptr, nullptr, nullptr, nullptr);
    EnableWindow(owner, enabledBefore);
    // Starts at the wrong answer, so the check below fails if the step never ran.
    bool enabledDuring = true;
    HWND ownerSeen = nullptr;
    Run({[&](HWND dialog) {
      enabledDuring = IsWindowEnabled(owner);
      ownerSeen = GetParent(dialog);
      // Sending the command directly ends the dialog through ProbeProc without depending on focus
      // or mouse.
      SendMessage(dialog, WM_COMMAND, IDOK, 0);
    }},
        owner);
    EXPECT_FALSE(enabledDuring);
    EXPECT_EQ(ownerSeen, owner);
    EXPECT_EQ(IsWindowEnabled(owner) != 0, enabledBefore);
    // Activation is expected to return only to an owner that can take input again.
    if (enabledBefore) {
      EXPECT_EQ(GetActiveWindow(), owner);
    }
    DestroyWindow(owner);
  }
}

TEST_F(DialogTest, ReturnsTheEndDialogCodeAndPassesAQuitOn) {
  const int windowsBefore = platform::LiveWindowCount();
  EXPECT_EQ(Run({[](HWND dialog) { EndDialog(dialog, 7); }}), 7);
  EXPECT_FALSE(IsWindow(TheLog().dialog));
  // The count covers the controls too, so a child window left behind would show here even though
  // the dialog itself is gone.
  EXPECT_EQ(platform::LiveWindowCount(), windowsBefore);

  // A quit ends the modal loop as if cancelled, though no one called EndDialog.
  EXPECT_EQ(Run({[](HWND) { PostQuitMessage(3); }}), IDCANCEL);
  EXPECT_FALSE(IsWindow(TheLog().dialog));
  MSG msg;
  // The quit must be back in the queue with its code, or the program's outer loop would never
  // learn of it. PM_REMOVE also takes it out, so it does not linger.
  ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_QUIT);
  EXPECT_EQ(msg.wParam, 3u);
}

TEST_F(DialogTest, ATemplateThatCannotBeBuiltFails) {
  const DialogItemTemplate unknown[] = {{1, "NOSUCHCLASS", kChild, "", 0, 0, 10, 10}};
  const DialogItemTemplate noClass[] = {{1, nullptr, kChild, "", 0, 0, 10, 10}};
  const DialogTemplate unknownClass{0, 0, 50, 50, kDialogStyle, "x", nullptr, 8, unknown, 1};
  const DialogTemplate nullClass{0, 0, 50, 50, kDialogStyle, "x", nullptr, 8, noClass, 1};
  // The items are valid and only the count is wrong; the template after it has a count but no
  // items.
  const DialogTemplate negativeCount{0, 0, 50, 50, kDialogStyle, "x", nullptr, 8, kItems, -1};
  const DialogTemplate missingItems{0, 0, 50, 50, kDialogStyle, "x", nullptr, 8, nullptr, 2};
  HWND owner = CreateWindow(MAKEINTATOM(DIALOG_CLASS_ATOM), "Owner", WS_POPUP | WS_VISIBLE, 0, 0, 200, 100, nullptr,
                            nullptr, nullptr, nullptr);
  HWND gone = CreateWindow(MAKEINTATOM(DIALOG_CLASS_ATOM), "Gone", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                           nullptr, nullptr);
  // The handle is kept after the window is destroyed, to be passed as a stale owner.
  DestroyWindow(gone);
  struct Case {
    const char* what;
    const DialogTemplate* t;
    HWND owner;
  } cases[] = {
      {"no template", nullptr, owner},         {"unknown class", &unknownClass, owner},
      {"no class", &nullClass, owner},         {"negative count", &negativeCount, owner},
      {"missing items", &missingItems, owner}, {"destroyed owner", &kTemplate, gone},
  };
  // Taken after the owner was created, so it counts that window and any rise comes from a
  // half-built dialog.
  const int windowsBefore = platform::LiveWindowCount();
  for (const Case& c : cases) {
    TheLog() = Log{};
    EXPECT_EQ(DialogBoxIndirectParam(nullptr, c.t, c.owner, ProbeProc, 0), -1) << c.what;
    // The procedure must not see WM_INITDIALOG for a dialog that fails, so it never has to undo
    // its setup.
    EXPECT_EQ(TheLog().initCount, 0) << c.what;
    EXPECT_EQ(platform::LiveWindowCount(), windowsBefore) << c.what;
    // A failure after disabling the owner would leave the program without input. In the stale case
    // this still looks at the live owner.
    EXPECT_TRUE(IsWindowEnabled(owner)) << c.what;
  }
}

TEST_F(DialogTest, KeyboardMovesTheFocusAndGivesCommands) {
  enum Key { Tab, ShiftTab, Enter, Esc, AltF4, Space };
  struct Case {
    const char* what;
    int focus;
    Key key;
    int result;  // kStillOpen when the dialog stays open
    int focusAfter;
    std::vector<std::pair<int, int>> commands;
  } cases[] = {
      {"Tab skips a control without a tab stop", kPlain, Tab, kStillOpen, kAuto, {}},
      {"Tab goes on in template order", kAuto, Tab, kStillOpen, kEdit, {}},
      {"Tab from the edit field", kEdit, Tab, kStillOpen, IDOK, {}},
      {"Tab wraps to the first", IDCANCEL, Tab, kStillOpen, kPlain, {}},
      {"Shift+Tab wraps to the last", kPlain, ShiftTab, kStillOpen, IDCANCEL, {}},
      {"Shift+Tab goes back", kEdit, ShiftTab, kStillOpen, kAuto, {}},
      {"Tab from a control that is no tab stop", kThree, Tab, kStillOpen, kAuto, {}},
      {"Enter in the edit field is the default button", kEdit, Enter, IDOK, 0, {{IDOK, BN_CLICKED}}},
      {"Enter on a check box", kPlain, Enter, IDOK, 0, {{IDOK, BN_CLICKED}}},
      {"Enter on a focused push button presses it", IDCANCEL, Enter, IDCANCEL, 0, {{IDCANCEL, BN_CLICKED}}},
      {"Esc cancels", kEdit, Esc, IDCANCEL, 0, {{IDCANCEL, BN_CLICKED}}},
      {"Alt+F4 cancels", kPlain, AltF4, IDCANCEL, 0, {{IDCANCEL, BN_CLICKED}}},
      {"space on the default button", IDOK, Space, IDOK, 0, {{IDOK, BN_CLICKED}}},
      {"space on a plain check box only notifies", kPlain, Space, kStillOpen, kPlain, {{kPlain, BN_CLICKED}}},
      {"space on an automatic check box", kAuto, Space, kStillOpen, kAuto, {{kAuto, BN_CLICKED}}},
  };
  for (const Case& c : cases) {
    TheLog() = Log{};
    int focusAfter = 0;
    // The key is given in one step and the focus read in the next, so the dialog's loop can handle
    // the key in between. When the key ends the dialog, the second step does not run and
    // focusAfter stays 0, which is why it is compared only for dialogs that stayed open.
    const int result = Run({[&](HWND dialog) {
                              SetFocus(GetDlgItem(dialog, c.focus));
                              switch (c.key) {
                                case Tab: screen->PressKey(VK_TAB, '\t'); break;
                                case ShiftTab: ShiftKey(VK_TAB); break;
                                case Enter: screen->PressKey(VK_RETURN, '\r'); break;
                                case Esc: screen->PressKey(VK_ESCAPE, 0x1B); break;
                                case AltF4: screen->PressKey(VK_F4, 0, true); break;
                                case Space: screen->PressKey(VK_SPACE, ' '); break;
                              }
                            },
                            [&](HWND) { focusAfter = FocusId(); }});
    EXPECT_EQ(result, c.result) << c.what;
    if (c.result == kStillOpen) {
      EXPECT_EQ(focusAfter, c.focusAfter) << c.what;
    }
    // Compared in the cases without commands as well: moving the focus must not notify the
    // procedure.
    EXPECT_EQ(TheLog().commands, c.commands) << c.what;
  }
}

TEST_F(DialogTest, CheckBoxStatesFollowTheirKind) {
  struct Case {
    const char* what;
    int id;
    UINT initial;
    int clicks;
    UINT expected;
  } cases[] = {
      {"plain box keeps checked", kPlain, BST_CHECKED, 3, BST_CHECKED},
      {"plain box keeps unchecked", kPlain, BST_UNCHECKED, 2, BST_UNCHECKED},
      {"three-state box keeps indeterminate", kThree, BST_INDETERMINATE, 3, BST_INDETERMINATE},
      {"automatic box toggles once", kAuto, BST_UNCHECKED, 1, BST_CHECKED},
      {"automatic box toggles back", kAuto, BST_UNCHECKED, 2, BST_UNCHECKED},
      {"automatic box from checked", kAuto, BST_CHECKED, 3, BST_UNCHECKED},
  };
  for (const Case& c : cases) {
    TheLog() = Log{};
    // 99 is no check state, so a second step that did not run cannot pass for one.
    UINT state = 99;
    // Setting and clicking come first, and the state is read a step later, once the clicks have
    // been handled.
    Run({[&](HWND dialog) {
           CheckDlgButton(dialog, c.id, c.initial);
           for (int i = 0; i < c.clicks; ++i) ClickOn(dialog, c.id);
         },
         [&](HWND dialog) { state = IsDlgButtonChecked(dialog, c.id); }});
    EXPECT_EQ(state, c.expected) << c.what;
    // Holds c.clicks copies of the same pair: each click must notify exactly once, even if it
    // changes nothing, as on the plain box. An automatic box that starts checked goes to
    // unchecked, checked and unchecked over three clicks.
    const std::vector<std::pair<int, int>> clicked(c.clicks, {c.id, BN_CLICKED});
    EXPECT_EQ(TheLog().commands, clicked) << c.what;
  }
}

TEST_F(DialogTest, SetCheckKeepsOnlyStatesTheBoxHas) {
  struct Case {
    int id;
    UINT set;
    UINT get;
  } cases[] = {
      {kPlain, 0, 0}, {kPlain, 1, 1},  {kPlain, 2, 1},  {kPlain, 7, 1},    {kThree, 2, 2},
      {kThree, 0, 0}, {kThree, 5, 1},  {kAuto, 2, 1},   {kAuto, UINT(-1), 1}, {IDOK, 1, 0},
      {kGroup, 1, 0}, {kEdit, 1, 0},   {999, 1, 0},
  };
  // All cases share one dialog, so each starts from the state the one before left. Two-state boxes
  // turn any nonzero value into 1; the three-state box keeps 2 and turns 5 into 1. Controls that
  // are no check boxes, and the missing 999, read as 0.
  Run({[&](HWND dialog) {
    for (const Case& c : cases) {
      CheckDlgButton(dialog, c.id, c.set);
      EXPECT_EQ(IsDlgButtonChecked(dialog, c.id), c.get) << c.id << " set " << c.set;
    }
    EXPECT_FALSE(CheckDlgButton(dialog, 999, 1));
  }});
}

TEST_F(DialogTest, PushButtonShowsPressedAndClicksOnlyWhenReleasedOverIt) {
  std::vector<UINT> states;
  // The mask keeps only the pressed bit, since BM_GETSTATE reports check and focus bits in the
  // same value.
  auto pushed = [&](HWND dialog) { states.push_back(SendDlgItemMessage(dialog, IDCANCEL, BM_GETSTATE, 0, 0) & BST_PUSHED); };
  // The button goes down in one step and is released in a later one, away from the control. The
  // look must follow the pointer in between, so it is sampled at the start of each step that
  // follows an input.
  const int result = Run({[&](HWND dialog) {
                            POINT c = Centre(GetDlgItem(dialog, IDCANCEL));
                            screen->MoveMouse(c.x, c.y);
                            platform::InjectMouseButton(platform::MouseButton::Left, true, c.x, c.y);
                          },
                          [&](HWND dialog) {
                            pushed(dialog);
                            screen->MoveMouse(5, 5);
                          },
                          [&](HWND dialog) {
                            pushed(dialog);
                            platform::InjectMouseButton(platform::MouseButton::Left, false, 5, 5);
                          },
                          [&](HWND dialog) {
                            pushed(dialog);
                            ClickOn(dialog, IDCANCEL);
                          }});
  EXPECT_EQ(states, (std::vector<UINT>{BST_PUSHED, 0, 0}));
  EXPECT_EQ(result, IDCANCEL);
  // One command in all: it comes from the full click at the end, and the release at 5, 5 gave
  // none.
  EXPECT_EQ(TheLog().commands, (std::vector<std::pair<int, int>>{{IDCANCEL, BN_CLICKED}}));
}

// Each way of closing must go through the Cancel button. That is why disabling the button blocks
// them in the last case, where the dialog stays open until Run ends it.
TEST_F(DialogTest, CloseRequestsCancel) {
  struct Case {
    const char* what;
    Step ask;
    int result;
  } cases[] = {
      {"window menu Close", [](HWND d) { SendMessage(d, WM_SYSCOMMAND, SC_CLOSE, 0); }, IDCANCEL},
      {"window menu Close, low bits set", [](HWND d) { PostMessage(d, WM_SYSCOMMAND, SC_CLOSE | 2, 0); }, IDCANCEL},
      {"close message", [](HWND d) { PostMessage(d, WM_CLOSE, 0, 0); }, IDCANCEL},
      {"the host's close button", [](HWND d) { platform::InjectClose(d); }, IDCANCEL},
      {"Alt+F4 with the dialog itself focused",
       [this](HWND) {
         // With no control holding the focus, the key cannot reach the dialog by way of one.
         SetFocus(nullptr);
         screen->PressKey(VK_F4, 0, true);
       },
       IDCANCEL},
      {"nothing while Cancel is disabled",
       [](HWND d) {
         EnableWindow(GetDlgItem(d, IDCANCEL), FALSE);
         SendMessage(d, WM_SYSCOMMAND, SC_CLOSE, 0);
         SendMessage(d, WM_CLOSE, 0, 0);
       },
       kStillOpen},
  };
  for (const Case& c : cases) {
    TheLog() = Log{};
    // Run adds its closing step after the request, so a posted message still gets its turn before
    // that step.
    EXPECT_EQ(Run({c.ask}), c.result) << c.what;
  }
}

TEST_F(DialogTest, ItemTextIsCopiedUpToTheBufferLessOne) {
  struct Case {
    int id;
    int size;
    const char* expected;
    UINT length;
  } cases[] = {
      {kEdit, 64, "abcdef", 6}, {kEdit, 4, "abc", 3},   {kEdit, 1, "", 0},
      {kLabel, 3, "ab", 2},     {IDOK, 7, "abcdef", 6}, {999, 8, "", 0},
  };
  Run({[&](HWND dialog) {
    // Text can be set on an edit field, a label and a button alike; the sizes below are then tried
    // on each kind.
    for (int id : {kEdit, kLabel, IDOK}) EXPECT_TRUE(SetDlgItemText(dialog, id, "abcdef"));
    EXPECT_FALSE(SetDlgItemText(dialog, 999, "abcdef"));
    for (const Case& c : cases) {
      char buffer[64];
      // The old contents are visible marks, so an expected empty string proves that a terminator
      // was written, even for the missing control 999. The size counts the terminator: with 4,
      // three characters fit and 3 is returned.
      std::fill(std::begin(buffer), std::end(buffer), '#');
      EXPECT_EQ(GetDlgItemText(dialog, c.id, buffer, c.size), c.length) << c.id << " size " << c.size;
      EXPECT_STREQ(buffer, c.expected) << c.id << " size " << c.size;
    }
    char untouched[2] = {'#', 0};
    // With a size of 0 there is no room even for the terminator, so nothing may be written.
    EXPECT_EQ(GetDlgItemText(dialog, kEdit, untouched, 0), 0u);
    EXPECT_EQ(untouched[0], '#');
  }});
}

TEST_F(DialogTest, EditFieldKeys) {
  struct Case {
    const char* what;
    const char* initial;
    std::function<void(HWND)> keys;
    const char* expected;
  } cases[] = {
      {"type at the end", "100", [this](HWND) { screen->PressKey(VK_END); screen->TypeText("0"); },
       "1000"},
      {"Home then Delete", "100", [this](HWND) { screen->PressKey(VK_HOME); screen->PressKey(VK_DELETE); },
       "00"},
      {"Backspace at the end", "123",
       [this](HWND) {
         screen->PressKey(VK_END);
         screen->PressKey(VK_BACK);
       },
       "12"},
      {"Backspace at the start does nothing", "12", [this](HWND) { screen->PressKey(VK_BACK); }, "12"},
      {"Right then type", "12",
       [this](HWND) {
         screen->PressKey(VK_HOME);
         screen->PressKey(VK_RIGHT);
         screen->TypeText("5");
       },
       "152"},
      {"Left from the end then type", "12",
       [this](HWND) {
         screen->PressKey(VK_END);
         screen->PressKey(VK_LEFT);
         screen->TypeText("5");
       },
       "152"},
      {"Shift+Left selects, typing replaces", "123",
       [this](HWND) {
         screen->PressKey(VK_END);
         // The caret moves from behind the 3 to before it and selects it, so the typed 9 takes its
         // place: 129.
         ShiftKey(VK_LEFT);
         screen->TypeText("9");
       },
       "129"},
      {"Shift+Home then Delete", "123",
       [this](HWND) {
         screen->PressKey(VK_END);
         ShiftKey(VK_HOME);
         screen->PressKey(VK_DELETE);
       },
       ""},
      {"Tab into the field selects it all", "100",
       [this](HWND d) {
         // The focus starts on the control before the field, so that it enters by Tab, which
         // selects the whole text. Setting the focus directly, as the loop below does, must not.
         SetFocus(GetDlgItem(d, kAuto));
         screen->PressKey(VK_TAB, '\t');
         screen->TypeText("7");
       },
       "7"},
      {"line breaks and control characters are refused", "1",
       [this](HWND) {
         screen->PressKey(VK_END);
         // Backspace acts as a key, so the character 0x08 that can come with it must not erase
         // anything by itself; otherwise one press could delete twice.
         for (unsigned ch : {0x0Du, 0x0Au, 0x09u, 0x08u, 0x1Bu, 0x7Fu}) platform::InjectChar(ch);
       },
       "1"},
      {"a character beyond ASCII is one character", "1",
       [this](HWND) {
         screen->PressKey(VK_END);
         // The text is kept as UTF-8: 0xE9 takes two bytes and 0x20AC three. One Backspace has to
         // remove all three bytes of the last character, leaving the 1 and the two bytes of the
         // first.
         platform::InjectChar(0xE9);
         platform::InjectChar(0x20AC);
         screen->PressKey(VK_BACK);
       },
       "1\xC3\xA9"},
      {"a click at the left puts the caret first", "100",
       [this](HWND d) {
         RECT r = ScreenRect(GetDlgItem(d, kEdit));
         screen->ClickAt(r.left + 2, (r.top + r.bottom) / 2);
         screen->TypeText("5");
       },
       "5100"},
      {"a click at the right puts the caret last", "100",
       [this](HWND d) {
         RECT r = ScreenRect(GetDlgItem(d, kEdit));
         // Well past the end of the short text but inside the field; the caret must go to the last
         // position and not stay where it was.
         screen->ClickAt(r.right - 3, (r.top + r.bottom) / 2);
         screen->TypeText("5");
       },
       "1005"},
  };
  for (const Case& c : cases) {
    std::string text;
    Run({[&](HWND dialog) {
           SetDlgItemText(dialog, kEdit, c.initial);
           // The case with Backspace at the start counts on this leaving the caret before the
           // first character with nothing selected.
           SetFocus(GetDlgItem(dialog, kEdit));
           c.keys(dialog);
         },
         [&](HWND dialog) { text = Text(dialog, kEdit); }});
    EXPECT_EQ(text, c.expected) << c.what;
  }
}

TEST_F(DialogTest, TypingStopsAtTheFieldsWidthButTheProgramsTextStaysWhole) {
  const std::string digits = "12345678901234567890";
  std::string typed, set;
  Run({[&](HWND dialog) {
         SetFocus(GetDlgItem(dialog, kEdit));
         screen->TypeText(digits);
       },
       [&](HWND dialog) {
         // The typed text must be read before it is replaced by the program's.
         typed = Text(dialog, kEdit);
         SetDlgItemText(dialog, kEdit, digits.c_str());
         set = Text(dialog, kEdit);
       }});
  auto font = platform::DialogFont();
  ASSERT_TRUE(font);
  const int fieldWidth = Scale(23, font->AverageCharWidth(), 4);
  // Without this, a field that refused everything would pass the prefix check below, as an empty
  // text is a prefix too.
  EXPECT_FALSE(typed.empty());
  // Digits that do not fit are refused at the end; the ones already there neither scroll away nor
  // change.
  EXPECT_EQ(digits.substr(0, typed.size()), typed);
  EXPECT_LT(font->TextWidth(typed), fieldWidth);
  // One more digit would have run past the field, border and margins counted.
  EXPECT_GT(font->TextWidth(digits.substr(0, typed.size() + 1)), fieldWidth - 10);
  EXPECT_EQ(set, digits);
}

TEST_F(DialogTest, PaintsTheClassicLook) {
  constexpr COLORREF kFace = RGB(192, 192, 192), kWhite = RGB(255, 255, 255), kBlack = RGB(0, 0, 0);
  std::vector<std::pair<const char*, COLORREF>> seen;
  Run({[&](HWND dialog) {
    CheckDlgButton(dialog, kPlain, BST_CHECKED);
    CheckDlgButton(dialog, kThree, BST_INDETERMINATE);
    platform::Surface s = screen->ReadScreen();
    RECT d = ScreenRect(dialog), plain = ScreenRect(GetDlgItem(dialog, kPlain)),
         three = ScreenRect(GetDlgItem(dialog, kThree)), edit = ScreenRect(GetDlgItem(dialog, kEdit)),
         ok = ScreenRect(GetDlgItem(dialog, IDOK)), cancel = ScreenRect(GetDlgItem(dialog, IDCANCEL));
    // Finds the top of each box from the middle of its control. The probes then add 2 to step over
    // the frame into the inside of the box.
    const int plainBox = (plain.top + plain.bottom) / 2 - 6, threeBox = (three.top + three.bottom) / 2 - 6;
    struct Probe {
      const char* what;
      int x, y;
    } probes[] = {
        {"dialog face", d.left + 2, d.bottom - 2},
        {"edit field inside", edit.left + 3, edit.bottom - 4},
        {"edit field sunken top edge", edit.left + 5, edit.top},
        {"check mark", plain.left + 2 + 4, plainBox + 2 + 4},
        {"empty part of a checked box", plain.left + 2 + 1, plainBox + 2 + 7},
        {"default button frame", ok.left, (ok.top + ok.bottom) / 2},
        {"push button lit edge", cancel.left, (cancel.top + cancel.bottom) / 2},
        {"push button shadow edge", cancel.right - 1, (cancel.top + cancel.bottom) / 2},
    };
    // Colours are collected here and compared after the dialog has closed. Right and bottom edges
    // are exclusive, which is why the shadow is probed at right - 1.
    for (const Probe& p : probes) seen.emplace_back(p.what, s.At(p.x, p.y));
    // The indeterminate box is hatched: neighbours alternate between white and the face.
    const COLORREF a = s.At(three.left + 2, threeBox + 2), b = s.At(three.left + 3, threeBox + 2);
    // Together with the two checks below this means one pixel is white and the other is the face,
    // without fixing which comes first.
    EXPECT_NE(a, b);
    EXPECT_TRUE(a == kWhite || a == kFace);
    EXPECT_TRUE(b == kWhite || b == kFace);
  }});
  // Matched with the probes by position, so both lists must keep the same order; the names serve
  // only the messages.
  const std::vector<std::pair<const char*, COLORREF>> expected = {
      {"dialog face", kFace},           {"edit field inside", kWhite},
      {"edit field sunken top edge", RGB(128, 128, 128)}, {"check mark", kBlack},
      {"empty part of a checked box", kWhite},
      {"default button frame", kBlack},
      {"push button lit edge", kWhite},       {"push button shadow edge", kBlack},
  };
  ASSERT_EQ(seen.size(), expected.size());
  for (size_t i = 0; i < seen.size(); ++i) EXPECT_EQ(seen[i].second, expected[i].second) << seen[i].first;
}

TEST_F(DialogTest, DefaultLookFollowsTheFocusedPushButton) {
  auto isDefault = [](HWND dialog, int id) {
    // The button kind is a number in the low bits of the style, not a flag: BS_AUTOCHECKBOX is 3
    // and contains the bit of BS_DEFPUSHBUTTON, which is 1. Hence the mask and the comparison.
    return (GetWindowLong(GetDlgItem(dialog, id), GWL_STYLE) & BS_TYPEMASK) == BS_DEFPUSHBUTTON;
  };
  std::vector<std::pair<bool, bool>> seen;  // (OK is default, Cancel is default)
  // The style is read right after each SetFocus in the same step, so it must change within that
  // call. Focus on the edit field gives the default back to OK, the button that Enter would then
  // press.
  Run({[&](HWND dialog) {
    seen.emplace_back(isDefault(dialog, IDOK), isDefault(dialog, IDCANCEL));
    SetFocus(GetDlgItem(dialog, IDCANCEL));
    seen.emplace_back(isDefault(dialog, IDOK), isDefault(dialog, IDCANCEL));
    SetFocus(GetDlgItem(dialog, kEdit));
    seen.emplace_back(isDefault(dialog, IDOK), isDefault(dialog, IDCANCEL));
  }});
  EXPECT_EQ(seen, (std::vector<std::pair<bool, bool>>{{true, false}, {false, true}, {true, false}}));
}

TEST_F(DialogTest, FocusComesBackWhenTheDialogIsActivatedAgain) {
  int focus = 0;
  Run({[&](HWND dialog) {
         SetFocus(GetDlgItem(dialog, kEdit));
         screen->Deactivate();
       },
       [&](HWND dialog) {
         // Losing activation must take the focus away first, or the last check would prove
         // nothing.
         EXPECT_EQ(GetFocus(), nullptr);
         POINT c = Centre(GetDlgItem(dialog, kLabel));
         // The label is clicked because it does not take the focus itself, so the focus seen
         // afterwards is the one the dialog remembered.
         screen->ClickAt(c.x, c.y);
       },
       [&](HWND) { focus = FocusId(); }});
  EXPECT_EQ(focus, kEdit);
}

TEST_F(DialogTest, LeavesNoGdiObjectsBehind) {
  const platform::GdiCounts before = platform::GetGdiCounts();
  // The run paints a toggled check box, typed text and a pressed button before closing through OK,
  // so the objects made for each of these must be released by the time the counts are taken again.
  Run({[&](HWND dialog) {
    ClickOn(dialog, kAuto);
    SetFocus(GetDlgItem(dialog, kEdit));
    screen->TypeText("42");
    ClickOn(dialog, IDOK);
  }});
  const platform::GdiCounts after = platform::GetGdiCounts();
  EXPECT_EQ(after.brushes, before.brushes);
  EXPECT_EQ(after.bitmaps, before.bitmaps);
  EXPECT_EQ(after.dcs, before.dcs);
}

}  // namespace
