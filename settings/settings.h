// The saver's settings in control.ini: the names, defined once for the engine and the dialog,
// the 32-byte read every reader uses, and the sscanf conversions they share. No settings object
// is kept; each reader asks the file when it needs a value.
#pragma once

namespace settings {

inline constexpr const char* FileName = "control.ini";
inline constexpr const char* SectionName = "Vortiglade ScreenSaver";

inline constexpr const char* FractalType = "FractalType";
inline constexpr const char* MaxIterations = "MaxIterations";
inline constexpr const char* ZoomFactor = "ZoomFactor";
inline constexpr const char* ShowStatus = "ShowStatus";
// Least time in seconds a finished frame stays on show; only the saver reads it, not the dialog.
inline constexpr const char* FrameSeconds = "FrameSeconds";

inline constexpr const char* DefaultFractalType = "1 0";
inline constexpr const char* DefaultMaxIterations = "100";
inline constexpr const char* DefaultZoomFactor = "2";
inline constexpr const char* DefaultShowStatus = "0";
inline constexpr const char* DefaultFrameSeconds = "2";

// The values the saver takes; anything outside gives the default. MaxIterations and
// FrameSeconds are whole numbers within their bounds, ZoomFactor lies strictly between its own.
inline constexpr int MinMaxIterations = 6;
inline constexpr int MaxMaxIterations = 999;
inline constexpr double ZoomFactorAbove = 1.0;
inline constexpr double ZoomFactorBelow = 1000.0;
inline constexpr int MinFrameSeconds = 0;
inline constexpr int MaxFrameSeconds = 3600;

// The number a default text stands for (its leading digits), so that a reader's fallback is the
// default's own number and the two are written once.
constexpr int DefaultNumber(const char* text) {
  int value = 0;
  for (; *text >= '0' && *text <= '9'; ++text) value = value * 10 + (*text - '0');
  return value;
}

// Every read uses a buffer of this size, so a value yields at most its first 31 characters.
inline constexpr int ValueSize = 32;

// The key's text from the saver's section, or defaultText when the file, section or key is
// missing. Returns the number of characters stored.
int ReadSetting(const char* key, const char* defaultText, char (&buffer)[ValueSize]);

// Replaces or adds the key in the saver's section; false when the file could not be written.
bool WriteSetting(const char* key, const char* text);

// The conversions as the program's era ran them: decimal only, no locale (so no hexadecimal,
// no "inf" or "nan"), the rest of the text ignored.
// "%d": true when a number was stored; otherwise *value is left as it was. A number beyond an
// int's range stores the nearest int.
bool ScanInt(const char* text, int* value);
// "%lg": the longest leading decimal number (sign, digits, fraction, exponent); true when one was
// stored, otherwise *value is left as it was. Too large stores infinity, too small zero.
bool ScanDouble(const char* text, double* value);
// "%d %d": how many of the two were stored (0, 1 or 2); if the first fails neither is.
int ScanIntPair(const char* text, int* first, int* second);

// What a ShowStatus text means, the same for the saver and the dialog: 1 when "%d" reads 1,
// otherwise 0 (off, as the default text), whatever other number or text it holds.
int ShowStatusOf(const char* text);

}  // namespace settings
