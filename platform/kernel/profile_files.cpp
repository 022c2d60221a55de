// Profile files on disk: a file is read whole, edited as text (profile_text.cpp), and replaced by a
// temporary file in the same folder that is flushed and renamed over it, so a crash or a full disk
// leaves the old file whole. Writers take a lock on a file beside it (".NAME.lock") from the read
// to the rename, so writers in several processes never undo each other's edits; under it, a
// writer also removes the temporary files that writers killed mid-write left behind.
//
// Where the file is: a profile that is a symbolic link is read and written where the link points,
// but only when nobody but the user (or root) could have made or changed the link; any other
// link, and anything that is not a regular file, is neither read nor written, and nothing is
// made beside it. Start reading at WriteEdits.
#include "kernel/profile.h"

#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/host/driver.h"
#include "platform/host/files.h"
#include "platform/host/run_options.h"
#include "platform/resource.h"
#include "platform/winapi.h"

namespace platform {

// One WritePrivateProfileString call, kept until its batch is written.
struct Edit {
  std::string section;
  std::optional<std::string> key;  // none: delete the section
  std::optional<std::string> value;  // none: delete the key
};

// The open batch, if any: writes to its file are kept in it until it is committed.
struct BatchState {
  std::string path;
  bool bareName = false;
  bool failed = false;
  std::string failure;
  std::vector<Edit> edits;
};

namespace {

std::function<bool(ProfileWriteStep)> writeHook;

bool StepAllowed(ProfileWriteStep step) {
  if (!writeHook || writeHook(step)) return true;
  errno = ENOSPC;
  return false;
}

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  void reset(int fd) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }
  bool Close() {
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0;
  }

 private:
  int fd_;
};

// Why the last write failed, in one clause; empty when it did not.
thread_local std::string lastFailure;

bool Fail(std::string why) {
  lastFailure = std::move(why);
  return false;
}
bool FailWith(int error) { return Fail(files::Reason(error)); }

constexpr char kNotRegular[] = "it is not a regular file";
constexpr char kUnsafeLink[] = "it is a link that another user could have made or changed";
constexpr char kReadOnly[] = "the file is read-only";
constexpr char kLocked[] = "it is locked by another program";
constexpr char kBadName[] = "the name of a section or key cannot be written";

// ---- Where the file is ----------------------------------------------------------------------

// The file a profile path stands for once safe links are followed: its folder and its name there.
struct Place {
  std::string dir;
  std::string base;
  std::string Path() const { return dir == "/" ? "/" + base : dir + "/" + base; }
};

Place Split(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {".", path};
  return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

// A link nobody but the user (or root) could have made or changed: owned by one of them, in a
// folder owned by one of them that no other user can write, or that others can write but whose
// sticky bit keeps them from replacing the link (WINDIR=/tmp). A folder writable by its group
// counts as the user's own only when that group is the user's own group (Debian gives each user a
// group of their own).
bool OnlyOursCouldChange(const struct stat& link, const struct stat& folder) {
  const uid_t me = ::geteuid();
  if (link.st_uid != me && link.st_uid != 0) return false;
  if (folder.st_uid != me && folder.st_uid != 0) return false;
  const bool othersWrite = (folder.st_mode & S_IWOTH) || ((folder.st_mode & S_IWGRP) && folder.st_gid != ::getegid());
  return !othersWrite || (folder.st_mode & S_ISVTX);
}

// Follows the links at path, each only when it is safe to. A path with nothing there (a new file,
// or a dangling link's target) is a place too; *exists says which. The failure's clause otherwise.
std::optional<Place> Locate(const std::string& path, bool* exists, std::string* why) {
  std::string current = path;
  for (int hops = 0; hops <= 8; ++hops) {
    if (current.size() >= PATH_MAX) {
      *why = files::Reason(ENAMETOOLONG);
      return std::nullopt;
    }
    Place place = Split(current);
    struct stat st;
    if (::lstat(current.c_str(), &st) != 0) {
      // Nothing there, or a file where a folder should be: the writer finds out which.
      if (errno != ENOENT && errno != ENOTDIR) {
        *why = files::Reason(errno);
        return std::nullopt;
      }
      *exists = false;
      return place;
    }
    if (S_ISREG(st.st_mode)) {
      *exists = true;
      return place;
    }
    if (!S_ISLNK(st.st_mode)) {
      *why = kNotRegular;
      return std::nullopt;
    }
    // A link another user made, or one in a folder where another user could swap it, could
    // send the write into any file of ours; a dotfiles link of the user's own is followed.
    struct stat folder;
    if (::stat(place.dir.c_str(), &folder) != 0 || !OnlyOursCouldChange(st, folder)) {
      *why = kUnsafeLink;
      return std::nullopt;
    }
    std::string target(static_cast<size_t>(st.st_size > 0 ? st.st_size : PATH_MAX) + 1, '\0');
    const ssize_t n = ::readlink(current.c_str(), target.data(), target.size());
    if (n <= 0 || static_cast<size_t>(n) >= target.size()) {
      *why = files::Reason(n < 0 ? errno : ENAMETOOLONG);
      return std::nullopt;
    }
    target.resize(static_cast<size_t>(n));
    current = target.front() == '/' ? target : place.Path().substr(0, place.Path().size() - place.base.size()) + target;
  }
  *why = files::Reason(ELOOP);
  return std::nullopt;
}

// ---- Reading --------------------------------------------------------------------------------

enum class Load { Ok, Missing, Failed };

// Reads base in the folder dirFd, never through a link.
Load ReadWhole(int dirFd, const std::string& base, std::string* text, struct stat* st) {
  text->clear();
  // Non-blocking, so a FIFO in the file's place cannot hang the reader.
  Fd fd(::openat(dirFd, base.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW));
  if (fd.get() < 0) {
    if (errno == ENOENT) return Load::Missing;
    lastFailure = errno == ELOOP ? kNotRegular : errno == EACCES ? "the file cannot be read" : files::Reason(errno);
    return Load::Failed;
  }
  if (::fstat(fd.get(), st) != 0 || !S_ISREG(st->st_mode)) {
    lastFailure = kNotRegular;
    return Load::Failed;
  }
  if (st->st_size < 0 || static_cast<unsigned long long>(st->st_size) > kMaxProfileBytes) {
    lastFailure = "the file is too large to be a profile";
    return Load::Failed;
  }
  text->reserve(static_cast<size_t>(st->st_size));
  char chunk[65536];
  for (;;) {
    const ssize_t n = ::read(fd.get(), chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      lastFailure = files::Reason(errno);
      return Load::Failed;
    }
    if (n == 0) break;
    if (text->size() + static_cast<size_t>(n) > kMaxProfileBytes) {
      lastFailure = "the file is too large to be a profile";
      return Load::Failed;
    }
    text->append(chunk, static_cast<size_t>(n));
  }
  return Load::Ok;
}

// ---- Writing --------------------------------------------------------------------------------

bool WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) errno = ENOSPC;
    if (n <= 0) return false;
    data.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// mkdir -p; 0 when dir is a directory afterwards, else the errno that says why not.
int MakeDirectories(const std::string& dir) {
  for (size_t slash = dir.find('/', 1); slash != std::string::npos; slash = dir.find('/', slash + 1)) {
    ::mkdir(dir.substr(0, slash).c_str(), 0755);
  }
  const int made = ::mkdir(dir.c_str(), 0755) == 0 ? 0 : errno;
  struct stat st;
  if (::stat(dir.c_str(), &st) != 0) return made && made != EEXIST ? made : errno;
  return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
}

// The mode a replacement gets: the old file's permission bits, less any write permission for
// others that the umask takes away (an old file of someone else's that anyone could write must
// not become a file of ours that anyone can write). Set-id and sticky bits never carry over.
mode_t ReplacementMode(mode_t old) { return old & 0777 & ~(files::CurrentUmask() & 022); }

// A file counts as read-only, as Windows' read-only attribute, when it has no write bit at all
// (root too respects that) or when this user may not write it.
bool ReadOnly(int dirFd, const std::string& base, const struct stat& st) {
  if ((st.st_mode & 0222) == 0) return true;
  return ::faccessat(dirFd, base.c_str(), W_OK, AT_EACCESS) != 0 && (errno == EACCES || errno == EPERM);
}

// Writes text to a new file beside base and renames it over base. old is the file being replaced,
// whose owner and permission bits the new one takes; null for a new file.
bool ReplaceFile(int dirFd, const std::string& base, std::string_view text, const struct stat* old) {
  if (!StepAllowed(ProfileWriteStep::CreateTemp)) return FailWith(errno);
  std::string temp;
  // A new file gets the usual 0666 less the umask; a replacement starts private and then takes
  // the old file's bits.
  Fd fd(files::CreateTemporary(dirFd, base, old ? 0600 : 0666, &temp));
  if (fd.get() < 0) return FailWith(errno);

  bool ok = true;
  if (old) {
    if (old->st_uid != ::geteuid() || old->st_gid != ::getegid()) {
      (void)!::fchown(fd.get(), old->st_uid, old->st_gid);  // only possible for the owner or root
    }
    ok = ::fchmod(fd.get(), ReplacementMode(old->st_mode)) == 0;
  }
  ok = ok && StepAllowed(ProfileWriteStep::WriteTemp) && WriteAll(fd.get(), text);
  ok = ok && StepAllowed(ProfileWriteStep::SyncTemp) && ::fsync(fd.get()) == 0;
  int error = errno;
  if (!fd.Close() && ok) {
    ok = false;
    error = errno;
  }
  if (ok && !(StepAllowed(ProfileWriteStep::Rename) && ::renameat(dirFd, temp.c_str(), dirFd, base.c_str()) == 0)) {
    ok = false;
    error = errno;
  }
  if (!ok) {
    ::unlinkat(dirFd, temp.c_str(), 0);
    return FailWith(error);
  }
  // The rename itself must reach the disk too; failing that the new file is still whole.
  ::fsync(dirFd);
  return true;
}

bool IsBareName(const char* fileName) { return std::strchr(fileName, '/') == nullptr; }

// How long a writer waits for another to finish before it gives up and reports failure.
constexpr std::chrono::milliseconds kLockWait{3000};

// Ends a blocking lock wait at its deadline: a timer sends the waiting thread a signal whose
// handler does nothing, so the wait returns EINTR. Waiters block in the kernel and are woken as
// the lock comes free, so a writer that came back sooner cannot keep taking it first, as it did
// from waiters that polled.
extern "C" void LockTimerRang(int) {}

// The signal, with our handler in place, or 0 when another part of the process handles it (a
// driver that treats every real-time signal as fatal, say): the waiter then polls instead.
// Asked before each wait, so a handler put in place later is never run by our timer.
int LockSignal() {
  const int s = SIGRTMIN + 5;
  struct sigaction now {};
  if (::sigaction(s, nullptr, &now) != 0) return 0;
  if (!(now.sa_flags & SA_SIGINFO) && now.sa_handler == LockTimerRang) return s;
  if ((now.sa_flags & SA_SIGINFO) || now.sa_handler != SIG_DFL) return 0;
  struct sigaction rang {};
  rang.sa_handler = LockTimerRang;
  sigemptyset(&rang.sa_mask);
  rang.sa_flags = 0;  // no SA_RESTART: the wait must end
  return ::sigaction(s, &rang, nullptr) == 0 ? s : 0;
}

// A timer that interrupts this thread at a deadline, and every 10 ms after it, so a signal that
// lands just before the wait begins is followed by another.
class Deadline {
 public:
  explicit Deadline(std::chrono::milliseconds after) {
    const int signal = LockSignal();
    if (!signal) return;
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal);
    ::pthread_sigmask(SIG_UNBLOCK, &set, &oldMask_);
    maskSet_ = true;
    sigevent ev {};
    ev.sigev_notify = SIGEV_THREAD_ID;
    ev.sigev_signo = signal;
    ev._sigev_un._tid = ::gettid();
    if (::timer_create(CLOCK_MONOTONIC, &ev, &timer_) != 0) return;
    armed_ = true;
    const auto s = std::chrono::duration_cast<std::chrono::seconds>(after);
    itimerspec when {};
    when.it_value.tv_sec = s.count();
    when.it_value.tv_nsec = std::chrono::duration_cast<std::chrono::nanoseconds>(after - s).count();
    when.it_interval.tv_nsec = 10'000'000;
    if (::timer_settime(timer_, 0, &when, nullptr) != 0) {
      ::timer_delete(timer_);
      armed_ = false;
    }
  }
  ~Deadline() {
    if (armed_) ::timer_delete(timer_);
    // A signal still pending meets the handler that does nothing.
    if (maskSet_) ::pthread_sigmask(SIG_SETMASK, &oldMask_, nullptr);
  }
  Deadline(const Deadline&) = delete;
  Deadline& operator=(const Deadline&) = delete;
  bool Armed() const { return armed_; }

 private:
  timer_t timer_{};
  bool armed_ = false;
  bool maskSet_ = false;
  sigset_t oldMask_{};
};

// An exclusive lock on ".NAME.lock" in the profile's folder. The lock file is never removed:
// a writer waiting on a removed file would lock a file nobody else locks.
class WriteLock {
 public:
  bool Take(int dirFd, const std::string& base) {
    const std::string name = "." + base + ".lock";
    // Read-write when possible: some network file systems lock only files open for writing.
    fd_.reset(::openat(dirFd, name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK, 0666));
    if (fd_.get() < 0 && errno == EACCES) {
      fd_.reset(::openat(dirFd, name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK));
    }
    if (fd_.get() < 0) return errno == ELOOP ? Fail("its lock file is a link") : FailWith(errno);
    struct stat st;
    if (::fstat(fd_.get(), &st) != 0 || !S_ISREG(st.st_mode)) return Fail(kLocked);
    // Root making the lock in a user's folder leaves it the user's, so the user's own writers
    // can still open it for writing.
    struct stat folder;
    if (::geteuid() == 0 && st.st_uid == 0 && ::fstat(dirFd, &folder) == 0 && folder.st_uid != 0) {
      (void)!::fchown(fd_.get(), folder.st_uid, folder.st_gid);
    }
    const auto deadline = std::chrono::steady_clock::now() + kLockWait;
    if (::flock(fd_.get(), LOCK_EX | LOCK_NB) == 0) return true;
    if (Unlockable(errno)) return true;
    if (errno != EWOULDBLOCK && errno != EINTR) return FailWith(errno);
    Deadline timer(kLockWait);
    for (;;) {
      // Without a timer, short polls stand in for the blocking wait.
      if (::flock(fd_.get(), LOCK_EX | (timer.Armed() ? 0 : LOCK_NB)) == 0) return true;
      if (Unlockable(errno)) return true;
      if (errno != EINTR && errno != EWOULDBLOCK) return FailWith(errno);
      if (std::chrono::steady_clock::now() >= deadline) return Fail(kLocked);
      if (!timer.Armed()) {
        const timespec pause{0, 2'000'000};
        ::nanosleep(&pause, nullptr);
      }
    }
  }

 private:
  // A file system without locks: writing unserialised beats never writing at all.
  static bool Unlockable(int error) { return error == ENOLCK || error == EOPNOTSUPP || error == ENOSYS; }

  Fd fd_;  // closing it releases the lock
};

std::optional<std::string> Apply(std::string_view text, const Edit& e) {
  return profile::WriteString(text, e.section.c_str(), e.key ? e.key->c_str() : nullptr,
                              e.value ? e.value->c_str() : nullptr);
}

bool OnlyDeletes(const std::vector<Edit>& edits) {
  return std::all_of(edits.begin(), edits.end(), [](const Edit& e) { return !e.key || !e.value; });
}

// Reads the file, applies the edits in order and replaces the file once, all under the lock.
bool WriteEdits(const std::string& profilePath, bool bareName, const std::vector<Edit>& edits) {
  lastFailure.clear();
  bool exists = false;
  std::string why;
  const std::optional<Place> place = Locate(profilePath, &exists, &why);
  if (!place) return Fail(why);

  Fd dir(::open(place->dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() < 0) {
    const int error = errno;
    // No folder, so no file: deleting from it changes nothing and makes nothing.
    if ((error == ENOENT || error == ENOTDIR) && OnlyDeletes(edits)) return true;
    if (error != ENOENT || !bareName || place->Path() != profilePath) return FailWith(error);
    if (const int made = MakeDirectories(WindowsDirectory())) return FailWith(made);
    dir.reset(::open(place->dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() < 0) return FailWith(errno);
  }

  WriteLock lock;
  if (!lock.Take(dir.get(), place->base)) return false;
  files::RemoveDeadTemporaries(dir.get(), [&place](std::string_view base) { return base == place->base; });

  std::string old;
  struct stat st;
  const Load load = ReadWhole(dir.get(), place->base, &old, &st);
  // A file that exists but cannot be read is never overwritten: its contents would be lost.
  if (load == Load::Failed) return false;
  std::string text = old;
  for (const Edit& e : edits) {
    std::optional<std::string> next = Apply(text, e);
    if (!next) return Fail(kBadName);
    text = std::move(*next);
  }
  if (text == old && (load == Load::Ok || text.empty())) return true;
  if (load == Load::Ok && ReadOnly(dir.get(), place->base, st)) return Fail(kReadOnly);
  return ReplaceFile(dir.get(), place->base, text, load == Load::Ok ? &st : nullptr);
}

BatchState* openBatch = nullptr;

}  // namespace

// The program names its folder among the user's settings in its resources; without one, the
// module's own name stands in.
static std::string SettingsFolderName() {
  const Resource* r = FindResource(ResourceType::String, kSettingsFolder);
  return r ? std::string(static_cast<const char*>(r->data), r->size) : ProgramName();
}

std::string WindowsDirectory() {
  if (const char* windir = std::getenv("WINDIR"); windir && *windir) return windir;
  std::string base;
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && xdg[0] == '/') {
    base = xdg;
  } else {
    const char* home = std::getenv("HOME");
    if (!home || !*home) {
      const passwd* pw = ::getpwuid(::getuid());
      home = (pw && pw->pw_dir) ? pw->pw_dir : ".";
    }
    base = std::string(home) + "/.config";
  }
  return base + "/" + SettingsFolderName();
}

std::string ProfilePath(const char* fileName) {
  if (!fileName || !*fileName) return {};
  if (!IsBareName(fileName)) return fileName;
  std::string dir = WindowsDirectory();
  if (dir.back() != '/') dir.push_back('/');
  return dir + fileName;
}

std::string LastProfileWriteFailure() { return lastFailure; }

void SetProfileWriteHook(std::function<bool(ProfileWriteStep)> hook) { writeHook = std::move(hook); }

ProfileBatch::ProfileBatch(const char* fileName) {
  const std::string path = ProfilePath(fileName);
  if (path.empty() || openBatch) return;  // one batch at a time
  state_ = std::make_unique<BatchState>();
  state_->path = path;
  state_->bareName = IsBareName(fileName);
  openBatch = state_.get();
}

ProfileBatch::~ProfileBatch() {
  if (openBatch == state_.get()) openBatch = nullptr;
}

bool ProfileBatch::Begun() const { return state_ != nullptr; }

bool ProfileBatch::Commit() {
  if (!state_ || openBatch != state_.get()) return false;
  openBatch = nullptr;
  if (state_->failed) return false;
  if (state_->edits.empty() || WriteEdits(state_->path, state_->bareName, state_->edits)) return true;
  state_->failure = lastFailure;
  return false;
}

std::string ProfileBatch::Path() const { return state_ ? state_->path : std::string(); }

std::string ProfileBatch::Failure() const { return state_ ? state_->failure : std::string(); }

}  // namespace platform

int GetPrivateProfileString(const char* section, const char* key, const char* defaultText, char* buffer,
                            int size, const char* fileName) {
  if (auto value = platform::RunOnlyValue(fileName, section, key)) {
    // Read as if the file held it, so it is trimmed, unquoted and cut like any value.
    auto text = platform::profile::WriteString("", section, key, value->c_str());
    if (text) return platform::profile::ReadString(*text, section, key, defaultText, buffer, size);
  }
  std::string text;
  const std::string path = platform::ProfilePath(fileName);
  bool exists = false;
  std::string why;
  // Anything that cannot be read, or is not safe to read, counts as an empty file: the reader
  // gets its defaults.
  if (std::optional<platform::Place> place = path.empty() ? std::nullopt : platform::Locate(path, &exists, &why);
      place && exists) {
    platform::Fd dir(::open(place->dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct stat st;
    if (dir.get() < 0 || platform::ReadWhole(dir.get(), place->base, &text, &st) != platform::Load::Ok) text.clear();
  }
  return platform::profile::ReadString(text, section, key, defaultText, buffer, size);
}

BOOL WritePrivateProfileString(const char* section, const char* key, const char* value, const char* fileName) {
  const std::string path = platform::ProfilePath(fileName);
  if (path.empty()) return FALSE;
  platform::Edit edit;
  if (section) edit.section = section;
  if (key) edit.key = key;
  if (value) edit.value = value;
  // Refused requests fail before anything is touched (their refusal depends on nothing in the file).
  const bool refused = !section || !platform::Apply("", edit);

  platform::BatchState* batch = platform::openBatch;
  if (batch && batch->path == path) {
    if (refused || batch->failed || !platform::StepAllowed(platform::ProfileWriteStep::Edit)) {
      if (!batch->failed) batch->failure = refused ? platform::kBadName : platform::files::Reason(errno);
      batch->failed = true;
      return FALSE;
    }
    batch->edits.push_back(std::move(edit));
    return TRUE;
  }
  if (refused || !platform::StepAllowed(platform::ProfileWriteStep::Edit)) {
    platform::Fail(refused ? platform::kBadName : platform::files::Reason(errno));
    return FALSE;
  }
  return platform::WriteEdits(path, platform::IsBareName(fileName), {edit}) ? TRUE : FALSE;
}
