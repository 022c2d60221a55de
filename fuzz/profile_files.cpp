// The profile writer's file layer: links, locks, temporaries, permissions and a failure at each
// step, on a small folder tree made afresh for each input. A model says what the write must do
// (write through to which file, or refuse); the target checks that it does exactly that: the
// result, the new text and mode of the one file it may change, a lock file only beside it, the
// dead temporaries gone, and every other file, link and folder of the tree as it was.
//
// Input: "place|owner|folder|mode|plant|fail|umask|how|value\n" then the file's old text.
//   place   missing file link dangling chain dir fifo linkdir linkfifo linkdev
//   owner   of the link: me root other         folder  of control.ini: private sticky open group
//   mode    the old file's bits, octal          plant   letters: t links at temporary names,
//   fail    none edit create write sync rename           d dead temporaries, l a link as the lock
//   umask   octal                               how     one (a write) or batch (and T/b=2, one save)
//   value   what k in [S] is set to ("~": deleted)
// As root the write runs under a user id of its own and links can belong to another; without
// root every owner is the one running.
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "kernel/profile.h"
#include "platform/host/files.h"
#include "platform/profile_batch.h"
#include "platform/winapi.h"

namespace {

constexpr uid_t kUser = 61234, kOther = 61235;

size_t Choose(const char* field, const std::vector<std::string>& names) {
  const std::string f = field ? field : "";
  for (size_t i = 0; i < names.size(); ++i)
    if (f == names[i]) return i;
  unsigned sum = 0;
  for (unsigned char c : f) sum += c;
  return sum % names.size();
}

mode_t Octal(const char* field, mode_t fallback) {
  if (!field || !*field) return fallback;
  return static_cast<mode_t>(std::strtoul(field, nullptr, 8) & 0777);
}

// Everything in the tree: kind, bytes or link text, mode, owner.
struct Entry {
  char kind;
  std::string data;
  mode_t mode;
  uid_t uid;
  bool operator==(const Entry&) const = default;
};
using Tree = std::map<std::string, Entry>;

void Walk(const std::string& dir, const std::string& prefix, Tree* tree) {
  DIR* d = opendir(dir.c_str());
  if (!d) return;
  while (const dirent* e = readdir(d)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    const std::string path = dir + "/" + name;
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) continue;
    Entry entry{'?', "", st.st_mode & 07777, st.st_uid};
    if (S_ISREG(st.st_mode)) {
      entry.kind = 'f';
      FILE* f = std::fopen(path.c_str(), "rb");
      char buf[4096];
      for (size_t n; f && (n = std::fread(buf, 1, sizeof buf, f)) > 0;) entry.data.append(buf, n);
      if (f) std::fclose(f);
    } else if (S_ISLNK(st.st_mode)) {
      entry.kind = 'l';
      char buf[4096];
      const ssize_t n = readlink(path.c_str(), buf, sizeof buf);
      entry.data.assign(buf, n > 0 ? static_cast<size_t>(n) : 0);
      entry.mode = 0;
    } else if (S_ISDIR(st.st_mode)) {
      entry.kind = 'd';
      Walk(path, prefix + name + "/", tree);
    } else {
      entry.kind = 'o';
    }
    (*tree)[prefix + name] = entry;
  }
  closedir(d);
}

void RemoveTree(const std::string& dir) {
  DIR* d = opendir(dir.c_str());
  if (!d) return;
  while (const dirent* e = readdir(d)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    const std::string path = dir + "/" + name;
    struct stat st;
    if (lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
      chmod(path.c_str(), 0700);
      RemoveTree(path);
    } else {
      unlink(path.c_str());
    }
  }
  closedir(d);
  rmdir(dir.c_str());
}

bool asRoot = false;
pid_t deadPid = 0;

void Own(const std::string& path, uid_t id) {
  if (asRoot) (void)!lchown(path.c_str(), id, id);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  asRoot = geteuid() == 0;
  if (asRoot) (void)!setgroups(0, nullptr);
  // A process id that is surely gone, for dead writers' temporaries.
  deadPid = fork();
  if (deadPid == 0) _exit(0);
  waitpid(deadPid, nullptr, 0);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fuzz::Input in = fuzz::Split(data, size, 9);
  enum Place { Missing, File, Link, Dangling, Chain, Dir, Fifo, LinkDir, LinkFifo, LinkDev };
  const Place place = static_cast<Place>(Choose(in.Field(0), {"missing", "file", "link", "dangling", "chain", "dir",
                                                               "fifo", "linkdir", "linkfifo", "linkdev"}));
  enum Owner { Me, Root, Other };
  Owner owner = static_cast<Owner>(Choose(in.Field(1), {"me", "root", "other"}));
  enum Folder { Private, Sticky, Open, Group };
  Folder folder = static_cast<Folder>(Choose(in.Field(2), {"private", "sticky", "open", "group"}));
  const mode_t oldMode = Octal(in.Field(3), 0644);
  const std::string plant = in.Field(4) ? in.Field(4) : "";
  const size_t fail = Choose(in.Field(5), {"none", "edit", "create", "write", "sync", "rename"});
  const mode_t mask = Octal(in.Field(6), 022);
  const bool batched = Choose(in.Field(7), {"one", "batch"}) == 1;
  const char* value = in.Field(8);
  if (in.text.size() > 2048) return 0;
  if (!asRoot) {
    owner = Me;
    if (folder == Group) folder = Private;
  }
  const uid_t me = asRoot ? kUser : geteuid();

  // The tree: the settings folder (with control.ini), the user's dotfiles folder (where links
  // point), each made anew.
  char rootTemplate[] = "/tmp/vg-fuzz-files-XXXXXX";
  if (!mkdtemp(rootTemplate)) return 0;
  const std::string root = rootTemplate;
  chmod(root.c_str(), 0755);
  const std::string settings = root + "/settings", dotfiles = root + "/dotfiles";
  mkdir(settings.c_str(), 0755);
  mkdir(dotfiles.c_str(), 0755);
  Own(dotfiles, me);
  const mode_t folderModes[] = {0755, 01777, 0777, 0775};
  chmod(settings.c_str(), folderModes[folder]);
  Own(settings, folder == Sticky ? 0 : me);
  if (asRoot && folder == Group) (void)!chown(settings.c_str(), me, kOther);
  const std::string file = settings + "/control.ini";
  const std::string target = dotfiles + "/control.ini", middle = dotfiles + "/middle";
  auto makeFile = [&](const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f) {
      std::fwrite(in.text.data(), 1, in.text.size(), f);
      std::fclose(f);
    }
    chmod(path.c_str(), oldMode);
    Own(path, me);
  };
  auto makeLink = [&](const std::string& to, const std::string& at, uid_t id) {
    (void)!symlink(to.c_str(), at.c_str());
    Own(at, id);
  };
  const uid_t linkOwner = owner == Me ? me : owner == Root ? 0 : kOther;
  // The file the write goes to when it is allowed; empty when it must be refused.
  std::string written;
  const bool linkSafe = (owner != Other || !asRoot) && folder != Open && folder != Group;
  switch (place) {
    case Missing: written = file; break;
    case File:
      makeFile(file);
      written = file;
      break;
    case Link:
      makeFile(target);
      makeLink(target, file, linkOwner);
      if (linkSafe) written = target;
      break;
    case Dangling:
      makeLink("../dotfiles/control.ini", file, linkOwner);
      if (linkSafe) written = target;
      break;
    case Chain:
      makeFile(target);
      makeLink("control.ini", middle, me);
      makeLink(middle, file, linkOwner);
      if (linkSafe) written = target;
      break;
    case Dir: mkdir(file.c_str(), 0755); break;
    case Fifo: mkfifo(file.c_str(), 0600); break;
    case LinkDir:
      makeLink(dotfiles, file, linkOwner);
      break;
    case LinkFifo:
      mkfifo(target.c_str(), 0600);
      Own(target, me);
      makeLink(target, file, linkOwner);
      break;
    case LinkDev: makeLink("/dev/null", file, linkOwner); break;
  }
  const std::string writtenDir = written.empty() ? std::string() : written.substr(0, written.rfind('/'));
  const std::string writtenName = written.empty() ? std::string() : written.substr(written.rfind('/') + 1);
  std::vector<std::string> dead;
  if (!written.empty()) {
    if (plant.find('t') != std::string::npos) {
      // This process's next temporary names, planted as links to a file of the user's.
      const int rootFd = open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      std::string probe;
      const int probeFd = platform::files::CreateTemporary(rootFd, "probe", 0600, &probe);
      if (probeFd >= 0) close(probeFd);
      unlinkat(rootFd, probe.c_str(), 0);
      close(rootFd);
      const char* digits = probe.c_str() + probe.rfind('.', probe.size() - 5) + 1;
      const unsigned next = static_cast<unsigned>(std::strtoul(digits, nullptr, 10)) + 1;
      for (unsigned serial = next; serial < next + 8; ++serial)
        makeLink(target, writtenDir + "/" + platform::files::TemporaryName(writtenName, serial), kOther);
    }
    if (plant.find('d') != std::string::npos) {
      const std::string name = writtenDir + "/." + writtenName + "." + std::to_string(deadPid) + ".0.tmp";
      FILE* f = std::fopen(name.c_str(), "wb");
      if (f) std::fclose(f);
      Own(name, me);
      dead.push_back(name.substr(root.size() + 1));
    }
    if (plant.find('l') != std::string::npos) makeLink(target, writtenDir + "/." + writtenName + ".lock", me);
  }

  Tree before;
  Walk(root, "", &before);
  const bool existed = !written.empty() && before.count(written.substr(root.size() + 1)) != 0;
  const std::string oldText = existed ? before[written.substr(root.size() + 1)].data : std::string();
  std::optional<std::string> newText = platform::profile::WriteString(oldText, "S", "k", value);
  if (batched && newText) newText = platform::profile::WriteString(*newText, "T", "b", "2");
  const bool changes = newText && (*newText != oldText || (!existed && !newText->empty()));
  const bool lockPlanted = plant.find('l') != std::string::npos;
  const bool readOnly = existed && !(oldMode & 0200);
  // A file its owner cannot read is never replaced: what it holds would be lost.
  const bool unreadable = existed && !(oldMode & 0400);
  // Which step fails, if the write gets that far.
  using Step = platform::ProfileWriteStep;
  const Step steps[] = {Step::Edit, Step::Edit, Step::CreateTemp, Step::WriteTemp, Step::SyncTemp, Step::Rename};
  if (fail) platform::SetProfileWriteHook([&](Step s) { return s != steps[fail]; });
  umask(mask);
  setenv("WINDIR", settings.c_str(), 1);

  if (asRoot && (setegid(kUser) != 0 || seteuid(kUser) != 0)) std::abort();
  BOOL result = FALSE;
  std::string why;
  if (batched) {
    platform::ProfileBatch batch("control.ini");
    WritePrivateProfileString("S", "k", value, "control.ini");
    WritePrivateProfileString("T", "b", "2", "control.ini");
    result = batch.Commit() ? TRUE : FALSE;
    why = batch.Failure();
  } else {
    result = WritePrivateProfileString("S", "k", value, "control.ini");
    why = platform::LastProfileWriteFailure();
  }
  // A read sees what a write would have written to, or the default.
  char buffer[64];
  GetPrivateProfileString("S", "k", "<none>", buffer, sizeof buffer, "control.ini");
  if (asRoot && (seteuid(0) != 0 || setegid(0) != 0)) std::abort();
  platform::SetProfileWriteHook(nullptr);
  umask(022);

  // What the model says.
  const bool refusedEarly = !newText || fail == 1 || written.empty();
  const bool lockTaken = !refusedEarly && !lockPlanted;
  const bool replaced = lockTaken && !unreadable && changes && !readOnly && fail == 0;
  const bool expected = lockTaken && !unreadable && (!changes || (!readOnly && fail == 0));
  FUZZ_CHECK(result == (expected ? TRUE : FALSE));
  // Every failure says why, and only a failure does.
  FUZZ_CHECK(why.empty() == (result == TRUE));

  Tree after;
  Walk(root, "", &after);
  const std::string writtenKey = written.empty() ? std::string() : written.substr(root.size() + 1);
  const std::string lockKey =
      writtenKey.empty() ? std::string() : writtenKey.substr(0, writtenKey.rfind('/') + 1) + "." + writtenName + ".lock";
  Tree expectedTree = before;
  if (lockTaken) {
    if (!before.count(lockKey)) {
      FUZZ_CHECK(after.count(lockKey) && after[lockKey].kind == 'f');
      expectedTree[lockKey] = after[lockKey];
    }
    for (const std::string& d : dead) expectedTree.erase(d);
  }
  if (replaced) {
    FUZZ_CHECK(after.count(writtenKey) && after[writtenKey].kind == 'f');
    const Entry& now = after[writtenKey];
    FUZZ_CHECK(now.data == *newText);
    FUZZ_CHECK(now.uid == me);
    const mode_t wanted = existed ? (oldMode & ~(mask & 022)) : (0666 & ~mask);
    FUZZ_CHECK(now.mode == wanted);
    expectedTree[writtenKey] = now;
  }
  FUZZ_CHECK(after == expectedTree);
  if (place == LinkDev) {
    struct stat st;
    FUZZ_CHECK(lstat("/dev/.null.lock", &st) != 0);
  }
  if (written.empty()) FUZZ_CHECK(std::strcmp(buffer, "<none>") == 0);

  unsetenv("WINDIR");
  RemoveTree(root);
  return 0;
}
