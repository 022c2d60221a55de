// The assertion report: standard error first, so the text survives even when no box can be
// shown, then the message box, then abort.
#include "platform/assert.h"

#include <cstdio>
#include <cstdlib>

#include "platform/host/driver.h"
#include "platform/safe_text.h"
#include "platform/winapi.h"

namespace platform {

void AssertFailed(const char* condition, const char* source, int line) {
  // An assertion that fails while the box is being shown must not report itself forever.
  static bool reporting = false;
  char text[512];
  std::snprintf(text, sizeof text, "Assertion failed: %s, file %s, line %d", condition ? condition : "",
                source ? source : "", line);
  PrintMessageLine(text);
  if (!reporting) {
    reporting = true;
    try {
      const char* caption = GetModuleBaseName();
      ShowHostMessageBox(text, caption ? caption : "");
    } catch (...) {
      // The program is ending anyway; the text is already on standard error.
    }
  }
  std::abort();
}

}  // namespace platform
