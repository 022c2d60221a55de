// Message boxes: their text is wrapped to the screen before a driver shows it, so a long path or
// sentence never makes a box wider than the screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <sstream>
#include <string>

#include "platform/host/driver.h"
#include "platform/winapi.h"
#include "tests/support/support.h"

namespace {

TEST(MessageText, Wrapping) {
  struct Case {
    const char* what;
    std::string text;
    size_t columns;
    std::string expected;
  };
  const Case cases[] = {
      {"short text stays", "Saved.", 20, "Saved."},
      {"exactly the width stays", "abcde fghij", 11, "abcde fghij"},
      {"broken at the last blank that fits", "one two three four", 9, "one two\nthree\nfour"},
      {"its own line breaks stay", "a b\n\nc d e f", 3, "a b\n\nc d\ne f"},
      {"a path is cut after a slash", "in /home/someone/.config/x.ini now", 12,
       "in\n/home/\nsomeone/\n.config/\nx.ini now"},
      {"a word without a slash is cut at the width", "abcdefghij", 4, "abcd\nefgh\nij"},
      {"a blank at the very start is no place to break", " abcdefgh", 4, " abc\ndefg\nh"},
      {"empty", "", 10, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(platform::WrapMessageText(c.text, c.columns), c.expected);
  }
}

class MessageBoxTest : public testing_support::PlatformTest {};

std::string WithoutBlanks(std::string s) {
  s.erase(std::remove_if(s.begin(), s.end(), [](unsigned char c) { return std::isspace(c); }), s.end());
  return s;
}

// What the driver gets fits the screen at a generous 8 pixels a character, and keeps every word.
TEST_F(MessageBoxTest, TheDriverGetsTheTextWrappedToTheScreen) {
  const std::string text =
      "The settings could not be saved in /home/someone/with/a/rather/long/path/to/.config/vortiglade/"
      "control.ini.\n\nMake sure the file and its folder can be written, then press OK again, or press Cancel "
      "to leave the settings as they were.";
  for (const auto& [width, height] : {std::pair{800, 600}, std::pair{320, 240}, std::pair{1920, 1080}}) {
    SCOPED_TRACE(width);
    auto& shown = Screen(width, height);
    testing::internal::CaptureStderr();
    EXPECT_EQ(MessageBox(nullptr, text.c_str(), "Caption", MB_OK), IDOK);
    const std::string reported = testing::internal::GetCapturedStderr();
    ASSERT_EQ(shown.messageBoxes.size(), 1u);
    const std::string& wrapped = shown.messageBoxes.back();
    std::istringstream lines(wrapped);
    size_t longest = 0;
    for (std::string line; std::getline(lines, line);) longest = std::max(longest, line.size());
    EXPECT_LE(longest * 8 + 80, static_cast<size_t>(width)) << wrapped;
    EXPECT_GT(std::count(wrapped.begin(), wrapped.end(), '\n'), 3);
    EXPECT_EQ(WithoutBlanks(wrapped), WithoutBlanks(text));
    // Standard error, which no screen limits, gets the text as it was.
    EXPECT_NE(reported.find(text), std::string::npos);
  }
}

}  // namespace
