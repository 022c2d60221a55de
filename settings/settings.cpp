#include "settings/settings.h"

#include <cstdio>

#include "platform/winapi.h"

namespace settings {

int ReadSetting(const char* key, const char* defaultText, char (&buffer)[ValueSize]) {
  return GetPrivateProfileString(SectionName, key, defaultText, buffer, ValueSize, FileName);
}

bool WriteSetting(const char* key, const char* text) {
  return WritePrivateProfileString(SectionName, key, text, FileName) != FALSE;
}

// The C library's own sscanf, so the readers convert exactly as the run-time does.
bool ScanInt(const char* text, int* value) { return text && std::sscanf(text, "%d", value) == 1; }

bool ScanDouble(const char* text, double* value) { return text && std::sscanf(text, "%lg", value) == 1; }

int ScanIntPair(const char* text, int* first, int* second) {
  if (!text) return 0;
  const int stored = std::sscanf(text, "%d %d", first, second);
  return stored < 0 ? 0 : stored;
}

}  // namespace settings
