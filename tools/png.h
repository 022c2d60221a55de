// Writes a platform surface as an 8-bit RGB PNG.
#pragma once

#include <string>

#include "platform/host/inspect.h"

namespace tools {
// False with a reason in *error when the file cannot be written.
bool WritePng(const platform::Surface& surface, const std::string& path, std::string* error = nullptr);
}
