// Internal to the platform: the window classes the window system has before the program
// registers any (the dialog class, the standard controls). The core registers them on first use
// and knows them only from this list.
#pragma once

#include <span>

#include "platform/winapi.h"

namespace platform {

struct SystemClass {
  const char* name;
  unsigned atom;            // an integer atom of its own, below the program's
  WNDCLASS (*describe)();  // the class's attributes, asked when it is registered
};

std::span<const SystemClass> SystemClasses();

}  // namespace platform
