// What a host program (the saver's start-up, the recorder, tests) sets before the program runs.
#pragma once

#include <memory>
#include <string>

#include "platform/host/driver.h"

namespace platform {

// The command line: the text after the program's name, as one string.
void SetCommandLine(const std::string& text);
const std::string& GetCommandLineText();
// The program's file as started (argv[0]); its name without the folder captions message boxes.
void SetModuleFileName(const std::string& path);

}  // namespace platform
