// The settings store: the saver's reads and writes against a real control.ini in a private
// Windows directory, and the conversions as the C library performs them.
#include "settings/settings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <utility>

#include "tests/support/support.h"

namespace {

using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

// Checks the settings functions from two sides: the SettingsFile tests go through a control.ini on
// disk, and the SettingsScan tests hand texts straight to the parsers. The fixture points WINDIR
// at a temporary directory, so a value travels from WriteFile or WriteSetting into that file, back
// out through ReadSetting and, where a number is wanted, into a Scan function. WINDIR belongs to
// the whole process, so it has to be set before a setting is read and put back afterwards.
class SettingsFile : public ::testing::Test {
 protected:
  SettingsFile() {
    // The old value is copied before setenv, which may invalidate the pointer that getenv
    // returned. The null check matters because a std::string cannot be built from null.
    if (const char* old = std::getenv("WINDIR")) savedWindir = old;
    setenv("WINDIR", windir.path().c_str(), 1);
  }
  ~SettingsFile() override {
    // This body runs before the members are destroyed, so WINDIR has left the temporary directory
    // by the time windir goes.
    if (savedWindir.empty()) {
      unsetenv("WINDIR");
    } else {
      setenv("WINDIR", savedWindir.c_str(), 1);
    }
  }

  std::string Read(const char* key, const char* defaultText) {
    char buffer[settings::ValueSize];
    settings::ReadSetting(key, defaultText, buffer);
    return buffer;
  }

  TempDir windir;
  // The initialiser uses windir, and members are initialised in the order of declaration, so
  // windir must stay above it.
  std::string file = windir.File("control.ini");
  std::string savedWindir;
};

// Another program's section is there, the saver's is not: every reader gets its defaults.
TEST_F(SettingsFile, NoSectionGivesTheDefaults) {
  WriteFile(file, "[Desktop]\nMaxIterations=5\nShowStatus=1\n");
  // Each start value differs from the default expected below, so a scan that stored nothing is
  // noticed. A lookup that ignored the section would show too, giving 5 instead of 100 and 1
  // instead of 0.
  int maxIter = -1, showStatus = -1, mandelbrot = -1, julia = -1;
  double zoomFactor = 0;
  EXPECT_TRUE(settings::ScanInt(Read(settings::MaxIterations, settings::DefaultMaxIterations).c_str(), &maxIter));
  EXPECT_TRUE(settings::ScanDouble(Read(settings::ZoomFactor, settings::DefaultZoomFactor).c_str(), &zoomFactor));
  EXPECT_TRUE(settings::ScanInt(Read(settings::ShowStatus, settings::DefaultShowStatus).c_str(), &showStatus));
  EXPECT_EQ(settings::ScanIntPair(Read(settings::FractalType, settings::DefaultFractalType).c_str(), &mandelbrot,
                                  &julia),
            2);
  EXPECT_EQ(maxIter, 100);
  EXPECT_EQ(zoomFactor, 2.0);
  EXPECT_EQ(showStatus, 0);
  EXPECT_EQ(mandelbrot, 1);
  EXPECT_EQ(julia, 0);
}

TEST_F(SettingsFile, OkWritesInOrderProduceTheFile) {
  WriteFile(file, "[Desktop]\nPattern=(None)\n");
  EXPECT_TRUE(settings::WriteSetting(settings::ShowStatus, "0"));
  EXPECT_TRUE(settings::WriteSetting(settings::FractalType, "1 2"));
  EXPECT_TRUE(settings::WriteSetting(settings::MaxIterations, "100"));
  EXPECT_TRUE(settings::WriteSetting(settings::ZoomFactor, "2"));
  // The first write adds the section after a blank line, and the later ones append to it in the
  // order of the calls. The foreign section before it must come through unchanged.
  EXPECT_EQ(ReadFile(file),
            "[Desktop]\nPattern=(None)\n\n[Vortiglade ScreenSaver]\nShowStatus=0\nFractalType=1 2\n"
            "MaxIterations=100\nZoomFactor=2\n");
  // A later OK with other values changes them in place.
  EXPECT_TRUE(settings::WriteSetting(settings::FractalType, "0 2"));
  // The new value is one character longer than 100, and ZoomFactor stands on the next line, so
  // this covers a value that grows in the middle of the file.
  EXPECT_TRUE(settings::WriteSetting(settings::MaxIterations, "1000"));
  EXPECT_EQ(Read(settings::FractalType, settings::DefaultFractalType), "0 2");
  EXPECT_EQ(Read(settings::MaxIterations, settings::DefaultMaxIterations), "1000");
}

TEST_F(SettingsFile, EmptyValueIsAnEmptyTextNotAMissingKey) {
  WriteFile(file, "[Vortiglade ScreenSaver]\nZoomFactor=\n");
  char buffer[settings::ValueSize];
  EXPECT_EQ(settings::ReadSetting(settings::ZoomFactor, settings::DefaultZoomFactor, buffer), 0);
  EXPECT_STREQ(buffer, "");
  // A failed scan must leave the number alone, so a caller that loads its default first still has
  // 2.0 after an empty text.
  double zoomFactor = 2.0;
  EXPECT_FALSE(settings::ScanDouble(buffer, &zoomFactor));
  EXPECT_EQ(zoomFactor, 2.0);
}

TEST_F(SettingsFile, ReadYieldsAtMostThirtyOneCharacters) {
  const std::string longValue = "1234567890123456789012345678901234567890";
  // This has to succeed first, or Read would return the default and the comparison would say
  // nothing about cutting. The text has 40 characters, of which the last 9 are lost.
  ASSERT_TRUE(settings::WriteSetting(settings::ZoomFactor, longValue.c_str()));
  EXPECT_EQ(Read(settings::ZoomFactor, settings::DefaultZoomFactor), longValue.substr(0, 31));
}

TEST_F(SettingsFile, CommaStopsTheZoomFactor) {
  WriteFile(file, "[Vortiglade ScreenSaver]\nZoomFactor=2,5\n");
  double zoomFactor = 0;
  ASSERT_TRUE(settings::ScanDouble(Read(settings::ZoomFactor, settings::DefaultZoomFactor).c_str(), &zoomFactor));
  EXPECT_EQ(zoomFactor, 2.0);
}

TEST(SettingsScan, Int) {
  struct Case {
    const char* text;
    bool stored;
    int value;  // -99 when nothing may be stored
  };
  // A number is read as far as it goes: "150.7" stops at the point and gives 150, and "0x10" stops
  // at the x and gives 0. A sign needs its digit right after it, so "+ 3" fails. 4294967396 is
  // 2^32 + 100 and would wrap to 100 in 32 bits. The long run of zeros shows that the size of the
  // number decides, not the count of digits.
  const Case cases[] = {
      {"150", true, 150}, {" 150", true, 150}, {"150.7", true, 150}, {"\t-7x", true, -7},
      {"+8", true, 8},    {"0x10", true, 0},   {"1000", true, 1000}, {"abc", false, -99},
      {"", false, -99},   {"   ", false, -99}, {".5", false, -99},   {nullptr, false, -99},
      {" +3", true, 3},   {"-0", true, 0},     {"1e1", true, 1},     {"4ergs", true, 4},
      {"inf", false, -99}, {"-", false, -99},  {"+ 3", false, -99},  {"\n\v\f\r12", true, 12},
      // Beyond an int: the nearest int, never a wrapped small number.
      {"4294967396", true, 2147483647}, {"-99999999999999999999", true, -2147483647 - 1},
      {"00000000000000000000000000100", true, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text ? c.text : "(null)");
    int value = -99;
    EXPECT_EQ(settings::ScanInt(c.text, &value), c.stored);
    // Checked for failures as well: the value must still be -99, which proves that nothing was
    // written.
    EXPECT_EQ(value, c.value);
  }
}

TEST(SettingsScan, Double) {
  struct Case {
    const char* text;
    bool stored;
    double value;  // -99 when nothing may be stored
  };
  const double inf = std::numeric_limits<double>::infinity();
  // The comparison is exact, so "0.1" must give the very double that the compiler makes of 0.1.
  // Overflow and underflow count as stored: "1e400" gives infinity and "1e-400" gives 0, while
  // 4e-320, below the normal range, keeps its value. In the long fraction with e-300 neither part
  // is too small alone, but together they underflow to 0.
  const Case cases[] = {
      {"2", true, 2.0},      {"2.5", true, 2.5},  {"1e1", true, 10.0},  {"2,5", true, 2.0},
      {" -3.25x", true, -3.25}, {".5", true, 0.5}, {"", false, -99},     {"abc", false, -99},
      {",5", false, -99},    {nullptr, false, -99},
      // Decimal only: what today's C library reads as hexadecimal or as a word is not a number here.
      {"0x10", true, 0.0},   {"0x1.8p1", true, 0.0}, {"inf", false, -99}, {"nan", false, -99},
      {"-inf", false, -99},  {"infinity", false, -99}, {"NAN(1)", false, -99},
      // An 'e' without a digit after it ends the number.
      {"4ergs", true, 4.0},  {"1e", true, 1.0},   {"1e+", true, 1.0},    {"2E-1", true, 0.2},
      {"5.", true, 5.0},     {" +3", true, 3.0},  {"+.5e1", true, 5.0},  {".", false, -99},
      {"+", false, -99},     {"-.e1", false, -99}, {"e5", false, -99},
      {"1e400", true, inf},  {"-1e400", true, -inf}, {"1e-400", true, 0.0},
      {"0.000000000000000000000000000000000001e-300", true, 0.0}, {"4e-320", true, 4e-320},
      {"1.7976931348623157e308", true, 1.7976931348623157e308},
      {"0.1", true, 0.1},    {"123456789012345678901234567890", true, 1.2345678901234568e29},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text ? c.text : "(null)");
    double value = -99;
    EXPECT_EQ(settings::ScanDouble(c.text, &value), c.stored);
    EXPECT_EQ(value, c.value);
  }
  // The sign of zero is kept.
  double zero = 1;
  ASSERT_TRUE(settings::ScanDouble("-0", &zero));
  // Since -0.0 == 0.0 is true, the comparison alone could not tell the two zeros apart, so signbit
  // is asked as well.
  EXPECT_TRUE(zero == 0.0 && std::signbit(zero));
  ASSERT_TRUE(settings::ScanDouble("-1e-400", &zero));
  EXPECT_TRUE(zero == 0.0 && std::signbit(zero));
}

TEST(SettingsScan, ShowStatusMeansOneOrOff) {
  // The text counts as on when the integer at its start is exactly 1: "1.5" scans as 1 and is on,
  // "0x1" scans as 0 and is off. 65537 is 65536 + 1, which would become 1 if it were cut to 16
  // bits.
  const std::pair<const char*, int> cases[] = {
      {"1", 1}, {" 1", 1}, {"1x", 1}, {"+1", 1}, {"0", 0}, {"-1", 0}, {"2", 0}, {"65537", 0},
      {"yes", 0}, {"", 0}, {"1.5", 1}, {"0x1", 0}, {nullptr, 0},
  };
  for (const auto& [text, on] : cases) EXPECT_EQ(settings::ShowStatusOf(text), on) << (text ? text : "(null)");
}

TEST(SettingsScan, IntPair) {
  struct Case {
    const char* text;
    int stored;
    int first;
    int second;  // -99 when not stored
  };
  // The result is how many numbers were stored. Blanks and tabs may part them, but in "1,2" the
  // second scan meets the comma, so 1 is stored and second stays -99. A failure on the first
  // number ends the scan, so the 2 in "x 2" is not stored.
  const Case cases[] = {
      {"1 0", 2, 1, 0},   {"0 2", 2, 0, 2},      {"  3 \t 4", 2, 3, 4}, {"1", 1, 1, -99},
      {"1x2", 1, 1, -99}, {"1,2", 1, 1, -99},    {"x 2", 0, -99, -99},  {"", 0, -99, -99},
      {nullptr, 0, -99, -99},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text ? c.text : "(null)");
    int first = -99, second = -99;
    EXPECT_EQ(settings::ScanIntPair(c.text, &first, &second), c.stored);
    EXPECT_EQ(first, c.first);
    EXPECT_EQ(second, c.second);
  }
}

}  // namespace
