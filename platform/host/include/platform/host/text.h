// Text rules the platform and its drivers share, each in one place.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform {

// ASCII letters only, so that a name's match never depends on the host's locale.
constexpr char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
bool SameAsciiName(std::string_view a, std::string_view b);
std::string AsciiLowered(std::string_view s);

// Strict UTF-8 to code points. Anything that does not form a well-made sequence (a stray or
// missing continuation byte, an overlong form, a surrogate, a value past U+10FFFF) is taken one
// byte at a time as Latin-1, so text from old files still shows its accented letters.
std::vector<char32_t> DecodeUtf8(std::string_view text);

}  // namespace platform
