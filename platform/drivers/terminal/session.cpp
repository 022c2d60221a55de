// Everything here that a signal handler runs is async-signal-safe: the bytes that give the
// terminal back are prepared beforehand, and only write, read, poll, tcflush, tcsetattr, dup2,
// lseek and clock_gettime are called.
#include "session.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/host/emergency.h"

namespace platform::terminal {

namespace {

// Signals that become a close request, so the program ends its ordinary way with status 0.
constexpr int kEndSignals[] = {SIGTERM, SIGINT, SIGHUP, SIGQUIT};
// Signals that kept their default action would leave the terminal raw; they give it back, then
// end the process as they would have. Not here: KILL and STOP (no handler can run), PIPE
// (ignored: a closed terminal is seen on read), WINCH (a resize), and those whose default is to
// ignore or to stop (CHLD, CONT, URG, TSTP, TTIN, TTOU).
constexpr int kDyingSignals[] = {SIGSEGV, SIGBUS,  SIGFPE,  SIGILL,    SIGABRT, SIGTRAP, SIGSYS,    SIGUSR1,
                                 SIGUSR2, SIGALRM, SIGXCPU, SIGXFSZ,   SIGVTALRM, SIGPROF, SIGIO, SIGPWR,
                                 SIGSTKFLT};

// How long the restore waits for the terminal to answer the last query: long enough for a slow
// link to deliver what was already on its way, short enough not to hold a signal's end up.
constexpr int kAnswerWaitMs = 3000;
// A terminal that has not answered yet gets this long for reports already in flight, or until
// its first question is kAnswerWaitMs old (a slow link may still bring the start-up answers).
constexpr int kQuietWaitMs = 60;
// The longest a restore waits for room on a terminal that is not reading.
constexpr int kWriteWaitMs = 2000;

struct State {
  bool open = false;
  bool entered = false;
  termios saved{};
  int wake[2] = {-1, -1};
  int savedErr = -1;  // the real standard error while ours is kept aside
  int keptErr = -1;   // what was written to standard error meanwhile
  char restore[512] = {};
  size_t restoreLength = 0;
  struct sigaction previous[NSIG] = {};
};
State state;
std::atomic<int> closing{0};
volatile sig_atomic_t endRequested = 0;
// Device-attribute queries sent and not answered yet; answers seen at all.
std::atomic<int> unanswered{0};
std::atomic<bool> everAnswered{false};
std::atomic<long long> firstQueryMs{0};

long long NowMs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<long long>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// Writes all of p, waiting for room where the terminal is slow or non-blocking; false only when
// the terminal is gone or did not take it in time.
bool WriteAll(int fd, const char* p, size_t n) {
  const long long deadline = NowMs() + kWriteWaitMs;
  while (n > 0) {
    const ssize_t w = write(fd, p, n);
    if (w > 0) {
      p += w;
      n -= static_cast<size_t>(w);
      continue;
    }
    if (w < 0 && errno == EINTR) continue;
    if (w < 0 && errno == EAGAIN) {
      const long long left = deadline - NowMs();
      if (left <= 0) return false;
      pollfd q{fd, POLLOUT, 0};
      poll(&q, 1, static_cast<int>(left));
      continue;
    }
    return false;  // the terminal is gone: nothing more to give back
  }
  return true;
}

void Append(const char* text) {
  const size_t n = std::strlen(text);
  if (state.restoreLength + n < sizeof state.restore) {
    std::memcpy(state.restore + state.restoreLength, text, n);
    state.restoreLength += n;
  }
}

// The whole restore, ending with a device-attributes query whose answer tells that the
// terminal has acted on all of it.
void PrepareRestore(const SavedModes& modes) {
  state.restoreLength = 0;
  // CAN ends an image or control sequence a frame was cut in, ST a string.
  Append("\x18\x1b\\");
  Append("\x1b[0m");
  Append("\x1b[?1003l\x1b[?1002l\x1b[?1000l\x1b[?1006l\x1b[?1016l\x1b[?1004l");
  Append(modes.sixelDisplay == 1 ? "\x1b[?80h" : "\x1b[?80l");
  Append(modes.autowrap == 2 ? "\x1b[?7l" : "\x1b[?7h");
  // The picture goes with the alternate screen; where there is none (GNU screen without
  // altscreen), at least it goes.
  Append("\x1b[H\x1b[2J");
  Append("\x1b[?1049l");
  Append(modes.cursor == 2 ? "\x1b[?25l" : "\x1b[?25h");
  Append("\x1b[c");
}

// Reads what the terminal sends until it has answered every device-attributes query sent, or
// until the deadline, so no answer and no report in flight reaches the shell.
void Drain() {
  const bool waitForAnswer = everAnswered.load();
  const long long now = NowMs();
  const long long deadline =
      waitForAnswer ? now + kAnswerWaitMs : std::max(now + kQuietWaitMs, firstQueryMs.load() + kAnswerWaitMs);
  // ESC [ ? digits and ';' c, found across reads.
  int step = 0;
  char buf[512];
  for (;;) {
    if (unanswered.load() <= 0) return;
    const long long left = deadline - NowMs();
    if (left <= 0) return;
    pollfd p{STDIN_FILENO, POLLIN, 0};
    const int r = poll(&p, 1, static_cast<int>(left));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return;
    const ssize_t n = read(STDIN_FILENO, buf, sizeof buf);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) return;
    for (ssize_t i = 0; i < n; ++i) {
      const char c = buf[i];
      if (c == '\x1b') step = 1;
      else if (step == 1) step = c == '[' ? 2 : 0;
      else if (step == 2) step = c == '?' ? 3 : 0;
      else if (step == 3 && c == 'c') {
        unanswered.fetch_sub(1);
        step = 0;
      } else if (step == 3 && !((c >= '0' && c <= '9') || c == ';')) step = 0;
    }
  }
}

void CloseNow() {
  if (!state.open || closing.exchange(1)) return;
  if (state.entered) {
    unanswered.fetch_add(1);
    WriteAll(STDOUT_FILENO, state.restore, state.restoreLength);
    Drain();
  }
  // Whatever the terminal sent that we did not read is ours, not the shell's.
  tcflush(STDIN_FILENO, TCIFLUSH);
  tcsetattr(STDIN_FILENO, TCSANOW, &state.saved);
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

void Wake(char byte) {
  const int saved = errno;
  if (write(state.wake[1], &byte, 1) < 0) {
  }
  errno = saved;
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
  Wake('e');
}

void OnResize(int) { Wake('r'); }

void OnDyingSignal(int sig) {
  CloseNow();
  signal(sig, SIG_DFL);
  raise(sig);  // delivered as the handler returns, with the default action
}

void Install(int sig, void (*handler)(int)) {
  struct sigaction sa {};
  sa.sa_handler = handler;
  // Nothing else interrupts the restore.
  sigfillset(&sa.sa_mask);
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
  unanswered = 0;
  everAnswered = false;
  firstQueryMs = 0;
  PrepareRestore(SavedModes{});
  for (int sig : kEndSignals) Install(sig, OnEndSignal);
  for (int sig : kDyingSignals) Install(sig, OnDyingSignal);
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) Install(sig, OnDyingSignal);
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

void Session::QuerySent() {
  if (firstQueryMs.load() == 0) firstQueryMs = NowMs();
  unanswered.fetch_add(1);
}

void Session::AnswerSeen() {
  everAnswered = true;
  unanswered.fetch_sub(1);
}

void Session::Enter(const SavedModes& modes, bool pixelMouse, bool images) {
  if (!state.open) return;
  PrepareRestore(modes);
  state.entered = true;
  std::string enter =
      "\x1b[?1049h\x1b[?25l\x1b[?7l\x1b[H\x1b[2J"
      "\x1b[?1003h\x1b[?1006h\x1b[?1004h";
  if (pixelMouse) enter += "\x1b[?1016h";
  // An image that reaches the last row would otherwise scroll the screen by a line.
  if (images) enter += "\x1b[?80h";
  WriteAll(STDOUT_FILENO, enter.data(), enter.size());
}

void Session::Close() {
  CloseNow();
  if (state.savedErr >= 0) {
    close(state.savedErr);
    close(state.keptErr);
    state.savedErr = state.keptErr = -1;
  }
  for (int sig : kEndSignals) sigaction(sig, &state.previous[sig], nullptr);
  for (int sig : kDyingSignals) sigaction(sig, &state.previous[sig], nullptr);
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) sigaction(sig, &state.previous[sig], nullptr);
  sigaction(SIGWINCH, &state.previous[SIGWINCH], nullptr);
  for (int& fd : state.wake) {
    if (fd >= 0) close(fd);
    fd = -1;
  }
  state.entered = false;
}

void Session::GiveBack() { CloseNow(); }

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
