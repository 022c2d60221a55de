// Internal to the kernel: the module's name and command line, kept here for the program's calls
// (module.cpp) and set by the host before the program runs (host_side.cpp).
#pragma once

#include <string>

namespace platform {

std::string& CommandLineText();
// The program's file name without its folder.
std::string& ModuleName();

}  // namespace platform
