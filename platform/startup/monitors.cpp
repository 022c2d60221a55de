// The parent of the savers on several monitors. Each monitor gets a process of its own, this
// program again with VG_MONITOR saying which monitor it covers; each keeps the program's one
// engine and one message queue. The parent draws nothing: it waits for the first saver to end
// (input on its monitor, or an error) and ends the others, so that input anywhere ends all, with
// that saver's status as the program's. A saver that ends with a failure before it showed
// anything leaves its monitor out (it has said why on standard error, which all share); the
// others go on. Children die with the parent, even when the parent is killed.
#include "monitors.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/signalfd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "platform/drivers/registry.h"
#include "platform/host/monitor_savers.h"
#include "platform/host/module.h"
#include "platform/safe_text.h"

namespace platform {
namespace {

// How long the savers have to end once told to, before they are killed.
constexpr int kEndingGraceMs = 5000;
// How long the keyboard focus may be away from every saver before that ends them: it passes
// from one to the next as each appears, and each saver says so in its own time, which on a
// loaded machine (the savers run at the lowest priority) can be seconds.
constexpr int kFocusGraceMs = 3000;

struct Saver {
  pid_t pid = -1;
  int readyFd = -1;  // closed once the saver said it is showing or ended
  bool showing = false;
  bool ended = false;
  RECT monitor{};
};

std::string GeometryOf(const RECT& r) {
  return std::to_string(r.right - r.left) + "x" + std::to_string(r.bottom - r.top) + "+" + std::to_string(r.left) +
         "+" + std::to_string(r.top);
}

void Say(const std::string& what) { PrintMessageLine(ProgramName() + ": " + what); }

// Reads what a saver said; the focus it reports is noted in *focused, its loss in *lostAt.
void Hear(Saver& s, int index, int* focused, long long* lostAt, long long now) {
  while (s.readyFd >= 0) {
    char bytes[64];
    const ssize_t got = read(s.readyFd, bytes, sizeof bytes);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && errno == EAGAIN) return;
    if (got <= 0) {
      close(s.readyFd);
      s.readyFd = -1;
      return;
    }
    for (ssize_t i = 0; i < got; ++i) {
      if (bytes[i] == kSaverShowing) s.showing = true;
      if (bytes[i] == kSaverFocused) {
        *focused = index;
        *lostAt = 0;
      }
      if (bytes[i] == kSaverUnfocused && (*focused == index || *focused < 0)) {
        *focused = -1;
        *lostAt = now;
      }
    }
  }
}

// Starts this program for monitor index; false (with one line said) when it cannot.
bool Start(char** argv, int index, const RECT& monitor, const sigset_t& original, Saver* out) {
  int ready[2];
  if (pipe2(ready, O_CLOEXEC) != 0) {
    Say(std::string("cannot start a saver for a monitor: ") + std::strerror(errno));
    return false;
  }
  const pid_t parent = getpid();
  const std::string assignment = MonitorAssignment(index, monitor, ready[1], static_cast<long>(parent));
  const pid_t pid = fork();
  if (pid < 0) {
    Say(std::string("cannot start a saver for a monitor: ") + std::strerror(errno));
    close(ready[0]);
    close(ready[1]);
    return false;
  }
  if (pid == 0) {
    // A parent killed outright must not leave savers covering the screen.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(1);
    fcntl(ready[1], F_SETFD, 0);
    setenv("VG_MONITOR", assignment.c_str(), 1);
    sigprocmask(SIG_SETMASK, &original, nullptr);
    execv("/proc/self/exe", argv);
    PrintMessageLine(ProgramName() + ": cannot start a saver for a monitor: " + std::strerror(errno));
    _exit(127);
  }
  close(ready[1]);
  fcntl(ready[0], F_SETFL, O_NONBLOCK);
  *out = Saver{pid, ready[0], false, false, monitor};
  return true;
}

int StatusOf(int waitStatus) {
  if (WIFEXITED(waitStatus)) return WEXITSTATUS(waitStatus);
  if (WIFSIGNALED(waitStatus)) return 128 + WTERMSIG(waitStatus);
  return 1;
}

long long NowMs() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<long long>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

}  // namespace

int RunSaverPerMonitor(char** argv) {
  if (const char* mine = std::getenv("VG_MONITOR"); mine && *mine) {
    // Started again through /proc/self/exe, whose name the kernel took for the process's: the
    // saver keeps the program's name, so ps and pkill find every monitor's saver by it.
    prctl(PR_SET_NAME, ProgramName().c_str());
    return -1;
  }
  std::vector<std::string> problems;
  const std::vector<RECT> monitors = MonitorsToCover(&problems);
  for (const std::string& p : problems) Say(p);
  if (monitors.size() < 2) return -1;

  // Signals are read from a descriptor, so that a saver's end, the program's end and a saver
  // saying it shows are all one wait.
  sigset_t handled, original;
  sigemptyset(&handled);
  for (int sig : {SIGCHLD, SIGTERM, SIGINT, SIGHUP}) sigaddset(&handled, sig);
  sigprocmask(SIG_BLOCK, &handled, &original);
  const int signals = signalfd(-1, &handled, SFD_CLOEXEC | SFD_NONBLOCK);
  if (signals < 0) {
    sigprocmask(SIG_SETMASK, &original, nullptr);
    Say(std::string("cannot watch the savers of several monitors (") + std::strerror(errno) + "); one saver covers them all");
    return -1;
  }

  std::vector<Saver> savers;
  for (size_t i = 0; i < monitors.size(); ++i) {
    Saver s;
    if (Start(argv, static_cast<int>(i), monitors[i], original, &s)) savers.push_back(s);
  }

  int result = 1;
  bool ending = false;
  int focused = -1;            // the saver that last said it has the focus
  long long focusLostAt = 0;  // when the focus left the savers for none of them, or 0
  long long killAt = 0;
  auto endAll = [&](int status) {
    if (ending) return;
    ending = true;
    result = status;
    killAt = NowMs() + kEndingGraceMs;
    for (Saver& s : savers)
      if (!s.ended) kill(s.pid, SIGTERM);
  };
  auto running = [&] {
    for (const Saver& s : savers)
      if (!s.ended) return true;
    return false;
  };

  while (running()) {
    std::vector<pollfd> fds{{signals, POLLIN, 0}};
    for (const Saver& s : savers)
      if (s.readyFd >= 0) fds.push_back({s.readyFd, POLLIN, 0});
    long long wakeAt = ending ? killAt : focusLostAt ? focusLostAt + kFocusGraceMs : 0;
    const int timeout = wakeAt ? static_cast<int>(std::max(0LL, wakeAt - NowMs())) : -1;
    const int n = poll(fds.data(), fds.size(), timeout);
    if (n < 0 && errno != EINTR) break;
    if (ending && NowMs() >= killAt) {
      for (Saver& s : savers)
        if (!s.ended) kill(s.pid, SIGKILL);
      killAt = NowMs() + 60'000;
    }
    for (size_t i = 0; i < savers.size(); ++i) Hear(savers[i], static_cast<int>(i), &focused, &focusLostAt, NowMs());
    // The focus went to no saver: as the one saver deactivated, all end.
    if (!ending && focusLostAt && NowMs() >= focusLostAt + kFocusGraceMs) endAll(0);
    signalfd_siginfo info;
    while (read(signals, &info, sizeof info) == sizeof info) {
      if (info.ssi_signo != SIGCHLD) endAll(0);  // asked to end: the savers end as asked, with 0
    }
    int waitStatus = 0;
    pid_t pid;
    while ((pid = waitpid(-1, &waitStatus, WNOHANG)) > 0) {
      for (Saver& s : savers) {
        if (s.pid != pid || s.ended) continue;
        s.ended = true;
        Hear(s, static_cast<int>(&s - savers.data()), &focused, &focusLostAt, NowMs());
        const int status = StatusOf(waitStatus);
        if (!ending && status != 0 && !s.showing) {
          Say("the monitor at " + GeometryOf(s.monitor) + " cannot show the saver; it is left out");
          result = status;
          continue;
        }
        endAll(status);
      }
    }
  }
  close(signals);
  for (Saver& s : savers)
    if (s.readyFd >= 0) close(s.readyFd);
  sigprocmask(SIG_SETMASK, &original, nullptr);
  return result;
}

}  // namespace platform
