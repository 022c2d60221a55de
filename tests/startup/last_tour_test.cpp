// The last tour kept: its file's text both ways, where it lives, that it is replaced whole with
// no temporary left, and that what a watched run leaves records the same frames again.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/mandelbr.h"
#include "last_tour.h"
#include "shell/vortiglade.h"
#include "tests/support/support.h"
#include "tools/recorder.h"

namespace {

using platform::startup::LastTour;
using testing_support::ReadFile;
using testing_support::TempDir;

// The values are picked to be easy to damage. The seed 4000000000 is above 2147483647, the largest
// signed 32-bit number; " 2,5 " must keep its outer blanks, and "=3" must come back whole although
// it begins with the separator.
TEST(LastTourText, ReadsBackWhatIsWritten) {
  LastTour t;
  t.seed = 4000000000u;
  t.width = 1920;
  t.height = 1080;
  t.frames = 17;
  t.settings = {{"MaxIterations", "150"}, {"ZoomFactor", " 2,5 "}, {"ShowStatus", "1"}, {"FrameSeconds", "=3"}};
  LastTour back;
  std::string error;
  ASSERT_TRUE(platform::startup::ParseLastTour(platform::startup::FormatLastTour(t), &back, &error)) << error;
  EXPECT_EQ(back.seed, t.seed);
  EXPECT_EQ(back.width, t.width);
  EXPECT_EQ(back.height, t.height);
  EXPECT_EQ(back.frames, t.frames);
  EXPECT_EQ(back.settings, t.settings);
}

// Apart from the empty text, each sample is complete but for one fault, so the refusal can be put
// down to that fault. Settings are not among the missing parts: a tour without them is read back
// in IsReplacedWholeAndLeavesNoTemporary.
TEST(LastTourText, RefusesWhatIsNoTour) {
  const char* bad[] = {
      "",
      "seed=1\nsize=640x480\n",                      // no frames
      "seed=1\nframes=3\n",                          // no size
      "size=640x480\nframes=3\n",                    // no seed
      "seed=-1\nsize=640x480\nframes=3\n",
      "seed=4294967296\nsize=640x480\nframes=3\n",   // beyond 32 bits
      "seed=1\nsize=640x\nframes=3\n",
      "seed=1\nsize=640x480\nframes=0\n",
      "seed=1\nsize=640x480\nframes=3x\n",
      "seed=1\nsize=640x480\nframes=3\njunk\n",
  };
  for (const char* text : bad) {
    LastTour t;
    std::string error;
    EXPECT_FALSE(platform::startup::ParseLastTour(text, &t, &error)) << text;
    // A refusal must also give the caller a message to show.
    EXPECT_FALSE(error.empty()) << text;
  }
}

// The environment belongs to the whole process, so both variables are saved before each test and
// put back after it; otherwise later tests would look for the state folder in the wrong place.
class LastTourFile : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = Get("XDG_STATE_HOME");
    savedHome_ = Get("HOME");
  }
  void TearDown() override {
    Put("XDG_STATE_HOME", saved_);
    Put("HOME", savedHome_);
  }
  // A leading equals sign marks a variable that is set, which keeps unset apart from set but
  // empty: unset gives "", empty gives "=", and "/x" gives "=/x". Put relies on this and skips the
  // first character.
  static std::string Get(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(1, '=') + v : "";
  }
  static void Put(const char* name, const std::string& value) {
    if (value.empty()) unsetenv(name);
    else setenv(name, value.c_str() + 1, 1);
  }
  std::string saved_, savedHome_;
};

TEST_F(LastTourFile, LivesInTheStateFolder) {
  setenv("HOME", "/home/someone", 1);
  setenv("XDG_STATE_HOME", "/var/state", 1);
  // An absolute XDG_STATE_HOME wins over HOME.
  EXPECT_EQ(platform::startup::LastTourPath(), "/var/state/vortiglade/last-tour");
  // A relative or empty XDG_STATE_HOME is to be ignored.
  setenv("XDG_STATE_HOME", "state", 1);
  EXPECT_EQ(platform::startup::LastTourPath(), "/home/someone/.local/state/vortiglade/last-tour");
  setenv("XDG_STATE_HOME", "", 1);
  EXPECT_EQ(platform::startup::LastTourPath(), "/home/someone/.local/state/vortiglade/last-tour");
  unsetenv("HOME");
  // With XDG_STATE_HOME still empty and HOME gone there is no place left, and the answer is an
  // empty path, which WriteLastTour refuses with false.
  EXPECT_EQ(platform::startup::LastTourPath(), "");
}

TEST_F(LastTourFile, IsReplacedWholeAndLeavesNoTemporary) {
  TempDir dir;
  // Neither folder exists yet, so the first write has to make both.
  const std::string path = dir.File("deep/er/last-tour");
  LastTour t;
  t.seed = 5;
  t.width = 64;
  t.height = 48;
  t.frames = 2;
  ASSERT_TRUE(platform::startup::WriteLastTour(t, path));
  // What a saver killed while writing left: its writer is gone, so it goes.
  long deadPid = 4194303;
  while (deadPid > 2 && kill(static_cast<pid_t>(deadPid), 0) == 0) --deadPid;
  // The temporary's name carries its writer's process id, here one picked as no longer running.
  const std::string leftover = dir.File("deep/er/.last-tour." + std::to_string(deadPid) + ".0.tmp");
  testing_support::WriteFile(leftover, "half");
  // A different count from the first write, so reading back 3 proves that the second write
  // replaced the file.
  t.frames = 3;
  ASSERT_TRUE(platform::startup::WriteLastTour(t, path));
  EXPECT_FALSE(testing_support::FileExists(leftover));
  LastTour back;
  std::string error;
  ASSERT_TRUE(platform::startup::ParseLastTour(ReadFile(path), &back, &error)) << error;
  EXPECT_EQ(back.frames, 3);
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  // Readable and writable by the owner only.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // The iterator also lists names that begin with a dot, so a forgotten temporary would be
  // counted.
  size_t entries = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.File("deep/er"))) ++entries;
  EXPECT_EQ(entries, 1u) << "nothing but the file";
  // A folder that cannot be made: false, nothing else.
  testing_support::WriteFile(dir.File("file"), "x");
  // "file" is a regular file, so no folder of that name can be made.
  EXPECT_FALSE(platform::startup::WriteLastTour(t, dir.File("file/last-tour")));
  EXPECT_FALSE(platform::startup::WriteLastTour(t, ""));
}

// Recording runs the engine, whose stop flag and started count are process-wide, so an earlier
// test's run must not leak into this one.
class LastTourRun : public testing_support::PlatformTest {
 protected:
  void SetUp() override {
    PlatformTest::SetUp();
    ResetStopForTesting();
    ResetEngineStartedForTesting();
  }
};

// What a watched run leaves is what --last records again: the same frames, up to the one on show.
TEST_F(LastTourRun, TheRecorderReplaysTheWatchedTour) {
  TempDir first, again, state;
  testing_support::WriteFile(windir.File("control.ini"), "[Vortiglade ScreenSaver]\nMaxIterations=60\nZoomFactor=3\n");
  std::optional<LastTour> tour;
  {
    // The watcher has to exist while the tour is recorded, and is asked for the tour before it
    // goes. The block ends its life here, so the replay below runs without it.
    platform::startup::TourWatcher watcher;
    tools::RecordOptions o;
    o.width = 80;
    o.height = 60;
    o.time = 777;
    o.frames = 3;
    o.out = first.path();
    std::string error;
    ASSERT_EQ(tools::RecordTour(o, &error), 0) << error;
    tour = watcher.Take();
  }
  ASSERT_TRUE(tour);
  EXPECT_EQ(tour->seed, 777u);
  EXPECT_EQ(tour->width, 80);
  EXPECT_EQ(tour->height, 60);
  EXPECT_EQ(tour->frames, 3);
  // Settings absent from the file are recorded too, with the values in force, so a replay does not
  // depend on defaults. The comparison includes their order.
  const std::vector<std::pair<std::string, std::string>> read = {
      {"MaxIterations", "60"}, {"ZoomFactor", "3"}, {"ShowStatus", "0"}, {"FrameSeconds", "2"}};
  EXPECT_EQ(tour->settings, read);
  const std::string path = state.File("vortiglade/last-tour");
  ASSERT_TRUE(platform::startup::WriteLastTour(*tour, path));

  // The file's settings changed since: the tour keeps what the engine had.
  testing_support::WriteFile(windir.File("control.ini"), "[Vortiglade ScreenSaver]\nMaxIterations=900\n");
  // Size, time and frame count are not set here, so 80 by 60, 777 and 3 can reach the replay only
  // through the saved tour.
  tools::RecordOptions o;
  std::string error;
  ASSERT_TRUE(tools::ParseRecordArgs({"--last", "--out", again.path()}, &o, &error)) << error;
  ASSERT_TRUE(tools::TakeLastTour(path, &o, &error)) << error;
  // The first recording used the engine's process-wide state, so it is reset again before the
  // second.
  ResetStopForTesting();
  ResetEngineStartedForTesting();
  ASSERT_EQ(tools::RecordTour(o, &error), 0) << error;
  for (const char* name : {"frame-0001.png", "frame-0002.png", "frame-0003.png"})
    EXPECT_EQ(ReadFile(again.File(name)), ReadFile(first.File(name))) << name;
  // The replay stops at the recorded count of 3.
  EXPECT_FALSE(testing_support::FileExists(again.File("frame-0004.png")));

  EXPECT_FALSE(tools::TakeLastTour(state.File("none"), &o, &error));
  EXPECT_NE(error.find("no last tour"), std::string::npos) << error;
}

}  // namespace
