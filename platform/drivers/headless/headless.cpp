/*
 * Runs the platform on a virtual screen and clock, with the host program supplying the input.
 * Input methods go straight to the Inject functions, while timed events wait in a map ordered by
 * due time until a poll or wait reaches them. Install gives the platform ownership and leaves the
 * host a reference to drive it through.
 */
#include "platform/drivers/headless.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "platform/safe_text.h"

namespace platform::headless {
namespace {

constexpr int kDefaultWidth = 640;
constexpr int kDefaultHeight = 480;

bool CanStart(std::string*) { return true; }

std::unique_ptr<Driver> Create(std::string*) {
  return std::make_unique<HeadlessDriver>(kDefaultWidth, kDefaultHeight);
}

}  // namespace

const DriverEntry kEntry{"headless", CanStart, Create};

HeadlessDriver::HeadlessDriver(int width, int height)
    : width_(width > 0 ? width : 1), height_(height > 0 ? height : 1) {}

void HeadlessDriver::Present(HWND hwnd, const RECT& dirty) {
  ++presents_;
  if (onPresent) onPresent(hwnd, dirty);
}

void HeadlessDriver::RunDueEvents() {
  // One at a time: an event may schedule another.
  while (!timed_.empty() && timed_.begin()->first <= clock_) {
    // Taken out before it runs: an event that schedules an earlier one would change begin(), and
    // the wrong entry would be erased.
    auto event = std::move(timed_.begin()->second);
    timed_.erase(timed_.begin());
    event();
  }
}

void HeadlessDriver::PollEvents() {
  RunDueEvents();
  if (onPoll) onPoll();
}

void HeadlessDriver::WaitEvents(int timeoutMs) {
  ++waits_;
  const bool timedNext = !timed_.empty();
  if (timeoutMs == kWaitForever) {
    if (!script.empty()) {
      auto step = std::move(script.front());
      script.pop_front();
      step();
      // A scripted step ends the wait without moving the clock itself; timed events already due
      // stay for the next poll or wait.
      return;
    }
    if (!timedNext) {
      // Nothing can ever arrive: a program waiting here would hang for good.
      PrintMessageLine(ProgramName() + ": headless driver: the program waits for input and no more is scripted");
      std::abort();
    }
    clock_ = std::max(clock_, timed_.begin()->first);
  } else {
    const uint64_t limit = clock_ + static_cast<uint64_t>(timeoutMs > 0 ? timeoutMs : 0);
    // From clock 100 with a 50 ms limit, an event at 120 stops the clock at 120, one at 200 leaves
    // it at 150, and an overdue one at 80 keeps it at 100.
    clock_ = timedNext ? std::max(clock_, std::min(limit, timed_.begin()->first)) : limit;
  }
  RunDueEvents();
}

void HeadlessDriver::MoveMouse(int x, int y) {
  // Stored first, so a handler that asks for CursorPos during the injection sees the new position.
  cursor_ = POINT{x, y};
  InjectMouseMove(x, y);
}

void HeadlessDriver::Click(MouseButton button) {
  InjectMouseButton(button, true, cursor_.x, cursor_.y);
  InjectMouseButton(button, false, cursor_.x, cursor_.y);
}

void HeadlessDriver::ClickAt(int x, int y, MouseButton button) {
  MoveMouse(x, y);
  Click(button);
}

void HeadlessDriver::PressKey(UINT vk, unsigned ch, bool alt) {
  InjectKey(vk, true, alt);
  if (ch) InjectChar(ch);
  InjectKey(vk, false, alt);
}

void HeadlessDriver::TypeText(const std::string& text) {
  for (unsigned char c : text) {
    // Letter keys have the uppercase code as their virtual key: 'a' presses 'A' but still delivers
    // the character 'a'.
    UINT vk = (c >= 'a' && c <= 'z') ? c - 'a' + 'A' : c;
    PressKey(vk, c);
  }
}

Surface HeadlessDriver::ReadScreen() const {
  Surface s;
  ComposeScreen(s, RECT{0, 0, width_, height_});
  return s;
}

HeadlessDriver& Install(int width, int height) {
  auto driver = std::make_unique<HeadlessDriver>(width, height);
  HeadlessDriver& ref = *driver;
  SetDriver(std::move(driver));
  return ref;
}

}  // namespace platform::headless
