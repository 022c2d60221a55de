// Settings and placement for this run only (run_options.h). The values live in memory; a read
// of the profile file asks here first, so the program reads them through its usual path.
#include "platform/host/run_options.h"

#include <cstring>
#include <vector>

#include "platform/host/text.h"

namespace platform {
namespace {

struct RunValue {
  std::string file, section, key, value;
};
std::vector<RunValue> runValues;
SaverPlacement placement = SaverPlacement::Screen;

// A bare name and the same name with a folder are different files; letter case counts, as it
// does for file names here.
bool SameFile(const std::string& a, const char* b) { return b && a == b; }

}  // namespace

void SetRunOnlyValue(const std::string& fileName, const std::string& section, const std::string& key,
                     const std::string& value) {
  for (RunValue& v : runValues) {
    if (v.file == fileName && SameAsciiName(v.section, section) && SameAsciiName(v.key, key)) {
      v.value = value;
      return;
    }
  }
  runValues.push_back({fileName, section, key, value});
}

void ClearRunOnlyValues() { runValues.clear(); }

std::optional<std::string> RunOnlyValue(const char* fileName, const char* section, const char* key) {
  if (!section || !key) return std::nullopt;
  for (const RunValue& v : runValues)
    if (SameFile(v.file, fileName) && SameAsciiName(v.section, section) && SameAsciiName(v.key, key))
      return v.value;
  return std::nullopt;
}

void SetSaverPlacement(SaverPlacement p) { placement = p; }
SaverPlacement GetSaverPlacement() { return placement; }

}  // namespace platform
