// The text rules the platform and its drivers share (platform/host/text.h): ASCII case, UTF-8.
#include "platform/host/text.h"

namespace platform {

bool SameAsciiName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  return true;
}

std::string AsciiLowered(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = AsciiLower(c);
  return out;
}

// Malformed input does not fail: a byte that starts no valid sequence becomes the code point of
// the same value and decoding resumes at the next byte. A lone E9 gives U+00E9.
std::vector<char32_t> DecodeUtf8(std::string_view text) {
  std::vector<char32_t> out;
  out.reserve(text.size());
  auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  for (size_t i = 0; i < text.size();) {
    const unsigned char b = byte(i);
    int extra = 0;
    char32_t cp = b;
    char32_t min = 0;
    if (b >= 0xC2 && b <= 0xDF) {
      extra = 1, cp = b & 0x1F, min = 0x80;
    } else if (b >= 0xE0 && b <= 0xEF) {
      extra = 2, cp = b & 0x0F, min = 0x800;
    } else if (b >= 0xF0 && b <= 0xF4) {
      extra = 3, cp = b & 0x07, min = 0x10000;
    }
    // ASCII also has extra == 0 and takes the fallback below, which stores it unchanged. The bound
    // keeps a truncated sequence from reading past the text.
    bool ok = extra > 0 && i + extra < text.size();
    for (int k = 1; ok && k <= extra; ++k) {
      const unsigned char c = byte(i + k);
      if ((c & 0xC0) != 0x80) ok = false;
      else cp = (cp << 6) | (c & 0x3F);
    }
    // E0 80 80 has valid continuation bytes but decodes to 0, below its minimum of 0x800, so it is
    // refused as overlong.
    if (ok && (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) ok = false;
    if (ok) {
      out.push_back(cp);
      i += 1 + extra;
    } else {
      out.push_back(b);
      i += 1;
    }
  }
  return out;
}

}  // namespace platform
