// The BMP decoder on any bytes: no read outside them, and a decoded picture of the size its
// header gives.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "fuzz/fuzz_input.h"
#include "gdi/bmp.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A copy of exactly the input's size, so a byte beyond it is caught.
  std::unique_ptr<uint8_t[]> bytes(new uint8_t[size ? size : 1]);
  if (size) std::memcpy(bytes.get(), data, size);
  platform::Surface out;
  if (!platform::gdi::DecodeBmp(bytes.get(), size, out)) return 0;
  FUZZ_CHECK(out.width > 0 && out.height > 0 && out.width <= 16384 && out.height <= 16384);
  FUZZ_CHECK(out.pixels.size() == static_cast<size_t>(out.width) * static_cast<size_t>(out.height));
  for (uint32_t p : out.pixels) FUZZ_CHECK((p >> 24) == 0);  // a COLORREF's top byte is 0
  return 0;
}
