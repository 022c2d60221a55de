// The terminal driver: start-up questions to the terminal, the desktop and where the picture
// goes, input turned into messages, frames written without a backlog, and whether anyone sees
// the terminal. Its feature checklist is in terminal_driver.h.
#include "terminal_driver.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "input.h"
#include "platform/drivers/terminal.h"
#include "platform/host/driver.h"
#include "platform/host/inspect.h"
#include "platform/host/surface.h"
#include "render.h"
#include "session.h"

extern char** environ;

namespace platform {

namespace terminal {

namespace {

// Symbol art has no pixels of its own; this density keeps pixels square in a 1:2 cell.
constexpr int kSymbolCellW = 8;
constexpr int kSymbolCellH = 16;
// Image modes without a reported size: a common cell.
constexpr int kGuessCellW = 10;
constexpr int kGuessCellH = 20;
// How long the terminal may take to answer the start-up queries.
constexpr int kQueryMs = 500;
// The largest window taken as the terminal says it is, per side (the recorder's limit too);
// beyond it, or where its cells would be absurd, the window is taken as the cell grid.
constexpr int kMaxPixels = 8192;
constexpr int kMinCellPixels = 2;
constexpr int kMaxCellPixels = 512;
// The most cells drawn (an 8K screen of small cells has fewer): a pty can claim 65535 of each,
// and chafa works on 64 pixels a cell.
constexpr int kMaxCols = 800;
constexpr int kMaxRows = 300;
// A window guessed from the cell grid is at most this large.
constexpr int kMaxGuessW = 1920;
constexpr int kMaxGuessH = 1080;
// Sixels where the terminal does not say how large an image it takes: xterm's default.
constexpr int kDefaultSixelLimit = 1000;
// Input events taken per poll: the rest waits in the terminal, so a flood costs no memory.
constexpr size_t kMaxEventsPerPoll = 256;
// How often the driver asks whether anyone can see the terminal.
constexpr int kVisibilityCheckMs = 1000;
// A lone Escape is the Escape key once nothing follows it for this long.
constexpr int kEscapeMs = 30;
constexpr size_t kWriteChunk = 64 * 1024;

long long NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

struct Geometry {
  int cols = 80;
  int rows = 24;
  int pixelW = 0;  // 0 when the terminal does not say
  int pixelH = 0;
};

Geometry ReadGeometry() {
  Geometry g;
  winsize ws{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
    g.cols = std::min<int>(ws.ws_col, kMaxCols);
    g.rows = std::min<int>(ws.ws_row, kMaxRows);
    g.pixelW = ws.ws_xpixel;
    g.pixelH = ws.ws_ypixel;
  }
  return g;
}

// A window in pixels the driver can believe: within the limit, cells of a plausible size.
bool SaneSize(int pixels, int cells) {
  return pixels > 0 && pixels <= kMaxPixels && pixels / cells >= kMinCellPixels && pixels / cells <= kMaxCellPixels;
}

bool WriteSome(const std::string& s, size_t* pos) {
  while (*pos < s.size()) {
    pollfd p{STDOUT_FILENO, POLLOUT, 0};
    if (poll(&p, 1, 0) <= 0) return true;  // full for now; more when it drains
    if (p.revents & (POLLERR | POLLHUP | POLLNVAL)) return false;
    const size_t n = std::min(kWriteChunk, s.size() - *pos);
    const ssize_t w = write(STDOUT_FILENO, s.data() + *pos, n);
    if (w < 0) {
      if (errno == EINTR || errno == EAGAIN) return true;
      return false;
    }
    *pos += static_cast<size_t>(w);
  }
  return true;
}

// A short query; dropped when the terminal takes nothing now (it is asked again later).
void WriteAll(const char* text) {
  if (write(STDOUT_FILENO, text, std::strlen(text)) < 0) {
  }
}

class TerminalDriver : public Driver {
 public:
  TerminalDriver(Mode mode, Geometry geometry, bool pixelMouse, int limitW, int limitH, bool watchState,
                 std::vector<InputEvent> early)
      : renderer_(mode, environ),
        geometry_(geometry),
        pixelMouse_(pixelMouse),
        limitW_(limitW),
        limitH_(limitH),
        watchState_(watchState),
        early_(std::move(early)) {
    Measure();
    desktopW_ = termW_;
    desktopH_ = termH_;
    const char* tmux = std::getenv("TMUX");
    watchTmux_ = tmux && *tmux;
    nextCheck_ = NowMs() + kVisibilityCheckMs;
  }
  ~TerminalDriver() override { Session::Close(); }

  const char* Name() const override { return "terminal"; }
  RECT DesktopRect() override { return RECT{0, 0, desktopW_, desktopH_}; }
  // Terminals report the pointer only when it moves: until then no position is known, and the
  // first report, a move, differs from this.
  POINT CursorPos() override { return cursor_; }
  void SetCursorVisible(bool) override {}  // the terminal's cursor stays hidden throughout
  void WindowChanged(HWND) override {}
  void WindowDestroyed(HWND) override {}
  void Present(HWND, const RECT&) override {
    ComposeScreen(frame_, RECT{0, 0, desktopW_, desktopH_});
    // Nobody sees it: drawn once the terminal can be seen again.
    if (!visible_) {
      stale_ = true;
      return;
    }
    Queue();
    Flush();
  }
  void PollEvents() override;
  void WaitEvents(int timeoutMs) override;
  bool ShowMessageBox(HWND, const std::string&, const std::string&) override { return false; }

 private:
  // Cell and window size in pixels from what the terminal reported, and where the picture goes.
  void Measure() {
    const bool image = IsImageMode(renderer_.mode());
    if (SaneSize(geometry_.pixelW, geometry_.cols) && SaneSize(geometry_.pixelH, geometry_.rows)) {
      // Rounded down: never smaller than the real cell (the rest is the terminal's border).
      cellW_ = geometry_.pixelW / geometry_.cols;
      cellH_ = geometry_.pixelH / geometry_.rows;
      termW_ = geometry_.pixelW;
      termH_ = geometry_.pixelH;
    } else {
      // A guess, so never more than a large screen: smaller cells for a grid of very many.
      cellW_ = std::clamp(kMaxGuessW / geometry_.cols, 1, image ? kGuessCellW : kSymbolCellW);
      cellH_ = std::clamp(kMaxGuessH / geometry_.rows, 1, image ? kGuessCellH : kSymbolCellH);
      termW_ = geometry_.cols * cellW_;
      termH_ = geometry_.rows * cellH_;
    }
    Place();
  }
  // The picture covers the window, unless the terminal takes smaller images: then the largest
  // that fits its limit, with the window's shape, centred on a black screen.
  void Place() {
    picCols_ = geometry_.cols;
    picRows_ = geometry_.rows;
    picCol_ = picRow_ = 0;
    const bool image = IsImageMode(renderer_.mode());
    if (image && limitW_ > 0 && limitH_ > 0 && (picCols_ * cellW_ > limitW_ || picRows_ * cellH_ > limitH_)) {
      const double scale = std::min(static_cast<double>(limitW_) / (picCols_ * cellW_),
                                    static_cast<double>(limitH_) / (picRows_ * cellH_));
      picCols_ = std::clamp(static_cast<int>(picCols_ * scale), 1, std::max(1, limitW_ / cellW_));
      picRows_ = std::clamp(static_cast<int>(picRows_ * scale), 1, std::max(1, limitH_ / cellH_));
      picCol_ = (geometry_.cols - picCols_) / 2;
      picRow_ = (geometry_.rows - picRows_) / 2;
    }
    clearScreen_ = true;
  }
  void Queue() {
    if (frame_.width == 0) return;
    std::string out;
    if (clearScreen_) {
      // Black around a picture smaller than the window: the screen erased in black.
      if (picCols_ < geometry_.cols || picRows_ < geometry_.rows) out = "\x1b[0;48;5;16m\x1b[2J\x1b[0m";
      clearScreen_ = false;
    }
    out += renderer_.Render(frame_.pixels.data(), frame_.width, frame_.height, picCols_, picRows_, cellW_, cellH_,
                            picCol_, picRow_);
    if (outPos_ >= out_.size()) {
      out_ = std::move(out);
      outPos_ = 0;
    } else {
      next_ = std::move(out);  // only the newest frame waits
    }
  }
  void Flush() {
    for (;;) {
      if (!WriteSome(out_, &outPos_)) {
        CloseAll();
        return;
      }
      if (outPos_ < out_.size() || next_.empty()) return;
      out_ = std::move(next_);
      next_.clear();
      outPos_ = 0;
    }
  }
  void Resized() {
    const Geometry g = ReadGeometry();
    geometry_ = g;
    Measure();
    // What is half written belongs to the old window.
    next_.clear();
    if (visible_) Queue();
    else stale_ = true;
  }
  void CheckVisibility();
  void SetVisible(bool visible) {
    if (visible == visible_) return;
    visible_ = visible;
    ReportVisibility(visible);
    if (visible && stale_) {
      stale_ = false;
      clearScreen_ = true;
      Queue();
    }
  }
  POINT ToDesktop(int x, int y) const {
    if (!pixelMouse_) {
      x = x * cellW_ + cellW_ / 2;
      y = y * cellH_ + cellH_ / 2;
    }
    if (termW_ > 0 && termW_ != desktopW_) x = static_cast<int>(static_cast<long long>(x) * desktopW_ / termW_);
    if (termH_ > 0 && termH_ != desktopH_) y = static_cast<int>(static_cast<long long>(y) * desktopH_ / termH_);
    return POINT{x, y};
  }
  void Dispatch(const InputEvent& e);
  void CloseAll() {
    if (closing_) return;
    closing_ = true;
    for (HWND h : TopLevelWindows()) InjectClose(h);
  }

  Renderer renderer_;
  Geometry geometry_;
  bool pixelMouse_;
  int limitW_;  // the largest image the terminal takes; 0 when it has no limit
  int limitH_;
  bool watchState_;  // the terminal answers whether its window is iconified
  bool watchTmux_ = false;
  bool visible_ = true;
  bool stale_ = false;  // a frame came while nobody could see it
  long long nextCheck_ = 0;
  std::vector<InputEvent> early_;
  int picCols_ = 0;
  int picRows_ = 0;
  int picCol_ = 0;
  int picRow_ = 0;
  bool clearScreen_ = true;
  InputParser parser_;
  long long lastByte_ = 0;
  int cellW_ = kSymbolCellW;
  int cellH_ = kSymbolCellH;
  int termW_ = 0;
  int termH_ = 0;
  int desktopW_ = 0;
  int desktopH_ = 0;
  POINT cursor_{-1, -1};
  Surface frame_;
  std::string out_;
  size_t outPos_ = 0;
  std::string next_;
  bool closing_ = false;
};

void TerminalDriver::Dispatch(const InputEvent& e) {
  switch (e.kind) {
    case InputEvent::Kind::Key:
      InjectKey(e.vk, true, e.alt);
      if (e.ch && !e.alt && e.ch < 0x100) InjectChar(e.ch);
      InjectKey(e.vk, false, e.alt);
      break;
    case InputEvent::Kind::MouseMove: {
      const POINT p = ToDesktop(e.x, e.y);
      cursor_ = p;
      InjectMouseMove(p.x, p.y);
      break;
    }
    case InputEvent::Kind::MouseButton: {
      const POINT p = ToDesktop(e.x, e.y);
      cursor_ = p;
      const MouseButton b = e.button == 0 ? MouseButton::Left : e.button == 1 ? MouseButton::Middle : MouseButton::Right;
      InjectMouseButton(b, e.down, p.x, p.y);
      break;
    }
    case InputEvent::Kind::FocusOut:
      InjectActivation(false);
      break;
    case InputEvent::Kind::FocusIn:
      InjectActivation(true);
      break;
    case InputEvent::Kind::DeviceAttributes:
      Session::AnswerSeen();  // a start-up answer that came late
      break;
    case InputEvent::Kind::WindowState:
      SetVisible(e.x == 1);
      break;
    default:
      break;  // late answers to the start-up queries
  }
}

void TerminalDriver::PollEvents() {
  std::vector<InputEvent> events;
  events.swap(early_);
  char buf[4096];
  while (events.size() < kMaxEventsPerPoll) {
    pollfd p{STDIN_FILENO, POLLIN, 0};
    if (poll(&p, 1, 0) <= 0) break;
    const ssize_t n = read(STDIN_FILENO, buf, sizeof buf);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) break;
    if (n <= 0) {
      // The terminal closed under us.
      CloseAll();
      break;
    }
    parser_.Feed(std::string_view(buf, static_cast<size_t>(n)), &events);
    lastByte_ = NowMs();
  }
  if (parser_.Pending() && NowMs() - lastByte_ >= kEscapeMs) parser_.Flush(&events);
  for (const InputEvent& e : events) Dispatch(e);
  bool resized = false;
  if (Session::TakeWake(&resized)) CloseAll();
  if (resized) Resized();
  if ((watchTmux_ || watchState_) && NowMs() >= nextCheck_) CheckVisibility();
  Flush();
}

void TerminalDriver::WaitEvents(int timeoutMs) {
  pollfd p[3] = {{STDIN_FILENO, POLLIN, 0}, {Session::WakeFd(), POLLIN, 0}, {STDOUT_FILENO, POLLOUT, 0}};
  const nfds_t count = outPos_ < out_.size() ? 3 : 2;
  int timeout = timeoutMs < 0 ? -1 : timeoutMs;
  if (parser_.Pending() && (timeout < 0 || timeout > kEscapeMs)) timeout = kEscapeMs;
  // Wake for the next look at whether anyone can see the terminal.
  if (watchTmux_ || watchState_) {
    const int untilCheck = static_cast<int>(std::max(0LL, nextCheck_ - NowMs()));
    if (timeout < 0 || timeout > untilCheck) timeout = untilCheck;
  }
  if (early_.empty() && !closing_) poll(p, count, timeout);
  PollEvents();
}

// What tmux says of the pane the saver runs in: seen while a client shows its window.
// Returns false when tmux could not be asked.
bool TmuxShowsPane(bool* shown) {
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  std::vector<std::string> args = {"tmux", "display-message", "-p"};
  if (const char* pane = std::getenv("TMUX_PANE"); pane && *pane) {
    args.push_back("-t");
    args.push_back(pane);
  }
  args.push_back("#{session_attached} #{window_active}");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int spawned = posix_spawnp(&pid, "tmux", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  if (spawned != 0) {
    close(out[0]);
    return false;
  }
  std::string text;
  char buf[64];
  const long long deadline = NowMs() + 500;
  for (;;) {
    const long long left = deadline - NowMs();
    pollfd p{out[0], POLLIN, 0};
    if (left <= 0 || poll(&p, 1, static_cast<int>(left)) <= 0) {
      kill(pid, SIGKILL);
      break;
    }
    const ssize_t n = read(out[0], buf, sizeof buf);
    if (n <= 0) break;
    text.append(buf, static_cast<size_t>(n));
  }
  close(out[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return false;
  int attached = 0;
  int active = 0;
  if (std::sscanf(text.c_str(), "%d %d", &attached, &active) != 2) return false;
  *shown = attached > 0 && active == 1;
  return true;
}

void TerminalDriver::CheckVisibility() {
  nextCheck_ = NowMs() + kVisibilityCheckMs;
  if (watchTmux_) {
    bool shown = true;
    if (TmuxShowsPane(&shown)) SetVisible(shown);
    else watchTmux_ = false;  // not a tmux we can ask: assume it is seen
  }
  // The answer comes as input: CSI 1 t shown, CSI 2 t iconified.
  if (watchState_ && !closing_) WriteAll("\x1b[11t");
}

// Asks the terminal what it can do; the answers come before the answer to the last question
// (device attributes), which every terminal gives. Keys pressed meanwhile are kept.
struct Answers {
  bool pixelMouse = false;
  bool sixels = false;
  SavedModes modes;
  int pixelW = 0;
  int pixelH = 0;
  int sixelW = 0;  // the largest sixel image, 0 when the terminal did not say
  int sixelH = 0;
  bool windowState = false;
  std::vector<InputEvent> early;
};

// Keys typed while the terminal answers: enough to end the saver, never a flood.
constexpr size_t kMaxEarlyEvents = 64;

Answers Ask(bool wantPixels) {
  Answers a;
  std::string q = "\x1b[?1016$p\x1b[?7$p\x1b[?25$p\x1b[?80$p\x1b[?2;1S\x1b[11t";
  if (wantPixels) q += "\x1b[14t";
  q += "\x1b[c";
  Session::QuerySent();
  if (write(STDOUT_FILENO, q.data(), q.size()) < 0) return a;
  InputParser parser;
  const long long deadline = NowMs() + kQueryMs;
  char buf[1024];
  bool answered = false;
  while (!answered) {
    const long long left = deadline - NowMs();
    if (left <= 0) break;
    pollfd p{STDIN_FILENO, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left)) <= 0) break;
    const ssize_t n = read(STDIN_FILENO, buf, sizeof buf);
    if (n <= 0) break;
    std::vector<InputEvent> events;
    parser.Feed(std::string_view(buf, static_cast<size_t>(n)), &events);
    for (InputEvent& e : events) {
      switch (e.kind) {
        case InputEvent::Kind::ModeReport:
          if (e.x == 1016) a.pixelMouse = e.y >= 1 && e.y <= 4;
          if (e.x == 7 && (e.y == 1 || e.y == 2)) a.modes.autowrap = e.y;
          if (e.x == 25 && (e.y == 1 || e.y == 2)) a.modes.cursor = e.y;
          if (e.x == 80 && (e.y == 1 || e.y == 2)) a.modes.sixelDisplay = e.y;
          break;
        case InputEvent::Kind::PixelSize:
          a.pixelW = e.x;
          a.pixelH = e.y;
          break;
        case InputEvent::Kind::GraphicsLimit:
          a.sixelW = e.x;
          a.sixelH = e.y;
          break;
        case InputEvent::Kind::WindowState:
          a.windowState = true;
          break;
        case InputEvent::Kind::DeviceAttributes: {
          answered = true;
          Session::AnswerSeen();
          // The attributes are numbers separated by ';'; 4 means sixel graphics.
          const std::string t = ";" + e.text + ";";
          a.sixels = t.find(";4;") != std::string::npos;
          break;
        }
        default:
          if (a.early.size() < kMaxEarlyEvents) a.early.push_back(e);
          break;
      }
    }
  }
  return a;
}

std::unique_ptr<Driver> Create(std::string* why) {
  Mode forced{};
  const char* force = std::getenv("VG_TERMINAL");
  const bool isForced = force && *force;
  if (isForced && !ParseMode(force, &forced)) {
    *why = std::string("VG_TERMINAL=") + force + " is not one of kitty, iterm2, sixels, truecolor, 256";
    return nullptr;
  }
  if (!Session::Open(why)) return nullptr;
  Geometry g = ReadGeometry();
  Answers a = Ask(g.pixelW <= 0 || g.pixelH <= 0);
  if (g.pixelW <= 0 || g.pixelH <= 0) {
    g.pixelW = a.pixelW;
    g.pixelH = a.pixelH;
  }
  const Mode mode = isForced ? forced : DetectMode(environ, a.sixels);
  int limitW = 0;
  int limitH = 0;
  if (mode == Mode::Sixels) {
    const bool said = a.sixelW > 0 && a.sixelH > 0;
    limitW = said ? a.sixelW : kDefaultSixelLimit;
    limitH = said ? a.sixelH : kDefaultSixelLimit;
  }
  Session::Enter(a.modes, a.pixelMouse, IsImageMode(mode));
  return std::make_unique<TerminalDriver>(mode, g, a.pixelMouse, limitW, limitH, a.windowState, std::move(a.early));
}

}  // namespace

bool CanStart(std::string* why) { return Session::CanOpen(why); }

void GiveBack() { Session::GiveBack(); }

const DriverEntry kEntry{"terminal", CanStart, Create};

}  // namespace terminal
}  // namespace platform
