// The product's saver window: the splash, engine creation from idle time, the close path and
// the cursor steps; and the whole program run on a headless screen.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "engine/mandelbr.h"
#include "platform/host/inspect.h"
#include "platform/host/module.h"
#include "shell/vortiglade.h"
#include "tests/shell/failing_new.h"
#include "tests/shell/saver_fixture.h"
#include "tests/support/support.h"

namespace {

using testing_support::SaverTest;

// Drives the saver window by calling IdleStep directly and watches the drawing through the
// onPresent hook; other tests check the window class, run SaverMain as a whole and read a section
// of the built executable. On a window with a handle, the first step draws the splash, makes
// theEngine and renders a frame, and later steps render one frame each. A step returns 1 until a
// stop is requested and 0 from then on. theEngine and engineStarted live outside the window
// object, but deleting the window deletes the engine.
constexpr COLORREF kCyan = RGB(0, 255, 255);

class FractalWindowTest : public SaverTest {
 protected:
  // The caller owns the window and must delete it. The check is an EXPECT because a gtest ASSERT
  // cannot be used in a function that returns a value.
  TMyScrnSavWindow* Make() {
    auto* w = new TMyScrnSavWindow(nullptr, kAppName, nullptr);
    EXPECT_TRUE(w->Create());
    w->Show(SW_SHOW);
    return w;
  }
};

TEST_F(FractalWindowTest, SplashIsCentredWithTruncatingDivision) {
  // The splash is placed at (w - 320) / 2 and (h - 240) / 2, so 800 by 600 gives 240 and 180. A
  // width of 319 gives -1 / 2, which truncates to 0, where rounding down would give -1.
  struct Case {
    int w, h, x, y;
  } cases[] = {{640, 480, 160, 120}, {800, 600, 240, 180}, {1024, 768, 352, 264}, {319, 480, 0, 120}};
  for (const Case& c : cases) {
    Screen(c.w, c.h);
    Fresh();
    std::vector<RECT> presents;
    screen->onPresent = [&](HWND, const RECT& r) { presents.push_back(r); };
    TMyScrnSavWindow* w = Make();
    presents.clear();  // the black erase of the first showing
    RequestStop();     // so the step renders nothing and only the splash is drawn
    EXPECT_EQ(w->IdleStep(), 0);
    ASSERT_EQ(presents.size(), 1u) << c.w;
    EXPECT_EQ(presents[0].left, c.x) << c.w;
    EXPECT_EQ(presents[0].top, c.y) << c.w;
    EXPECT_EQ(screen->ReadScreen().At(c.x + 2, c.y + 2), kCyan);
    EXPECT_EQ(screen->ReadScreen().At(c.w - 1, 0), 0u) << "black around it";
    EXPECT_EQ(engineStarted, 1);
    delete w;
    EXPECT_EQ(theEngine, nullptr) << "the destructor deletes the engine";
  }
}

// The application's saver window is known by the product's name, as its title and as its
// class, whose attributes are the general saver window's with a black background.
TEST_F(FractalWindowTest, ProductWindowIsNamedAfterTheApplication) {
  Screen(64, 48);
  TMyScrnSavApp app("ScreenSaver.Vortiglade");
  app.CreateSaverWindow();
  ASSERT_NE(app.saverWindow, nullptr);
  // CreateSaverWindow makes just the object; the handle comes from Create, so GetHandle has to
  // follow it.
  ASSERT_TRUE(app.saverWindow->Create());
  HWND h = app.saverWindow->GetHandle();
  EXPECT_EQ(FindWindow("ScreenSaver.Vortiglade", "ScreenSaver.Vortiglade"), h);
  EXPECT_EQ(FindWindow("OWLScreenSaverClass", nullptr), nullptr) << "not the general class";
  char title[64] = "";
  GetWindowText(h, title, sizeof title);
  EXPECT_STREQ(title, "ScreenSaver.Vortiglade");
  WNDCLASS wc;
  ASSERT_TRUE(GetClassInfo(nullptr, "ScreenSaver.Vortiglade", &wc));
  EXPECT_EQ(wc.style, CS_DBLCLKS | CS_SAVEBITS);
  EXPECT_EQ(wc.hIcon, nullptr);
  EXPECT_EQ(reinterpret_cast<HGDIOBJ>(wc.hbrBackground), GetStockObject(BLACK_BRUSH));
  delete app.saverWindow;
  // The test has deleted the window itself, so app must not keep the stale pointer.
  app.saverWindow = nullptr;
}

// Memory runs out as the engine is made: the exception leaves IdleStep after the splash, with
// nothing kept and engineStarted still 0, so the next call draws the splash again and tries again.
TEST_F(FractalWindowTest, AnEngineThatCannotBeMadeIsTriedAgain) {
  Screen(640, 480);
  TMyScrnSavWindow* w = Make();
  std::vector<RECT> presents;
  screen->onPresent = [&](HWND, const RECT& r) { presents.push_back(r); };
  // Taken after Make, so the window's own objects are in both counts and a difference can come
  // only from the failed step.
  const platform::GdiCounts base = platform::GetGdiCounts();
  presents.clear();
  // The failure is chosen by size, so the splash can still allocate blocks of other sizes before
  // the engine's turn comes.
  failing_new::FailNextOfSize(sizeof(Mandelbrot));
  EXPECT_THROW(w->IdleStep(), std::bad_alloc);
  EXPECT_FALSE(failing_new::Pending()) << "the engine's allocation was the one that failed";
  EXPECT_EQ(theEngine, nullptr);
  EXPECT_EQ(engineStarted, 0);
  ASSERT_EQ(presents.size(), 1u) << "the splash, and no frame";
  EXPECT_EQ(presents[0].left, 160);
  const platform::GdiCounts after = platform::GetGdiCounts();
  EXPECT_EQ(after.bitmaps, base.bitmaps);
  EXPECT_EQ(after.dcs, base.dcs);

  presents.clear();
  RequestStop();  // the next call makes the engine but renders nothing
  EXPECT_EQ(w->IdleStep(), 0);
  ASSERT_EQ(presents.size(), 1u) << "the splash again";
  EXPECT_EQ(presents[0].left, 160);
  EXPECT_NE(theEngine, nullptr);
  EXPECT_EQ(engineStarted, 1);
  delete w;
}

TEST_F(FractalWindowTest, SplashAndEngineComeOnceThenEveryCallSteps) {
  Screen(64, 48);
  TMyScrnSavWindow* w = Make();
  int presents = 0;
  screen->onPresent = [&](HWND, const RECT&) { ++presents; };
  EXPECT_EQ(w->IdleStep(), 1);
  Mandelbrot* first = theEngine;
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(presents, 2) << "the splash, then the first frame";
  EXPECT_EQ(w->IdleStep(), 1);
  EXPECT_EQ(theEngine, first) << "no second engine";
  EXPECT_EQ(presents, 3) << "one more frame, no splash";
  delete w;
}

TEST_F(FractalWindowTest, IdleWithoutAHandleDrawsNothingAndOnlySteps) {
  // Without Create there is no handle, so IdleStep passes over the splash and the engine and
  // merely answers whether a stop was requested.
  auto* w = new TMyScrnSavWindow(nullptr, kAppName, nullptr);
  EXPECT_EQ(w->IdleStep(), 1) << "no engine and no stop";
  EXPECT_EQ(theEngine, nullptr);
  EXPECT_EQ(engineStarted, 0);
  RequestStop();
  EXPECT_EQ(w->IdleStep(), 0);
  delete w;
}

TEST_F(FractalWindowTest, CloseStopsTheEngineAndShowsTheCursor) {
  Screen(64, 48);
  // Counted from 0, the cursor goes to -1 in Make, back to 0 at the close and to 1 when the object
  // is deleted.
  int before = platform::CursorCount();
  TMyScrnSavWindow* w = Make();
  EXPECT_EQ(platform::CursorCount(), before - 1);
  w->IdleStep();
  HWND h = w->GetHandle();
  // SendMessage returns after the message has been handled, so the window is already gone at the
  // next line.
  SendMessage(h, WM_CLOSE, 0, 0);
  EXPECT_FALSE(IsWindow(h));
  EXPECT_EQ(platform::CursorCount(), before);
  EXPECT_NE(theEngine, nullptr) << "the engine lives until the window object goes";
  EXPECT_EQ(w->IdleStep(), 0) << "after the close every step answers 0";
  delete w;
  EXPECT_EQ(theEngine, nullptr);
  EXPECT_EQ(platform::CursorCount(), before + 1) << "one step down, two up";
}

TEST_F(FractalWindowTest, InputDuringTheFirstFrameLeavesTheSplashOnScreen) {
  Screen(640, 480);
  screen->PlaceCursor(10, 10);
  TMyScrnSavWindow* w = Make();
  int frames = 0;
  // Width tells a frame from the splash here: a frame covers all 640 pixels, the splash 320.
  screen->onPresent = [&](HWND, const RECT& r) { frames += r.right - r.left == 640; };
  screen->onPoll = [&] {
    // theEngine is set once the splash has been drawn, so the mouse moves during the first frame.
    // One pixel, from 10 to 11, is enough to close the window.
    if (theEngine) {
      screen->onPoll = nullptr;
      screen->MoveMouse(11, 10);
    }
  };
  EXPECT_EQ(w->IdleStep(), 0);
  EXPECT_EQ(frames, 0) << "the frame in progress is dropped unseen";
  EXPECT_FALSE(IsWindow(w->GetHandle()));
  delete w;
}

TEST_F(FractalWindowTest, TheProgramRunsUntilAKeyAndEndsWithStatusZero) {
  Screen(160, 120);
  screen->PlaceCursor(3, 3);
  int frames = 0;
  screen->onPresent = [&](HWND, const RECT& r) {
    // The screen is narrower than the splash, so width alone might not tell them apart; the test
    // of theEngine leaves the splash out, as no engine exists yet. The key comes with the third
    // frame, and the count of exactly 3 below shows that no fourth follows.
    if (theEngine && r.right - r.left == 160 && ++frames == 3) screen->PressKey('Z', 'z');
  };
  platform::SetCommandLine("");
  int cursor = platform::CursorCount();
  EXPECT_EQ(SaverMain(0, nullptr), 0);
  EXPECT_EQ(frames, 3);
  EXPECT_EQ(theEngine, nullptr);
  EXPECT_EQ(platform::LiveWindowCount(), 0);
  EXPECT_EQ(platform::CursorCount(), cursor + 1);
  platform::GdiCounts counts = platform::GetGdiCounts();
  EXPECT_EQ(counts.bitmaps, 0);
  EXPECT_EQ(counts.dcs, 0);
}

TEST(ModuleDescription, IsTheFirstEntryOfItsTableInTheExecutable) {
  std::string exe = std::string(VG_BUILD_DIR_PATH) + "/shell/vortiglade";
  testing_support::TempDir dir;
  std::string out = dir.File("nrestab.bin");
  // objcopy writes the raw bytes of that one section to a file. The quotes keep paths with spaces
  // in one piece.
  std::string cmd = "objcopy -O binary --only-section=.nrestab '" + exe + "' '" + out + "'";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  std::string bytes = testing_support::ReadFile(out);
  // The entry takes 24 bytes: one for the length, 20 of text, two for a number and a closing 0.
  ASSERT_GE(bytes.size(), 24u);
  EXPECT_EQ(static_cast<unsigned char>(bytes[0]), 20);
  EXPECT_EQ(bytes.substr(1, 20), "SCRNSAVE :Vortiglade");
  // The number is stored low byte first. The casts are needed because a signed char would turn 199
  // into -57.
  EXPECT_EQ(static_cast<unsigned char>(bytes[21]) | (static_cast<unsigned char>(bytes[22]) << 8), 199);
  EXPECT_EQ(bytes[23], 0) << "the table ends after the description";
}

}  // namespace
