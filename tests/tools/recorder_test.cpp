// The tour recorder: its command line, that a tour replays from its seed, and that a frame file
// is whole or absent whatever stops the writing.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <sched.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <sstream>
#include <thread>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "engine/mandelbr.h"
#include "shell/vortiglade.h"
#include "tests/support/support.h"
#include "tools/png.h"
#include "tools/recorder.h"

namespace {

using testing_support::PlatformTest;
using testing_support::ReadFile;
using testing_support::TempDir;

TEST(RecorderArgs, ParsesAndRejects) {
  struct Case {
    std::vector<std::string> args;
    bool ok;
  } cases[] = {
      {{"--size", "640x480", "--time", "5", "--frames", "3", "--out", "d"}, true},
      {{"--out", "d", "--frames", "1", "--time", "0", "--size", "16x16"}, true},
      {{"--size", "640x480", "--time", "5", "--frames", "3"}, true},  // each has a default
      {{}, true},
      {{"--out", "d"}, true},
      {{"--last"}, true},
      {{"--last", "--out", "d", "--video", "v.webm", "--fps", "60"}, true},
      {{"--last", "--size", "640x480"}, false},  // the last tour has its own
      {{"--last", "--time", "5"}, false},
      {{"--last", "--frames", "5"}, false},
      {{"--last", "--zoom-factor", "3"}, false},
      {{"--last", "--status"}, false},
      {{"--video", "v.webm"}, true},
      {{"--video", "V.MP4"}, true},
      {{"--video", "v.gif"}, false},
      {{"--video", ".webm"}, false},
      {{"--video"}, false},
      {{"--fps", "0"}, false},
      {{"--fps", "121"}, false},
      {{"--fps", "1"}, true},
      {{"--max-iterations", "999", "--zoom-factor", "3", "--status", "--frame-seconds", "0"}, true},
      {{"--max-iterations"}, false},
      {{"--size", "640", "--time", "5", "--frames", "3", "--out", "d"}, false},
      {{"--size", "0x480", "--time", "5", "--frames", "3", "--out", "d"}, false},
      {{"--size", "640x480x2", "--time", "5", "--frames", "3", "--out", "d"}, false},
      {{"--size", "640x480", "--time", "-1", "--frames", "3", "--out", "d"}, false},
      {{"--size", "640x480", "--time", "1.5", "--frames", "3", "--out", "d"}, false},
      {{"--size", "640x480", "--time", "5", "--frames", "0", "--out", "d"}, false},
      {{"--size", "640x480", "--time", "5", "--frames", "3", "--out"}, false},
      {{"--size", "640x480", "--time", "5", "--frames", "3", "--out", "d", "--fast"}, false},
  };
  for (const Case& c : cases) {
    tools::RecordOptions o;
    std::string error;
    std::string joined;
    for (auto& a : c.args) joined += a + " ";
    EXPECT_EQ(tools::ParseRecordArgs(c.args, &o, &error), c.ok) << joined;
    EXPECT_EQ(error.empty(), c.ok) << joined;
  }
  tools::RecordOptions o;
  std::string error;
  ASSERT_TRUE(tools::ParseRecordArgs({"--size", "320x200", "--time", "77", "--frames", "4", "--out", "x"}, &o, &error));
  EXPECT_EQ(o.width, 320);
  EXPECT_EQ(o.height, 200);
  EXPECT_EQ(o.time, 77);
  EXPECT_EQ(o.frames, 4);
  EXPECT_EQ(o.out, "x");
  EXPECT_TRUE(o.pngs);
  EXPECT_TRUE(o.video.empty());
  EXPECT_TRUE(o.settings.empty());
}

TEST(RecorderArgs, DefaultsForPeople) {
  tools::RecordOptions o;
  std::string error;
  const std::time_t before = std::time(nullptr);
  ASSERT_TRUE(tools::ParseRecordArgs({}, &o, &error)) << error;
  EXPECT_EQ(o.width, 1280);
  EXPECT_EQ(o.height, 720);
  EXPECT_GE(o.time, before);
  EXPECT_LE(o.time, std::time(nullptr));
  EXPECT_EQ(o.frames, 8);
  EXPECT_EQ(o.out, "tour");
  EXPECT_TRUE(o.pngs);
  EXPECT_EQ(o.fps, 30);
  EXPECT_FALSE(o.last);
  // A video alone writes no frames; frames too when a folder is named.
  tools::RecordOptions v;
  ASSERT_TRUE(tools::ParseRecordArgs({"--video", "a.webm"}, &v, &error)) << error;
  EXPECT_FALSE(v.pngs);
  tools::RecordOptions both;
  ASSERT_TRUE(tools::ParseRecordArgs({"--video", "a.webm", "--out", "f"}, &both, &error)) << error;
  EXPECT_TRUE(both.pngs);
  EXPECT_EQ(both.out, "f");
  tools::RecordOptions s;
  ASSERT_TRUE(tools::ParseRecordArgs({"--zoom-factor", "3", "--status", "--no-status", "--max-iterations", "50"}, &s,
                                     &error));
  const std::vector<std::pair<std::string, std::string>> settings = {
      {"ZoomFactor", "3"}, {"ShowStatus", "0"}, {"MaxIterations", "50"}};
  EXPECT_EQ(s.settings, settings);
}

// Every name in a folder.
std::set<std::string> Names(const TempDir& dir) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) names.insert(entry.path().filename());
  return names;
}

bool IsWholePng(const std::string& bytes) {
  static const std::string kEnd("IEND\xAE\x42\x60\x82", 8);
  return bytes.rfind("\x89PNG\r\n\x1A\n", 0) == 0 && bytes.size() > kEnd.size() &&
         bytes.compare(bytes.size() - kEnd.size(), kEnd.size(), kEnd) == 0;
}

// Files may grow only this far while it is in force: beyond it a write fails as on a full disk.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    previousSignal_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved_;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, previousSignal_);
  }

 private:
  rlimit saved_{};
  void (*previousSignal_)(int) = nullptr;
};

// An image that does not compress much: some kilobytes of PNG.
platform::Surface Noise() {
  platform::Surface s;
  s.Resize(64, 64);
  uint32_t x = 12345;
  for (uint32_t& p : s.pixels) p = (x = x * 1103515245u + 12345u) >> 8;
  return s;
}

TEST(RecorderPng, AFullDiskLeavesTheOldFrameAndNoTemporary) {
  TempDir dir;
  const std::string frame = dir.File("frame-0001.png");
  testing_support::WriteFile(frame, "old");
  const platform::Surface image = Noise();
  std::string why;
  {
    FileSizeLimit full(1000);
    EXPECT_FALSE(tools::WritePng(image, frame, &why));
  }
  EXPECT_FALSE(why.empty());
  EXPECT_EQ(ReadFile(frame), "old");
  EXPECT_EQ(Names(dir), std::set<std::string>{"frame-0001.png"});
  ASSERT_TRUE(tools::WritePng(image, frame, &why)) << why;
  EXPECT_TRUE(IsWholePng(ReadFile(frame)));
  EXPECT_EQ(Names(dir), std::set<std::string>{"frame-0001.png"});
}

// SIGTERM arriving in the middle of a frame's write (here: as the file crosses a size limit)
// ends the recorder as SIGTERM does, with no part of the frame left behind.
TEST(RecorderDeathTest, SigtermWhileAFrameIsWrittenLeavesNoPartOfIt) {
  TempDir dir;
  const std::string frame = dir.File("frame-0001.png");
  testing_support::WriteFile(frame, "old");
  EXPECT_EXIT(
      {
        std::signal(SIGXFSZ, [](int) { std::raise(SIGTERM); });
        rlimit limit{};
        getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = 2000;
        setrlimit(RLIMIT_FSIZE, &limit);
        tools::RecordOptions o;
        o.width = 320;
        o.height = 240;
        o.time = 1;
        o.frames = 3;
        o.out = dir.path();
        std::string error;
        tools::RecordTour(o, &error);
        std::fprintf(stderr, "the recorder was not stopped: %s\n", error.c_str());
        std::exit(0);
      },
      testing::KilledBySignal(SIGTERM), "");
  EXPECT_EQ(ReadFile(frame), "old");
  EXPECT_EQ(Names(dir), std::set<std::string>{"frame-0001.png"});
}

class RecorderTest : public PlatformTest {
 protected:
  void SetUp() override {
    PlatformTest::SetUp();
    ResetStopForTesting();
    ResetEngineStartedForTesting();
  }
  std::vector<std::string> Record(std::time_t seed, const TempDir& dir) {
    ResetStopForTesting();
    ResetEngineStartedForTesting();
    tools::RecordOptions o;
    o.width = 96;
    o.height = 72;
    o.time = seed;
    o.frames = 4;
    o.out = dir.path();
    std::string error;
    EXPECT_EQ(tools::RecordTour(o, &error), 0) << error;
    std::vector<std::string> frames;
    for (int i = 1; i <= 4; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "frame-%04d.png", i);
      frames.push_back(ReadFile(dir.File(name)));
      EXPECT_FALSE(frames.back().empty()) << name;
    }
    EXPECT_FALSE(testing_support::FileExists(dir.File("frame-0005.png")));
    for (const std::string& f : frames) EXPECT_TRUE(IsWholePng(f));
    EXPECT_EQ(Names(dir).size(), 4u) << "no temporaries left";
    return frames;
  }
};

TEST_F(RecorderTest, TheSameSeedReplaysAndAnotherSeedTravelsElsewhere) {
  TempDir a, b, c;
  auto first = Record(1234, a);
  auto again = Record(1234, b);
  auto other = Record(98765, c);
  EXPECT_EQ(first, again);
  EXPECT_EQ(first[0], other[0]) << "the first frame is always the full view";
  EXPECT_NE(first[1], other[1]);
  EXPECT_EQ(theEngine, nullptr) << "the program ended by its ordinary close path";
}

// The recorder runs on the headless driver's virtual clock: every frame is still held (four
// holds of an hour here, the splash's among them), the holds cost no wall time, and the frames
// are the same whatever FrameSeconds says.
TEST_F(RecorderTest, FramesDoNotDependOnThePaceAndHoldsCostNoWallTime) {
  TempDir a, b, c;
  const auto paced = Record(4321, a);
  testing_support::WriteFile(windir.File("control.ini"), "[Vortiglade ScreenSaver]\nFrameSeconds=0\n");
  EXPECT_EQ(Record(4321, b), paced);
  testing_support::WriteFile(windir.File("control.ini"), "[Vortiglade ScreenSaver]\nFrameSeconds=3600\n");
  EXPECT_EQ(Record(4321, c), paced);
  auto& recorded = dynamic_cast<platform::headless::HeadlessDriver&>(platform::GetDriver());
  EXPECT_EQ(recorded.Now(), 4ull * 3600 * 1000);
}

TEST_F(RecorderTest, AFolderThatCannotBeMadeIsAClearError) {
  TempDir dir;
  testing_support::WriteFile(dir.File("file"), "x");
  tools::RecordOptions o;
  o.out = dir.File("file") + "/sub";
  std::string error;
  EXPECT_EQ(tools::RecordTour(o, &error), 1);
  EXPECT_NE(error.find("cannot make the folder"), std::string::npos) << error;
}

// Frames are written while the next one is computed; one that cannot be written (here a folder
// stands in its place) ends the run with the reason, and no later frame is written.
TEST_F(RecorderTest, AFrameThatCannotBeWrittenEndsTheRun) {
  TempDir dir;
  ASSERT_EQ(mkdir(dir.File("frame-0002.png").c_str(), 0755), 0);
  tools::RecordOptions o;
  o.width = 48;
  o.height = 36;
  o.time = 5;
  o.frames = 5;
  o.out = dir.path();
  std::string error;
  EXPECT_EQ(tools::RecordTour(o, &error), 1);
  EXPECT_NE(error.find("cannot write " + dir.File("frame-0002.png")), std::string::npos) << error;
  EXPECT_FALSE(ReadFile(dir.File("frame-0001.png")).empty());
  EXPECT_FALSE(testing_support::FileExists(dir.File("frame-0003.png")));
  EXPECT_EQ(theEngine, nullptr) << "the program ended by its ordinary close path";
}

}  // namespace

namespace {

// Nice value and scheduling policy of each thread of a process, from /proc (fields 19 and 41
// of each stat line).
struct Scheduling {
  int nice = 0;
  int policy = 0;
};
std::vector<Scheduling> ThreadsOf(pid_t pid) {
  std::vector<Scheduling> out;
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(tasks, ec)) {
    std::ifstream f(entry.path() / "stat");
    std::string line;
    if (!std::getline(f, line) || line.rfind(')') == std::string::npos) continue;
    std::istringstream rest(line.substr(line.rfind(')') + 2));  // the name may hold blanks
    std::vector<std::string> fields;
    for (std::string v; rest >> v;) fields.push_back(v);
    if (fields.size() > 38) out.push_back({std::stoi(fields[16]), std::stoi(fields[38])});
  }
  return out;
}

int Idle(const std::vector<Scheduling>& threads) {
  int n = 0;
  for (const Scheduling& s : threads) n += s.policy == SCHED_IDLE && s.nice == 19;
  return n;
}

// Records a long tour in a child process with three workers and VG_PRIORITY as given, and reads
// its threads' priorities back once the workers are there: the drawing thread, the frame writer
// and the three workers. A worker lowers itself once it runs, niceness first, so the reading
// waits (within the deadline) until idleWorkers of them have done so, and until the first frame
// is written: the engine starts no frame before every worker has set its priority, so a worker
// that wrongly lowers itself has done so by then.
std::vector<Scheduling> RecorderThreads(const char* priority, int idleWorkers) {
  TempDir dir;
  const pid_t child = fork();
  if (child == 0) {
    setenv("VG_THREADS", "3", 1);
    if (priority) setenv("VG_PRIORITY", priority, 1);
    else unsetenv("VG_PRIORITY");
    tools::RecordOptions o;
    o.width = 1024;
    o.height = 768;
    o.time = 5;
    o.frames = 100000;
    o.out = dir.path();
    std::string error;
    tools::RecordTour(o, &error);
    _exit(0);
  }
  std::vector<Scheduling> threads;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < deadline) {
    const bool framed = testing_support::FileExists(dir.File("frame-0001.png"));
    threads = ThreadsOf(child);
    if (framed && threads.size() >= 5 && Idle(threads) >= idleWorkers) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  return threads;
}

}  // namespace

// The recorder is a job the user asked for: its workers run at the ordinary priority by default
// (the saver's run at the lowest), and VG_PRIORITY sets either.
TEST_F(RecorderTest, WorkersRunAtTheOrdinaryPriorityUnlessAskedOtherwise) {
  for (const char* priority : {static_cast<const char*>(nullptr), "ordinary", "lowest"}) {
    SCOPED_TRACE(priority ? priority : "(unset)");
    const int idle = priority && std::string(priority) == "lowest" ? 3 : 0;
    const std::vector<Scheduling> threads = RecorderThreads(priority, idle);
    ASSERT_EQ(threads.size(), 5u);
    EXPECT_EQ(Idle(threads), idle);
    for (const Scheduling& s : threads)
      if (!(s.policy == SCHED_IDLE && s.nice == 19)) {
        EXPECT_EQ(s.policy, SCHED_OTHER);
        EXPECT_EQ(s.nice, 0);
      }
  }
}
