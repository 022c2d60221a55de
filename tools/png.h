// Writes a platform surface as an 8-bit RGB PNG.
#pragma once

#include <string>

#include "platform/host/inspect.h"

namespace tools {
// Written to a temporary name beside path, then renamed, so path holds the old file or the whole
// new one, never part of it. False with a reason in *error when the file cannot be written; the
// temporary is then gone.
bool WritePng(const platform::Surface& surface, const std::string& path, std::string* error = nullptr);
// Removes the temporary of a write in progress, if any. Safe to call from a signal handler.
void RemovePartialPng();
}
