// Configuration mode end to end through the main function: "/c" or "-c" shows the settings dialog
// over the Control Panel's Desktop dialog when there is one, unowned otherwise, and the program
// ends with 0 however the dialog is left. No saver window and no engine are ever made.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "platform/host/inspect.h"
#include "platform/host/module.h"
#include "resources/configure_dialog.h"
#include "shell/vortiglade.h"
#include "tests/support/support.h"

namespace {

// Runs SaverMain with a configuration command line in five situations and inspects the dialog
// while it is up. The test queues a step in screen->script beforehand, because the dialog exists
// only while SaverMain runs. That step notes what it finds in a Seen and then clicks OK or Cancel,
// after which SaverMain can return and the notes are compared with the case.
constexpr char kDialogCaption[] = "Vortiglade Screen Saver";

enum class Desktop { None, DialogClass, OtherClass };

// dialogShown, cursorCount and saverWindow start with values that the checks reject, so a step
// that never ran cannot pass.
struct Seen {
  bool dialogShown = false;
  HWND owner = nullptr;
  bool desktopEnabled = true;
  int cursorCount = 99;
  bool saverWindow = true;
  std::vector<HWND> topLevel;
};

class ConfigModeTest : public testing_support::PlatformTest {
 protected:
  void SetUp() override {
    PlatformTest::SetUp();
    // engineStarted outlives a single test, so it is reset for the later check against 0 to speak
    // of this run.
    ResetEngineStartedForTesting();
  }

  HWND MakeDesktop(Desktop kind) {
    if (kind == Desktop::None) return nullptr;
    const char* cls = MAKEINTATOM(DIALOG_CLASS_ATOM);
    if (kind == Desktop::OtherClass) {
      WNDCLASS wc;
      wc.lpfnWndProc = DefWindowProc;
      wc.lpszClassName = "ControlPanelLookalike";
      RegisterClass(&wc);
      // The name is a string literal, so the pointer stays valid after wc is gone.
      cls = wc.lpszClassName;
    }
    return CreateWindow(cls, "Desktop", WS_POPUP | WS_VISIBLE, 100, 50, 400, 300, nullptr, nullptr, nullptr,
                        nullptr);
  }
};

TEST_F(ConfigModeTest, RunsTheDialogOverTheDesktopDialogAndEndsWithZero) {
  struct Case {
    const char* what;
    const char* commandLine;
    Desktop desktop;
    bool confirm;
  } cases[] = {
      {"no Desktop dialog, OK", "/c", Desktop::None, true},
      {"no Desktop dialog, Cancel", "-c", Desktop::None, false},
      {"owned by the Desktop dialog, OK", "/c", Desktop::DialogClass, true},
      {"owned by the Desktop dialog, Cancel", "-c", Desktop::DialogClass, false},
      {"a Desktop window of another class is no owner", "/c", Desktop::OtherClass, true},
  };
  for (const Case& c : cases) {
    // An earlier OK leaves the file behind, and the Cancel case after it expects none.
    std::remove(windir.File("control.ini").c_str());
    HWND desktop = MakeDesktop(c.desktop);
    Seen seen;
    screen->script.push_back([&] {
      HWND dialog = FindWindow(MAKEINTATOM(DIALOG_CLASS_ATOM), kDialogCaption);
      seen.dialogShown = dialog && IsWindowVisible(dialog);
      // For a top-level popup GetParent returns the owner, so null means an unowned dialog.
      seen.owner = GetParent(dialog);
      seen.desktopEnabled = desktop && IsWindowEnabled(desktop);
      seen.cursorCount = platform::CursorCount();
      seen.saverWindow = FindWindow(kAppName, nullptr) != nullptr;
      seen.topLevel = platform::TopLevelWindows();
      RECT r;
      GetWindowRect(GetDlgItem(dialog, c.confirm ? IDOK : IDCANCEL), &r);
      screen->ClickAt((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    });
    platform::SetCommandLine(c.commandLine);
    EXPECT_EQ(SaverMain(0, nullptr), 0) << c.what;
    // The step holds references to seen, desktop and c, so it must not stay queued beyond this
    // round.
    screen->script.clear();

    EXPECT_TRUE(seen.dialogShown) << c.what;
    EXPECT_EQ(seen.owner, c.desktop == Desktop::DialogClass ? desktop : nullptr) << c.what;
    EXPECT_EQ(seen.cursorCount, 0) << c.what;
    EXPECT_FALSE(seen.saverWindow) << c.what;
    EXPECT_EQ(seen.topLevel.size(), desktop ? 2u : 1u) << c.what;
    EXPECT_EQ(engineStarted, 0) << c.what;
    EXPECT_EQ(FindWindow(MAKEINTATOM(DIALOG_CLASS_ATOM), kDialogCaption), nullptr) << c.what;
    EXPECT_EQ(testing_support::FileExists(windir.File("control.ini")), c.confirm) << c.what;
    if (desktop) {
      // A modal dialog disables its owner, so the window of the dialog class must be disabled
      // meanwhile, and the one that shares just the title must not.
      EXPECT_EQ(seen.desktopEnabled, c.desktop != Desktop::DialogClass) << c.what;
      // The Desktop dialog stays, usable again.
      EXPECT_TRUE(IsWindow(desktop)) << c.what;
      EXPECT_TRUE(IsWindowEnabled(desktop)) << c.what;
      // A window left here would still be found under its title in the next case.
      DestroyWindow(desktop);
    }
  }
}

}  // namespace
