// The platform's start-up: takes the command line, picks the display driver, and calls the
// program's main function.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "drivers/registry.h"
#include "platform/host/driver.h"

int SaverMain(int argc, char** argv);

int main(int argc, char** argv) {
  platform::SetModuleFileName(argc > 0 && argv[0] ? argv[0] : "vortiglade");
  // The command line is the text after the program's name, as one string.
  std::string cmd;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) cmd += ' ';
    cmd += argv[i];
  }
  platform::SetCommandLine(cmd);
  std::string why;
  auto driver = platform::ChooseDriver(&why);
  if (!driver) {
    std::fprintf(stderr, "vortiglade: %s\n", why.c_str());
    return 1;
  }
  platform::SetDriver(std::move(driver));
  return SaverMain(argc, argv);
}
