// The ways out that do not go through the message loop, and text made safe for a terminal.
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <new>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>

#include "platform/host/emergency.h"
#include "platform/safe_text.h"

namespace {

TEST(TerminalSafeTest, EscapesWhatATerminalWouldActOn) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"plain text: /home/a b/control.ini", "plain text: /home/a b/control.ini"},
      {"\x1b]0;owned\x07", "\\x1b]0;owned\\x07"},                 // an OSC that retitles the window
      {"\x1b[2J\x1b[H", "\\x1b[2J\\x1b[H"},                       // a screen clear
      {std::string("a\0b", 3), "a\\x00b"},
      {"tab\there\rback\x7f", "tab\\x09here\\x0dback\\x7f"},
      {"line\nbreak", "line\\x0abreak"},
      {"\xc2\x9b" "31m", "\\xc2\\x9b31m"},                          // C1 CSI as UTF-8
      {"\x9b" "31m", "\\x9b31m"},                                   // C1 CSI as a lone byte
      {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8c\x80 \xc2\xa0", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8c\x80 \xc2\xa0"},
      {"caf\xe9", "caf\\xe9"},                                      // Latin-1, not UTF-8
      {"\xc0\x9b", "\\xc0\\x9b"},                                   // an overlong form of a C1 byte
      {"\xed\xa0\x80", "\\xed\\xa0\\x80"},                          // a surrogate
      {"\xe2\x82", "\\xe2\\x82"},                                   // cut short
      {"\\x1b", "\\x1b"},                                           // already-escaped text is left alone
  };
  for (const Case& c : cases) EXPECT_EQ(platform::TerminalSafe(c.in), c.out) << c.out;
  EXPECT_EQ(platform::TerminalSafe("two\nlines\x1b", true), "two\nlines\\x1b");
}

TEST(TerminalSafeTest, NoByteOfTheResultIsAControl) {
  std::string every;
  for (int b = 0; b < 256; ++b) every += static_cast<char>(b);
  for (int c = 0x80; c < 0xC0; ++c) every += {'\xc2', static_cast<char>(c)};
  const std::string safe = platform::TerminalSafe(every);
  for (size_t i = 0; i < safe.size(); ++i) {
    const unsigned char b = static_cast<unsigned char>(safe[i]);
    ASSERT_FALSE(b < 0x20 || b == 0x7F) << "control byte at " << i;
    if (b == 0xC2) {
      ASSERT_GE(static_cast<unsigned char>(safe[i + 1]), 0xA0) << "C1 control at " << i;
    }
    ASSERT_FALSE(b >= 0x80 && b < 0xA0 && (i == 0 || static_cast<unsigned char>(safe[i - 1]) < 0xC2))
        << "lone C1 byte at " << i;
  }
}

void SayGivenBack() {
  const char text[] = "given back\n";
  (void)!write(STDERR_FILENO, text, sizeof text - 1);
}

// Memory that runs out on a thread nobody catches it on ends the process, the host given back first.
TEST(EmergencyEndDeathTest, OutOfMemoryOnAnyThreadIsOneLineAndStatusOne) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        platform::InstallEmergencyEnd();
        platform::AddEmergencyGiveBack(SayGivenBack);
        std::thread([] { throw std::bad_alloc(); }).join();
      },
      ::testing::ExitedWithCode(1), "given back\n.*: out of memory\n$");
  EXPECT_EXIT(
      {
        platform::InstallEmergencyEnd();
        std::thread([] {
          throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
        }).join();
      },
      ::testing::ExitedWithCode(1), ": out of memory or threads\n$");
}

TEST(EmergencyEndDeathTest, OtherUncaughtExceptionsStillAbort) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        platform::InstallEmergencyEnd();
        std::thread([] { throw std::logic_error("a bug"); }).join();
      },
      ::testing::KilledBySignal(SIGABRT), "a bug");
}

TEST(EmergencyEndDeathTest, AGiveBackTakenAwayIsNotRun) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        platform::AddEmergencyGiveBack(SayGivenBack);
        platform::RemoveEmergencyGiveBack(SayGivenBack);
        platform::EndOutOfMemory();
      },
      ::testing::ExitedWithCode(1), "^[^\n]*: out of memory\n$");
}

}  // namespace
