// The general saver window and application: which inputs close the window, where it sits, the
// cursor counter, and the choice of mode from the command line.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "platform/host/inspect.h"
#include "platform/host/module.h"
#include "shell/scrnsav.h"
#include "tests/support/support.h"

namespace {

using testing_support::PlatformTest;

// Builds saver windows on the headless screen, gives them messages or input, and counts the
// WM_CLOSE messages that land in the queue. Make returns a window with its queue already emptied,
// so closes counted afterwards come from the test's own input. The test owns the window it gets
// and must delete it.
class SaverWindowTest : public PlatformTest {
 protected:
  // A saver window created and set up, with the pointer at (50, 60) when it was set up.
  TScrnSavWindow* Make() {
    // The pointer has to be in place before the window is set up: a later move counts as input
    // only if it differs from this point.
    screen->PlaceCursor(50, 60);
    auto* w = new TScrnSavWindow(nullptr, nullptr, nullptr);
    EXPECT_TRUE(w->Create());
    w->Show(SW_SHOW);
    Drain();
    return w;
  }
  // Messages are removed but not dispatched, so nothing left over from creating and showing the
  // window is acted on or counted later.
  static void Drain() {
    MSG m;
    while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
    }
  }
  // Takes out all messages waiting for hwnd and counts the closes among them. Since none is
  // dispatched, the window survives its own WM_CLOSE and the next case starts with an empty queue.
  static int PendingCloses(HWND hwnd) {
    MSG m;
    int n = 0;
    while (PeekMessage(&m, hwnd, 0, 0, PM_REMOVE)) n += m.message == WM_CLOSE;
    return n;
  }
};

// One window serves all the rows. That works because input posts its close instead of destroying
// the window: SendMessage runs the handler at once, and PendingCloses removes the close before
// anything acts on it.
TEST_F(SaverWindowTest, ResponseTable) {
  struct Case {
    const char* what;
    UINT msg;
    // For WM_ACTIVATE only the low word is the state; the high word tells whether the window is
    // minimized. MAKEWPARAM(WA_INACTIVE, 1) is 0x10000, so comparing the whole value with
    // WA_INACTIVE, which is 0, would miss that deactivation. For WM_SYSCOMMAND the low four bits
    // belong to the system and must be masked off before comparing, hence the row with
    // SC_SCREENSAVE | 0xF.
    WPARAM wp;
    LPARAM lp;
    int closes;
  } cases[] = {
      {"move to the initial point", WM_MOUSEMOVE, 0, MAKELPARAM(50, 60), 0},
      {"move one pixel right", WM_MOUSEMOVE, 0, MAKELPARAM(51, 60), 1},
      {"move one pixel up", WM_MOUSEMOVE, 0, MAKELPARAM(50, 59), 1},
      {"left button", WM_LBUTTONDOWN, 0, 0, 1},
      {"right button", WM_RBUTTONDOWN, 0, 0, 1},
      {"middle button", WM_MBUTTONDOWN, 0, 0, 1},
      {"left button up", WM_LBUTTONUP, 0, 0, 0},
      {"right button up", WM_RBUTTONUP, 0, 0, 0},
      {"double click", WM_LBUTTONDBLCLK, 0, 0, 0},
      {"key down", WM_KEYDOWN, 'A', 0, 1},
      {"alt key down", WM_SYSKEYDOWN, 'X', 0, 1},
      {"key up", WM_KEYUP, 'A', 0, 0},
      {"character", WM_CHAR, 'a', 0, 0},
      {"deactivated", WM_ACTIVATE, WA_INACTIVE, 0, 1},
      {"deactivated while minimized (high word)", WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 1), 0, 1},
      {"deactivated while minimized (lParam)", WM_ACTIVATE, WA_INACTIVE, MAKELPARAM(0, 1), 1},
      {"activated", WM_ACTIVATE, WA_ACTIVE, 0, 0},
      {"activated by click", WM_ACTIVATE, WA_CLICKACTIVE, 0, 0},
      {"program loses activation", WM_ACTIVATEAPP, 0, 0, 1},
      {"program gains activation", WM_ACTIVATEAPP, 1, 0, 0},
      {"screen saver command", WM_SYSCOMMAND, SC_SCREENSAVE, 0, 0},
      {"screen saver command, low bits", WM_SYSCOMMAND, SC_SCREENSAVE | 0xF, 0, 0},
      {"paint", WM_PAINT, 0, 0, 0},
  };
  TScrnSavWindow* w = Make();
  for (const Case& c : cases) {
    SendMessage(w->GetHandle(), c.msg, c.wp, c.lp);
    EXPECT_EQ(PendingCloses(w->GetHandle()), c.closes) << c.what;
    // Also catches a handler that destroys the window directly, which a count of closes alone
    // would not show.
    EXPECT_TRUE(IsWindow(w->GetHandle())) << c.what;
  }
  delete w;
}

TEST_F(SaverWindowTest, OtherSystemCommandsGetTheDefault) {
  TScrnSavWindow* w = Make();
  HWND h = w->GetHandle();
  SendMessage(h, WM_SYSCOMMAND, 0xF100, 0);  // the window menu: nothing to do
  EXPECT_TRUE(IsWindow(h));
  // Default handling of SC_CLOSE sends WM_CLOSE instead of posting it, so the window is gone when
  // SendMessage returns, with no message loop run. The C++ object outlives it and still needs the
  // delete.
  SendMessage(h, WM_SYSCOMMAND, SC_CLOSE, 0);
  EXPECT_FALSE(IsWindow(h));
  delete w;
}

TEST_F(SaverWindowTest, SeveralInputsPostSeveralClosesAndTheFirstCloses) {
  TScrnSavWindow* w = Make();
  HWND h = w->GetHandle();
  screen->MoveMouse(70, 80);
  screen->PressKey('Q', 'q');
  screen->Click();
  MSG m;
  int closes = 0;
  while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
    // Counted before the dispatch, because dispatching a close can destroy the window.
    if (m.message == WM_CLOSE) ++closes;
    DispatchMessage(&m);
  }
  EXPECT_EQ(closes, 3);
  EXPECT_FALSE(IsWindow(h));
  delete w;
}

// Two screen sizes, so that a fixed size could not pass. The Attr values are set between
// construction and Create, and none of them matches the expected rectangle, so Create has to
// override all four.
TEST_F(SaverWindowTest, CoversTheDesktopWhateverItWasCreatedWith) {
  for (auto [sw, sh] : {std::pair{800, 600}, std::pair{1280, 1024}}) {
    Screen(sw, sh);
    auto* w = new TScrnSavWindow(nullptr, nullptr, nullptr);
    w->Attr.X = 17;
    w->Attr.Y = -4;
    w->Attr.W = 33;
    w->Attr.H = 5;
    ASSERT_TRUE(w->Create());
    RECT r;
    GetWindowRect(w->GetHandle(), &r);
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.top, 0);
    EXPECT_EQ(r.right, sw);
    EXPECT_EQ(r.bottom, sh);
    // WS_VISIBLE is masked out because only the kind of window matters here. The comparison is
    // exact: a caption or border bit would fail it.
    EXPECT_EQ(static_cast<DWORD>(GetWindowLong(w->GetHandle(), GWL_STYLE)) & ~WS_VISIBLE, WS_POPUP);
    delete w;
  }
}

TEST_F(SaverWindowTest, ClassHasNoIconSavesBitsAndNeverErases) {
  TScrnSavWindow* w = Make();
  WNDCLASS wc;
  ASSERT_TRUE(GetClassInfo(nullptr, "OWLScreenSaverClass", &wc));
  // Exact again: an additional class style bit would fail this.
  EXPECT_EQ(wc.style, CS_DBLCLKS | CS_SAVEBITS);
  EXPECT_EQ(wc.hIcon, nullptr);
  EXPECT_EQ(reinterpret_cast<HGDIOBJ>(wc.hbrBackground), GetStockObject(NULL_BRUSH));
  // With nothing drawn, the screen under it still shows.
  EXPECT_EQ(screen->ReadScreen().At(5, 5), platform::kDesktopColor);
  delete w;
}

// Create is never called here, so the hiding belongs to the object's constructor and destructor,
// not to the window. The cursor shows while the counter is 0 or more; the constructor takes it
// from 0 to -1 and the delete gives that one back.
TEST_F(SaverWindowTest, CursorIsHiddenWhileTheWindowLives) {
  ASSERT_EQ(platform::CursorCount(), 0);
  auto* w = new TScrnSavWindow(nullptr, nullptr, nullptr);
  EXPECT_EQ(platform::CursorCount(), -1) << "hidden before the window exists";
  EXPECT_FALSE(screen->CursorVisible());
  delete w;
  EXPECT_EQ(platform::CursorCount(), 0);
  EXPECT_TRUE(screen->CursorVisible());
}

// ---- The application's modes ----------------------------------------------------------------

struct ProbeApp : TScrnSavApp {
  ProbeApp() : TScrnSavApp("ScreenSaver.Probe") {}
  // Counts the call, then does the normal work, so the run under test goes on as it would without
  // the probe.
  void CreateSaverWindow() override {
    ++saverWindowsMade;
    TScrnSavApp::CreateSaverWindow();
  }
  void CreateConfigDialog() override {
    ++configDialogsMade;
    TScrnSavApp::CreateConfigDialog();
  }
  int saverWindowsMade = 0;
  int configDialogsMade = 0;
};

// The pair is the command line and whether it must choose configuration mode.
class ModeTest : public PlatformTest, public ::testing::WithParamInterface<std::pair<const char*, bool>> {};

TEST_P(ModeTest, CommandLineChoosesTheModeByExactMatch) {
  auto [cmd, config] = GetParam();
  platform::SetCommandLine(cmd);
  screen->PlaceCursor(5, 5);
  // In saver mode the first wait gets a key press, which ends the run.
  screen->script.push_back([&] { screen->PressKey('K', 'k'); });
  // Copied out of the app, because the cursor counter and the live windows are checked only after
  // the app has been destroyed.
  int status;
  int windows, dialogs;
  {
    ProbeApp app;
    status = app.Run();
    windows = app.saverWindowsMade;
    dialogs = app.configDialogsMade;
    EXPECT_EQ(app.configMode, config ? 1 : 0);
  }
  EXPECT_EQ(status, 0);
  EXPECT_EQ(windows, config ? 0 : 1);
  EXPECT_EQ(dialogs, config ? 1 : 0);
  EXPECT_EQ(platform::CursorCount(), 0) << "the cursor counter is back where it started";
  EXPECT_EQ(platform::LiveWindowCount(), 0);
}

// A window that always has idle work, so only the mode can make the idle hook answer 0.
struct BusyWindow : TScrnSavWindow {
  BusyWindow() : TScrnSavWindow(nullptr, nullptr, nullptr) {}
  int16_t IdleStep() override {
    ++steps;
    return 1;
  }
  int steps = 0;
};

TEST_F(SaverWindowTest, IdleHookAsksTheWindowOnlyInSaverMode) {
  TScrnSavApp app("ScreenSaver.Probe");
  BusyWindow window;
  // The window is set even for configuration mode, so a false answer there cannot come from a
  // missing window.
  app.saverWindow = &window;
  app.configMode = 1;
  EXPECT_FALSE(app.IdleAction(0)) << "configuration mode has no idle work";
  EXPECT_EQ(window.steps, 0);
  app.configMode = 0;
  EXPECT_TRUE(app.IdleAction(0));
  EXPECT_TRUE(app.IdleAction(12345)) << "the count is not looked at";
  EXPECT_EQ(window.steps, 2);
  // Locals are destroyed in reverse order, window before app. Clearing the pointer keeps the app's
  // destructor from meeting a window that is gone and was never on the heap.
  app.saverWindow = nullptr;
}

INSTANTIATE_TEST_SUITE_P(
    Switches, ModeTest,
    ::testing::Values(std::pair{"/c", true}, std::pair{"-c", true}, std::pair{"/C", false}, std::pair{"-C", false},
                      std::pair{" /c", false}, std::pair{"/c ", false}, std::pair{"/cx", false},
                      std::pair{"/c /s", false}, std::pair{"/s", false}, std::pair{"", false},
                      std::pair{"c", false}),
    [](const ::testing::TestParamInfo<std::pair<const char*, bool>>& test) {
      // Test names may hold only letters, digits and underscores, and must be unique. "/c" and
      // "-c" both become "xc", so the index tells them apart: n0_xc and n1_xc. "/c /s" gives
      // n7_xc_xs, and the empty command line n9_empty.
      std::string name;
      for (const char* p = test.param.first; *p; ++p)
        name += std::isalnum(static_cast<unsigned char>(*p)) ? std::string(1, *p) : (*p == ' ' ? "_" : "x");
      // Appended, not "n" + ...: GCC 12 at -O3 warns of a false overlap (-Wrestrict) in that.
      std::string label = "n";
      label += std::to_string(test.index);
      label += '_';
      label += name.empty() ? std::string("empty") : name;
      return label;
    });

}  // namespace
