// The saver's options: what each command line asks for (help, version, where to draw, settings
// for the run), and what the engine then uses, with control.ini left as it was.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "options.h"
#include "platform/host/run_options.h"
#include "tests/engine/engine_support.h"

namespace {

using platform::startup::Options;
using platform::startup::ParseOptions;
using Settings = std::vector<std::pair<std::string, std::string>>;

TEST(OptionsTest, WhatEachCommandLineAsksFor) {
  using A = Options::Action;
  using P = Options::Placement;
  struct Case {
    std::vector<std::string> args;
    A action;
    P placement;
    std::string windowId;
    Settings settings;
    std::vector<std::string> warnings;
  } cases[] = {
      {{}, A::Run, P::Screen, "", {}, {}},
      {{"/c"}, A::Run, P::Screen, "", {}, {}},  // the dialog is the program's own switch
      {{"--help"}, A::Help, P::Screen, "", {}, {}},
      {{"-h"}, A::Help, P::Screen, "", {}, {}},
      {{"-help"}, A::Help, P::Screen, "", {}, {}},
      {{"--version"}, A::Version, P::Screen, "", {}, {}},
      {{"--window", "--version", "--help"}, A::Version, P::Window, "", {}, {}},
      {{"--help", "--version"}, A::Help, P::Screen, "", {}, {}},
      {{"--root"}, A::Run, P::Screen, "", {}, {}},
      {{"--window"}, A::Run, P::Window, "", {}, {}},
      {{"-window"}, A::Run, P::Window, "", {}, {}},
      {{"--window", "--root"}, A::Run, P::Screen, "", {}, {}},  // the last placement wins
      {{"--window-id", "0x1200007"}, A::Run, P::WindowId, "0x1200007", {}, {}},
      {{"-window-id=4711", "--window"}, A::Run, P::Window, "4711", {}, {}},
      {{"--window-id"}, A::Run, P::Screen, "", {}, {"--window-id needs a value; ignored"}},
      {{"--window-id="}, A::Run, P::Screen, "", {}, {"--window-id needs a window id; ignored"}},
      {{"--max-iterations", "500"}, A::Run, P::Screen, "", {{"MaxIterations", "500"}}, {}},
      {{"--zoom-factor=2.5", "--frame-seconds", "0"},
       A::Run, P::Screen, "", {{"ZoomFactor", "2.5"}, {"FrameSeconds", "0"}}, {}},
      {{"--status"}, A::Run, P::Screen, "", {{"ShowStatus", "1"}}, {}},
      {{"--status", "--no-status"}, A::Run, P::Screen, "", {{"ShowStatus", "0"}}, {}},
      // A value is taken as it stands, even one that looks like an option.
      {{"--zoom-factor", "-3"}, A::Run, P::Screen, "", {{"ZoomFactor", "-3"}}, {}},
      {{"--max-iterations", "50", "--max-iterations", "60"}, A::Run, P::Screen, "", {{"MaxIterations", "60"}}, {}},
      {{"--frame-seconds"}, A::Run, P::Screen, "", {}, {"--frame-seconds needs a value; ignored"}},
      // Whatever is not ours is passed over: a daemon's own arguments, stray words, dashes.
      {{"-geometry", "800x600", "--fps", "-", "--", "word", "--statusbar", "--window-ids"},
       A::Run, P::Screen, "", {}, {}},
  };
  for (const Case& c : cases) {
    std::string label;
    for (const std::string& a : c.args) label += a + " ";
    const Options o = ParseOptions(c.args);
    EXPECT_EQ(o.action, c.action) << label;
    EXPECT_EQ(o.placement, c.placement) << label;
    if (c.placement == P::WindowId || !c.windowId.empty()) {
      EXPECT_EQ(o.windowId, c.windowId) << label;
    }
    EXPECT_EQ(o.settings, c.settings) << label;
    EXPECT_EQ(o.warnings, c.warnings) << label;
  }
}

TEST(OptionsTest, PlacementReachesThePlatformAndTheEnvironment) {
  unsetenv("XSCREENSAVER_WINDOW");
  platform::startup::ApplyOptions(ParseOptions({"--window-id", "0x42"}));
  ASSERT_NE(std::getenv("XSCREENSAVER_WINDOW"), nullptr);
  EXPECT_STREQ(std::getenv("XSCREENSAVER_WINDOW"), "0x42");
  EXPECT_EQ(platform::GetSaverPlacement(), platform::SaverPlacement::Screen);
  // A window of our own is asked for: the daemon's window named in the environment is not used.
  platform::startup::ApplyOptions(ParseOptions({"--window"}));
  EXPECT_EQ(std::getenv("XSCREENSAVER_WINDOW"), nullptr);
  EXPECT_EQ(platform::GetSaverPlacement(), platform::SaverPlacement::Window);
  platform::SetSaverPlacement(platform::SaverPlacement::Screen);
}

class OptionsEngineTest : public engine_test::EngineTest {
 protected:
  void TearDown() override {
    platform::ClearRunOnlyValues();
    EngineTest::TearDown();
  }
};

TEST_F(OptionsEngineTest, SettingsForTheRunMeetTheFilesRangesAndAreNeverWritten) {
  const std::string file = "[Vortiglade ScreenSaver]\nMaxIterations=300\nZoomFactor=4\nShowStatus=1\nFrameSeconds=7\n";
  struct Case {
    std::vector<std::string> args;
    bool withFile;
    int16_t maxIter;
    double zoomFactor;
    int16_t showStatusLine, frameSeconds;
  } cases[] = {
      {{}, false, 100, 2.0, 0, 2},  // nothing given: the defaults
      {{}, true, 300, 4.0, 1, 7},   // the file's
      {{"--max-iterations", "500", "--zoom-factor", "2.5", "--no-status", "--frame-seconds", "0"},
       true, 500, 2.5, 0, 0},
      {{"--status", "--frame-seconds=3600"}, false, 100, 2.0, 1, 3600},
      // Only the keys given stand in for the file's.
      {{"--zoom-factor", "8"}, true, 300, 8.0, 1, 7},
      // Out of range or no number: the default, as the same text in the file gives, not the file's.
      {{"--max-iterations", "5", "--zoom-factor", "1000", "--frame-seconds", "3601"}, true, 100, 2.0, 1, 2},
      {{"--max-iterations", "lots", "--zoom-factor", "x", "--frame-seconds", "-1"}, true, 100, 2.0, 1, 2},
      {{"--max-iterations=999", "--zoom-factor=1.0001"}, true, 999, 1.0001, 1, 7},
      // Read as the file's text is: blanks trimmed, quotes taken off, the conversion stops early.
      {{"--max-iterations", "  150.7  ", "--zoom-factor", "\"3\""}, true, 150, 3.0, 1, 7},
      // An empty value is an empty text: no number, so the default (2.0 kept for the zoom).
      {{"--max-iterations=", "--zoom-factor="}, true, 100, 2.0, 1, 7},
  };
  for (const Case& c : cases) {
    std::string label;
    for (const std::string& a : c.args) label += a + " ";
    const std::string path = windir.File("control.ini");
    if (c.withFile) testing_support::WriteFile(path, file);
    else std::remove(path.c_str());
    platform::ClearRunOnlyValues();
    platform::startup::ApplyOptions(ParseOptions(c.args));
    Mandelbrot& m = Make(16, 12);
    EXPECT_EQ(m.MaxIter, c.maxIter) << label;
    EXPECT_EQ(m.zoomFactor, c.zoomFactor) << label;
    EXPECT_EQ(m.showStatusLine, c.showStatusLine) << label;
    EXPECT_EQ(m.frameSeconds, c.frameSeconds) << label;
    if (c.withFile) {
      EXPECT_EQ(testing_support::ReadFile(path), file) << label;
    } else {
      EXPECT_FALSE(testing_support::FileExists(path)) << label;
    }
  }
}

TEST_F(OptionsEngineTest, WritingTheFileLeavesTheRunsValueInPlace) {
  platform::startup::ApplyOptions(ParseOptions({"--max-iterations", "42"}));
  ASSERT_TRUE(WritePrivateProfileString("Vortiglade ScreenSaver", "MaxIterations", "77", "control.ini"));
  char text[32];
  GetPrivateProfileString("vortiglade screensaver", "maxiterations", "", text, sizeof text, "control.ini");
  EXPECT_STREQ(text, "42");
  // The file has what was written; another file's key of the same name is not touched.
  EXPECT_NE(testing_support::ReadFile(windir.File("control.ini")).find("MaxIterations=77"), std::string::npos);
  GetPrivateProfileString("Vortiglade ScreenSaver", "MaxIterations", "d", text, sizeof text, "other.ini");
  EXPECT_STREQ(text, "d");
}

}  // namespace
