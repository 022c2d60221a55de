// New files made safely (platform/host/files.h): exclusive creation that never follows a link,
// temporaries named after their writer, unnamed files linked into place, and the clearing of
// temporaries left by writers that died.
#include "platform/host/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

namespace platform::files {

std::string TemporaryName(std::string_view base, unsigned serial) {
  std::string name = ".";
  name.append(base).append(".").append(std::to_string(::getpid())).append(".").append(std::to_string(serial));
  return name.append(".tmp");
}

bool ParseTemporaryName(std::string_view name, std::string_view* base, long* pid) {
  // From the end: ".tmp", the serial, the pid, each after a dot; what is left after the leading
  // dot is the base.
  if (!name.starts_with(".") || !name.ends_with(".tmp")) return false;
  name.remove_suffix(4);
  long numbers[2] = {0, 0};
  for (long& number : numbers) {
    size_t n = 0;
    while (n < name.size() && n < 12 && name[name.size() - 1 - n] >= '0' && name[name.size() - 1 - n] <= '9') ++n;
    if (n == 0 || n == 12 || n >= name.size() || name[name.size() - 1 - n] != '.') return false;
    number = 0;
    for (char c : name.substr(name.size() - n)) number = number * 10 + (c - '0');
    name.remove_suffix(n + 1);
  }
  name.remove_prefix(1);
  if (name.empty()) return false;
  if (base) *base = name;
  if (pid) *pid = numbers[1];
  return true;
}

namespace {
// One count for every temporary name this process makes, so no two of them meet.
unsigned NextSerial() {
  static unsigned serial = 0;
  return __atomic_fetch_add(&serial, 1, __ATOMIC_RELAXED);
}
bool unnamedAllowed = true;
}  // namespace

int CreateTemporary(int dirFd, std::string_view base, mode_t mode, std::string* name) {
  for (int attempt = 0; attempt < 1000; ++attempt) {
    *name = TemporaryName(base, NextSerial());
    const int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY;
    const int fd = ::openat(dirFd, name->c_str(), flags, mode);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

void AllowUnnamedFiles(bool allowed) { unnamedAllowed = allowed; }

int CreateUnnamed(int dirFd, mode_t mode) {
  if (!unnamedAllowed) {
    errno = EOPNOTSUPP;
    return -1;
  }
  return ::openat(dirFd, ".", O_WRONLY | O_TMPFILE | O_CLOEXEC | O_NOCTTY, mode);
}

namespace {
// A name for an unnamed file: through AT_EMPTY_PATH where the process may, else through /proc.
bool LinkAs(int fd, int dirFd, const std::string& name) {
  if (::linkat(fd, "", dirFd, name.c_str(), AT_EMPTY_PATH) == 0) return true;
  if (errno != ENOENT && errno != EPERM) return false;
  char self[64];
  std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
  return ::linkat(AT_FDCWD, self, dirFd, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
}
}  // namespace

bool LinkUnnamed(int fd, int dirFd, const std::string& name, std::string_view tempBase) {
  // Nothing there yet: the file appears under its name at once, whole.
  if (LinkAs(fd, dirFd, name)) return true;
  if (errno != EEXIST) return false;
  for (int attempt = 0; attempt < 1000; ++attempt) {
    const std::string temp = TemporaryName(tempBase, NextSerial());
    if (!LinkAs(fd, dirFd, temp)) {
      if (errno == EEXIST) continue;
      return false;
    }
    if (::renameat(dirFd, temp.c_str(), dirFd, name.c_str()) == 0) return true;
    const int error = errno;
    ::unlinkat(dirFd, temp.c_str(), 0);
    errno = error;
    return false;
  }
  errno = EEXIST;
  return false;
}

void RemoveDeadTemporaries(int dirFd, const std::function<bool(std::string_view base)>& ours) {
  const int listFd = ::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listFd < 0) return;
  DIR* folder = ::fdopendir(listFd);
  if (!folder) {
    ::close(listFd);
    return;
  }
  while (const dirent* entry = ::readdir(folder)) {
    std::string_view base;
    long pid = 0;
    if (!ParseTemporaryName(entry->d_name, &base, &pid) || !ours(base)) continue;
    if (pid <= 0 || pid > INT_MAX || pid == ::getpid()) continue;
    if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
    struct stat st;
    if (::fstatat(dirFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
    ::unlinkat(dirFd, entry->d_name, 0);
  }
  ::closedir(folder);
}

mode_t CurrentUmask() {
  // /proc tells it without the moment of umask(0) that another thread's new file could catch.
  if (FILE* status = std::fopen("/proc/self/status", "re")) {
    char line[256];
    unsigned mask = 0;
    bool found = false;
    while (!found && std::fgets(line, sizeof line, status)) found = std::sscanf(line, "Umask: %o", &mask) == 1;
    std::fclose(status);
    if (found) return static_cast<mode_t>(mask & 0777);
  }
  const mode_t mask = ::umask(022);
  ::umask(mask);
  return mask;
}

std::string Reason(int error) {
  switch (error) {
    case ENOSPC:
    case EDQUOT: return "no space is left on the disk";
    case EROFS: return "the disk is read-only";
    case ENAMETOOLONG: return "the path is too long";
    case EISDIR:
    case ENXIO:
    case ENODEV: return "it is not a regular file";
    case ENOTDIR: return "a file stands where its folder should be";
    case ENOENT: return "its folder does not exist";
    case EACCES:
    case EPERM: return "permission to write in its folder is denied";
    case ELOOP: return "it is a link that leads to itself";
    default: break;
  }
  std::string text = std::strerror(error);
  if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z' && !(text.size() > 1 && text[1] >= 'A' && text[1] <= 'Z'))
    text[0] = static_cast<char>(text[0] - 'A' + 'a');
  return text;
}

}  // namespace platform::files
