// Profile files: the rules as tables of cases on strings, then the file behaviour (where a bare
// name lives, safe replacement, what happens when the file or folder cannot be used).
#include "kernel/profile.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <optional>
#include <string>
#include <vector>

#include "platform/winapi.h"
#include "tests/support/support.h"

namespace {

using namespace std::string_literals;
using platform::profile::ReadString;
using platform::profile::WriteString;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

// 2 << 20 is 2,097,152 characters with no line break in them. This string and the two below must
// stay above the case tables: globals in one source file are initialised in the order they are
// defined, and the rows copy these strings when the table is built.
const std::string kMegabyteLine = std::string(2u << 20, 'x');
// A file whose lines end in CR alone, and the same file with CR LF.
const std::string kCrOnly = "[section1]\rname1=val1\rname2=\"val2\"\rname3\rname4=a\r[section2]\r";
// Holds the same lines as the CR-only text, so a list cut short must come out byte for byte the
// same from both. That shows the cut counts the names found and not the line-end bytes between
// them.
const std::string kCrLfOnly = "[section1]\r\nname1=val1\r\nname2=\"val2\"\r\nname3\r\nname4=a\r\n[section2]\r\n";

// One call of ReadString and what it must leave behind. The text and the expected bytes are
// std::string because both can hold NUL bytes, which a plain C string would end at. A null section
// or key asks for a list of names instead of a value.
struct ReadCase {
  const char* what;
  std::string text;
  const char* section;
  const char* key;
  const char* defaultText;
  int size;
  std::string expected;  // the bytes written to the buffer, terminators included
  // The count returned, which leaves out the closing terminator. A value "abc" gives 3. A complete
  // list counts the NUL after each name but not the last one, so "b\0a\0\0" gives 4. A list cut
  // short gives the size less 2: a size of 12 holds "section1\0s" and two terminators, and the
  // result is 10.
  int result;
};

// Rows that look alike differ in one rule each, so a failing row names the rule that moved. Order
// of work matters in some of them: the default "one two  " with size 5 is first trimmed to "one
// two" and then cut to 4 characters, which leaves "one " with a blank at its end. Cutting first
// and trimming after would give "one" and a result of 3.
const ReadCase kReadCases[] = {
    {"plain value", "[S]\nk=v\n", "S", "k", "d", 32, "v\0"s, 1},
    {"names ignore letter case", "[Vortiglade ScreenSaver]\nZoomFactor=3\n", "vORTIGLADE SCREENSAVER",
     "zoomfactor", "d", 32, "3\0"s, 1},
    {"blanks around key and value trimmed", "[S]\n  k \t=  v w \t\n", "S", "k", "d", 32, "v w\0"s, 3},
    {"blanks inside the brackets trimmed", "[  S  ]\nk=v\n", "S", "k", "d", 32, "v\0"s, 1},
    {"blanks around the asked names trimmed", "[S]\nk=v\n", " S ", "\tk ", "d", 32, "v\0"s, 1},
    {"double quotes removed", "[S]\nk=\"  v \"\n", "S", "k", "d", 32, "  v \0"s, 4},
    {"single quotes removed", "[S]\nk='v'\n", "S", "k", "d", 32, "v\0"s, 1},
    {"unmatched quote kept", "[S]\nk=\"v'\n", "S", "k", "d", 32, "\"v'\0"s, 3},
    {"a lone quote is a value", "[S]\nk=\"\n", "S", "k", "d", 32, "\"\0"s, 1},
    {"comment line is no key", "[S]\n;k=c\n", "S", "k", "d", 32, "d\0"s, 1},
    {"comment before the key", "[S]\n  ; k=c\nk=v\n", "S", "k", "d", 32, "v\0"s, 1},
    {"CRLF lines", "[S]\r\nk=v\r\n", "S", "k", "d", 32, "v\0"s, 1},
    {"byte-order mark before the first section", "\xEF\xBB\xBF[S]\nk=v\n", "S", "k", "d", 32, "v\0"s, 1},
    {"first duplicate key wins", "[S]\nk=1\nK=2\n", "S", "k", "d", 32, "1\0"s, 1},
    {"first duplicate section wins", "[S]\nk=1\n[s]\nk=2\n", "S", "k", "d", 32, "1\0"s, 1},
    {"keys of a later duplicate section are not read", "[S]\nk=1\n[S]\nj=2\n", "S", "j", "d", 32, "d\0"s, 1},
    {"empty text gives the default", "", "S", "k", "dflt", 32, "dflt\0"s, 4},
    {"missing section gives the default", "[T]\nk=v\n", "S", "k", "d", 32, "d\0"s, 1},
    {"missing key gives the default", "[S]\nj=v\n", "S", "k", "d", 32, "d\0"s, 1},
    {"null default is empty", "[S]\n", "S", "k", nullptr, 32, "\0"s, 0},
    {"key of another section is not found", "[A]\nk=v\n[S]\nj=1\n", "S", "k", "d", 32, "d\0"s, 1},
    {"key above every section belongs to none", "k=v\n[S]\n", "S", "k", "d", 32, "d\0"s, 1},
    {"empty value is an empty text, not a missing key", "[S]\nk=\n", "S", "k", "d", 32, "\0"s, 0},
    {"value cut to the size less one", "[S]\nk=abcdef\n", "S", "k", "d", 4, "abc\0"s, 3},
    {"default cut to the size less one", "", "S", "k", "xyz", 3, "xy\0"s, 2},
    {"size one holds only the terminator", "[S]\nk=v\n", "S", "k", "d", 1, "\0"s, 0},
    {"size zero writes nothing", "[S]\nk=v\n", "S", "k", "d", 0, "", 0},
    {"negative size writes nothing", "[S]\nk=v\n", "S", "k", "d", -5, "", 0},
    {"value ends at a NUL byte", "[S]\nk=ab\0cd\n"s, "S", "k", "d", 32, "ab\0"s, 2},
    {"binary garbage around the section", "\xff\xfe[\x01\x02\n\0\0=\n\x80\x81\n[S]\nk=v\n\xc3"s, "S", "k", "d",
     32, "v\0"s, 1},
    {"a megabyte line before the section", kMegabyteLine + "\n[S]\nk=v\n", "S", "k", "d", 32, "v\0"s, 1},
    {"a megabyte value cut to 31", "[S]\nk=" + kMegabyteLine + "\n", "S", "k", "d", 32,
     std::string(31, 'x') + "\0"s, 31},
    {"no final newline", "[S]\nk=v", "S", "k", "d", 32, "v\0"s, 1},
    {"unclosed bracket still opens a section", "[S\nk=v\n", "S", "k", "d", 32, "v\0"s, 1},
    {"text after the bracket ignored", "[S] old\nk=v\n", "S", "k", "d", 32, "v\0"s, 1},
    {"line without '=' is no key", "[S]\nk\nk=v\n", "S", "k", "d", 32, "v\0"s, 1},
    {"null key lists the keys once each", "[S]\nb=1\na=2\nB=3\n[T]\nc=1\n", "S", nullptr, "d", 32,
     "b\0a\0\0"s, 4},
    {"null section lists the sections once each", "[S]\n[T]\nk=v\n[s]\n", nullptr, "k", "d", 32,
     "S\0T\0\0"s, 4},
    {"a list cut short keeps two terminators", "[S]\nabc=1\nde=2\n", "S", nullptr, "d", 5, "abc\0\0"s, 3},
    {"an empty list", "", nullptr, nullptr, "d", 8, "\0\0"s, 0},
    {"CR-only lines: a plain value", kCrOnly, "section1", "name1", "d", 32, "val1\0"s, 4},
    {"CR-only lines: quotes removed", kCrOnly, "section1", "name2", "d", 32, "val2\0"s, 4},
    {"CR-only lines: a line without '=' is no key", kCrOnly, "section1", "name3", "d", 32, "d\0"s, 1},
    {"CR-only lines: the last key of a section", kCrOnly, "section1", "name4", "d", 32, "a\0"s, 1},
    {"CR-only lines: a key of the empty last section", kCrOnly, "section2", "name1", "d", 32, "d\0"s, 1},
    {"CR-only lines: the section list", kCrOnly, nullptr, nullptr, "d", 32, "section1\0section2\0\0"s, 18},
    {"CR-only lines: the key list", kCrOnly, "section1", nullptr, "d", 32, "name1\0name2\0name4\0\0"s, 18},
    {"CR-only lines: a section list cut short", kCrOnly, nullptr, nullptr, "d", 12, "section1\0s\0\0"s, 10},
    {"CRLF lines: the same section list cut short", kCrLfOnly, nullptr, nullptr, "d", 12, "section1\0s\0\0"s, 10},
    {"CR-only lines: a key list cut short", kCrOnly, "section1", nullptr, "d", 9, "name1\0n\0\0"s, 7},
    {"CRLF lines: the same key list cut short", kCrLfOnly, "section1", nullptr, "d", 9, "name1\0n\0\0"s, 7},
    {"the last line ends in a bare CR", "[S]\r\nk=v\r", "S", "k", "d", 32, "v\0"s, 1},
    {"a bare CR ends a line inside a CRLF file", "[S]\r\nj=1\rk=v\r\n", "S", "k", "d", 32, "v\0"s, 1},
    {"an unclosed header as last line, ending in a bare CR", "[S]\r\nk=v\r\n[T\r", nullptr, nullptr, "d", 32,
     "S\0T\0\0"s, 4},
    {"a default loses its trailing blanks (no file)", "", "S", "k", "default  ", 32, "default\0"s, 7},
    {"a default keeps its inner blanks (no section)", "[T]\nk=v\n", "S", "k", "one two  ", 32, "one two\0"s, 7},
    {"a default loses trailing tabs too (no key)", "[S]\nj=v\n", "S", "k", "one two \t ", 32, "one two\0"s, 7},
    {"a default keeps its leading blanks", "[S]\n", "S", "k", "  d ", 32, "  d\0"s, 3},
    {"a default of blanks is empty", "[S]\n", "S", "k", "   ", 32, "\0"s, 0},
    {"a trimmed default cut to the size less one", "", "S", "k", "one two  ", 5, "one \0"s, 4},
};

// Runs each row against a buffer filled with a marker byte, then checks three things: the count
// returned, the exact bytes at the front, and that nothing at or past the stated size was touched.
// Bytes between the expected text and the stated size are not checked, so ReadString may leave
// anything there.
TEST(ProfileText, ReadCases) {
  for (const ReadCase& c : kReadCases) {
    SCOPED_TRACE(c.what);
    char buffer[64];
    std::fill(std::begin(buffer), std::end(buffer), '#');
    // A row with a size above 64 would let ReadString write past this array. The test stops here
    // before that call can happen.
    ASSERT_LE(c.size, static_cast<int>(sizeof buffer));
    const int result = ReadString(c.text, c.section, c.key, c.defaultText, buffer, c.size);
    EXPECT_EQ(result, c.result);
    // Built with an explicit length so the terminators take part in the comparison. A C string
    // comparison would stop at the first NUL and see only the first name of a list.
    EXPECT_EQ(std::string(buffer, c.expected.size()), c.expected);
    // A negative size means that no byte may be written, so it counts as zero here. For the row
    // with size -5 the loop checks all 64 bytes; for a row with size 32 it checks bytes 32 to 63.
    const int untouchedFrom = std::max(c.size, 0);
    for (int i = untouchedFrom; i < static_cast<int>(sizeof buffer); ++i) {
      ASSERT_EQ(buffer[i], '#') << "byte " << i << " written beyond the buffer size";
    }
  }
}

// A null buffer with a size of 32 must still give 0, both when a single value is asked for and
// when the keys are listed, since those are two kinds of output and each has to check the pointer.
TEST(ProfileText, NullBufferIsNeverWritten) {
  EXPECT_EQ(ReadString("[S]\nk=v\n", "S", "k", "d", nullptr, 32), 0);
  EXPECT_EQ(ReadString("[S]\nk=v\n", "S", nullptr, "d", nullptr, 32), 0);
}

// One edit made by WriteString on a whole file's text. A null value deletes the key, and a null
// key deletes the section. An edit that finds nothing to do is not a refusal: its row expects the
// same text back, while a refused one expects no text at all.
struct WriteCase {
  const char* what;
  std::string before;
  const char* section;
  const char* key;
  const char* value;
  std::optional<std::string> after;  // nullopt: refused
};

// The spacing rules show best in a trace. For "k = old  " and the value "new", everything up to
// the old value is kept and the old trailing blanks go, giving "k = new". A value that brings its
// own blank, " v", takes the place of the old spacing, giving "k = v" with one blank and not two.
// This is what makes writing the same blank-led value twice leave the text alone.
const WriteCase kWriteCases[] = {
    {"value replaced in place, every other byte kept", "; top\n[A]\nx=1\n\n[S]\n; c\nk = old  \nz=2\n", "S", "k",
     "new", "; top\n[A]\nx=1\n\n[S]\n; c\nk = new\nz=2\n"},
    {"the key keeps its own spelling", "[s]\nKEY=1\n", "S", "key", "2", "[s]\nKEY=2\n"},
    {"empty value", "[S]\nk = v\n", "S", "k", "", "[S]\nk =\n"},
    {"value written as given", "[S]\n", "S", "k", " v ", "[S]\nk= v \n"},
    {"a value's own blanks replace the old spacing", "[S]\nk = old\n", "S", "k", " v", "[S]\nk = v\n"},
    {"rewriting a blank-led value changes nothing", "[S]\nk= v\n", "S", "k", " v", "[S]\nk= v\n"},
    {"missing key after the section's last key", "[S]\na=1\n; note\nb=2\n\n\n[T]\nc=3\n", "S", "k", "v",
     "[S]\na=1\n; note\nb=2\nk=v\n\n\n[T]\nc=3\n"},
    {"missing key in an empty section", "[S]\n\n[T]\n", "S", "k", "v", "[S]\nk=v\n\n[T]\n"},
    {"missing key at the end of a file without final newline", "[S]\na=1", "S", "k", "v", "[S]\na=1\nk=v\n"},
    {"missing key after a header without final newline", "[S]", "S", "k", "v", "[S]\nk=v\n"},
    {"missing section at the end, after a blank line", "[A]\nx=1\n", "S", "k", "v", "[A]\nx=1\n\n[S]\nk=v\n"},
    {"missing section, file without final newline", "[A]\nx=1", "S", "k", "v", "[A]\nx=1\n\n[S]\nk=v\n"},
    {"missing section, file already ends blank", "[A]\nx=1\n\n", "S", "k", "v", "[A]\nx=1\n\n[S]\nk=v\n"},
    {"new file", "", "S", "k", "v", "[S]\nk=v\n"},
    {"CRLF kept when adding a section", "[A]\r\nx=1\r\n", "S", "k", "v", "[A]\r\nx=1\r\n\r\n[S]\r\nk=v\r\n"},
    {"CRLF kept when adding a key", "[S]\r\na=1\r\n", "S", "k", "v", "[S]\r\na=1\r\nk=v\r\n"},
    {"CRLF kept when replacing", "[S]\r\nk=1\r\n", "S", "k", "2", "[S]\r\nk=2\r\n"},
    {"CR kept when replacing", "[S]\rk=1\rj=2\r", "S", "k", "9", "[S]\rk=9\rj=2\r"},
    {"CR kept when adding a key", "[S]\ra=1\r[T]\r", "S", "k", "v", "[S]\ra=1\rk=v\r[T]\r"},
    {"CR kept when adding a section", "[A]\rx=1\r", "S", "k", "v", "[A]\rx=1\r\r[S]\rk=v\r"},
    {"a key added after a last line ending in a bare CR", "[S]\r\na=1\r", "S", "k", "v", "[S]\r\na=1\rk=v\r\n"},
    {"a section added after a last line ending in a bare CR", "[A]\r\nx=1\r", "S", "k", "v",
     "[A]\r\nx=1\r\r\n[S]\r\nk=v\r\n"},
    {"a key added under an unclosed header ending in a bare CR", "[A]\r\nx=1\r\n[S\r", "S", "k", "v",
     "[A]\r\nx=1\r\n[S\rk=v\r\n"},
    {"a value replaced before a bare CR keeps it", "[S]\r\nk=1\r", "S", "k", "2", "[S]\r\nk=2\r"},
    {"byte-order mark kept", "\xEF\xBB\xBF[S]\nk=1\n", "S", "k", "2", "\xEF\xBB\xBF[S]\nk=2\n"},
    {"byte-order mark alone", "\xEF\xBB\xBF", "S", "k", "v", "\xEF\xBB\xBF[S]\nk=v\n"},
    {"the first duplicate section is written", "[S]\nk=1\n[S]\nk=2\n", "S", "k", "9", "[S]\nk=9\n[S]\nk=2\n"},
    {"the first duplicate key is written", "[S]\nk=1\nk=2\n", "S", "k", "9", "[S]\nk=9\nk=2\n"},
    {"a key above every section is left alone", "k=0\n[S]\n", "S", "k", "1", "k=0\n[S]\nk=1\n"},
    {"garbage lines kept", "\x01\x02\0junk\n[S]\nk=1\n"s, "S", "k", "2", "\x01\x02\0junk\n[S]\nk=2\n"s},
    {"value cut at LF", "[S]\n", "S", "k", "v\n[X]\ny=1", "[S]\nk=v\n"},
    {"value cut at CR", "[S]\n", "S", "k", "v\rk2=x", "[S]\nk=v\n"},
    {"names written trimmed", "", " S ", " k ", "v", "[S]\nk=v\n"},
    {"null key deletes every copy of the section",
     "[A]\nx=1\n[S]\nk=1\n; c\n\n[B]\ny=2\n[s]\nz=3\n", "S", nullptr, nullptr, "[A]\nx=1\n[B]\ny=2\n"},
    {"deleting the last section", "[A]\nx=1\n[S]\nk=1", "S", nullptr, nullptr, "[A]\nx=1\n"},
    {"deleting a missing section changes nothing", "[A]\nx=1\n", "S", nullptr, nullptr, "[A]\nx=1\n"},
    {"null value deletes every copy of the key", "[S]\na=1\nk=2\nK=3\nb=4\n", "S", "k", nullptr,
     "[S]\na=1\nb=4\n"},
    {"deleting a missing key changes nothing", "[S]\na=1\n", "S", "k", nullptr, "[S]\na=1\n"},
    {"null section refused", "[S]\n", nullptr, "k", "v", std::nullopt},
    {"section with LF refused", "", "S\n[T", "k", "v", std::nullopt},
    {"section with CR refused", "", "S\r", "k", "v", std::nullopt},
    {"section with ']' refused", "", "S]x", "k", "v", std::nullopt},
    {"key with '=' refused", "", "S", "k=x", "v", std::nullopt},
    {"key with LF refused", "", "S", "k\n[T]", "v", std::nullopt},
    {"key with CR refused", "", "S", "k\r", "v", std::nullopt},
    {"empty key refused", "", "S", "  ", "v", std::nullopt},
    {"key that reads as a section refused", "", "S", "[T", "v", std::nullopt},
    {"key that reads as a comment refused", "", "S", ";k", "v", std::nullopt},
};

// Compares optionals, so a refusal matches only a row that expects one. An edit that wrongly
// returned an empty text would not pass for a refusal.
TEST(ProfileText, WriteCases) {
  for (const WriteCase& c : kWriteCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(WriteString(c.before, c.section, c.key, c.value), c.after);
  }
}

// A file that ends in a bare CR, after a key, a header or an unclosed header: the written value
// reads back and the line before it keeps its own.
TEST(ProfileText, WritesAfterABareCrReadBack) {
  // The texts cover S missing, S as a closed last header, and S as an unclosed last header in a
  // file of CRLF lines and in one of CR lines. In each of them the new lines belong at the very
  // end of the file.
  for (const std::string before : {"[A]\r\nx=1\r", "[A]\r\nx=1\r\n[S]\r", "[A]\r\nx=1\r\n[S\r", "[A]\rx=1\r[S\r"}) {
    SCOPED_TRACE(testing::PrintToString(before));
    const std::optional<std::string> after = WriteString(before, "S", "k", "v");
    ASSERT_TRUE(after);
    // Reading back matters because a line feed put directly after the bare CR would join it into
    // one CRLF and the line meant to be added would vanish. The missing-section text shows the
    // right form: "x=1\r" is followed by "\r\n" for the blank line, then by the header.
    EXPECT_EQ(platform::profile::Find(*after, "S", "k"), "v");
    EXPECT_EQ(platform::profile::Find(*after, "A", "x"), "1");
    // The edit may only append here, so the old text must be an exact prefix of the new one, its
    // last bare CR included.
    EXPECT_EQ(after->substr(0, before.size()), before);
  }
}

// Whatever a value holds, the file afterwards has the same lines plus one, and every other key
// still reads as before.
TEST(ProfileText, HostileValuesNeverAddLines) {
  // Four lines, with a second section whose key an injected line could try to change. That key
  // comes after the place where the new one goes in, so a header smuggled in by the value would
  // stand above it.
  const std::string before = "[S]\na=1\n[T]\nb=2\n";
  // The value ends at its first CR or LF, so "x\n[T]\nb=evil" is stored as "k=x" and "\r\n" as an
  // empty value. "[T]", ";" and "=" do stay in the file, but behind "k=", where they can no longer
  // open a section or start a comment.
  for (const char* value : {"x\n[T]\nb=evil", "\r\n", "\n", "x\r[S]", "[T]", ";", "=", "\"\""}) {
    SCOPED_TRACE(value);
    const std::optional<std::string> after = WriteString(before, "S", "k", value);
    ASSERT_TRUE(after);
    // Four line feeds were there before and the new key adds one, so the count is five whatever
    // the value was.
    EXPECT_EQ(std::count(after->begin(), after->end(), '\n'), 5);
    EXPECT_EQ(platform::profile::Find(*after, "T", "b"), "2");
    EXPECT_EQ(platform::profile::Find(*after, "S", "a"), "1");
  }
}

// The dialog's OK writes four keys in this order into a file that also holds other programs'
// sections; a second, unchanged OK rewrites nothing.
TEST(ProfileText, DialogStyleWritesInOrder) {
  // The text starts with CRLF lines and no section of ours, so the first write has to add a blank
  // line and the header, and each later write has to pick up the CRLF ending.
  std::string text = "[Desktop]\r\nPattern=(None)\r\n";
  const std::pair<const char*, const char*> writes[] = {
      {"ShowStatus", "0"}, {"FractalType", "1 2"}, {"MaxIterations", "100"}, {"ZoomFactor", "2"}};
  // The first round appends the keys one after another, each behind the section's last key, which
  // is how the call order becomes the file order. The second round finds each key holding the
  // value it is given and must return the text as it was. Both rounds are therefore held to the
  // same expected text.
  for (int round = 0; round < 2; ++round) {
    for (const auto& [key, value] : writes) {
      std::optional<std::string> next = WriteString(text, "Vortiglade ScreenSaver", key, value);
      ASSERT_TRUE(next);
      text = *next;
    }
    EXPECT_EQ(text,
              "[Desktop]\r\nPattern=(None)\r\n\r\n[Vortiglade ScreenSaver]\r\nShowStatus=0\r\nFractalType=1 2\r\n"
              "MaxIterations=100\r\nZoomFactor=2\r\n");
  }
}

// ---- Files ------------------------------------------------------------------------------------

class EnvironmentVariable {
 public:
  // Remembers the variable's value so the destructor can put it back. The value is copied because
  // the pointer getenv returns may stop being valid once the variable is set again. A variable
  // that is set but empty is remembered as an empty string, which is not the same as one that was
  // not set.
  explicit EnvironmentVariable(const char* name) : name_(name) {
    if (const char* v = std::getenv(name)) saved_ = v;
  }
  // Restores the state found at construction: a variable that was not set is removed again, not
  // set to an empty text, since code that reads it can tell the two apart.
  ~EnvironmentVariable() {
    if (saved_) {
      setenv(name_, saved_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }
  // A null value removes the variable. An empty text sets it to nothing, and the table below needs
  // both cases.
  void Set(const char* value) {
    if (value) {
      setenv(name_, value, 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  // Not a copy, so the name must outlive this object. The string literals passed in this file do.
  const char* name_;
  std::optional<std::string> saved_;
};

// Shows the order in which the variables are asked: WINDIR as it stands, then XDG_CONFIG_HOME with
// "/vortiglade" added, then HOME with "/.config/vortiglade" added. An empty WINDIR or
// XDG_CONFIG_HOME counts as not set, and a relative XDG_CONFIG_HOME is passed over.
TEST(ProfileFiles, WindowsDirectoryFollowsTheEnvironment) {
  struct Case {
    const char* windir;
    const char* xdg;
    const char* home;
    const char* expected;
  };
  const Case cases[] = {
      {"/w", "/x", "/h", "/w"},
      {nullptr, "/x", "/h", "/x/vortiglade"},
      {"", "/x", "/h", "/x/vortiglade"},
      {nullptr, "", "/h", "/h/.config/vortiglade"},
      {nullptr, "relative", "/h", "/h/.config/vortiglade"},
      {nullptr, nullptr, "/h", "/h/.config/vortiglade"},
  };
  // These objects put the real variables back when the test ends, also when it ends early, so the
  // tests that follow see the environment they started with.
  EnvironmentVariable windir("WINDIR"), xdg("XDG_CONFIG_HOME"), home("HOME");
  for (const Case& c : cases) {
    windir.Set(c.windir);
    xdg.Set(c.xdg);
    home.Set(c.home);
    EXPECT_EQ(platform::WindowsDirectory(), c.expected)
        << (c.windir ? c.windir : "-") << " " << (c.xdg ? c.xdg : "-") << " " << c.home;
  }
}

// The exit status of a child process, 128 + the signal for one that was killed.
int WaitForExit(pid_t child) {
  // Returns -1 when the wait itself fails. Because waitpid is called without WUNTRACED it returns
  // only for a child that has ended, so a child that did not exit was killed and its signal number
  // can be read. SIGKILL, signal 9, gives 137.
  int status = 0;
  if (waitpid(child, &status, 0) != child) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Takes the count from the environment only when it parses to a number above zero. Text such as
// "many" parses to 0 and falls back to the caller's own count, so a mistyped variable never turns
// a test into one of no rounds.
int RoundsOr(int rounds) {
  const char* wanted = std::getenv("VG_PROFILE_ROUNDS");
  return wanted && std::atoi(wanted) > 0 ? std::atoi(wanted) : rounds;
}

// Kills and reaps a child a failed assertion left behind (stopped, say).
class ChildGuard {
 public:
  // SIGKILL also ends a stopped process, and the wait keeps it from lingering as a zombie. The
  // test for a positive id is needed: kill with -1 would signal every process this user may
  // signal, and with 0 the whole process group of the test.
  ~ChildGuard() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  // Hands the id back so the call can sit inside an assertion on the result of fork. In the child
  // that result is 0, which the destructor ignores. Pass -1 once the child has been reaped,
  // because the system may give its id to another process.
  pid_t Adopt(pid_t pid) {
    pid_ = pid;
    return pid;
  }

 private:
  pid_t pid_ = -1;
};

// Gives each test a Windows directory of its own, below a temporary folder, by pointing WINDIR at
// it. The folder itself is left for the test to make, or for the first write. Members are
// initialised in the order they are declared, and each path is built from the one before it, so
// their order must stay.
class ProfileFileTest : public ::testing::Test {
 protected:
  // By the time this body runs the path members are ready, though the list names only the
  // variable. The variable's old value is saved before it is overwritten.
  ProfileFileTest() : windirVar("WINDIR") {
    windirVar.Set(windir.c_str());
  }
  // The hook is global to the process and would go on failing the writes of later tests. Some
  // hooks here also refer to a local variable of their test, which is gone by the time the next
  // test runs.
  ~ProfileFileTest() override { platform::SetProfileWriteHook(nullptr); }

  // Gives "default" when the key or the file cannot be found or read. The buffer cuts a value to
  // 31 characters, so longer ones have to be checked through the file's text.
  std::string Read(const char* section, const char* key, const char* fileName = "control.ini") {
    char buffer[32];
    GetPrivateProfileString(section, key, "default", buffer, sizeof buffer, fileName);
    return buffer;
  }
  // Sorted, so the lock file (".control.ini.lock") comes first.
  std::vector<std::string> FolderEntries() const {
    // A directory is listed in no promised order, hence the sort before a comparison. Listing a
    // folder that does not exist throws, so tests that expect no folder ask for its existence
    // instead.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(windir)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }
  // What the folder holds after a clean write. Comparing the whole list, not looking for one name,
  // is what catches a temporary left behind.
  const std::vector<std::string> kFileAndLock{".control.ini.lock", "control.ini"};

  ChildGuard child_guard;
  TempDir temp;
  // Not there yet: the first write makes it.
  std::string windir = temp.path() + "/windows/system";
  std::string file = windir + "/control.ini";
  EnvironmentVariable windirVar;
};

// A name with a slash anywhere is used unchanged, whether relative or absolute; only a bare name
// gets the directory in front. Null and empty names both give an empty path and not the directory
// itself.
TEST_F(ProfileFileTest, BareNamesLiveInTheWindowsDirectory) {
  EXPECT_EQ(platform::ProfilePath("control.ini"), file);
  EXPECT_EQ(platform::ProfilePath("sub/x.ini"), "sub/x.ini");
  EXPECT_EQ(platform::ProfilePath("/abs/x.ini"), "/abs/x.ini");
  EXPECT_EQ(platform::ProfilePath(""), "");
  EXPECT_EQ(platform::ProfilePath(nullptr), "");
}

// The order of calls matters: the read and the deletion come first, while nothing exists, to show
// that neither makes the folder. The deletion still reports TRUE because the key is already
// absent, which is the state asked for.
TEST_F(ProfileFileTest, FirstWriteCreatesTheFolderAndTheFile) {
  EXPECT_EQ(Read("S", "k"), "default");
  EXPECT_FALSE(std::filesystem::exists(windir)) << "a read must not create anything";
  EXPECT_EQ(WritePrivateProfileString("S", "k", nullptr, "control.ini"), TRUE);
  EXPECT_FALSE(std::filesystem::exists(windir)) << "deleting from no file creates nothing";

  ASSERT_EQ(WritePrivateProfileString("S", "k", "v", "control.ini"), TRUE);
  EXPECT_EQ(ReadFile(file), "[S]\nk=v\n");
  EXPECT_EQ(Read("s", "K"), "v");
  // The writers' lock file stays beside the file: removing it could let two writers in at once.
  EXPECT_EQ(FolderEntries(), kFileAndLock);
}

// A path of its own must leave the Windows directory unmade. The last write names a folder that
// does not exist and fails, where a bare name would have had its folder created.
TEST_F(ProfileFileTest, PathWithSlashIsUsedAsItStands) {
  const std::string other = temp.File("other.ini");
  ASSERT_EQ(WritePrivateProfileString("S", "k", "v", other.c_str()), TRUE);
  EXPECT_EQ(ReadFile(other), "[S]\nk=v\n");
  EXPECT_FALSE(std::filesystem::exists(windir));
  // Only the Windows directory is made on demand.
  EXPECT_EQ(WritePrivateProfileString("S", "k", "v", temp.File("missing/x.ini").c_str()), FALSE);
}

// A missing name is not an error for a read, which returns the default and its length, 4 for
// "dflt". A write has nowhere to go, so it must report FALSE for both the null and the empty name.
TEST_F(ProfileFileTest, NoFileNameGivesDefaultsAndRefusesWrites) {
  char buffer[8];
  EXPECT_EQ(GetPrivateProfileString("S", "k", "dflt", buffer, sizeof buffer, nullptr), 4);
  EXPECT_STREQ(buffer, "dflt");
  EXPECT_EQ(WritePrivateProfileString("S", "k", "v", nullptr), FALSE);
  EXPECT_EQ(WritePrivateProfileString("S", "k", "v", ""), FALSE);
}

TEST_F(ProfileFileTest, ReplacementKeepsPermissionBits) {
  std::filesystem::create_directories(windir);
  WriteFile(file, "[S]\nk=1\n");
  // A mode that the usual umasks would not produce for a new file. If the replacement took its
  // bits from the umask, for example 0644 under 022, the check below would notice.
  ASSERT_EQ(chmod(file.c_str(), 0604), 0);
  ASSERT_EQ(WritePrivateProfileString("S", "k", "2", "control.ini"), TRUE);
  EXPECT_EQ(ReadFile(file), "[S]\nk=2\n");
  struct stat st;
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  // The mask drops the file type and keeps the permission bits along with the set-id and sticky
  // bits, so a replacement that gained one of those would fail too.
  EXPECT_EQ(st.st_mode & 07777, 0604u);
}

// A rename onto the link's own path would put a plain file where the link was and leave the real
// file with its old value. The two checks together show that the writer replaced the file the link
// points to.
TEST_F(ProfileFileTest, WritingThroughASymlinkKeepsTheLink) {
  std::filesystem::create_directories(windir);
  const std::string target = temp.File("real.ini");
  WriteFile(target, "[S]\nk=1\n");
  std::filesystem::create_symlink(target, file);
  ASSERT_EQ(WritePrivateProfileString("S", "k", "2", "control.ini"), TRUE);
  EXPECT_TRUE(std::filesystem::is_symlink(file));
  EXPECT_EQ(ReadFile(target), "[S]\nk=2\n");
}

// Every step of the replacement can fail as a full disk would: the call says so, the old file
// is whole and no temporary file is left behind.
TEST_F(ProfileFileTest, FailedStepLeavesTheOldFileWhole) {
  // The hook is asked before the steps of a write, and a false answer makes that step fail. Each
  // round writes the old text anew and fails one step, then checks the result, the file and the
  // folder.
  std::filesystem::create_directories(windir);
  const std::string old = "; mine\n[S]\nk=1\n";
  for (auto failing : {platform::ProfileWriteStep::Edit, platform::ProfileWriteStep::CreateTemp,
                       platform::ProfileWriteStep::WriteTemp, platform::ProfileWriteStep::SyncTemp,
                       platform::ProfileWriteStep::Rename}) {
    SCOPED_TRACE(static_cast<int>(failing));
    WriteFile(file, old);
    platform::SetProfileWriteHook([failing](platform::ProfileWriteStep step) { return step != failing; });
    EXPECT_EQ(WritePrivateProfileString("S", "k", "2", "control.ini"), FALSE);
    EXPECT_EQ(ReadFile(file), old);
    const std::vector<std::string> left = FolderEntries();
    // The lock file may or may not be there yet, depending on how far the write got, so both lists
    // are accepted. A temporary would show up as a further name and match neither.
    EXPECT_TRUE(left == kFileAndLock || left == std::vector<std::string>{"control.ini"}) << left.size();
  }
  // With the hook gone the same write succeeds in the same folder, so none of the failures left a
  // lock held or a file in the way.
  platform::SetProfileWriteHook(nullptr);
  EXPECT_EQ(WritePrivateProfileString("S", "k", "2", "control.ini"), TRUE);
  EXPECT_EQ(ReadFile(file), "; mine\n[S]\nk=2\n");
}

// A process that dies at any step of a write leaves the old file whole, and the next write
// removes whatever temporary it left.
TEST_F(ProfileFileTest, CrashBeforeRenameLeavesTheOldFileWhole) {
  std::filesystem::create_directories(windir);
  const std::string old = "[S]\nk=1\n";
  // These are the steps at which a temporary may be about to be made, half written or waiting for
  // its rename. The rename is the point where the new text takes over, so dying as it is asked for
  // must still leave the old one.
  for (auto dying : {platform::ProfileWriteStep::CreateTemp, platform::ProfileWriteStep::WriteTemp,
                     platform::ProfileWriteStep::SyncTemp, platform::ProfileWriteStep::Rename}) {
    SCOPED_TRACE(static_cast<int>(dying));
    WriteFile(file, old);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      platform::SetProfileWriteHook([dying](platform::ProfileWriteStep step) {
        // _exit runs no destructors and no exit handlers, so the writer cannot tidy up after
        // itself, much as in a real crash. The status 42 tells this death from the 1 of a write
        // that ran to its end without reaching the step.
        if (step == dying) _exit(42);
        return true;
      });
      WritePrivateProfileString("S", "k", "2", "control.ini");
      _exit(1);
    }
    ASSERT_EQ(WaitForExit(child), 42) << "the child never reached the step";
    EXPECT_EQ(ReadFile(file), old);
    EXPECT_EQ(Read("S", "k"), "1");
    // The dead process's temporary file does not stand in the way of the next write.
    EXPECT_EQ(WritePrivateProfileString("S", "k", "3", "control.ini"), TRUE);
    EXPECT_EQ(Read("S", "k"), "3");
    // Checked after the write that follows the crash, since that write is the one that clears away
    // the dead process's temporary.
    EXPECT_EQ(FolderEntries(), kFileAndLock);
  }
}

// A writer's key for one round, "w3r17". Built by appending: GCC 12 at -O3 sees a false overlap
// (-Wrestrict) in "literal" + std::string.
std::string WriterKey(int writer, int round) {
  // The letter between the numbers keeps the keys apart: writer 1 in round 11 gives "w1r11" and
  // writer 11 in round 1 gives "w11r1", which would be the same digits without it.
  std::string key = "w";
  key += std::to_string(writer);
  key += 'r';
  key += std::to_string(round);
  return key;
}

// Writers in several processes at once, each adding keys of its own: no write fails, and every
// key is there afterwards. VG_PROFILE_ROUNDS sets the rounds for a longer soak.
TEST_F(ProfileFileTest, SimultaneousWritersKeepEveryKey) {
  // With the usual 25 rounds the eight writers add 200 keys to one section. Each write reads the
  // whole file and replaces it, so two writers working from the same old text would lose a key,
  // and the final loop would find it missing.
  constexpr int kWriters = 8;
  const int rounds = RoundsOr(25);
  std::filesystem::create_directories(windir);
  WriteFile(file, "; shared\n[S]\n");
  int gate[2];
  ASSERT_EQ(pipe(gate), 0);
  std::vector<pid_t> writers;
  for (int w = 0; w < kWriters; ++w) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // The read below ends only when no process holds the write end any more. A child that kept
      // its own copy open would wait for itself forever.
      close(gate[1]);
      char c;
      (void)!read(gate[0], &c, 1);  // every writer starts when the gate closes
      int failed = 0;
      for (int r = 0; r < rounds; ++r) {
        const std::string key = WriterKey(w, r);
        if (!WritePrivateProfileString("S", key.c_str(), std::to_string(r).c_str(), "control.ini")) ++failed;
      }
      // An exit status keeps only its low 8 bits, so 256 failures would look like 0 and pass. The
      // cap keeps any failure visible.
      _exit(failed > 100 ? 100 : failed);
    }
    writers.push_back(child);
  }
  close(gate[0]);
  // This is the start signal: once the last write end is closed, the waiting children read end of
  // file together and begin to compete for the lock.
  close(gate[1]);
  for (pid_t child : writers) EXPECT_EQ(WaitForExit(child), 0) << "writes that reported failure";
  char buffer[32];
  for (int w = 0; w < kWriters; ++w) {
    for (int r = 0; r < rounds; ++r) {
      const std::string key = WriterKey(w, r);
      GetPrivateProfileString("S", key.c_str(), "lost", buffer, sizeof buffer, "control.ini");
      ASSERT_EQ(std::string(buffer), std::to_string(r)) << key;
    }
  }
  // Searching backwards from position 0 can match only at the start, so this asks whether the file
  // still begins with its comment and header.
  EXPECT_EQ(ReadFile(file).rfind("; shared\n[S]\n", 0), 0u);
}

// A writer stopped while it holds the lock: another writer gives up after a few seconds and
// says so, the file untouched; once the first goes on, both writes can be made.
TEST_F(ProfileFileTest, AWriterStoppedHoldingTheLockMakesOthersFailNotHang) {
  std::filesystem::create_directories(windir);
  WriteFile(file, "[S]\nk=1\n");
  const pid_t holder = fork();
  // Adopted before anything can fail, because a stopped child would otherwise outlive the test.
  ASSERT_GE(child_guard.Adopt(holder), 0);
  if (holder == 0) {
    platform::SetProfileWriteHook([](platform::ProfileWriteStep step) {
      // The writer stops itself in the middle of its replacement, with the lock taken and the new
      // text not yet in place.
      if (step == platform::ProfileWriteStep::WriteTemp) raise(SIGSTOP);
      return true;
    });
    _exit(WritePrivateProfileString("S", "held", "yes", "control.ini") ? 0 : 1);
  }
  int status = 0;
  // WUNTRACED makes the wait return when the child stops, not only when it ends. From here on the
  // lock is known to be held, so no sleep is needed.
  ASSERT_EQ(waitpid(holder, &status, WUNTRACED), holder);
  ASSERT_TRUE(WIFSTOPPED(status)) << "the holder never reached its write";
  EXPECT_EQ(WritePrivateProfileString("S", "k", "2", "control.ini"), FALSE);
  EXPECT_EQ(ReadFile(file), "[S]\nk=1\n");
  ASSERT_EQ(kill(holder, SIGCONT), 0);
  EXPECT_EQ(WaitForExit(holder), 0);
  // The child has just been reaped, so the guard must let go of an id that may soon belong to
  // another process.
  child_guard.Adopt(-1);
  EXPECT_EQ(WritePrivateProfileString("S", "k", "2", "control.ini"), TRUE);
  // Both edits survive: the holder first turned the file into "k=1" and "held=yes", and the second
  // write then changed k in place. Had the writer that gave up left anything behind, or the
  // holder's text been lost, this would differ.
  EXPECT_EQ(ReadFile(file), "[S]\nk=2\nheld=yes\n");
}

// Only temporaries with our naming, of processes that are gone, are removed; a live writer's
// and every other file stay.
TEST_F(ProfileFileTest, AWriteRemovesOnlyTheTemporariesOfDeadWriters) {
  std::filesystem::create_directories(windir);
  WriteFile(file, "[S]\nk=1\n");
  // A process that ends at once supplies an id that is no longer in use. It has to be reaped as
  // well, because a zombie still counts as an existing process when its id is probed.
  const pid_t dead = fork();
  ASSERT_GE(dead, 0);
  if (dead == 0) _exit(0);
  ASSERT_EQ(WaitForExit(dead), 0);
  const std::string d = std::to_string(dead);
  const std::string live = std::to_string(getppid());
  // Two serials, so that cleaning is seen to cover all of a dead writer's temporaries and not just
  // the first.
  const std::vector<std::string> gone{".control.ini." + d + ".0.tmp", ".control.ini." + d + ".17.tmp"};
  // Each of these misses the pattern in one respect or belongs to a live process. Deleting by a
  // looser match, such as a prefix and an ending, would take files that belong to someone else.
  std::vector<std::string> kept{
      ".control.ini." + live + ".0.tmp",       // a live process
      ".control.ini." + std::to_string(getpid()) + ".3.tmp",  // this one
      ".other.ini." + d + ".0.tmp",            // another profile's
      "control.ini." + d + ".0.tmp",           // not hidden: not our name
      ".control.ini." + d + ".tmp",            // no serial
      ".control.ini." + d + ".0.tmp.bak",      // more after the name
      ".control.ini.x" + d + ".0.tmp",         // not a number
      ".control.ini." + d + ".0.TMP",
  };
  for (const std::string& name : gone) WriteFile(windir + "/" + name, "partial");
  for (const std::string& name : kept) WriteFile(windir + "/" + name, "someone's");
  // Its name passes each test of the pattern and its process is gone, so only its being a folder
  // keeps it. It must neither be removed nor make the write fail.
  const std::string folderLike = ".control.ini." + d + ".1.tmp";  // named like one, but a folder
  std::filesystem::create_directory(windir + "/" + folderLike);
  kept.push_back(folderLike);

  ASSERT_EQ(WritePrivateProfileString("S", "k", "2", "control.ini"), TRUE);
  for (const std::string& name : gone) EXPECT_FALSE(std::filesystem::exists(windir + "/" + name)) << name;
  for (const std::string& name : kept) EXPECT_TRUE(std::filesystem::exists(windir + "/" + name)) << name;
  EXPECT_EQ(Read("S", "k"), "2");
}

// Saves killed at random points: the file is always the old one or the new one, whole, and one
// clean write afterwards leaves no temporary behind. VG_PROFILE_ROUNDS sets the number of kills.
TEST_F(ProfileFileTest, KillsDuringSavesLeaveTheOldOrTheNewFile) {
  std::filesystem::create_directories(windir);
  const std::string pad(256u << 10, 'p');  // big enough that a kill often lands inside a write
  // Rebuilds the whole file for a given value of k. It must match what an edit produces byte for
  // byte, which it does because a write replaces k in place and leaves the pad line alone.
  auto textFor = [&pad](long n) { return "[S]\nk=" + std::to_string(n) + "\npad=" + pad + "\n"; };
  WriteFile(file, textFor(0));
  // The fixed seed gives the same series of delays in each run. Where a kill lands inside a save
  // still depends on the machine.
  std::mt19937 killPoints(20261220);
  const int rounds = RoundsOr(40);
  for (int round = 0; round < rounds; ++round) {
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t saver = fork();
    ASSERT_GE(saver, 0);
    if (saver == 0) {
      // The child drops the read end and then reports that it is running, so the random delay is
      // measured from the start of its saves and not from the fork.
      close(ready[0]);
      (void)!write(ready[1], "r", 1);
      // The values rise by one and start afresh a million apart, so round 3 begins with 3000001. A
      // value therefore differs from the one already in the file, and no save is skipped for
      // having nothing to change.
      for (long n = 1;; ++n) WritePrivateProfileString("S", "k", std::to_string(round * 1000000L + n).c_str(), "control.ini");
    }
    // With the parent's copy closed, a child that dies before it reports makes the read below
    // return 0 and fail the test. Otherwise the read would wait for a byte that can never come.
    close(ready[1]);
    char c;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    close(ready[0]);
    // Not a wait for anything: the random point at which this save dies.
    usleep(static_cast<useconds_t>(killPoints() % 4000));
    kill(saver, SIGKILL);
    ASSERT_EQ(WaitForExit(saver), 128 + SIGKILL);
    const std::string now = ReadFile(file);
    char value[32];
    // The value found says which save the file should be from, and the full text is then rebuilt
    // from it and compared. A file that lost the key reads "none", which converts to 0, and the
    // comparison fails on the missing line.
    ReadString(now, "S", "k", "none", value, sizeof value);
    ASSERT_EQ(now, textFor(std::atol(value))) << "round " << round << ": a torn file";
  }
  // No saver writes -1, so this write always has something to change. It also has to clear the
  // temporaries of the killed savers before the folder is listed.
  ASSERT_EQ(WritePrivateProfileString("S", "k", "-1", "control.ini"), TRUE);
  EXPECT_EQ(ReadFile(file), textFor(-1));
  EXPECT_EQ(FolderEntries(), kFileAndLock);
}

// A batch's writes land in one replacement of the file, or not at all.
TEST_F(ProfileFileTest, ABatchWritesEverythingAtOnceOrNothing) {
  std::filesystem::create_directories(windir);
  const std::string old = "[Desktop]\r\nPattern=(None)\r\n";
  WriteFile(file, old);
  int renames = 0;
  // Counts the renames and lets every step go on. One rename for three writes is the proof that
  // the batch replaced the file once.
  platform::SetProfileWriteHook([&renames](platform::ProfileWriteStep step) {
    renames += step == platform::ProfileWriteStep::Rename;
    return true;
  });
  {
    platform::ProfileBatch batch("control.ini");
    ASSERT_TRUE(batch.Begun());
    // The second batch is a temporary that is gone at the end of this statement. Its end must not
    // close the first batch, and the writes that follow show this by still being held back.
    EXPECT_FALSE(platform::ProfileBatch("control.ini").Begun()) << "one batch at a time";
    EXPECT_EQ(WritePrivateProfileString("S", "a", "1", "control.ini"), TRUE);
    EXPECT_EQ(WritePrivateProfileString("S", "b", "2", "control.ini"), TRUE);
    EXPECT_EQ(WritePrivateProfileString("T", "c", "3", "control.ini"), TRUE);
    EXPECT_EQ(ReadFile(file), old) << "nothing is written before the commit";
    EXPECT_TRUE(batch.Commit());
  }
  EXPECT_EQ(renames, 1);
  // The file uses CRLF, so the added lines do too. Each new section gets a blank line before its
  // header, and b joins a under the section that the write before it had just added.
  const std::string committed = old + "\r\n[S]\r\na=1\r\nb=2\r\n\r\n[T]\r\nc=3\r\n";
  EXPECT_EQ(ReadFile(file), committed);

  // One way for a batch to come to nothing. Each row makes the same first write and must leave the
  // committed text as it is.
  struct Case {
    const char* what;
    std::function<bool(platform::ProfileWriteStep)> hook;
    bool refusedWrite;
    BOOL later;  // what a write after the first gives
    // Whether Commit is called; when it is, it must report failure. The row without it drops the
    // batch with its writes still pending.
    bool commit;
  };
  auto failAt = [](platform::ProfileWriteStep failing) {
    return [failing](platform::ProfileWriteStep step) { return step != failing; };
  };
  // The value expected from a later write shows when a step runs. An edit is made as each write is
  // taken, so its failure is seen at once and the batch accepts nothing after it. The temporary,
  // the flush and the rename belong to Commit, so in those rows the writes still report TRUE and
  // only Commit fails.
  const Case cases[] = {
      {"not committed", nullptr, false, TRUE, false},
      // After a failure the batch takes nothing more.
      {"a refused write", nullptr, true, FALSE, true},
      {"a failed write", failAt(platform::ProfileWriteStep::Edit), false, FALSE, true},
      {"the temporary cannot be made", failAt(platform::ProfileWriteStep::CreateTemp), false, TRUE, true},
      {"the temporary cannot be written", failAt(platform::ProfileWriteStep::WriteTemp), false, TRUE, true},
      {"the temporary cannot be flushed", failAt(platform::ProfileWriteStep::SyncTemp), false, TRUE, true},
      {"the rename fails", failAt(platform::ProfileWriteStep::Rename), false, TRUE, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    platform::SetProfileWriteHook(c.hook);
    platform::ProfileBatch batch("control.ini");
    ASSERT_TRUE(batch.Begun());
    // The result is left unchecked because it differs by row: the failing edit makes this very
    // call fail, while the others accept it.
    WritePrivateProfileString("S", "a", "changed", "control.ini");
    if (c.refusedWrite) {
      // A key that begins with a bracket would read back as a section header, so it is refused
      // before any step of the file work. Commit must then fail even though the other write was
      // good.
      EXPECT_EQ(WritePrivateProfileString("S", "[x", "v", "control.ini"), FALSE);
    }
    EXPECT_EQ(WritePrivateProfileString("U", "d", "4", "control.ini"), c.later);
    if (c.commit) {
      EXPECT_FALSE(batch.Commit());
    }
    // The batch is still alive here. Text written by its destructor would be seen by the next row,
    // or after the last row by the check at the end of the test.
    EXPECT_EQ(ReadFile(file), committed);
  }
  platform::SetProfileWriteHook(nullptr);
  // A write to another file during a batch is made at once.
  {
    platform::ProfileBatch batch("control.ini");
    const std::string other = temp.File("other.ini");
    EXPECT_EQ(WritePrivateProfileString("S", "k", "v", other.c_str()), TRUE);
    // Read while the batch is still open, which shows that the write did not wait for a commit.
    // The batch then ends without one, and control.ini stays as it was.
    EXPECT_EQ(ReadFile(other), "[S]\nk=v\n");
  }
  EXPECT_EQ(ReadFile(file), committed);
}

TEST_F(ProfileFileTest, FileThatCannotBeReadGivesDefaultsAndIsNotReplaced) {
  // The folder takes the file's own name, so it can be neither read as a profile nor replaced by
  // one. This fails for root as well, which a permission bit would not ensure.
  std::filesystem::create_directories(file);  // a folder where the file should be
  EXPECT_EQ(Read("S", "k"), "default");
  EXPECT_EQ(WritePrivateProfileString("S", "k", "v", "control.ini"), FALSE);
  EXPECT_TRUE(std::filesystem::is_directory(file));
}

// Works as root too: no permission bit is involved.
TEST_F(ProfileFileTest, WindowsDirectoryThatIsAFileFailsTheWrite) {
  std::filesystem::create_directories(temp.path() + "/windows");
  // Places a plain file at the path WINDIR names, with only its parent made as a folder. The write
  // cannot create the directory there, and it must not remove the file to make room.
  WriteFile(windir, "not a folder");
  EXPECT_EQ(Read("S", "k"), "default");
  EXPECT_EQ(WritePrivateProfileString("S", "k", "v", "control.ini"), FALSE);
  EXPECT_EQ(ReadFile(windir), "not a folder");
}

// Root writes through permission bits, so as root the write is made by a user id no account has.
TEST_F(ProfileFileTest, ReadOnlyFolderFailsTheWriteAndKeepsTheFile) {
  std::filesystem::create_directories(windir);
  WriteFile(file, "[S]\nk=1\n");
  const uid_t user = geteuid() == 0 ? 61777 : geteuid();
  // The other user has to be able to pass through the temporary folder. Without that the write
  // would fail for lack of access to the path and the read-only folder would never be put to the
  // test.
  ASSERT_EQ(chmod(temp.path().c_str(), 0755), 0);
  ASSERT_EQ(chown(windir.c_str(), user, user), 0);
  ASSERT_EQ(chown(file.c_str(), user, user), 0);
  // The file itself stays writable by its owner; only the folder refuses new names. A writer that
  // falls back to writing into the file directly would change it and be caught by the last check.
  ASSERT_EQ(chmod(windir.c_str(), 0555), 0);
  const pid_t writer = fork();
  ASSERT_GE(writer, 0);
  if (writer == 0) {
    // The user id is switched last, because a process that has given up root may no longer change
    // its groups.
    const bool switched = setgroups(0, nullptr) == 0 && setresgid(user, user, user) == 0 && setresuid(user, user, user) == 0;
    // Without root the switch fails, but the process already has the wanted id and goes on. Status
    // 2 is left for a root process that could not switch, whose write would ignore the permission
    // bits and prove nothing.
    if (geteuid() != user && !switched) _exit(2);
    _exit(WritePrivateProfileString("S", "k", "2", "control.ini") ? 1 : 0);
  }
  EXPECT_EQ(WaitForExit(writer), 0) << "the write was not refused";
  // Entries can be deleted only from a writable folder, so the permission is given back before the
  // temporary folder is cleared away.
  chmod(windir.c_str(), 0755);
  EXPECT_EQ(ReadFile(file), "[S]\nk=1\n");
}

TEST_F(ProfileFileTest, OversizedFileIsNeitherReadNorCutDown) {
  std::filesystem::create_directories(windir);
  WriteFile(file, "[S]\nk=1\n");
  // Growing the file fills it with zero bytes after the text, so the key still stands at the
  // front. The read must give the default all the same, which shows that a file one byte over the
  // limit is turned down whole and not read in part.
  std::filesystem::resize_file(file, platform::kMaxProfileBytes + 1);  // sparse, costs no disk
  EXPECT_EQ(Read("S", "k"), "default");
  EXPECT_EQ(WritePrivateProfileString("S", "k", "2", "control.ini"), FALSE);
  // A writer that took in only the first part and saved it would leave a much shorter file. The
  // unchanged length rules that out.
  EXPECT_EQ(std::filesystem::file_size(file), platform::kMaxProfileBytes + 1);
}

}  // namespace
