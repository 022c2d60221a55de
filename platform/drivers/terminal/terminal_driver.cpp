#include "terminal_driver.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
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
    g.cols = ws.ws_col;
    g.rows = ws.ws_row;
    g.pixelW = ws.ws_xpixel;
    g.pixelH = ws.ws_ypixel;
  }
  return g;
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

class TerminalDriver : public Driver {
 public:
  TerminalDriver(Mode mode, Geometry geometry, bool pixelMouse, std::vector<InputEvent> early)
      : renderer_(mode, environ), geometry_(geometry), pixelMouse_(pixelMouse), early_(std::move(early)) {
    Measure();
    desktopW_ = termW_;
    desktopH_ = termH_;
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
    Queue();
    Flush();
  }
  void PollEvents() override;
  void WaitEvents(int timeoutMs) override;
  bool ShowMessageBox(HWND, const std::string&, const std::string&) override { return false; }

 private:
  // Cell and window size in pixels from what the terminal reported.
  void Measure() {
    const bool image = IsImageMode(renderer_.mode());
    if (geometry_.pixelW > 0 && geometry_.pixelH > 0) {
      cellW_ = std::max(1, geometry_.pixelW / geometry_.cols);
      cellH_ = std::max(1, geometry_.pixelH / geometry_.rows);
      termW_ = geometry_.pixelW;
      termH_ = geometry_.pixelH;
    } else {
      cellW_ = image ? kGuessCellW : kSymbolCellW;
      cellH_ = image ? kGuessCellH : kSymbolCellH;
      termW_ = geometry_.cols * cellW_;
      termH_ = geometry_.rows * cellH_;
    }
  }
  void Queue() {
    if (frame_.width == 0) return;
    std::string out =
        renderer_.Render(frame_.pixels.data(), frame_.width, frame_.height, geometry_.cols, geometry_.rows, cellW_, cellH_);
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
    Queue();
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
  std::vector<InputEvent> early_;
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
    default:
      break;  // late answers to the start-up queries
  }
}

void TerminalDriver::PollEvents() {
  std::vector<InputEvent> events;
  events.swap(early_);
  char buf[4096];
  for (;;) {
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
  Flush();
}

void TerminalDriver::WaitEvents(int timeoutMs) {
  pollfd p[3] = {{STDIN_FILENO, POLLIN, 0}, {Session::WakeFd(), POLLIN, 0}, {STDOUT_FILENO, POLLOUT, 0}};
  const nfds_t count = outPos_ < out_.size() ? 3 : 2;
  int timeout = timeoutMs < 0 ? -1 : timeoutMs;
  if (parser_.Pending() && (timeout < 0 || timeout > kEscapeMs)) timeout = kEscapeMs;
  if (early_.empty() && !closing_) poll(p, count, timeout);
  PollEvents();
}

// Asks the terminal what it can do; the answers come before the answer to the last question
// (device attributes), which every terminal gives. Keys pressed meanwhile are kept.
struct Answers {
  bool pixelMouse = false;
  bool sixels = false;
  SavedModes modes;
  int pixelW = 0;
  int pixelH = 0;
  std::vector<InputEvent> early;
};

Answers Ask(bool wantPixels) {
  Answers a;
  std::string q = "\x1b[?1016$p\x1b[?7$p\x1b[?25$p\x1b[?80$p";
  if (wantPixels) q += "\x1b[14t";
  q += "\x1b[c";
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
        case InputEvent::Kind::DeviceAttributes: {
          answered = true;
          // The attributes are numbers separated by ';'; 4 means sixel graphics.
          const std::string t = ";" + e.text + ";";
          a.sixels = t.find(";4;") != std::string::npos;
          break;
        }
        default:
          a.early.push_back(e);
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
  Session::Enter(a.modes, a.pixelMouse, IsImageMode(mode));
  return std::make_unique<TerminalDriver>(mode, g, a.pixelMouse, std::move(a.early));
}

}  // namespace

bool CanStart(std::string* why) { return Session::CanOpen(why); }

const DriverEntry kEntry{"terminal", CanStart, Create};

}  // namespace terminal
}  // namespace platform
