// The monitor rule: which monitors become one saver, the order that numbers their tours, the
// monitor a daemon's window lies on, and the assignment a parent hands each saver.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "monitors.h"

namespace {

using platform::sdl::FormatMonitorAssignment;
using platform::sdl::MonitorAssignment;
using platform::sdl::MonitorIndexOf;
using platform::sdl::OrderMonitors;
using platform::sdl::ParseMonitorAssignment;

RECT At(int x, int y, int w, int h) { return RECT{x, y, x + w, y + h}; }

std::string Text(const std::vector<RECT>& list) {
  std::string out;
  for (const RECT& r : list) out += platform::sdl::Geometry(r) + " ";
  return out;
}

TEST(OrderMonitors, MergesOverlapsAndNumbersLeftToRightThenTopToBottom) {
  struct Case {
    const char* what;
    std::vector<RECT> in;
    const char* out;
  } cases[] = {
      {"one", {At(0, 0, 1280, 720)}, "1280x720+0+0 "},
      {"side by side, listed right first", {At(1280, 0, 1024, 768), At(0, 0, 1280, 720)},
       "1280x720+0+0 1024x768+1280+0 "},
      {"touching edges do not overlap", {At(0, 0, 640, 480), At(640, 0, 640, 480)}, "640x480+0+0 640x480+640+0 "},
      {"mirrored of different sizes: their union", {At(0, 0, 1920, 1080), At(0, 0, 1280, 720)}, "1920x1080+0+0 "},
      {"stacked: top first", {At(0, 1080, 1920, 1080), At(0, 0, 1920, 1080)}, "1920x1080+0+0 1920x1080+0+1080 "},
      {"three with a gap", {At(2000, 0, 800, 600), At(900, 100, 800, 600), At(0, 0, 640, 480)},
       "640x480+0+0 800x600+900+100 800x600+2000+0 "},
      // The union of the first two reaches the third, which overlapped neither alone.
      {"a union that grows into a third", {At(0, 0, 100, 100), At(90, 90, 100, 100), At(150, 20, 30, 30)},
       "190x190+0+0 "},
      {"empty ones dropped", {At(0, 0, 0, 480), At(10, 10, 640, 0), At(0, 0, 640, 480)}, "640x480+0+0 "},
      {"none", {}, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Text(OrderMonitors(c.in)), c.out) << c.what;
}

TEST(MonitorIndexOf, TheMonitorUnderTheWindow) {
  const std::vector<RECT> monitors = OrderMonitors({At(1280, 0, 1024, 768), At(0, 0, 1280, 720)});
  EXPECT_EQ(MonitorIndexOf(monitors, At(0, 0, 1280, 720)), 0);       // a daemon's window is the monitor
  EXPECT_EQ(MonitorIndexOf(monitors, At(1280, 0, 1024, 768)), 1);
  EXPECT_EQ(MonitorIndexOf(monitors, At(1200, 0, 200, 100)), 1);     // centre at 1300: the second
  EXPECT_EQ(MonitorIndexOf(monitors, At(1000, 700, 400, 100)), 1);   // centre off both: most overlap
  EXPECT_EQ(MonitorIndexOf(monitors, At(5000, 5000, 10, 10)), 0);    // on none
  EXPECT_EQ(MonitorIndexOf({}, At(0, 0, 10, 10)), 0);
}

TEST(MonitorAssignment, RoundTripsAndRefusesWhatIsNotOne) {
  MonitorAssignment a;
  a.index = 2;
  a.rect = At(-1024, 100, 1024, 768);
  a.readyFd = 7;
  a.group = 4242;
  MonitorAssignment b;
  ASSERT_TRUE(ParseMonitorAssignment(FormatMonitorAssignment(a), &b));
  EXPECT_EQ(b.index, 2);
  EXPECT_TRUE(EqualRect(&b.rect, &a.rect));
  EXPECT_EQ(b.readyFd, 7);
  EXPECT_EQ(b.group, 4242);
  for (const char* bad : {"", "1 0 0 640", "1 0 0 640 480 3", "1 0 0 640 480 3 9 extra", "-1 0 0 640 480 3 9",
                          "0 0 0 0 480 3 9", "0 0 0 640 -480 3 9", "0 0 0 99999 480 3 9", "a b c d e f g"})
    EXPECT_FALSE(ParseMonitorAssignment(bad, &b)) << '"' << bad << '"';
}

}  // namespace
