// Double clicks: made by the core for windows whose class asks for them, and in an edit control
// the word under a double click selected (words broken at blanks only).
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "platform/drivers/headless.h"
#include "platform/winapi.h"
#include "tests/support/support.h"

namespace {

std::vector<UINT>& Seen() {
  static std::vector<UINT> seen;
  return seen;
}
LRESULT ProbeProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_LBUTTONDOWN || msg == WM_LBUTTONDBLCLK || msg == WM_RBUTTONDOWN || msg == WM_RBUTTONDBLCLK)
    Seen().push_back(msg);
  return DefWindowProc(hwnd, msg, wParam, lParam);
}

class EditClickTest : public testing_support::PlatformTest {
 protected:
  void SetUp() override {
    PlatformTest::SetUp();
    Screen(400, 300);
    Seen().clear();
  }
  HWND Popup(const char* cls, UINT style) {
    WNDCLASS wc;
    wc.style = style;
    wc.lpfnWndProc = ProbeProc;
    wc.hInstance = GetModuleInstance();
    wc.lpszClassName = cls;
    RegisterClass(&wc);
    HWND w = CreateWindow(cls, "", WS_POPUP, 0, 0, 400, 300, nullptr, nullptr, GetModuleInstance(), nullptr);
    ShowWindow(w, SW_SHOW);
    Pump();
    return w;
  }
  void Pump() {
    MSG m;
    while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&m);
  }
  void ClickAt(int x, int y) {
    screen->ClickAt(x, y);
    Pump();
  }
  static std::pair<int, int> Selection(HWND edit) {
    const auto sel = static_cast<uintptr_t>(SendMessage(edit, EM_GETSEL, 0, 0));
    return {static_cast<int>(LOWORD(sel)), static_cast<int>(HIWORD(sel))};
  }
};

TEST_F(EditClickTest, OnlyAClassThatAsksGetsDoubleClicks) {
  struct Case {
    const char* cls;
    UINT style;
    int secondX;
    uint64_t pauseMs;
    UINT second;
  } cases[] = {
      {"Dbl", CS_DBLCLKS, 50, 0, WM_LBUTTONDBLCLK},
      {"Dbl", CS_DBLCLKS, 52, 500, WM_LBUTTONDBLCLK},  // at the edges of time and distance
      {"Dbl", CS_DBLCLKS, 53, 0, WM_LBUTTONDOWN},      // too far
      {"Dbl", CS_DBLCLKS, 50, 501, WM_LBUTTONDOWN},    // too late
      {"Plain", 0, 50, 0, WM_LBUTTONDOWN},
  };
  for (const Case& c : cases) {
    platform::ResetWindowSystem();
    Screen(400, 300);
    HWND w = Popup(c.cls, c.style);
    screen->AdvanceClock(10000);  // nothing left of an earlier press
    Seen().clear();
    ClickAt(50, 50);
    screen->AdvanceClock(c.pauseMs);
    ClickAt(c.secondX, 50);
    ASSERT_EQ(Seen().size(), 2u) << c.cls << " " << c.secondX << " " << c.pauseMs;
    EXPECT_EQ(Seen()[0], static_cast<UINT>(WM_LBUTTONDOWN));
    EXPECT_EQ(Seen()[1], c.second) << c.cls << " " << c.secondX << " " << c.pauseMs;
    DestroyWindow(w);
  }
  // A third press is a new first one; another button is no pair with the first.
  platform::ResetWindowSystem();
  Screen(400, 300);
  Popup("Dbl", CS_DBLCLKS);
  screen->AdvanceClock(10000);
  Seen().clear();
  ClickAt(50, 50);
  ClickAt(50, 50);
  ClickAt(50, 50);
  screen->ClickAt(50, 50, platform::MouseButton::Right);
  Pump();
  const std::vector<UINT> want = {WM_LBUTTONDOWN, WM_LBUTTONDBLCLK, WM_LBUTTONDOWN, WM_RBUTTONDOWN};
  EXPECT_EQ(Seen(), want);
}

TEST_F(EditClickTest, ADoubleClickSelectsTheWordUnderIt) {
  HWND w = Popup("Holder", 0);
  const std::string text = "ab 2.5  1e3";
  HWND edit = CreateWindow("EDIT", text.c_str(), WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, 0, 0, 300, 20, w, nullptr,
                           nullptr, nullptr);
  ASSERT_NE(edit, nullptr);
  SetFocus(edit);
  Pump();
  // Where a single click puts the caret, for every x: the x of each caret position.
  std::map<int, int> xOf;
  for (int x = 0; x < 300; ++x) {
    screen->AdvanceClock(1000);
    ClickAt(x, 10);
    const auto [a, b] = Selection(edit);
    ASSERT_EQ(a, b) << "a single click selects nothing";
    if (!xOf.count(a)) xOf[a] = x;
  }
  ASSERT_EQ(static_cast<int>(xOf.size()), static_cast<int>(text.size()) + 1) << "every caret position reached";
  // x just right of caret position i: over character i.
  auto over = [&](int i) { return xOf[i] + 1; };
  struct Case {
    int x;
    int start, end;
    const char* what;
  } cases[] = {
      {over(4), 3, 6, "inside a number: all of 2.5"},
      {over(3), 3, 6, "on its first character"},
      {over(0), 0, 2, "the first word"},
      {over(9), 8, 11, "1e3"},
      {over(7), 6, 8, "between two blanks: the blanks"},
      {299, 8, 11, "past the end: the last word"},
  };
  for (const Case& c : cases) {
    screen->AdvanceClock(1000);
    ClickAt(c.x, 10);
    ClickAt(c.x, 10);
    EXPECT_EQ(Selection(edit), std::make_pair(c.start, c.end)) << c.what;
  }
  // Typing replaces the selected word.
  screen->AdvanceClock(1000);
  ClickAt(over(4), 10);
  ClickAt(over(4), 10);
  screen->TypeText("7");
  Pump();
  char now[32];
  GetWindowText(edit, now, sizeof now);
  EXPECT_STREQ(now, "ab 7  1e3");
  // Two clicks far enough apart in time only move the caret.
  screen->AdvanceClock(1000);
  ClickAt(over(4), 10);
  screen->AdvanceClock(600);
  ClickAt(over(4), 10);
  const auto [a, b] = Selection(edit);
  EXPECT_EQ(a, b);
}

}  // namespace
