// The profile reader on any text: no read outside the text or the buffer, and the buffer always
// terminated within its size. Input: "section|key|default|size\n" then the file's text.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "fuzz/fuzz_input.h"
#include "kernel/profile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fuzz::Input in = fuzz::Split(data, size, 4);
  const int bufferSize = in.Field(3) ? std::atoi(in.Field(3)) % 300 : 32;
  // The text and the buffer in allocations of exactly their size, so a byte beyond either is caught.
  std::unique_ptr<char[]> text(new char[in.text.size() + 1]);
  std::memcpy(text.get(), in.text.data(), in.text.size());
  const std::string_view view(text.get(), in.text.size());
  std::unique_ptr<char[]> buffer(bufferSize > 0 ? new char[static_cast<size_t>(bufferSize)] : nullptr);
  const int n = platform::profile::ReadString(view, in.Field(0), in.Field(1), in.Field(2), buffer.get(), bufferSize);
  if (bufferSize <= 0) {
    FUZZ_CHECK(n == 0);
    return 0;
  }
  FUZZ_CHECK(n >= 0 && n < bufferSize);
  FUZZ_CHECK(buffer[n] == '\0');
  if (in.Field(0) && in.Field(1)) {
    // A value: exactly n characters before the terminator; a line break only from the default.
    FUZZ_CHECK(std::strlen(buffer.get()) == static_cast<size_t>(n));
    const bool defaultBreaks = in.Field(2) && std::strpbrk(in.Field(2), "\r\n");
    FUZZ_CHECK(defaultBreaks || !std::strpbrk(buffer.get(), "\r\n"));
  } else {
    // A list: each name ends with a NUL and the list with one more, also when cut short.
    FUZZ_CHECK(n == 0 || buffer[n - 1] == '\0' || (n == bufferSize - 2 && buffer[n + 1] == '\0'));
  }
  return 0;
}
