// Message boxes: through the driver when it can show one, the text wrapped to the screen's
// width; on standard error when it cannot. Also wsprintf, the other text service of USER.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <string_view>

#include "platform/host/driver.h"
#include "platform/safe_text.h"
#include "platform/winapi.h"

namespace platform {

std::string WrapMessageText(std::string_view text, size_t columns) {
  columns = std::max<size_t>(columns, 1);
  std::string out;
  for (size_t p = 0; p <= text.size();) {
    // One line of the text as given; its own breaks stay.
    const size_t end = std::min(text.find('\n', p), text.size());
    std::string_view rest = text.substr(p, end - p);
    while (rest.size() > columns) {
      // The last blank that fits ends the line; a word longer than a line (a path) is cut after
      // its last '/' that fits, or else at the width.
      size_t cut = rest.rfind(' ', columns);
      size_t skip = 1;
      if (cut == std::string_view::npos || cut == 0) {
        cut = rest.substr(0, columns).rfind('/');
        cut = (cut == std::string_view::npos || cut == 0) ? columns : cut + 1;
        skip = 0;
      }
      out.append(rest.substr(0, cut)).push_back('\n');
      rest.remove_prefix(std::min(rest.size(), cut + skip));
    }
    out.append(rest);
    if (end == text.size()) break;
    out.push_back('\n');
    p = end + 1;
  }
  return out;
}

// Columns of a message box line on this screen: a box wider than the screen cannot be read.
size_t MessageColumns() {
  const int screenW = GetSystemMetrics(SM_CXSCREEN);
  constexpr int kPixelsPerColumn = 8, kFrame = 80, kMostColumns = 64, kFewestColumns = 20;
  return static_cast<size_t>(std::clamp((screenW - kFrame) / kPixelsPerColumn, kFewestColumns, kMostColumns));
}

bool ShowHostMessageBox(const std::string& text, const std::string& caption) {
  return HasDriver() && GetDriver().ShowMessageBox(nullptr, WrapMessageText(text, MessageColumns()), caption);
}

}  // namespace platform

int MessageBox(HWND owner, const char* text, const char* caption, UINT) {
  std::string t = text ? text : "";
  std::string c = caption ? caption : GetModuleBaseName();
  if (!(platform::HasDriver() &&
        platform::GetDriver().ShowMessageBox(owner, platform::WrapMessageText(t, platform::MessageColumns()), c)))
    platform::PrintMessageLine(c + ": " + t);
  return IDOK;
}

int wsprintf(char* buffer, const char* format, ...) {
  // Windows caps the output at 1024 characters; so do we, terminator included.
  if (!buffer || !format) return 0;
  va_list args;
  va_start(args, format);
  int n = std::vsnprintf(buffer, 1024, format, args);
  va_end(args);
  if (n < 0) {
    buffer[0] = 0;
    return 0;
  }
  return n > 1023 ? 1023 : n;
}
