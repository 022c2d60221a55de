// Profile files. The text rules come first (a line cursor, then the read and the edits), the
// file I/O last: a file is read whole, edited as text, and replaced by a temporary file in the same
// folder that is flushed and renamed over it, so a crash or a full disk leaves the old file whole.
// Writers take a lock on a file beside it (".NAME.lock") from the read to the rename, so writers
// in several processes never undo each other's edits; under it, a writer also removes the
// temporary files that writers killed mid-write left behind.
#include "kernel/profile.h"

#include <dirent.h>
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
#include <optional>
#include <unordered_set>
#include <vector>

#include "platform/host/driver.h"
#include "platform/host/run_options.h"
#include "platform/host/text.h"
#include "platform/resource.h"
#include "platform/winapi.h"

namespace platform {
namespace profile {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

// Names match without regard to ASCII case, whatever the host's locale.
bool SameName(std::string_view a, std::string_view b) { return SameAsciiName(a, b); }

enum class Kind { Other, Blank, Comment, Section, Key };

struct Line {
  size_t begin = 0;       // first byte of the line
  size_t end = 0;         // end of its content, before its line break
  size_t next = 0;        // first byte of the following line
  bool terminated = false;  // ends with a line break
  Kind kind = Kind::Other;
  std::string_view name;  // section or key name, trimmed
  size_t equalsEnd = 0;   // keys: just past the '='
  size_t valueBegin = 0;  // keys: the value's first non-blank (or end)
};

// Walks the lines of a text one at a time, so a huge file never costs more than the text itself.
class LineCursor {
 public:
  explicit LineCursor(std::string_view text) : text_(text) {
    if (text_.starts_with(kByteOrderMark)) pos_ = kByteOrderMark.size();
  }

  // A line ends at LF, at CR LF, or at a CR alone (as Windows reads them), so a file with CR
  // line ends, or one whose last line ends in a bare CR, has the lines it shows.
  bool Next(Line* line) {
    if (pos_ >= text_.size()) return false;
    const size_t brk = text_.find_first_of("\r\n", pos_);
    Line l;
    l.begin = pos_;
    l.terminated = brk != std::string_view::npos;
    l.end = l.terminated ? brk : text_.size();
    l.next = !l.terminated ? text_.size()
             : (text_[brk] == '\r' && brk + 1 < text_.size() && text_[brk + 1] == '\n') ? brk + 2
                                                                                        : brk + 1;
    Classify(&l);
    pos_ = l.next;
    *line = l;
    return true;
  }

 private:
  void Classify(Line* l) const {
    const std::string_view content = text_.substr(l->begin, l->end - l->begin);
    std::string_view t = Trim(content);
    if (t.empty()) {
      l->kind = Kind::Blank;
    } else if (t.front() == ';') {
      l->kind = Kind::Comment;
    } else if (t.front() == '[') {
      // An unclosed bracket still opens a section: the name runs to the end of the line.
      t.remove_prefix(1);
      l->kind = Kind::Section;
      l->name = Trim(t.substr(0, t.find(']')));
    } else if (const size_t eq = content.find('='); eq != std::string_view::npos) {
      l->kind = Kind::Key;
      l->name = Trim(content.substr(0, eq));
      size_t v = eq + 1;
      while (v < content.size() && IsBlank(content[v])) ++v;
      l->equalsEnd = l->begin + eq + 1;
      l->valueBegin = l->begin + v;
    }
  }

  std::string_view text_;
  size_t pos_ = 0;
};

std::string ValueOf(std::string_view text, const Line& l) {
  std::string_view v = text.substr(l.valueBegin, l.end - l.valueBegin);
  v = Trim(v.substr(0, v.find('\0')));
  if (v.size() >= 2 && v.front() == v.back() && (v.front() == '"' || v.front() == '\'')) {
    v = v.substr(1, v.size() - 2);
  }
  return std::string(v);
}

// The style of the text's first line break: LF, CR LF or CR alone; LF when it has none.
std::string_view LineEnding(std::string_view text) {
  const size_t brk = text.find_first_of("\r\n");
  if (brk == std::string_view::npos || text[brk] == '\n') return "\n";
  return (brk + 1 < text.size() && text[brk + 1] == '\n') ? "\r\n" : "\r";
}

// Distinct names in file order, first spelling kept. Stops once the list outgrows limit bytes.
std::string NameList(std::string_view text, const char* section, size_t limit) {
  std::string list;
  std::unordered_set<std::string> seen;
  const std::string_view wanted = section ? Trim(section) : std::string_view();
  bool inside = false;
  LineCursor cursor(text);
  Line l;
  while (list.size() < limit && cursor.Next(&l)) {
    std::string_view name;
    if (l.kind == Kind::Section) {
      if (section) {
        if (inside) break;
        inside = SameName(l.name, wanted);
        continue;
      }
      name = l.name;
    } else if (l.kind == Kind::Key && section && inside) {
      name = l.name;
    } else {
      continue;
    }
    if (!seen.insert(AsciiLowered(name)).second) continue;
    list.append(name.substr(0, name.find('\0')));
    list.push_back('\0');
  }
  return list;
}

int CopyText(std::string_view text, char* buffer, int size) {
  const size_t n = std::min(text.size(), static_cast<size_t>(size) - 1);
  std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
  return static_cast<int>(n);
}

// names holds each name with its NUL; the list gets one more NUL at the end.
int CopyList(const std::string& names, char* buffer, int size) {
  if (size == 1) {
    buffer[0] = '\0';
    return 0;
  }
  if (names.size() + 1 <= static_cast<size_t>(size)) {
    std::memcpy(buffer, names.data(), names.size());
    buffer[names.size()] = '\0';
    if (names.empty()) buffer[1] = '\0';
    return static_cast<int>(names.size());
  }
  std::memcpy(buffer, names.data(), static_cast<size_t>(size) - 2);
  buffer[size - 2] = '\0';
  buffer[size - 1] = '\0';
  return size - 2;
}

std::string SetKey(std::string_view text, std::string_view section, std::string_view key,
                   std::string_view value) {
  const std::string_view eol = LineEnding(text);
  std::optional<Line> header, lastKey, match;
  Kind lastKind = Kind::Blank;
  bool inside = false;
  LineCursor cursor(text);
  Line l;
  while (cursor.Next(&l)) {
    lastKind = l.kind;
    if (l.kind == Kind::Section) {
      if (inside) break;
      if (SameName(l.name, section)) {
        inside = true;
        header = l;
      }
      continue;
    }
    if (!inside || l.kind != Kind::Key) continue;
    lastKey = l;
    if (SameName(l.name, key)) {
      match = l;
      break;
    }
  }

  std::string out;
  if (match) {
    // The key keeps its own spelling and the spacing around its '=', unless the new value brings
    // blanks of its own (rewriting the same value must give the same line).
    const bool ownBlanks = value.empty() || IsBlank(value.front());
    const size_t from = ownBlanks ? match->equalsEnd : match->valueBegin;
    out.reserve(text.size() + value.size());
    out.append(text.substr(0, from)).append(value).append(text.substr(match->end));
    return out;
  }

  const std::string newLine = std::string(key) + "=" + std::string(value);
  if (header) {
    const Line& after = lastKey ? *lastKey : *header;
    out.reserve(text.size() + newLine.size() + 4);
    out.append(text.substr(0, after.next));
    if (!after.terminated) out.append(eol);
    out.append(newLine).append(eol).append(text.substr(after.next));
    return out;
  }

  out.reserve(text.size() + section.size() + newLine.size() + 8);
  out.append(text);
  const bool hasContent = text.size() > (text.starts_with(kByteOrderMark) ? kByteOrderMark.size() : 0);
  if (hasContent) {
    if (text.back() != '\n' && text.back() != '\r') out.append(eol);
    if (lastKind != Kind::Blank) out.append(eol);  // a blank line between sections
  }
  out.append("[").append(section).append("]").append(eol).append(newLine).append(eol);
  return out;
}

// Drops every key line named key in the first section named section.
std::string DeleteKey(std::string_view text, std::string_view section, std::string_view key) {
  std::string out;
  out.reserve(text.size());
  size_t copied = 0;
  bool inside = false;
  LineCursor cursor(text);
  Line l;
  while (cursor.Next(&l)) {
    if (l.kind == Kind::Section) {
      if (inside) break;
      inside = SameName(l.name, section);
    } else if (inside && l.kind == Kind::Key && SameName(l.name, key)) {
      out.append(text.substr(copied, l.begin - copied));
      copied = l.next;
    }
  }
  out.append(text.substr(copied));
  return out;
}

// Drops every section named section, from its header to the next other section.
std::string DeleteSection(std::string_view text, std::string_view section) {
  std::string out;
  out.reserve(text.size());
  size_t copied = 0;
  bool skipping = false;
  LineCursor cursor(text);
  Line l;
  while (cursor.Next(&l)) {
    if (l.kind != Kind::Section) continue;
    const bool same = SameName(l.name, section);
    if (same && !skipping) {
      out.append(text.substr(copied, l.begin - copied));
      skipping = true;
    } else if (!same && skipping) {
      copied = l.begin;
      skipping = false;
    }
  }
  if (!skipping) out.append(text.substr(copied));
  return out;
}

}  // namespace

std::optional<std::string> Find(std::string_view text, std::string_view section, std::string_view key) {
  section = Trim(section);
  key = Trim(key);
  bool inside = false;
  LineCursor cursor(text);
  Line l;
  while (cursor.Next(&l)) {
    if (l.kind == Kind::Section) {
      if (inside) break;  // the first section of that name is the only one read
      inside = SameName(l.name, section);
    } else if (inside && l.kind == Kind::Key && SameName(l.name, key)) {
      return ValueOf(text, l);
    }
  }
  return std::nullopt;
}

int ReadString(std::string_view text, const char* section, const char* key, const char* defaultText,
               char* buffer, int size) {
  if (!buffer || size <= 0) return 0;
  // Here a non-null section means a null key: list that section's keys, else the sections.
  if (!section || !key) return CopyList(NameList(text, section, static_cast<size_t>(size)), buffer, size);
  if (const std::optional<std::string> value = Find(text, section, key)) return CopyText(*value, buffer, size);
  // The default loses its trailing blanks, as Windows gives it; the leading ones stay.
  std::string_view fallback = defaultText ? defaultText : "";
  while (!fallback.empty() && IsBlank(fallback.back())) fallback.remove_suffix(1);
  return CopyText(fallback, buffer, size);
}

std::optional<std::string> WriteString(std::string_view text, const char* section, const char* key,
                                       const char* value) {
  if (!section) return std::nullopt;
  std::string_view s = section;
  if (s.find_first_of("\r\n]") != std::string_view::npos) return std::nullopt;
  s = Trim(s);
  if (!key) return DeleteSection(text, s);

  std::string_view k = key;
  if (k.find_first_of("\r\n=") != std::string_view::npos) return std::nullopt;
  k = Trim(k);
  if (k.empty() || k.front() == '[' || k.front() == ';') return std::nullopt;
  if (!value) return DeleteKey(text, s, k);

  std::string_view v = value;
  v = v.substr(0, v.find_first_of("\r\n"));  // a value never carries a second line into the file
  return SetKey(text, s, k, v);
}

}  // namespace profile

// ---- Files ----------------------------------------------------------------------------------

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
  std::vector<Edit> edits;
};

namespace {

std::function<bool(ProfileWriteStep)> writeHook;

bool StepAllowed(ProfileWriteStep step) {
  if (!writeHook || writeHook(step)) return true;
  errno = EIO;
  return false;
}

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  bool Close() {
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0;
  }

 private:
  int fd_;
};

enum class Load { Ok, Missing, Failed };

Load ReadWhole(const std::string& path, std::string* text, struct stat* st) {
  text->clear();
  // Non-blocking, so a FIFO in the file's place cannot hang the reader.
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (fd.get() < 0) return errno == ENOENT ? Load::Missing : Load::Failed;
  if (::fstat(fd.get(), st) != 0 || !S_ISREG(st->st_mode)) return Load::Failed;
  if (st->st_size < 0 || static_cast<unsigned long long>(st->st_size) > kMaxProfileBytes) return Load::Failed;
  text->reserve(static_cast<size_t>(st->st_size));
  char chunk[65536];
  for (;;) {
    const ssize_t n = ::read(fd.get(), chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Load::Failed;
    if (n == 0) break;
    if (text->size() + static_cast<size_t>(n) > kMaxProfileBytes) return Load::Failed;
    text->append(chunk, static_cast<size_t>(n));
  }
  return Load::Ok;
}

bool WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// mkdir -p; true when dir is a directory afterwards.
bool MakeDirectories(const std::string& dir) {
  for (size_t slash = dir.find('/', 1); slash != std::string::npos; slash = dir.find('/', slash + 1)) {
    ::mkdir(dir.substr(0, slash).c_str(), 0755);
  }
  ::mkdir(dir.c_str(), 0755);
  struct stat st;
  return ::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A profile reached through a symbolic link is written where the link points, and the link stays.
std::string FollowLink(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
  char resolved[PATH_MAX];
  return ::realpath(path.c_str(), resolved) ? std::string(resolved) : path;
}

// Writes text to a new file beside path and renames it over path. old is the file being replaced,
// whose owner and permission bits the new one takes; null for a new file.
bool ReplaceFile(const std::string& path, std::string_view text, const struct stat* old) {
  const size_t slash = path.rfind('/');
  const std::string dir = slash == 0 ? "/" : path.substr(0, slash);
  const std::string base = path.substr(slash + 1);
  static unsigned serial = 0;

  if (!StepAllowed(ProfileWriteStep::CreateTemp)) return false;
  std::string temp;
  int raw = -1;
  for (int attempt = 0; attempt < 100 && raw < 0; ++attempt) {
    temp = dir + "/." + base + "." + std::to_string(::getpid()) + "." + std::to_string(serial++) + ".tmp";
    // A new file gets the usual 0666 less the umask; a replacement starts private and then takes
    // the old file's bits.
    raw = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, old ? 0600 : 0666);
    if (raw < 0 && errno != EEXIST) return false;
  }
  if (raw < 0) return false;
  Fd fd(raw);

  bool ok = true;
  if (old) {
    if (old->st_uid != ::geteuid() || old->st_gid != ::getegid()) {
      (void)!::fchown(fd.get(), old->st_uid, old->st_gid);  // only possible for the owner or root
    }
    ok = ::fchmod(fd.get(), old->st_mode & 07777) == 0;
  }
  ok = ok && StepAllowed(ProfileWriteStep::WriteTemp) && WriteAll(fd.get(), text);
  ok = ok && StepAllowed(ProfileWriteStep::SyncTemp) && ::fsync(fd.get()) == 0;
  ok = fd.Close() && ok;
  ok = ok && StepAllowed(ProfileWriteStep::Rename) && ::rename(temp.c_str(), path.c_str()) == 0;
  if (!ok) {
    ::unlink(temp.c_str());
    return false;
  }
  // The rename itself must reach the disk too; failing that the new file is still whole.
  Fd dirFd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dirFd.get() >= 0) ::fsync(dirFd.get());
  return true;
}

bool IsBareName(const char* fileName) { return std::strchr(fileName, '/') == nullptr; }

// How long a writer waits for another to finish before it gives up and reports failure.
constexpr std::chrono::milliseconds kLockWait{3000};

// An exclusive lock on ".NAME.lock" in the profile's folder. The lock file is never removed:
// a writer waiting on a removed file would lock a file nobody else locks.
class WriteLock {
 public:
  ~WriteLock() {
    if (fd_ >= 0) ::close(fd_);  // closing releases the lock
  }

  bool Take(const std::string& dir, const std::string& base) {
    const std::string path = dir + "/." + base + ".lock";
    // Read-write when possible: some network file systems lock only files open for writing.
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK, 0666);
    if (fd_ < 0 && errno == EACCES) fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK);
    if (fd_ < 0) return false;
    struct stat st;
    if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    const auto deadline = std::chrono::steady_clock::now() + kLockWait;
    long pauseNs = 1'000'000;
    for (;;) {
      if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) return true;
      if (errno == EINTR) continue;
      // A file system without locks: writing unserialised beats never writing at all.
      if (errno == ENOLCK || errno == EOPNOTSUPP || errno == ENOSYS) return true;
      if (errno != EWOULDBLOCK) return false;
      if (std::chrono::steady_clock::now() >= deadline) return false;
      const timespec pause{0, pauseNs};
      ::nanosleep(&pause, nullptr);
      pauseNs = std::min(pauseNs * 2, 20'000'000L);
    }
  }

 private:
  int fd_ = -1;
};

// ".NAME.<pid>.<serial>.tmp", the temporary name ReplaceFile gives; the writer's pid when it is one.
bool TemporaryOf(std::string_view name, std::string_view base, long* pid) {
  auto digits = [&name](long* value) {
    size_t n = 0;
    long v = 0;
    while (n < name.size() && n < 12 && name[n] >= '0' && name[n] <= '9') v = v * 10 + (name[n++] - '0');
    if (n == 0 || (n < name.size() && name[n] >= '0' && name[n] <= '9')) return false;
    name.remove_prefix(n);
    if (value) *value = v;
    return true;
  };
  auto literal = [&name](std::string_view s) {
    if (!name.starts_with(s)) return false;
    name.remove_prefix(s.size());
    return true;
  };
  return literal(".") && literal(base) && literal(".") && digits(pid) && literal(".") && digits(nullptr) &&
         literal(".tmp") && name.empty();
}

// Removes the temporaries of writers whose process is gone: only files with our own naming,
// only regular files, never those of a live process (this one included).
void RemoveDeadTemporaries(const std::string& dir, const std::string& base) {
  DIR* folder = ::opendir(dir.c_str());
  if (!folder) return;
  while (const dirent* entry = ::readdir(folder)) {
    long pid = 0;
    if (!TemporaryOf(entry->d_name, base, &pid) || pid <= 0 || pid > INT_MAX || pid == ::getpid()) continue;
    if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
    struct stat st;
    if (::fstatat(::dirfd(folder), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
    ::unlinkat(::dirfd(folder), entry->d_name, 0);
  }
  ::closedir(folder);
}

std::optional<std::string> Apply(std::string_view text, const Edit& e) {
  return profile::WriteString(text, e.section.c_str(), e.key ? e.key->c_str() : nullptr,
                              e.value ? e.value->c_str() : nullptr);
}

// Reads the file, applies the edits in order and replaces the file once, all under the lock.
bool WriteEdits(const std::string& profilePath, bool bareName, const std::vector<Edit>& edits) {
  const std::string path = FollowLink(profilePath);
  const size_t slash = path.rfind('/');
  const std::string dir = slash == 0 ? "/" : path.substr(0, slash);
  const std::string base = path.substr(slash + 1);

  struct stat dirSt;
  if (::stat(dir.c_str(), &dirSt) != 0) {
    // No folder, so no file: deleting from it changes nothing and makes nothing.
    const bool onlyDeletes =
        std::all_of(edits.begin(), edits.end(), [](const Edit& e) { return !e.key || !e.value; });
    if (onlyDeletes) return true;
    if (!bareName || !MakeDirectories(WindowsDirectory())) return false;
  }

  WriteLock lock;
  if (!lock.Take(dir, base)) return false;
  RemoveDeadTemporaries(dir, base);

  std::string old;
  struct stat st;
  const Load load = ReadWhole(path, &old, &st);
  // A file that exists but cannot be read is never overwritten: its contents would be lost.
  if (load == Load::Failed) return false;
  std::string text = old;
  for (const Edit& e : edits) {
    std::optional<std::string> next = Apply(text, e);
    if (!next) return false;
    text = std::move(*next);
  }
  if (text == old && (load == Load::Ok || text.empty())) return true;
  return ReplaceFile(path, text, load == Load::Ok ? &st : nullptr);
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
  return state_->edits.empty() || WriteEdits(state_->path, state_->bareName, state_->edits);
}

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
  struct stat st;
  // Anything that cannot be read counts as an empty file: the reader gets its defaults.
  if (path.empty() || platform::ReadWhole(path, &text, &st) != platform::Load::Ok) text.clear();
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
      batch->failed = true;
      return FALSE;
    }
    batch->edits.push_back(std::move(edit));
    return TRUE;
  }
  if (refused || !platform::StepAllowed(platform::ProfileWriteStep::Edit)) return FALSE;
  return platform::WriteEdits(path, platform::IsBareName(fileName), {edit}) ? TRUE : FALSE;
}
