// Profile (INI) files. The rules live in two functions on a file's whole text, ReadString and
// WriteString, so every case can be tried on a string; GetPrivateProfileString and
// WritePrivateProfileString (profile_files.cpp) add only finding, locking, reading and safely replacing
// the file.
//
// The rules, in short:
// - "[name]" opens a section; "key=value" lines belong to the section above them; lines whose
//   first non-blank is ';' are comments. Any other line is kept on rewrite and never matches.
// - Section and key names match without regard to ASCII letter case; blanks (space, tab) around
//   names and values are trimmed; a value in matching quotes ("..." or '...') loses them.
// - The first of duplicate sections wins, and within it the first of duplicate keys.
// - A line ends at LF, CR LF or a CR alone; a UTF-8 byte-order mark is skipped; a value ends at
//   a NUL byte. A default given back loses its trailing blanks.
// - Writing changes only the lines it must and keeps every other byte, in the file's own line
//   ending style (that of its first line break; LF for a new file).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/profile_batch.h"

namespace platform {

// $WINDIR when set, otherwise ${XDG_CONFIG_HOME:-$HOME/.config}/vortiglade.
std::string WindowsDirectory();

// The file a profile name stands for: a name with a slash as it stands, a bare name in the
// Windows directory. Empty for a null or empty name.
std::string ProfilePath(const char* fileName);

// Files larger than this are treated as unreadable: reads give the defaults and writes fail, so a
// runaway file is never loaded whole nor cut down.
constexpr size_t kMaxProfileBytes = 64u << 20;

namespace profile {

// The value of key in section, trimmed and unquoted; nullopt when the section or key is missing.
std::optional<std::string> Find(std::string_view text, std::string_view section, std::string_view key);

// GetPrivateProfileString on a file's text. A missing section or key gives defaultText (null
// means ""); the copy is cut to size - 1 characters and terminated; the result is the number of
// characters copied. A null key lists the section's key names, a null section the section names,
// each name terminated by NUL and the list by one more NUL (a list cut short returns size - 2).
// A null buffer or size <= 0 writes nothing and returns 0.
int ReadString(std::string_view text, const char* section, const char* key, const char* defaultText,
               char* buffer, int size);

// WritePrivateProfileString on a file's text: the whole new text. A null key deletes the section,
// a null value deletes the key (every duplicate of it, so no older copy comes to light); a value
// is cut at its first CR or LF. nullopt when refused: a null section, a section name with a line
// break or ']', a key with a line break or '=', or a key that is empty or starts with '[' or ';'
// (it would read back as something else).
std::optional<std::string> WriteString(std::string_view text, const char* section, const char* key,
                                       const char* value);

}  // namespace profile

// Failure injection for writes: the hook is asked before each step and a false answer makes that
// step fail as a full disk would. Edit is asked once per WritePrivateProfileString call, the
// others once per replacement of the file. Null (the default) lets every step run.
enum class ProfileWriteStep { Edit, CreateTemp, WriteTemp, SyncTemp, Rename };
void SetProfileWriteHook(std::function<bool(ProfileWriteStep)> hook);

// Why this thread's last failed profile write failed, in one clause ("no space is left on the
// disk"); empty after one that did not fail.
std::string LastProfileWriteFailure();


}  // namespace platform
