// The monitor rule (merging, order, a window's index) and the assignment a parent hands each of
// its savers. The X side of the list is in x11_monitors.cpp.
#include "monitors.h"

#include <algorithm>
#include <cstdio>
#include <sstream>

namespace platform::sdl {

// Turns raw monitor rectangles into a stable numbering, matches windows to it, and carries one
// monitor's place from parent to saver as text. Overlaps are merged before sorting, so an index
// refers to the final list. MonitorIndexOf expects that list, and FormatMonitorAssignment writes
// the fields in the order ParseMonitorAssignment reads them.
std::vector<RECT> OrderMonitors(std::vector<RECT> monitors) {
  std::erase_if(monitors, [](const RECT& r) { return r.right <= r.left || r.bottom <= r.top; });
  // Merging can make a union that overlaps a monitor it did not before: repeat until none does.
  for (bool merged = true; merged;) {
    merged = false;
    // Each merge restarts the search: (0,0,100,100) and (50,50,200,200) become (0,0,200,200),
    // which now overlaps (150,0,250,40), though neither did before. Every merge removes one entry,
    // so this ends.
    for (size_t i = 0; i < monitors.size() && !merged; ++i) {
      for (size_t j = i + 1; j < monitors.size(); ++j) {
        RECT common;
        if (!IntersectRect(&common, &monitors[i], &monitors[j])) continue;
        UnionRect(&monitors[i], &monitors[i], &monitors[j]);
        monitors.erase(monitors.begin() + static_cast<long>(j));
        merged = true;
        break;
      }
    }
  }
  // No ties remain: two non-empty rectangles with the same corner would have been merged.
  std::sort(monitors.begin(), monitors.end(), [](const RECT& a, const RECT& b) {
    return a.left != b.left ? a.left < b.left : a.top < b.top;
  });
  return monitors;
}

int MonitorIndexOf(const std::vector<RECT>& monitors, const RECT& window) {
  const POINT centre{window.left + (window.right - window.left) / 2, window.top + (window.bottom - window.top) / 2};
  for (size_t i = 0; i < monitors.size(); ++i)
    if (PtInRect(&monitors[i], centre)) return static_cast<int>(i);
  int best = 0;
  long long bestArea = 0;
  for (size_t i = 0; i < monitors.size(); ++i) {
    RECT common;
    if (!IntersectRect(&common, &monitors[i], &window)) continue;
    // Widened before multiplying, so a large area cannot overflow int.
    long long area = static_cast<long long>(common.right - common.left) * (common.bottom - common.top);
    // On equal areas the lower index stays.
    if (area > bestArea) {
      bestArea = area;
      best = static_cast<int>(i);
    }
  }
  return best;
}

std::string Geometry(const RECT& r) {
  char text[64];
  // The + flag writes the sign even for positive offsets; a left edge of -1280 gives
  // "1280x720-1280+0".
  std::snprintf(text, sizeof text, "%ldx%ld%+ld%+ld", static_cast<long>(r.right - r.left),
                static_cast<long>(r.bottom - r.top), static_cast<long>(r.left), static_cast<long>(r.top));
  return text;
}

bool ParseMonitorAssignment(const std::string& text, MonitorAssignment* out) {
  std::istringstream in(text);
  MonitorAssignment a;
  int x = 0, y = 0, w = 0, h = 0;
  if (!(in >> a.index >> x >> y >> w >> h >> a.readyFd >> a.group)) return false;
  std::string rest;
  // Trailing blanks pass, but an eighth field is refused.
  if (in >> rest) return false;
  // These bounds keep x + w and y + h at or below 131070. On failure *out is left untouched.
  if (a.index < 0 || w <= 0 || h <= 0 || w > 65535 || h > 65535 || x < -65535 || x > 65535 || y < -65535 || y > 65535)
    return false;
  a.rect = RECT{x, y, x + w, y + h};
  *out = a;
  return true;
}

std::string FormatMonitorAssignment(const MonitorAssignment& a) {
  std::ostringstream out;
  // Sizes are sent, not the right and bottom edges: (1280,0,2560,720) is written as "1280 0 1280
  // 720".
  out << a.index << ' ' << a.rect.left << ' ' << a.rect.top << ' ' << (a.rect.right - a.rect.left) << ' '
      << (a.rect.bottom - a.rect.top) << ' ' << a.readyFd << ' ' << a.group;
  return out.str();
}

}  // namespace platform::sdl
