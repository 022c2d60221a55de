// Terminal bytes to input events: each sequence a person's key or mouse can send is one event,
// answers to our queries are never keys, and a sequence cut between two reads still parses.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "input.h"

namespace {

using platform::terminal::InputEvent;
using platform::terminal::InputParser;
using Kind = InputEvent::Kind;

// Turns an event into text so that a whole run of events compares as one string. Only the fields
// its kind uses are printed; vk and ch are in hex, so "a" gives "key 41 ch 61".
std::string Describe(const InputEvent& e) {
  char buf[96];
  switch (e.kind) {
    case Kind::Key:
      std::snprintf(buf, sizeof buf, "key %02X ch %X%s", e.vk, e.ch, e.alt ? " alt" : "");
      return buf;
    case Kind::MouseMove:
      std::snprintf(buf, sizeof buf, "move %d,%d", e.x, e.y);
      return buf;
    case Kind::MouseButton:
      std::snprintf(buf, sizeof buf, "%s %d at %d,%d", e.down ? "down" : "up", e.button, e.x, e.y);
      return buf;
    case Kind::FocusIn:
      return "focus in";
    case Kind::FocusOut:
      return "focus out";
    case Kind::PixelSize:
      std::snprintf(buf, sizeof buf, "pixels %dx%d", e.x, e.y);
      return buf;
    case Kind::CellSize:
      std::snprintf(buf, sizeof buf, "cell %dx%d", e.x, e.y);
      return buf;
    case Kind::DeviceAttributes:
      return "attributes " + e.text;
    case Kind::ModeReport:
      std::snprintf(buf, sizeof buf, "mode %d is %d", e.x, e.y);
      return buf;
    case Kind::Locator:
      std::snprintf(buf, sizeof buf, "locator %d,%d", e.x, e.y);
      return buf;
    case Kind::GraphicsLimit:
      std::snprintf(buf, sizeof buf, "sixels up to %dx%d", e.x, e.y);
      return buf;
    case Kind::WindowState:
      std::snprintf(buf, sizeof buf, "window state %d", e.x);
      return buf;
  }
  return "?";
}

// Each string goes in as its own Feed on one parser, so the border between two strings is a real
// cut between reads. The flush stands for a pause in the input, which settles what was still
// ambiguous; pass false to see only what the parser gives out unprompted.
std::string Parse(const std::vector<std::string>& reads, bool flush = true) {
  InputParser parser;
  std::vector<InputEvent> events;
  for (const std::string& r : reads) parser.Feed(r, &events);
  if (flush) parser.Flush(&events);
  std::string out;
  for (const InputEvent& e : events) out += (out.empty() ? "" : "; ") + Describe(e);
  return out;
}

struct Case {
  const char* what;
  // One Feed per element; two elements mean a sequence split at that point.
  std::vector<std::string> reads;
  // The events as Describe words them, joined by "; "; an empty text means the bytes must give no
  // event.
  const char* events;
};

TEST(TerminalInputTest, EachSequenceIsOneEvent) {
  // Mouse reports count from 1 and events from 0, so "<35;10;20M" is a move to 9,19. The old form
  // adds 32 to the button and 33 to each zero-based coordinate: in "C+," the bytes 67, 43 and 44
  // give 35 (motion, no button), 10 and 11. Size replies put height first, so "4;316;484t" is
  // 484x316, and the locator likewise sends row before column.
  const Case cases[] = {
      {"a letter", {"a"}, "key 41 ch 61"},
      {"a capital", {"Q"}, "key 51 ch 51"},
      {"space", {" "}, "key 20 ch 20"},
      {"Return", {"\r"}, "key 0D ch D"},
      {"Backspace as DEL", {"\x7f"}, "key 08 ch 8"},
      {"Ctrl+C is a key, not a signal", {"\x03"}, "key 43 ch 3"},
      {"a lone Escape, once nothing follows", {"\x1b"}, "key 1B ch 1B"},
      {"Alt+x", {"\x1bx"}, "key 58 ch 78 alt"},
      {"Alt+Escape", {"\x1b\x1b"}, "key 1B ch 1B alt"},
      {"arrow up", {"\x1b[A"}, "key 26 ch 0"},
      {"arrow up in application mode", {"\x1bOA"}, "key 26 ch 0"},
      {"Alt+left with modifiers", {"\x1b[1;3D"}, "key 25 ch 0 alt"},
      {"Delete", {"\x1b[3~"}, "key 2E ch 0"},
      {"F1", {"\x1bOP"}, "key 70 ch 0"},
      {"F5", {"\x1b[15~"}, "key 74 ch 0"},
      {"F12", {"\x1b[24~"}, "key 7B ch 0"},
      {"an unknown key sequence", {"\x1b[99~"}, "key FF ch 0"},
      {"UTF-8 letter", {"\xc3\xa9"}, "key FF ch E9"},
      {"UTF-8 cut between reads", {"\xe2\x82", "\xac"}, "key FF ch 20AC"},
      {"two keys in one read", {"ab"}, "key 41 ch 61; key 42 ch 62"},
      {"SGR motion", {"\x1b[<35;10;20M"}, "move 9,19"},
      {"SGR motion with a button held", {"\x1b[<32;1;1M"}, "move 0,0"},
      {"SGR left press and release", {"\x1b[<0;5;6M\x1b[<0;5;6m"}, "down 0 at 4,5; up 0 at 4,5"},
      {"SGR right press", {"\x1b[<2;3;4M"}, "down 2 at 2,3"},
      {"SGR middle press with Ctrl", {"\x1b[<17;3;4M"}, "down 1 at 2,3"},
      {"the wheel is no input here", {"\x1b[<64;3;4M\x1b[<65;3;4M"}, ""},
      {"SGR report cut in the middle", {"\x1b[<35;1", "0;20M"}, "move 9,19"},
      {"old three-byte press", {"\x1b[M !!"}, "down 0 at 0,0"},
      {"old three-byte motion", {"\x1b[MC+,"}, "move 10,11"},
      {"focus in and out", {"\x1b[I\x1b[O"}, "focus in; focus out"},
      {"window size in pixels", {"\x1b[4;316;484t"}, "pixels 484x316"},
      {"cell size", {"\x1b[6;13;6t"}, "cell 6x13"},
      {"other window report: no key", {"\x1b[8;24;80t"}, ""},
      {"device attributes", {"\x1b[?63;1;2;4;6c"}, "attributes 63;1;2;4;6"},
      {"mode report", {"\x1b[?1016;1$y"}, "mode 1016 is 1"},
      {"locator position", {"\x1b[1;0;300;200;0&w"}, "locator 199,299"},
      {"cursor position report: no key", {"\x1b[?12;5R"}, ""},
      {"a string reply is no key", {"\x1bP1$r0m\x1b\\a"}, "key 41 ch 61"},
      {"OSC reply ended by BEL", {"\x1b]11;rgb:0000/0000/0000\x07"}, ""},
      {"sixel geometry", {"\x1b[?2;0;1000;1000S"}, "sixels up to 1000x1000"},
      {"sixel geometry refused", {"\x1b[?2;3;0S"}, ""},
      {"window shown", {"\x1b[1t"}, "window state 1"},
      {"window iconified", {"\x1b[2t"}, "window state 2"},
  };
  for (const Case& c : cases) EXPECT_EQ(Parse(c.reads), c.events) << c.what;
}

// Feeds one arrow key a byte at a time without a Flush, since a flush after the first byte would
// turn it into the Escape key.
TEST(TerminalInputTest, AnUnfinishedSequenceWaitsForItsRest) {
  InputParser parser;
  std::vector<InputEvent> events;
  parser.Feed("\x1b", &events);
  EXPECT_TRUE(events.empty());
  // Tells a byte held back from one swallowed: no event came out in either case.
  EXPECT_TRUE(parser.Pending());
  parser.Feed("[", &events);
  EXPECT_TRUE(events.empty());
  parser.Feed("B", &events);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(Describe(events[0]), "key 28 ch 0");
  EXPECT_FALSE(parser.Pending());
}

TEST(TerminalInputTest, WhatIsCutShortBecomesKeysWhenFlushed) {
  // Alt+[ and Alt+P look like the start of a sequence until nothing follows.
  EXPECT_EQ(Parse({"\x1b["}), "key FF ch 5B alt");
  // The flush gives up on the string: its two opening bytes become Alt+P, and the x after them is
  // read again as a plain key.
  EXPECT_EQ(Parse({"\x1bPx"}), "key 50 ch 50 alt; key 58 ch 78");
  // Without the flush even the printable "35;1" stays held back and does not leak out as keys.
  EXPECT_EQ(Parse({"\x1b[<35;1"}, false), "");
}

// Hostile input: strings and control sequences that never end cost bounded memory, and what
// follows them is still read.
TEST(TerminalInputTest, EndlessSequencesAreDroppedAndWhatFollowsIsRead) {
  // The start opens a sequence and the filler can be repeated forever because it holds no byte
  // that would end it; for CSI that means digits and semicolons only.
  struct Endless {
    const char* what;
    std::string start;
    std::string filler;
  };
  const Endless cases[] = {
      {"OSC", "\x1b]52;c;", "QUJD"},
      {"DCS", "\x1bP", "#0;2;0;0;0~~"},
      {"APC", "\x1b_G", "AAAA"},
      {"CSI", "\x1b[", "1;"},
  };
  const std::string chunk4k(4096, 'x');
  for (const Endless& c : cases) {
    InputParser parser;
    std::vector<InputEvent> events;
    size_t most = 0;
    parser.Feed(c.start, &events);
    // Made of whole fillers, so it can pass 4096 bytes: the 12-byte DCS filler stops at 4104.
    std::string chunk;
    while (chunk.size() < 4096) chunk += c.filler;
    // The shift binds before the comparison, so this feeds at least 10 MiB.
    for (size_t fed = 0; fed < 10u << 20; fed += chunk.size()) {
      parser.Feed(chunk, &events);
      // Sampled after each Feed, so a peak that is later dropped still counts.
      most = std::max(most, parser.Buffered());
    }
    // One chunk is allowed on top of the limit, as a whole read may be taken in before the excess
    // is dropped.
    EXPECT_LE(most, InputParser::kMaxString + chunk.size()) << c.what;
    EXPECT_TRUE(events.empty()) << c.what << ": " << events.size() << " events";
    // Input pauses: the string was cut off; the next key is a key.
    parser.Flush(&events);
    // Unlike the short cut-off strings in the test above, a long one must not come back as keys.
    EXPECT_TRUE(events.empty()) << c.what;
    parser.Feed("q", &events);
    ASSERT_EQ(events.size(), 1u) << c.what;
    EXPECT_EQ(Describe(events[0]), "key 51 ch 71") << c.what;
  }
  // An overlong string that does end: dropped up to its end, the key after it kept, also when
  // the terminator is split between reads.
  const std::string big = "\x1b]52;c;" + std::string(100000, 'A');
  EXPECT_EQ(Parse({big + "\x1b\\a"}), "key 41 ch 61");
  // The parser has to remember the Escape across the reads even while dropping; otherwise the
  // backslash would not end the string and the key would be lost with it.
  EXPECT_EQ(Parse({big + "\x1b", "\\a"}), "key 41 ch 61");
  // BEL, the other way to end an OSC string, arrives alone at the start of the second read.
  EXPECT_EQ(Parse({big, "\a" "b"}), "key 42 ch 62");
  // The A is the final byte that ends the overlong sequence; it must be neither a letter nor an
  // arrow up, so only the c is left.
  EXPECT_EQ(Parse({"\x1b[" + std::string(5000, '1') + "A", "c"}), "key 43 ch 63");
  // Cut off at a pause, a long string is no keys; a short one was Alt and a key.
  EXPECT_EQ(Parse({"\x1b]" + std::string(200, 'z')}), "");
}

}  // namespace
