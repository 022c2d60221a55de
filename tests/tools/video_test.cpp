// The video writer on its own: what names and sizes it takes, that a finished video is there
// and an unfinished one is not. (Its frames against the PNG frames: tests/e2e/test_record_video.sh.)
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/host/files.h"
#include "platform/host/surface.h"
#include "tests/support/support.h"
#include "tools/video.h"

namespace {

using testing_support::FileExists;
using testing_support::ReadFile;
using testing_support::TempDir;

// Fills the picture from each pixel's index times a large odd number, so neighbouring pixels
// differ widely, and adds the seed so that pictures of one size with different seeds differ. The
// mask keeps the top byte zero, leaving 8 bits for each of the three colours. The same arguments
// give the same picture on every run.
platform::Surface Picture(int w, int h, uint32_t seed) {
  platform::Surface s;
  s.width = w;
  s.height = h;
  s.pixels.resize(static_cast<size_t>(w) * h);
  for (size_t i = 0; i < s.pixels.size(); ++i) s.pixels[i] = (static_cast<uint32_t>(i) * 2654435761u + seed) & 0xFFFFFF;
  return s;
}

TEST(VideoWriter, NamesAndSizesItTakes) {
  EXPECT_TRUE(tools::IsVideoName("a.webm"));
  EXPECT_TRUE(tools::IsVideoName("dir/A.MP4"));
  // An ending alone is refused because nothing stands before the dot; "webm" below has no dot at
  // all.
  EXPECT_FALSE(tools::IsVideoName(".webm"));
  EXPECT_FALSE(tools::IsVideoName("a.gif"));
  EXPECT_FALSE(tools::IsVideoName("webm"));
  TempDir dir;
  std::string error;
  EXPECT_EQ(tools::VideoWriter::Open(dir.File("a.gif"), 64, 48, 10, &error), nullptr);
  EXPECT_NE(error.find(".webm"), std::string::npos) << error;
  // Emptied before each attempt, so that the check after it sees only the message of that attempt.
  error.clear();
  // 65 is refused for .mp4 because of its odd width; the next test opens a .webm of the same width
  // and expects it to work.
  EXPECT_EQ(tools::VideoWriter::Open(dir.File("odd.mp4"), 65, 48, 10, &error), nullptr);
  EXPECT_NE(error.find("even"), std::string::npos) << error;
  EXPECT_FALSE(FileExists(dir.File("odd.mp4")));
  error.clear();
  EXPECT_EQ(tools::VideoWriter::Open(dir.File("no/such/folder/a.webm"), 64, 48, 10, &error), nullptr);
  EXPECT_FALSE(error.empty());
}

TEST(VideoWriter, AFinishedVideoIsThereAndAnUnfinishedOneIsNot) {
  TempDir dir;
  for (const char* name : {"t.webm", "t.mp4", "odd.webm"}) {
    // Only the third name gets the odd width, so both containers are tried at 64 and WebM at 65 as
    // well.
    const int w = std::string(name) == "odd.webm" ? 65 : 64;
    std::string error;
    auto video = tools::VideoWriter::Open(dir.File(name), w, 48, 10, &error);
    ASSERT_NE(video, nullptr) << name << ": " << error;
    // Held for 3 video frames, which at 10 frames a second is 0.3 seconds.
    ASSERT_TRUE(video->Add(Picture(w, 48, 1), 3, &error)) << error;
    ASSERT_TRUE(video->Add(Picture(w, 48, 2), 0, &error)) << error;  // at least one video frame
    // Two pixels wider keeps an even width even (64 becomes 66), so the refusal comes from the
    // changed size and not from an odd one. The Finish that follows must still succeed: a refused
    // frame does not spoil the video.
    EXPECT_FALSE(video->Add(Picture(w + 2, 48, 3), 1, &error)) << "a frame of another size";
    ASSERT_TRUE(video->Finish(&error)) << error;
    // The writer is destroyed before the file is read, which also shows that destruction after
    // Finish leaves the video in place.
    video.reset();
    const std::string bytes = ReadFile(dir.File(name));
    ASSERT_GT(bytes.size(), 100u) << name;
    if (std::string(name).find(".webm") != std::string::npos) {
      EXPECT_EQ(bytes.substr(0, 4), std::string("\x1A\x45\xDF\xA3", 4)) << "an EBML (WebM) file";
    } else {
      // An MP4 file opens with a box whose first four bytes are its length, so the type is found
      // at offset 4.
      EXPECT_EQ(bytes.substr(4, 4), "ftyp") << "an MP4 file";
    }
  }
  std::string error;
  auto video = tools::VideoWriter::Open(dir.File("gone.webm"), 64, 48, 10, &error);
  ASSERT_NE(video, nullptr) << error;
  ASSERT_TRUE(video->Add(Picture(64, 48, 1), 1, &error)) << error;
  // Destroying the writer without Finish is what abandons the video.
  video.reset();
  EXPECT_FALSE(FileExists(dir.File("gone.webm"))) << "a video never finished is removed";
}

// The name is given once the video is whole, replacing a file or a link there without
// following it, the same with unnamed files and with temporary names.
TEST(VideoWriter, TheNameIsTakenWholeAndNeverThroughALink) {
  for (bool unnamed : {true, false}) {
    // The switch outlives the loop's pass, so it is set at the start of each one and put back to
    // true after the loop for the tests that follow.
    platform::files::AllowUnnamedFiles(unnamed);
    TempDir dir;
    const std::string victim = dir.File("victim");
    testing_support::WriteFile(victim, "keep");
    ASSERT_EQ(symlink(victim.c_str(), dir.File("v.webm").c_str()), 0);
    std::string error;
    auto video = tools::VideoWriter::Open(dir.File("v.webm"), 32, 32, 5, &error);
    ASSERT_NE(video, nullptr) << error;
    ASSERT_TRUE(video->Add(Picture(32, 32, 7), 2, &error)) << error;
    // is_symlink looks at the name itself and not at its target, so this holds only while the
    // planted link is still there.
    EXPECT_TRUE(std::filesystem::is_symlink(dir.File("v.webm"))) << "not named before it is whole";
    ASSERT_TRUE(video->Finish(&error)) << error;
    video.reset();
    EXPECT_EQ(ReadFile(victim), "keep") << (unnamed ? "unnamed" : "temporary");
    EXPECT_FALSE(std::filesystem::is_symlink(dir.File("v.webm")));
    EXPECT_GT(ReadFile(dir.File("v.webm")).size(), 100u);
    size_t entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) ++entries;
    EXPECT_EQ(entries, 2u) << "the video and the victim, no temporary";
  }
  platform::files::AllowUnnamedFiles(true);
}

}  // namespace
