#include "settings/settings.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>

#include "platform/winapi.h"

namespace settings {

int ReadSetting(const char* key, const char* defaultText, char (&buffer)[ValueSize]) {
  return GetPrivateProfileString(SectionName, key, defaultText, buffer, ValueSize, FileName);
}

bool WriteSetting(const char* key, const char* text) {
  return WritePrivateProfileString(SectionName, key, text, FileName) != FALSE;
}

// The conversions as the run-time of the program's era performs them: decimal only, whatever
// today's C library also accepts (hexadecimal, "inf", "nan") and whatever the locale says.
namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

const char* SkipSpace(const char* p) {
  while (IsSpace(*p)) ++p;
  return p;
}

// "%d" from p: sign and digits; the end of the number, or null when there is none. A number
// beyond an int's range gives the nearest int, so it can never pass for a small one.
const char* ScanIntAt(const char* p, int* value) {
  p = SkipSpace(p);
  const bool negative = *p == '-';
  if (*p == '-' || *p == '+') ++p;
  if (!IsDigit(*p)) return nullptr;
  long long v = 0;
  for (; IsDigit(*p); ++p) v = std::min<long long>(v * 10 + (*p - '0'), 1LL << 40);
  v = negative ? -v : v;
  *value = static_cast<int>(std::clamp<long long>(v, INT_MIN, INT_MAX));
  return p;
}

// The power of ten of the first nonzero digit of a decimal number (sign already skipped, some
// digit nonzero), exponent included: positive for a number of 10 or more.
long long DecimalMagnitude(const char* p, const char* end) {
  long long intDigits = 0, firstNonZero = -1, fractionZeros = 0;
  for (; p < end && IsDigit(*p); ++p, ++intDigits)
    if (*p != '0' && firstNonZero < 0) firstNonZero = intDigits;
  if (p < end && *p == '.') {
    for (++p; p < end && IsDigit(*p); ++p) {
      if (*p != '0') break;
      ++fractionZeros;
    }
    while (p < end && IsDigit(*p)) ++p;
  }
  int exponent = 0;
  if (p < end && (*p == 'e' || *p == 'E')) ScanIntAt(p + 1, &exponent);
  const long long lead = firstNonZero >= 0 ? intDigits - firstNonZero - 1 : -(fractionZeros + 1);
  return lead + exponent;
}

}  // namespace

bool ScanInt(const char* text, int* value) { return text && ScanIntAt(text, value); }

bool ScanDouble(const char* text, double* value) {
  if (!text) return false;
  const char* p = SkipSpace(text);
  const char* begin = p;
  if (*p == '-' || *p == '+') ++p;
  const char* mantissa = p;
  while (IsDigit(*p)) ++p;
  bool anyDigit = p > mantissa;
  if (*p == '.') {
    const char* fraction = ++p;
    while (IsDigit(*p)) ++p;
    anyDigit = anyDigit || p > fraction;
  }
  if (!anyDigit) return false;
  // An exponent counts only with a digit: "4ergs" is 4.
  if (*p == 'e' || *p == 'E') {
    const char* e = p + 1;
    if (*e == '-' || *e == '+') ++e;
    if (IsDigit(*e)) {
      while (IsDigit(*e)) ++e;
      p = e;
    }
  }
  // The text is a plain decimal number now; from_chars reads it without a locale, correctly
  // rounded, and takes no leading '+'.
  const char* digits = *begin == '+' ? begin + 1 : begin;
  double v = 0;
  const auto [end, error] = std::from_chars(digits, p, v, std::chars_format::general);
  if (error == std::errc::result_out_of_range) {
    // Too large gives infinity and too small zero, with the number's sign, as strtod gives them.
    v = DecimalMagnitude(mantissa, p) > 0 ? HUGE_VAL : 0.0;
    if (*begin == '-') v = -v;
  } else if (error != std::errc() || end != p) {
    return false;
  }
  *value = v;
  return true;
}

int ScanIntPair(const char* text, int* first, int* second) {
  if (!text) return 0;
  const char* p = ScanIntAt(text, first);
  if (!p) return 0;
  return ScanIntAt(p, second) ? 2 : 1;
}

int ShowStatusOf(const char* text) {
  int value = 0;
  return ScanInt(text, &value) && value == 1 ? 1 : 0;
}

}  // namespace settings
