// Writes a platform surface as an 8-bit RGB PNG.
#pragma once

#include <string>

#include "platform/host/inspect.h"

namespace tools {
// Written to an unnamed file in path's folder (or, where there can be none, a temporary named
// beside path, made with O_EXCL and never through a link), then put in path's place in one step,
// so path holds the old file or the whole new one, never part of it; a link at path is replaced,
// not followed. The first write in a folder removes what killed recorders left there. False with
// a reason in *error when the file cannot be written; nothing of it is then left.
bool WritePng(const platform::Surface& surface, const std::string& path, std::string* error = nullptr);
// Removes the temporary of a write in progress, if any. Safe to call from a signal handler.
void RemovePartialPng();
}
