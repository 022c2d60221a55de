// Escaping what a terminal would act on (platform/safe_text.h).
#include "platform/safe_text.h"

#include <cstdio>

namespace platform {

namespace {

// Length of the well-formed UTF-8 sequence at text[i] that is not a C1 control, 0 if none.
size_t PrintableSequence(std::string_view text, size_t i) {
  // Past the end this yields 0, which is not a continuation byte, so a sequence cut off by the end
  // of the text is refused without reading beyond it.
  auto at = [&](size_t k) { return k < text.size() ? static_cast<unsigned char>(text[k]) : 0u; };
  auto continuation = [&](size_t k) { return (at(k) & 0xC0) == 0x80; };
  const unsigned b = at(i);
  // C0 and C1 could only begin overlong forms, so two-byte leads start at C2; a stray 80..BF
  // matches no range and gives 0.
  if (b >= 0xC2 && b <= 0xDF) {
    if (!continuation(i + 1)) return 0;
    if (b == 0xC2 && at(i + 1) < 0xA0) return 0;  // U+0080..U+009F: the C1 controls
    return 2;
  }
  if (b >= 0xE0 && b <= 0xEF) {
    if (!continuation(i + 1) || !continuation(i + 2)) return 0;
    if (b == 0xE0 && at(i + 1) < 0xA0) return 0;   // overlong
    if (b == 0xED && at(i + 1) >= 0xA0) return 0;  // surrogates
    return 3;
  }
  if (b >= 0xF0 && b <= 0xF4) {
    if (!continuation(i + 1) || !continuation(i + 2) || !continuation(i + 3)) return 0;
    if (b == 0xF0 && at(i + 1) < 0x90) return 0;  // overlong
    if (b == 0xF4 && at(i + 1) >= 0x90) return 0;  // past U+10FFFF
    return 4;
  }
  return 0;
}

}  // namespace

std::string TerminalSafe(std::string_view text, bool keepLineBreaks) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const unsigned char b = static_cast<unsigned char>(text[i]);
    if (b >= 0x20 && b < 0x7F) {
      out += static_cast<char>(b);
      ++i;
    } else if (b == '\n' && keepLineBreaks) {
      out += '\n';
      ++i;
    } else if (size_t n = b >= 0x80 ? PrintableSequence(text, i) : 0; n) {
      out.append(text.substr(i, n));
      i += n;
    } else {
      // One byte is escaped and the scan resumes at the next. ESC (0x1B) becomes \x1b, and the
      // control C2 9B becomes \xc2\x9b, because 9B on its own starts no sequence.
      out += "\\x";
      out += kHex[b >> 4];
      out += kHex[b & 15];
      ++i;
    }
  }
  return out;
}

void PrintMessageLine(std::string_view text) {
  std::string line = TerminalSafe(text, true);
  // Added after the escaping and before the write, so the message and its line break go out in one
  // call.
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

}  // namespace platform
