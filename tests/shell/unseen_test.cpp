// The saver while nobody can see it, on the headless driver's virtual clock: the frame in
// progress may finish, then nothing is computed or shown and the program blocks until it can be
// seen again; the tour then goes on with the same frames, each still held for its time on show,
// and input ends it at once in every state.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/mandelbr.h"
#include "platform/host/driver.h"
#include "platform/host/inspect.h"
#include "platform/runtime.h"
#include "shell/vortiglade.h"
#include "tests/support/support.h"

namespace {

using testing_support::PlatformTest;

constexpr int kW = 160;
constexpr int kH = 120;

struct Frame {
  uint64_t at;                  // virtual time it went up
  std::vector<uint32_t> pixels;  // what the window showed
};

struct Showing {
  uint64_t splash = UINT64_MAX;
  std::vector<Frame> frames;
  uint64_t end = 0;
  int status = -1;
};

class UnseenTest : public PlatformTest {
 protected:
  void SetUp() override {
    PlatformTest::SetUp();
    Fresh();
    rt::FixTime(1'000'000);  // every run takes the same tour
  }
  void TearDown() override {
    DestroyEngine();
    Fresh();
    rt::UnfixTime();
    pollHook = nullptr;
    PlatformTest::TearDown();
  }
  static void Fresh() {
    ResetStopForTesting();
    ResetEngineStartedForTesting();
  }
  void Start(const char* frameSeconds) {
    Screen(kW, kH);
    Fresh();
    testing_support::WriteFile(windir.File("control.ini"),
                               std::string("[Vortiglade ScreenSaver]\nFrameSeconds=") + frameSeconds + "\n");
  }

  // Runs the program from the clock's 0; each picture takes computeMs to compute, spent at the
  // first poll after the one before it went up. After `frames` frames a key is struck (0:
  // never; the test's own events end the run).
  Showing RunSaver(uint64_t computeMs, size_t frames) {
    Showing run;
    bool computing = false;
    int polls = 0;
    screen->PlaceCursor(5, 5);
    screen->onPresent = [&](HWND hwnd, const RECT& r) {
      const bool whole = r.left == 0 && r.top == 0 && r.right == kW && r.bottom == kH;
      if (!theEngine) {
        run.splash = screen->Now();
      } else if (whole) {
        run.frames.push_back({screen->Now(), platform::WindowSurface(hwnd)->pixels});
        polls = 0;
        if (run.frames.size() == frames) screen->PressKey('Z', 'z');
      }
      computing = true;
    };
    screen->onPoll = [&] {
      if (pollHook) pollHook(run.frames.size(), ++polls);
      if (!computing) return;
      computing = false;
      screen->AdvanceClock(computeMs);
    };
    run.status = SaverMain(0, nullptr);
    screen->onPresent = nullptr;
    screen->onPoll = nullptr;
    run.end = screen->Now();
    return run;
  }

  // Called on every poll with the frames shown so far and the polls since the last one went up.
  std::function<void(size_t, int)> pollHook;

  // Out of sight from `from` until `to` (0: for good), as a driver reports it.
  void Unseen(uint64_t from, uint64_t to) {
    screen->At(from, [] { platform::ReportVisibility(false); });
    if (to) screen->At(to, [] { platform::ReportVisibility(true); });
  }

  // What the drawing thread has done so far; the workers' share is left out, since a worker
  // may still be finishing a chunk of a frame that has gone.
  static int64_t Drawn() {
    if (!theEngine) return -1;
    const RenderWork w = theEngine->Work();
    return w.rectangles + w.evaluations;
  }
};

// Out of sight in the middle of frame 3 for ten seconds, without a hold: frame 3 finishes, then
// nothing is drawn or traced (the drawing thread's counts stand still and the program waits in
// the driver, blocked) until it can be seen; the tour goes on with the frames it would have
// shown, and a key ends it.
TEST_F(UnseenTest, NothingIsComputedWhileUnseenAndTheTourGoesOnWithTheSameFrames) {
  Start("0");
  const Showing seen = RunSaver(500, 6);
  ASSERT_EQ(seen.status, 0);
  ASSERT_EQ(seen.frames.size(), 6u);

  Start("0");
  // The twentieth poll after frame 2 went up is in the middle of frame 3.
  int64_t drawnAtDark = -1;
  pollHook = [&](size_t shown, int polls) {
    if (shown != 2 || polls != 20 || !platform::HostVisible()) return;
    drawnAtDark = Drawn();
    platform::ReportVisibility(false);
  };
  screen->At(11'200, [] { platform::ReportVisibility(true); });
  int64_t drawnEarly = -2, drawnLate = -3;
  int waitsEarly = 0, waitsLate = 0;
  screen->At(5000, [&] { drawnEarly = Drawn(); waitsEarly = screen->WaitCount(); });
  screen->At(11'199, [&] { drawnLate = Drawn(); waitsLate = screen->WaitCount(); });
  const Showing hidden = RunSaver(500, 6);
  EXPECT_EQ(hidden.status, 0);
  ASSERT_EQ(hidden.frames.size(), 6u);
  const uint64_t expectedAt[] = {500, 1000, 1500, 11'200, 11'700, 12'200};
  for (size_t k = 0; k < 6; ++k) {
    SCOPED_TRACE("frame " + std::to_string(k + 1));
    EXPECT_EQ(hidden.frames[k].at, expectedAt[k]) << "frame 3 was in progress; none more while unseen";
    EXPECT_EQ(hidden.frames[k].pixels, seen.frames[k].pixels) << "the same frame as a run always seen";
  }
  EXPECT_GT(drawnEarly, drawnAtDark) << "frame 3 was in progress when it went dark, and finished";
  EXPECT_EQ(drawnLate, drawnEarly) << "nothing traced while unseen";
  EXPECT_EQ(waitsLate - waitsEarly, 1) << "one blocking wait, no polling, until it is seen";
  EXPECT_EQ(platform::LiveWindowCount(), 0);
}

// The hold counts time on show: a frame held two seconds is up two seconds of time in which it
// could be seen, whenever the screen goes dark, and the frame that was ready meanwhile goes up
// no sooner.
TEST_F(UnseenTest, TheHoldCountsOnlyTimeInSight) {
  struct Case {
    const char* name;
    uint64_t from, to;
    uint64_t expectedAt[4];
  } cases[] = {
      // Unseen, the clock stands still; frames come every 2 s of time in sight.
      {"dark in frame 3's hold, after it was computed", 4500, 14'500, {2000, 4000, 16'000, 18'000}},
      {"dark while frame 2 is drawn, longer than a hold", 2300, 30'000, {2000, 31'700, 33'700, 35'700}},
      {"dark through the splash's hold", 300, 5300, {7000, 9000, 11'000, 13'000}},
      {"dark for an instant", 3000, 3000, {2000, 4000, 6000, 8000}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Start("2");
    Unseen(c.from, c.to);
    const Showing run = RunSaver(300, 4);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.splash, 0u);
    ASSERT_EQ(run.frames.size(), 4u);
    for (size_t k = 0; k < 4; ++k) EXPECT_EQ(run.frames[k].at, c.expectedAt[k]) << "frame " << k + 1;
  }
}

// Input ends the saver when it comes, also while nobody can see it: in the wait, in the hold,
// before the splash was ever shown.
TEST_F(UnseenTest, InputEndsItAtOnceWhileUnseen) {
  struct Case {
    const char* name;
    const char* frameSeconds;
    uint64_t from;  // out of sight from here for good
    uint64_t at;    // the input
    size_t frames;  // frames shown before it
    void (*give)(platform::headless::HeadlessDriver&);
  } cases[] = {
      {"a key in the wait", "0", 1200, 6000, 2, [](auto& s) { s.PressKey('A', 'a'); }},
      {"the mouse in the wait", "0", 1200, 6000, 2, [](auto& s) { s.MoveMouse(9, 9); }},
      {"a click in a hold", "2", 4500, 9000, 2, [](auto& s) { s.Click(); }},
      {"losing the focus in a hold", "2", 4500, 9000, 2, [](auto& s) { s.Deactivate(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Start(c.frameSeconds);
    Unseen(c.from, 0);
    platform::headless::HeadlessDriver* s = screen;
    screen->At(c.at, [s, &c] { c.give(*s); });
    const Showing run = RunSaver(500, 0);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.frames.size(), c.frames);
    EXPECT_EQ(run.end, c.at) << "closed when the input came";
    EXPECT_EQ(platform::LiveWindowCount(), 0);
    EXPECT_EQ(theEngine, nullptr);
  }
}

// Started where nobody can see it, the saver shows nothing, not even its splash, until it can be
// seen; then it starts as it always does.
TEST_F(UnseenTest, StartedUnseenItWaitsBeforeTheSplash) {
  Start("0");
  platform::ReportVisibility(false);
  screen->At(7000, [] { platform::ReportVisibility(true); });
  const Showing run = RunSaver(500, 2);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.splash, 7000u);
  ASSERT_EQ(run.frames.size(), 2u);
  EXPECT_EQ(run.frames[0].at, 7500u);
}

}  // namespace
