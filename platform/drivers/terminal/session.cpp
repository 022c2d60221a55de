// Everything here that a signal handler runs is async-signal-safe: the bytes that give the
// terminal back are prepared beforehand, and only write, read, poll, tcsetattr, dup2 and lseek
// are called.
#include "session.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/host/emergency.h"

namespace platform::terminal {

namespace {

constexpr int kEndSignals[] = {SIGTERM, SIGINT, SIGHUP, SIGQUIT};
constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS};

struct State {
  bool open = false;
  bool entered = false;
  termios saved{};
  int wake[2] = {-1, -1};
  int savedErr = -1;  // the real standard error while ours is kept aside
  int keptErr = -1;   // what was written to standard error meanwhile
  char restore[256] = {};
  size_t restoreLength = 0;
  struct sigaction previous[64] = {};
};
State state;
std::atomic<int> closing{0};
volatile sig_atomic_t endRequested = 0;

void WriteAll(int fd, const char* p, size_t n) {
  while (n > 0) {
    const ssize_t w = write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return;  // the terminal is gone: nothing more to give back
    p += w;
    n -= static_cast<size_t>(w);
  }
}

void Append(const char* text) {
  const size_t n = std::strlen(text);
  if (state.restoreLength + n < sizeof state.restore) {
    std::memcpy(state.restore + state.restoreLength, text, n);
    state.restoreLength += n;
  }
}

void PrepareRestore(const SavedModes& modes) {
  state.restoreLength = 0;
  // ST ends an image or string a frame was cut in; ESC also cancels a cut control sequence.
  Append("\x1b\\");
  Append("\x1b[0m");
  Append("\x1b[?1003l\x1b[?1002l\x1b[?1000l\x1b[?1006l\x1b[?1016l\x1b[?1004l");
  Append(modes.sixelDisplay == 1 ? "\x1b[?80h" : "\x1b[?80l");
  Append(modes.autowrap == 2 ? "\x1b[?7l" : "\x1b[?7h");
  // The picture goes with the alternate screen; where there is none, at least it goes.
  Append("\x1b[H\x1b[2J");
  Append("\x1b[?1049l");
  Append(modes.cursor == 2 ? "\x1b[?25l" : "\x1b[?25h");
}

// Waits briefly until the terminal has acted on what we wrote (its answer to a device query
// comes after), so reports it sent before that do not reach the shell.
void Drain() {
  WriteAll(STDOUT_FILENO, "\x1b[c", 3);
  char buf[256];
  for (int rounds = 0; rounds < 20; ++rounds) {
    pollfd p{STDIN_FILENO, POLLIN, 0};
    if (poll(&p, 1, 10) <= 0) {
      if (rounds >= 2) return;  // quiet for a while: nothing more is coming
      continue;
    }
    const ssize_t n = read(STDIN_FILENO, buf, sizeof buf);
    if (n <= 0) return;
    for (ssize_t i = 0; i < n; ++i)
      if (buf[i] == 'c') return;
  }
}

void CloseNow() {
  if (!state.open || closing.exchange(1)) return;
  if (state.entered) {
    WriteAll(STDOUT_FILENO, "\x1b\\\x1b[?1003l\x1b[?1006l\x1b[?1016l\x1b[?1004l", 30);
    Drain();
    WriteAll(STDOUT_FILENO, state.restore, state.restoreLength);
  }
  tcsetattr(STDIN_FILENO, TCSAFLUSH, &state.saved);
  if (state.savedErr >= 0) {
    dup2(state.savedErr, STDERR_FILENO);
    // Whatever was said meanwhile, now where the user can read it.
    if (lseek(state.keptErr, 0, SEEK_SET) == 0) {
      char buf[512];
      ssize_t n;
      while ((n = read(state.keptErr, buf, sizeof buf)) > 0) WriteAll(STDERR_FILENO, buf, static_cast<size_t>(n));
    }
  }
  state.open = false;
}

void OnEndSignal(int sig) {
  if (endRequested) {
    // Asked twice: the program did not end in time, so end it here.
    CloseNow();
    signal(sig, SIG_DFL);
    raise(sig);
    return;
  }
  endRequested = 1;
  const char byte = 'e';
  const int saved = errno;
  if (write(state.wake[1], &byte, 1) < 0) {
  }
  errno = saved;
}

void OnResize(int) {
  const char byte = 'r';
  const int saved = errno;
  if (write(state.wake[1], &byte, 1) < 0) {
  }
  errno = saved;
}

void OnFatalSignal(int sig) {
  CloseNow();
  signal(sig, SIG_DFL);
  raise(sig);
}

void Install(int sig, void (*handler)(int)) {
  struct sigaction sa {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  sigaction(sig, &sa, &state.previous[sig]);
}

void AtExit() { CloseNow(); }

}  // namespace

bool Session::CanOpen(std::string* why) {
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    *why = "standard input and output are not a terminal";
    return false;
  }
  const char* term = std::getenv("TERM");
  if (!term || !*term || std::strcmp(term, "dumb") == 0) {
    *why = "the terminal cannot show pictures (TERM is " + std::string(term && *term ? term : "not set") + ")";
    return false;
  }
  return true;
}

bool Session::Open(std::string* why) {
  if (state.open) return true;
  if (!CanOpen(why)) return false;
  if (tcgetattr(STDIN_FILENO, &state.saved) != 0 || pipe2(state.wake, O_CLOEXEC | O_NONBLOCK) != 0) {
    *why = std::string("cannot take the terminal: ") + std::strerror(errno);
    return false;
  }
  termios raw = state.saved;
  // Keys arrive one by one, unechoed, Ctrl+C and Ctrl+Z as keys; output processing stays on.
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
  raw.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL | INLCR | IGNCR | ISTRIP);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) != 0) {
    *why = std::string("cannot take the terminal: ") + std::strerror(errno);
    return false;
  }
  state.open = true;
  closing = 0;
  endRequested = 0;
  PrepareRestore(SavedModes{});
  for (int sig : kEndSignals) Install(sig, OnEndSignal);
  for (int sig : kFatalSignals) Install(sig, OnFatalSignal);
  Install(SIGWINCH, OnResize);
  signal(SIGPIPE, SIG_IGN);
  static bool registered = false;
  if (!registered) {
    registered = true;
    std::atexit(AtExit);
    // Memory running out ends the process without exit handlers: the terminal back first.
    platform::AddEmergencyGiveBack(CloseNow);
  }
  if (isatty(STDERR_FILENO)) {
    const int kept = memfd_create("vortiglade-stderr", MFD_CLOEXEC);
    const int saved = kept >= 0 ? fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3) : -1;
    if (kept >= 0 && saved >= 0 && dup2(kept, STDERR_FILENO) >= 0) {
      state.keptErr = kept;
      state.savedErr = saved;
    } else {
      if (kept >= 0) close(kept);
      if (saved >= 0) close(saved);
    }
  }
  return true;
}

void Session::Enter(const SavedModes& modes, bool pixelMouse, bool images) {
  if (!state.open) return;
  PrepareRestore(modes);
  state.entered = true;
  const char* enter =
      "\x1b[?1049h\x1b[?25l\x1b[?7l\x1b[H\x1b[2J"
      "\x1b[?1003h\x1b[?1006h\x1b[?1004h";
  WriteAll(STDOUT_FILENO, enter, std::strlen(enter));
  if (pixelMouse) WriteAll(STDOUT_FILENO, "\x1b[?1016h", 8);
  // An image that reaches the last row would otherwise scroll the screen by a line.
  if (images) WriteAll(STDOUT_FILENO, "\x1b[?80h", 6);
}

void Session::Close() {
  CloseNow();
  if (state.savedErr >= 0) {
    close(state.savedErr);
    close(state.keptErr);
    state.savedErr = state.keptErr = -1;
  }
  for (int sig : kEndSignals) sigaction(sig, &state.previous[sig], nullptr);
  for (int sig : kFatalSignals) sigaction(sig, &state.previous[sig], nullptr);
  sigaction(SIGWINCH, &state.previous[SIGWINCH], nullptr);
  for (int& fd : state.wake) {
    if (fd >= 0) close(fd);
    fd = -1;
  }
  state.entered = false;
}

int Session::WakeFd() { return state.wake[0]; }

bool Session::TakeWake(bool* resized) {
  char buf[64];
  ssize_t n;
  while ((n = read(state.wake[0], buf, sizeof buf)) > 0)
    for (ssize_t i = 0; i < n; ++i)
      if (buf[i] == 'r') *resized = true;
  return endRequested != 0;
}

bool Session::IsOpen() { return state.open; }

}  // namespace platform::terminal
