// Profile writes where someone else may have a hand in the folder: links at control.ini (each
// row of the table of who owns what), links planted at the writer's temporary and lock names,
// read-only files, the permission bits of a replacement, and the reason each failure gives.
// The writer runs as a user id of its own and the planter as another, both ids no account uses;
// those cases need root to switch ids and are skipped without it.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "kernel/profile.h"
#include "platform/host/files.h"
#include "platform/profile_batch.h"
#include "platform/winapi.h"
#include "tests/support/support.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

// Two user ids no account has: the user whose settings these are, and another one.
uid_t UnusedId(uid_t from) {
  for (uid_t id = from; id < from + 1000; ++id) {
    if (!getpwuid(id) && !getgrgid(id)) return id;
  }
  return 0;
}
const uid_t kUser = UnusedId(61000);
const uid_t kOther = UnusedId(kUser + 1);

// Runs fn in a child process as the given user (group of the same number), with the given umask;
// the child's answer is its exit status.
int As(uid_t id, const std::function<int()>& fn, mode_t mask = 022) {
  const pid_t child = fork();
  if (child == 0) {
    umask(mask);
    if (setgroups(0, nullptr) != 0 || setresgid(id, id, id) != 0 || setresuid(id, id, id) != 0) _exit(111);
    _exit(fn());
  }
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// A write of S/k=v to control.ini in the Windows directory, as seen by the user: 1 for TRUE,
// 0 for FALSE.
int Save() { return WritePrivateProfileString("S", "k", "v", "control.ini") ? 1 : 0; }

std::vector<std::string> Entries(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

void Own(const std::string& path, uid_t id) { ASSERT_EQ(lchown(path.c_str(), id, id), 0) << path; }

class ProfileSafetyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0 || !kUser || !kOther) GTEST_SKIP() << "needs root to act as two other users";
    // Everyone may pass through the test's folder; what is inside says who may write where.
    ASSERT_EQ(chmod(temp.path().c_str(), 0755), 0);
    for (const std::string& dir : {home, shared}) ASSERT_TRUE(fs::create_directory(dir));
    Own(home, kUser);
    ASSERT_EQ(chmod(shared.c_str(), 01777), 0);  // as /tmp is
    WriteFile(victim, "# the user's own file\n");
    Own(victim, kUser);
    ASSERT_EQ(chmod(victim.c_str(), 0600), 0);
  }
  void TearDown() override { unsetenv("WINDIR"); }

  // The user's settings folder is dir.
  void UseFolder(const std::string& dir) { setenv("WINDIR", dir.c_str(), 1); }

  TempDir temp;
  std::string home = temp.File("home");      // the user's own folder, 0755
  std::string shared = temp.File("shared");  // world-writable and sticky
  std::string victim = home + "/.bashrc";
};

// Each row of who owns the link and who can write its folder, written by the user.
TEST_F(ProfileSafetyTest, LinksAreFollowedOnlyWhenNobodyElseCouldHavePlacedThem) {
  struct Row {
    const char* what;
    std::string folder;   // where control.ini is
    std::string target;   // where it points
    uid_t linkOwner;
    bool written;         // through to the target
  };
  const std::string dotfiles = home + "/dotfiles";
  const std::string config = home + "/config";
  ASSERT_TRUE(fs::create_directory(dotfiles));
  ASSERT_TRUE(fs::create_directory(config));
  Own(dotfiles, kUser);
  Own(config, kUser);
  const Row rows[] = {
      {"the user's link in the user's folder", config, dotfiles + "/control.ini", kUser, true},
      {"root's link in the user's folder", config, dotfiles + "/control.ini", 0, true},
      {"the user's link in a sticky shared folder", shared, dotfiles + "/control.ini", kUser, true},
      {"another user's link in a sticky shared folder", shared, victim, kOther, false},
      {"another user's link to a file of theirs", shared, shared + "/theirs.ini", kOther, false},
      {"another user's link in the user's folder", config, victim, kOther, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    WriteFile(dotfiles + "/control.ini", "[S]\nk=old\n");
    Own(dotfiles + "/control.ini", kUser);
    WriteFile(shared + "/theirs.ini", "[S]\nk=theirs\n");
    Own(shared + "/theirs.ini", kOther);
    const std::string link = row.folder + "/control.ini";
    fs::create_symlink(row.target, link);
    Own(link, row.linkOwner);
    UseFolder(row.folder);
    const std::string targetBefore = ReadFile(row.target);
    const std::vector<std::string> folderBefore = Entries(row.folder), targetFolderBefore = Entries(home);

    EXPECT_EQ(As(kUser, Save), row.written ? 1 : 0);
    // A read goes where a write would, and nowhere else.
    const int readsTarget = As(kUser, [] {
      char value[32];
      GetPrivateProfileString("S", "k", "none", value, sizeof value, "control.ini");
      return std::string(value) == "none" ? 0 : 1;
    });
    EXPECT_EQ(readsTarget, row.written ? 1 : 0);
    EXPECT_TRUE(fs::is_symlink(link)) << "the link stays a link";
    if (row.written) {
      EXPECT_EQ(ReadFile(row.target), "[S]\nk=v\n");
      EXPECT_TRUE(fs::exists(dotfiles + "/.control.ini.lock")) << "the lock goes beside the file written";
      EXPECT_EQ(Entries(row.folder), folderBefore) << "nothing is made beside the link";
      fs::remove(dotfiles + "/.control.ini.lock");
    } else {
      EXPECT_EQ(ReadFile(row.target), targetBefore);
      EXPECT_EQ(Entries(row.folder), folderBefore) << "nothing is made beside the link";
      EXPECT_EQ(Entries(home), targetFolderBefore) << "nothing is made beside the target";
      const int says = As(kUser, [] {
        Save();
        return platform::LastProfileWriteFailure().find("link that another user") != std::string::npos;
      });
      EXPECT_EQ(says, 1) << "the failure names the link";
    }
    fs::remove(link);
  }
}

TEST_F(ProfileSafetyTest, ADanglingLinkOfTheUsersCreatesItsTarget) {
  const std::string dotfiles = home + "/dotfiles";
  ASSERT_TRUE(fs::create_directory(dotfiles));
  Own(dotfiles, kUser);
  fs::create_symlink("dotfiles/vortiglade.ini", home + "/control.ini");  // relative, as dotfiles tools make them
  Own(home + "/control.ini", kUser);
  UseFolder(home);
  ASSERT_EQ(As(kUser, Save), 1);
  EXPECT_TRUE(fs::is_symlink(home + "/control.ini"));
  EXPECT_EQ(ReadFile(dotfiles + "/vortiglade.ini"), "[S]\nk=v\n");
  struct stat st;
  ASSERT_EQ(stat((dotfiles + "/vortiglade.ini").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, kUser);
  EXPECT_EQ(Entries(dotfiles), (std::vector<std::string>{".vortiglade.ini.lock", "vortiglade.ini"}));
}

// Devices, FIFOs and folders are never written, through a link or in the file's own place, and
// nothing is made beside them: not the lock, not a temporary.
TEST_F(ProfileSafetyTest, WhatIsNotARegularFileIsNeverWritten) {
  const std::string fifo = home + "/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  Own(fifo, kUser);
  const std::string folder = home + "/folder";
  ASSERT_TRUE(fs::create_directory(folder));
  Own(folder, kUser);
  struct Row {
    const char* what;
    std::string target;  // empty: control.ini is that thing itself
    uid_t linkOwner;
  };
  const Row rows[] = {
      {"a link to a device", "/dev/null", kUser},
      {"root's link to a device", "/dev/zero", 0},
      {"a link to a FIFO", fifo, kUser},
      {"a link to a folder", folder, kUser},
  };
  const std::vector<std::string> devBefore = Entries("/dev");
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const std::string config = temp.File("config");
    ASSERT_TRUE(fs::create_directory(config));
    Own(config, kUser);
    fs::create_symlink(row.target, config + "/control.ini");
    Own(config + "/control.ini", row.linkOwner);
    UseFolder(config);
    const std::vector<std::string> homeBefore = Entries(home);
    EXPECT_EQ(As(kUser, Save), 0);
    EXPECT_EQ(Save(), 0) << "nor as root";
    EXPECT_EQ(Entries(config), std::vector<std::string>{"control.ini"});
    EXPECT_EQ(Entries(home), homeBefore);
    EXPECT_TRUE(Entries(folder).empty());
    const int says = As(kUser, [] {
      Save();
      return platform::LastProfileWriteFailure() == "it is not a regular file";
    });
    EXPECT_EQ(says, 1) << platform::LastProfileWriteFailure();
    fs::remove_all(config);
  }
  EXPECT_EQ(Entries("/dev"), devBefore) << "no lock or temporary beside a device";
  // In the file's own place, without a link.
  UseFolder(home);
  ASSERT_EQ(rename(fifo.c_str(), (home + "/control.ini").c_str()), 0);
  EXPECT_EQ(As(kUser, Save), 0);
  EXPECT_TRUE(fs::is_fifo(home + "/control.ini"));
}

// Links planted at every name the writer makes in the folder, pointing at the user's own file:
// the writer never writes through one, and still saves when it can.
TEST_F(ProfileSafetyTest, LinksPlantedAtTheWritersNamesAreNeverFollowed) {
  UseFolder(shared);
  WriteFile(shared + "/control.ini", "[S]\nk=old\n");
  Own(shared + "/control.ini", kUser);
  // The serial the writer's next temporary takes: one past the last this process made.
  std::string probe;
  const int tempFd = open(temp.path().c_str(), O_RDONLY | O_DIRECTORY);
  const int probeFd = platform::files::CreateTemporary(tempFd, "probe", 0600, &probe);
  ASSERT_GE(probeFd, 0);
  close(probeFd);
  close(tempFd);
  std::string_view base;
  long pid = 0;
  ASSERT_TRUE(platform::files::ParseTemporaryName(probe, &base, &pid));
  const unsigned next = static_cast<unsigned>(std::stoul(probe.substr(probe.rfind('.', probe.size() - 5) + 1))) + 1;
  int gate[2];
  ASSERT_EQ(pipe(gate), 0);
  const pid_t writer = fork();
  ASSERT_GE(writer, 0);
  if (writer == 0) {
    close(gate[1]);
    char c;
    if (setgroups(0, nullptr) != 0 || setresgid(kUser, kUser, kUser) != 0 || setresuid(kUser, kUser, kUser) != 0)
      _exit(111);
    (void)!read(gate[0], &c, 1);
    _exit(Save());
  }
  close(gate[0]);
  // The other user plants links at the next few hundred temporary names of the writer.
  for (unsigned serial = next; serial < next + 300; ++serial) {
    const std::string name = shared + "/.control.ini." + std::to_string(writer) + "." + std::to_string(serial) + ".tmp";
    fs::create_symlink(victim, name);
    Own(name, kOther);
  }
  close(gate[1]);
  int status = 0;
  ASSERT_EQ(waitpid(writer, &status, 0), writer);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1) << "the writer takes a name nobody planted";
  EXPECT_EQ(ReadFile(victim), "# the user's own file\n");
  EXPECT_EQ(ReadFile(shared + "/control.ini"), "[S]\nk=v\n");

  // A link at the lock's name: the write is refused and the link's target untouched.
  const std::string other = temp.File("other");
  ASSERT_TRUE(fs::create_directory(other));
  ASSERT_EQ(chmod(other.c_str(), 01777), 0);
  UseFolder(other);
  fs::create_symlink(victim, other + "/.control.ini.lock");
  Own(other + "/.control.ini.lock", kOther);
  const int says = As(kUser, [] { return Save() * 10 + (platform::LastProfileWriteFailure() == "its lock file is a link"); });
  EXPECT_EQ(says, 1) << "FALSE, saying the lock file is a link";
  EXPECT_EQ(ReadFile(victim), "# the user's own file\n");
  EXPECT_EQ(Entries(other), std::vector<std::string>{".control.ini.lock"});
}

// A lock file the user cannot write (root made it in the user's folder with an older version)
// still serves the user's writers; root no longer leaves one behind.
TEST_F(ProfileSafetyTest, ALockFileOfRootsInTheUsersFolderStillServes) {
  UseFolder(home);
  WriteFile(home + "/.control.ini.lock", "");
  ASSERT_EQ(chmod((home + "/.control.ini.lock").c_str(), 0644), 0);
  EXPECT_EQ(As(kUser, Save), 1);
  EXPECT_EQ(ReadFile(home + "/control.ini"), "[S]\nk=v\n");
  fs::remove(home + "/.control.ini.lock");
  EXPECT_EQ(WritePrivateProfileString("S", "k", "w", "control.ini"), TRUE) << "as root";
  struct stat st;
  ASSERT_EQ(stat((home + "/.control.ini.lock").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, kUser);
  ASSERT_EQ(stat((home + "/control.ini").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, kUser) << "root's replacement stays the user's file";
}

// A file with no write permission is not replaced, though its folder would let a rename do it.
TEST_F(ProfileSafetyTest, AReadOnlyFileIsNotReplaced) {
  UseFolder(home);
  const std::string file = home + "/control.ini";
  for (uid_t writer : {kUser, uid_t{0}}) {
    SCOPED_TRACE(writer ? "the user" : "root");
    WriteFile(file, "[S]\nk=old\n");
    Own(file, kUser);
    ASSERT_EQ(chmod(file.c_str(), 0444), 0);
    const int says = As(writer, [] {
      const int saved = Save();
      return saved * 10 + (platform::LastProfileWriteFailure() == "the file is read-only" ? 1 : 0);
    });
    EXPECT_EQ(says, 1) << "FALSE, saying the file is read-only";
    EXPECT_EQ(ReadFile(file), "[S]\nk=old\n");
    struct stat st;
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0444u);
  }
  // A file the user may write but not read is never replaced: what it holds would be lost.
  WriteFile(file, "[S]\nk=old\n");
  Own(file, kUser);
  ASSERT_EQ(chmod(file.c_str(), 0200), 0);
  const int unreadable = As(kUser, [] {
    return Save() * 10 + (platform::LastProfileWriteFailure() == "the file cannot be read" ? 1 : 0);
  });
  EXPECT_EQ(unreadable, 1) << "FALSE, saying the file cannot be read";
  EXPECT_EQ(ReadFile(file), "[S]\nk=old\n");
  // Another user's file the user may not write, in the user's folder.
  WriteFile(file, "[S]\nk=old\n");
  Own(file, kOther);
  ASSERT_EQ(chmod(file.c_str(), 0644), 0);
  EXPECT_EQ(As(kUser, Save), 0);
  EXPECT_EQ(ReadFile(file), "[S]\nk=old\n");
  // Rewriting what is there changes nothing, so it is no failure.
  ASSERT_EQ(chmod(file.c_str(), 0444), 0);
  WriteFile(file, "[S]\nk=v\n");
  EXPECT_EQ(As(kUser, Save), 1);
}

// The replacement of a file anyone could write is the user's and writable only by them, unless
// the umask lets others write new files.
TEST_F(ProfileSafetyTest, AReplacementIsWritableByOthersOnlyWhenTheUmaskSaysSo) {
  UseFolder(home);
  const std::string file = home + "/control.ini";
  struct Row {
    mode_t old;
    uid_t oldOwner;
    mode_t umask;
    mode_t expected;
  };
  const Row rows[] = {
      {0666, kOther, 022, 0644}, {0666, kUser, 022, 0644}, {0666, kOther, 002, 0664},
      {0666, kUser, 0, 0666},    {0640, kUser, 077, 0640}, {04755, kUser, 022, 0755},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << std::oct << row.old << " umask " << row.umask);
    WriteFile(file, "[S]\nk=old\n");
    Own(file, row.oldOwner);
    ASSERT_EQ(chmod(file.c_str(), row.old), 0);
    ASSERT_EQ(As(kUser, Save, row.umask), 1);
    struct stat st;
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, row.expected);
    EXPECT_EQ(st.st_uid, kUser);
    EXPECT_EQ(ReadFile(file), "[S]\nk=v\n");
    fs::remove(file);
  }
}

// Each cause of a failed save gives its own clause, to the caller of the batch as the dialog is.
TEST(ProfileFailure, EachCauseSaysWhy) {
  TempDir temp;
  const std::string dir = temp.File("w");
  fs::create_directory(dir);
  struct Row {
    const char* what;
    std::function<void()> arrange;
    const char* says;
  };
  const std::string file = dir + "/control.ini";
  std::string windir = dir;
  const Row rows[] = {
      {"a folder in the file's place", [&] { fs::create_directory(file); }, "it is not a regular file"},
      {"a FIFO in the file's place", [&] { mkfifo(file.c_str(), 0600); }, "it is not a regular file"},
      {"a read-only file",
       [&] {
         WriteFile(file, "[S]\n");
         chmod(file.c_str(), 0444);
       },
       "the file is read-only"},
      {"too long a path", [&] { windir = dir + "/" + std::string(5000, 'a'); }, "the path is too long"},
      {"a file where the folder should be",
       [&] {
         WriteFile(dir + "/blocker", "");
         windir = dir + "/blocker/windows";
       },
       "a file stands where its folder should be"},
      {"a full disk",
       [] {
         platform::SetProfileWriteHook(
             [](platform::ProfileWriteStep s) { return s != platform::ProfileWriteStep::WriteTemp; });
       },
       "no space is left on the disk"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    fs::remove_all(dir);
    fs::create_directory(dir);
    windir = dir;
    row.arrange();
    setenv("WINDIR", windir.c_str(), 1);
    platform::ProfileBatch batch("control.ini");
    ASSERT_TRUE(batch.Begun());
    EXPECT_EQ(WritePrivateProfileString("S", "k", "v", "control.ini"), TRUE);
    EXPECT_FALSE(batch.Commit());
    EXPECT_EQ(batch.Failure(), row.says);
    EXPECT_EQ(batch.Path(), windir + "/control.ini");
    platform::SetProfileWriteHook(nullptr);
  }
  unsetenv("WINDIR");
}

// A lock another process holds for longer than a writer waits.
TEST(ProfileFailure, ALockHeldElsewhereSaysSo) {
  TempDir temp;
  setenv("WINDIR", temp.path().c_str(), 1);
  WriteFile(temp.File("control.ini"), "[S]\n");
  int held[2], done[2];
  ASSERT_EQ(pipe(held), 0);
  ASSERT_EQ(pipe(done), 0);
  const pid_t holder = fork();
  ASSERT_GE(holder, 0);
  if (holder == 0) {
    const int fd = open(temp.File(".control.ini.lock").c_str(), O_RDWR | O_CREAT, 0600);
    if (fd < 0 || flock(fd, LOCK_EX | LOCK_NB) != 0) _exit(1);
    (void)!write(held[1], "h", 1);
    char c;
    (void)!read(done[0], &c, 1);
    _exit(0);
  }
  char c;
  ASSERT_EQ(read(held[0], &c, 1), 1);
  // Two writers wait at once: one as usual, one in a process where another part has claimed the
  // signal that ends a wait (as a driver that treats real-time signals as fatal does); it must
  // still give up at the deadline, not die of it.
  std::vector<pid_t> writers;
  for (bool foreignHandler : {false, true}) {
    const pid_t writer = fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
      if (foreignHandler) {
        for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) signal(sig, [](int) { _exit(99); });
      }
      const BOOL saved = WritePrivateProfileString("S", "k", "v", "control.ini");
      _exit(saved == FALSE && platform::LastProfileWriteFailure() == "it is locked by another program" ? 0 : 1);
    }
    writers.push_back(writer);
  }
  for (pid_t writer : writers) {
    int status = 0;
    ASSERT_EQ(waitpid(writer, &status, 0), writer);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  }
  (void)!write(done[1], "d", 1);
  int status = 0;
  waitpid(holder, &status, 0);
  EXPECT_EQ(WritePrivateProfileString("S", "k", "v", "control.ini"), TRUE);
  EXPECT_EQ(platform::LastProfileWriteFailure(), "");
  unsetenv("WINDIR");
}

}  // namespace
