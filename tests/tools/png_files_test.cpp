// The recorder's frames on disk where someone else has a hand in the folder: links planted at a
// frame's name and at every temporary name are replaced or passed by, never written through, in
// both ways of writing (an unnamed file linked into place, and a named temporary); recorders
// killed mid-frame leave nothing that outlives the next write in that folder.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>

#include "platform/host/files.h"
#include "tests/support/support.h"
#include "tools/png.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

std::set<std::string> Names(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename());
  return names;
}

platform::Surface Picture(int width, int height) {
  platform::Surface s;
  s.Resize(width, height);
  uint32_t x = 99;
  for (uint32_t& p : s.pixels) p = (x = x * 1103515245u + 12345u) >> 8;
  return s;
}

bool IsPng(const std::string& bytes) { return bytes.rfind("\x89PNG\r\n\x1a\n", 0) == 0 && bytes.size() > 60; }

// The serial of the next temporary name this process makes.
unsigned NextSerial(const std::string& dir) {
  const int dirFd = open(dir.c_str(), O_RDONLY | O_DIRECTORY);
  std::string probe;
  const int fd = platform::files::CreateTemporary(dirFd, "probe", 0600, &probe);
  close(fd);
  unlinkat(dirFd, probe.c_str(), 0);
  close(dirFd);
  const size_t dot = probe.rfind('.', probe.size() - 5);
  return static_cast<unsigned>(std::stoul(probe.substr(dot + 1))) + 1;
}

class PngFilesTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override { platform::files::AllowUnnamedFiles(GetParam()); }
  void TearDown() override { platform::files::AllowUnnamedFiles(true); }
  TempDir dir;
  TempDir elsewhere;
  std::string victim = elsewhere.File("precious");
};

TEST_P(PngFilesTest, PlantedLinksAreNeverWrittenThrough) {
  WriteFile(victim, "precious");
  const std::string frame = dir.File("frame-0001.png");
  fs::create_symlink(victim, frame);
  const unsigned next = NextSerial(dir.path());
  for (unsigned serial = next; serial < next + 300; ++serial) {
    fs::create_symlink(victim, dir.File(platform::files::TemporaryName("frame-0001.png", serial)));
  }
  std::string why;
  ASSERT_TRUE(tools::WritePng(Picture(32, 24), frame, &why)) << why;
  EXPECT_EQ(ReadFile(victim), "precious");
  EXPECT_FALSE(fs::is_symlink(frame)) << "the link at the frame's name is replaced";
  EXPECT_TRUE(IsPng(ReadFile(frame)));
  EXPECT_EQ(Names(dir.path()).size(), 301u) << "only the frame and the planted links";
}

// Temporaries of recorders that are gone go at the first write in their folder; a live one's,
// other names, and what is not a regular file stay.
TEST_P(PngFilesTest, TheFirstWriteInAFolderClearsDeadRecordersTemporaries) {
  const pid_t dead = fork();
  ASSERT_GE(dead, 0);
  if (dead == 0) _exit(0);
  waitpid(dead, nullptr, 0);
  const std::string d = std::to_string(dead), live = std::to_string(getppid());
  const std::set<std::string> gone{".frame-0007.png." + d + ".0.tmp", ".frame-0100.png." + d + ".31.tmp"};
  std::set<std::string> kept{".frame-0007.png." + live + ".0.tmp", ".notes.txt." + d + ".0.tmp",
                             "frame-0007.png." + d + ".0.tmp"};
  for (const std::string& name : gone) WriteFile(dir.File(name), "partial");
  for (const std::string& name : kept) WriteFile(dir.File(name), "someone's");
  const std::string linkLike = ".frame-0008.png." + d + ".0.tmp";
  fs::create_symlink(victim, dir.File(linkLike));
  kept.insert(linkLike);
  // Another folder first, so the clearing is not already done for this one.
  std::string why;
  ASSERT_TRUE(tools::WritePng(Picture(8, 8), elsewhere.File("frame-0001.png"), &why)) << why;
  ASSERT_TRUE(tools::WritePng(Picture(8, 8), dir.File("frame-0001.png"), &why)) << why;
  std::set<std::string> expected = kept;
  expected.insert("frame-0001.png");
  EXPECT_EQ(Names(dir.path()), expected);
}

// SIGKILL at random points of many frames' writes: every frame name holds a whole PNG, and
// whatever a killed writer left is gone after the next write in the folder.
TEST_P(PngFilesTest, KilledWritersLeaveNothingPastTheNextWrite) {
  const platform::Surface big = Picture(800, 600);
  const std::string frame = dir.File("frame-0001.png");
  std::string why;
  ASSERT_TRUE(tools::WritePng(big, frame, &why)) << why;
  unsigned seed = 20261220;
  for (int round = 0; round < 20; ++round) {
    const pid_t writer = fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
      for (;;) tools::WritePng(big, frame, nullptr);
    }
    seed = seed * 1103515245u + 12345u;
    usleep((seed >> 8) % 30000);  // not a wait for anything: where this write dies
    kill(writer, SIGKILL);
    waitpid(writer, nullptr, 0);
    ASSERT_TRUE(IsPng(ReadFile(frame))) << "round " << round;
  }
  ASSERT_TRUE(tools::WritePng(Picture(8, 8), elsewhere.File("frame-0001.png"), &why)) << why;
  ASSERT_TRUE(tools::WritePng(big, frame, &why)) << why;
  EXPECT_EQ(Names(dir.path()), std::set<std::string>{"frame-0001.png"});
}

INSTANTIATE_TEST_SUITE_P(BothWays, PngFilesTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& way) {
                           return way.param ? "UnnamedFile" : "NamedTemporary";
                         });

}  // namespace
