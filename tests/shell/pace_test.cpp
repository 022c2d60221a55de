// The tour's pace, on the headless driver's virtual clock: each picture (the splash, then every
// frame) stays up at least FrameSeconds while the next is computed, input during that wait ends
// the saver at once, and the wait blocks rather than polls.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/mandelbr.h"
#include "platform/host/inspect.h"
#include "shell/vortiglade.h"
#include "tests/shell/saver_fixture.h"
#include "tests/support/support.h"

namespace {

using testing_support::SaverTest;

constexpr int kW = 160;
constexpr int kH = 120;

// What one run of the program showed, in virtual milliseconds.
struct Shown {
  uint64_t splash = 0;           // when the splash went up
  std::vector<uint64_t> frames;  // when each frame went up
  uint64_t end = 0;              // when the program had ended
  int waits = 0;                 // blocking waits in the driver
};

class PaceTest : public SaverTest {
 protected:

  // The settings file holds line, or nothing when line is null.
  void Settings(const char* line) {
    if (line)
      testing_support::WriteFile(windir.File("control.ini"), std::string("[Vortiglade ScreenSaver]\n") + line + "\n");
  }

  // Runs the whole program from the clock's start. Each picture takes computeMs of virtual time
  // to compute, spent at the first poll after the one before it went up; after `frames` frames
  // a key is struck (0: never; the test's timed events end the run).
  Shown RunSaver(uint64_t start, uint64_t computeMs, size_t frames) {
    Shown run;
    bool computing = false;
    screen->PlaceCursor(5, 5);
    screen->SetClock(start);
    screen->onPresent = [&](HWND, const RECT& r) {
      const bool whole = r.left == 0 && r.top == 0 && r.right == kW && r.bottom == kH;
      if (!theEngine) {
        run.splash = screen->Now();  // the last picture before the engine exists
      } else if (whole) {
        run.frames.push_back(screen->Now());
        if (run.frames.size() == frames) screen->PressKey('Z', 'z');
      }
      computing = true;
    };
    screen->onPoll = [&] {
      if (!computing) return;
      computing = false;
      screen->AdvanceClock(computeMs);
    };
    const int waits = screen->WaitCount();
    EXPECT_EQ(SaverMain(0, nullptr), 0);
    screen->onPresent = nullptr;
    screen->onPoll = nullptr;
    run.end = screen->Now();
    run.waits = screen->WaitCount() - waits;
    return run;
  }
};

// Each picture goes up max(hold, compute) after the one before it: the hold counts from when the
// picture on show went up, not from when the next one was done, and a slow frame is not held
// further. The splash is the first picture. Bad values give the default of 2 seconds.
TEST_F(PaceTest, EachPictureStaysUpForTheHold) {
  struct Case {
    const char* settings;  // the FrameSeconds line, or none
    uint64_t computeMs;
    uint64_t start;  // the clock when the program starts
    uint64_t gapMs;  // from each picture to the next
  } cases[] = {
      {nullptr, 300, 0, 2000},
      {"FrameSeconds=3", 1000, 0, 3000},
      {"FrameSeconds=3", 5000, 0, 5000},
      {"FrameSeconds=3", 3000, 0, 3000},
      {"FrameSeconds=3", 1000, 0x1'0000'0000ull - 4500, 3000},  // the tick count wraps in a hold
      {"FrameSeconds=1", 0, 0, 1000},
      {"FrameSeconds=3600", 10, 0, 3'600'000},
      {"FrameSeconds=0", 700, 0, 700},
      {"FrameSeconds=0", 0, 0, 0},
      {"FrameSeconds= 5", 0, 0, 5000},
      {"FrameSeconds=+4", 0, 0, 4000},
      {"FrameSeconds=5.9", 0, 0, 5000},
      {"FrameSeconds=7 seconds", 0, 0, 7000},
      {"FrameSeconds=", 0, 0, 2000},
      {"FrameSeconds=slow", 0, 0, 2000},
      {"FrameSeconds=-1", 0, 0, 2000},
      {"FrameSeconds=3601", 0, 0, 2000},
      {"FrameSeconds=65539", 0, 0, 2000},  // 3 if it were cut to 16 bits
  };
  for (const Case& c : cases) {
    const std::string name = c.settings ? c.settings : "(no key)";
    SCOPED_TRACE(name + ", compute " + std::to_string(c.computeMs));
    Screen(kW, kH);
    Fresh();
    Settings(c.settings);
    const Shown run = RunSaver(c.start, c.computeMs, 3);
    ASSERT_EQ(run.frames.size(), 3u);
    EXPECT_EQ(run.splash, c.start);
    uint64_t previous = run.splash;
    for (size_t k = 0; k < run.frames.size(); ++k) {
      EXPECT_EQ(run.frames[k] - previous, c.gapMs) << "frame " << k + 1;
      previous = run.frames[k];
    }
    // The key came with the third frame; nothing waits for the hold after it.
    EXPECT_EQ(run.end, run.frames.back() + c.computeMs);
    EXPECT_EQ(theEngine, nullptr);
    EXPECT_EQ(platform::LiveWindowCount(), 0);
  }
}

// The wait is one block in the driver per hold, ended by the timer: nothing polls while a
// picture is on show. With no hold there is no wait at all.
TEST_F(PaceTest, EachHoldIsOneBlockingWait) {
  struct Case {
    const char* settings;
    int waits;
  } cases[] = {{"FrameSeconds=2", 4}, {"FrameSeconds=0", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.settings);
    Screen(kW, kH);
    Fresh();
    Settings(c.settings);
    const Shown run = RunSaver(0, 500, 4);
    ASSERT_EQ(run.frames.size(), 4u);
    EXPECT_EQ(run.waits, c.waits) << "the splash's hold and three frames'";
  }
}

// Input during a hold ends the saver when it comes: the finished frame is dropped unseen and
// nothing waits out the rest of the hold.
TEST_F(PaceTest, InputDuringAHoldClosesAtOnce) {
  struct Case {
    const char* name;
    uint64_t at;    // when the input comes
    size_t frames;  // frames shown before it
    void (*give)(platform::headless::HeadlessDriver&);
  } cases[] = {
      {"a key while the splash is held", 30'000, 0, [](auto& s) { s.PressKey('A', 'a'); }},
      {"the mouse while frame 1 is held", 90'000, 1, [](auto& s) { s.MoveMouse(6, 5); }},
      {"a click while frame 2 is held", 150'001, 2, [](auto& s) { s.Click(); }},
      {"losing the focus while frame 1 is held", 119'999, 1, [](auto& s) { s.Deactivate(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Screen(kW, kH);
    Fresh();
    Settings("FrameSeconds=60");
    platform::headless::HeadlessDriver* s = screen;
    screen->At(c.at, [s, &c] { c.give(*s); });
    const Shown run = RunSaver(0, 1000, 0);
    EXPECT_EQ(run.frames.size(), c.frames);
    EXPECT_EQ(run.end, c.at) << "closed when the input came";
    EXPECT_EQ(platform::LiveWindowCount(), 0);
    EXPECT_EQ(theEngine, nullptr);
    EXPECT_EQ(platform::GetGdiCounts().bitmaps, 0);
  }
}

}  // namespace
