// The parser of the window id a screen-saver daemon names in XSCREENSAVER_WINDOW: anything it
// accepts is a decimal or 0x hexadecimal number between 1 and 0xFFFFFFFF, and reads back the same.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_input.h"
#include "sdl_driver.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  unsigned long id = 0;
  if (!platform::sdl::ParseWindowId(text, &id)) {
    FUZZ_CHECK(id == 0);  // nothing stored on failure
    return 0;
  }
  FUZZ_CHECK(id >= 1 && id <= 0xFFFFFFFFul);
  const size_t begin = text.find_first_not_of(" \t");
  const size_t end = text.find_last_not_of(" \t");
  std::string number = text.substr(begin, end - begin + 1);
  const bool hex = number.size() > 2 && number[0] == '0' && (number[1] == 'x' || number[1] == 'X');
  FUZZ_CHECK(number.find_first_not_of(hex ? "0123456789abcdefABCDEFxX" : "0123456789") == std::string::npos);
  FUZZ_CHECK(std::strtoul(number.c_str(), nullptr, hex ? 16 : 10) == id);
  unsigned long again = 0;
  FUZZ_CHECK(platform::sdl::ParseWindowId(std::to_string(id), &again) && again == id);
  char hexText[32];
  std::snprintf(hexText, sizeof hexText, " 0x%lx\t", id);
  FUZZ_CHECK(platform::sdl::ParseWindowId(hexText, &again) && again == id);
  return 0;
}
