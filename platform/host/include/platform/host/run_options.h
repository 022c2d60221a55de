// What this run's command line chose that the platform acts on, set by the start-up (or the
// recorder, or a test) before the program runs: profile values for this run only, and whether
// the saver shows in an ordinary window instead of over the screen.
#pragma once

#include <optional>
#include <string>

namespace platform {

// A value that reads of (file, section, key) give instead of the file's, as if it stood there
// (trimmed and unquoted the same way); writes never see it and nothing reaches the disk. Names
// match as in the file, without regard to ASCII letter case.
void SetRunOnlyValue(const std::string& fileName, const std::string& section, const std::string& key,
                     const std::string& value);
void ClearRunOnlyValues();
// The run's value for that key; nullopt when the run sets none.
std::optional<std::string> RunOnlyValue(const char* fileName, const char* section, const char* key);

// Where the saver's frameless window goes: over the whole screen (as a saver does), or in an
// ordinary window of its own that the user can move, resize and close, to try the saver in.
enum class SaverPlacement { Screen, Window };
void SetSaverPlacement(SaverPlacement placement);
SaverPlacement GetSaverPlacement();
// The size the saver's window asks for when it has one of its own.
constexpr int kSaverWindowWidth = 800;
constexpr int kSaverWindowHeight = 600;

}  // namespace platform
