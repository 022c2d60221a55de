// Making files without being led astray: the one way the platform and its tools create a new
// file (never through a link, never over a file that is there), name its temporaries, and clear
// away the temporaries of processes that died writing. The profile writer and the recorder's
// frames both use it.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <string_view>

namespace platform::files {

// ".NAME.<pid>.<serial>.tmp": hidden, so listings skip it, and named after its writer, so a
// later writer can tell a dead process's leftover from a live one's work.
std::string TemporaryName(std::string_view base, unsigned serial);

// True when name is a temporary of that form; *base gets NAME and *pid the writer's process id.
bool ParseTemporaryName(std::string_view name, std::string_view* base, long* pid);

// Creates a new file in the folder dirFd with O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC under a
// fresh temporary name for base, trying the next serial whenever a name is taken (a link
// planted there is never followed). The descriptor, or -1 with errno set; *name gets the name.
int CreateTemporary(int dirFd, std::string_view base, mode_t mode, std::string* name);

// An unnamed file in the folder (O_TMPFILE), so a process killed while writing it leaves
// nothing; -1 with errno set where the file system cannot make one.
int CreateUnnamed(int dirFd, mode_t mode);
// For tests of the named way: false makes CreateUnnamed fail as where there are no unnamed files.
void AllowUnnamedFiles(bool allowed);

// Gives an unnamed file the name name in dirFd, replacing what is there, in one rename; a link
// at name is replaced, never followed. tempBase names the short-lived link made on the way when
// name is taken. False with errno set.
bool LinkUnnamed(int fd, int dirFd, const std::string& name, std::string_view tempBase);

// Removes, in dirFd, the regular files named as temporaries of a base that ours accepts whose
// writer is gone: never a live process's (this one included), never a link, folder or device.
void RemoveDeadTemporaries(int dirFd, const std::function<bool(std::string_view base)>& ours);

// The process's file-mode creation mask, read without changing it.
mode_t CurrentUmask();

// A one-clause reason for an errno value, in lower case: "no space is left on the disk".
std::string Reason(int error);

}  // namespace platform::files
