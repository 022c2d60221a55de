// The headless driver: a virtual screen of a chosen size that nobody sees, scripted input, and a
// screen that can be read back. Tests and the tour recorder run on it; it is deterministic.
//
// Features: virtual screen      yes (any size)
//           pointer and keys    injected by the host program
//           presentation hook   yes (every Present, with the touched rectangle)
//           message boxes       no (callers fall back to standard error)
//           clock               virtual: it moves only when the program waits or the host
//                               advances it, so waiting costs no wall time
//           blocking wait       runs the next scripted step, else lets the clock run on to the
//                               next timed event; with neither it is a hang, so it aborts
//           wait with a limit   the clock runs on to the limit, or to a timed event before it
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>

#include "platform/host/driver.h"
#include "platform/host/inspect.h"

namespace platform::headless {

class HeadlessDriver : public Driver {
 public:
  HeadlessDriver(int width, int height);

  const char* Name() const override { return "headless"; }
  RECT DesktopRect() override { return RECT{0, 0, width_, height_}; }
  POINT CursorPos() override { return cursor_; }
  void SetCursorVisible(bool visible) override { cursorVisible_ = visible; }
  void WindowChanged(HWND) override {}
  void WindowDestroyed(HWND) override {}
  void Present(HWND hwnd, const RECT& dirty) override;
  void PollEvents() override;
  void WaitEvents(int timeoutMs) override;
  uint64_t Milliseconds() override { return clock_; }
  // Nothing is shown: the text is kept for tests and the caller reports on standard error.
  bool ShowMessageBox(HWND, const std::string& text, const std::string&) override {
    messageBoxes.push_back(text);
    return false;
  }
  std::vector<std::string> messageBoxes;  // the texts as a real driver would have shown them

  // Moves the pointer without telling anyone, as a host that has not reported motion yet.
  void PlaceCursor(int x, int y) { cursor_ = POINT{x, y}; }
  // Input as a person gives it: the pointer moves, a button is clicked, a key is struck.
  void MoveMouse(int x, int y);
  void Click(MouseButton button = MouseButton::Left);
  void ClickAt(int x, int y, MouseButton button = MouseButton::Left);
  void PressKey(UINT vk, unsigned ch = 0, bool alt = false);
  void TypeText(const std::string& text);
  void Deactivate() { InjectActivation(false); }

  // The whole screen as it looks now.
  Surface ReadScreen() const;
  bool CursorVisible() const { return cursorVisible_; }
  int PresentCount() const { return presents_; }
  // How often the program blocked in the driver, with or without a limit.
  int WaitCount() const { return waits_; }

  // The virtual clock, in milliseconds; it starts at 0.
  uint64_t Now() const { return clock_; }
  void SetClock(uint64_t ms) { clock_ = ms; }
  // Time spent by the program itself, such as computing a frame; due timed events happen at the
  // next poll.
  void AdvanceClock(uint64_t ms) { clock_ += ms; }
  // A host event at a virtual time: it happens at the first poll or wait that reaches it.
  void At(uint64_t ms, std::function<void()> event) { timed_.emplace(ms, std::move(event)); }

  // Called on every Present; on every poll of host events; steps run one per blocking wait.
  std::function<void(HWND, const RECT&)> onPresent;
  std::function<void()> onPoll;
  std::deque<std::function<void()>> script;

 private:
  int width_;
  int height_;
  POINT cursor_{0, 0};
  bool cursorVisible_ = true;
  int presents_ = 0;
  int waits_ = 0;
  uint64_t clock_ = 0;
  std::multimap<uint64_t, std::function<void()>> timed_;

  void RunDueEvents();
};

// Makes a headless driver the platform's driver and returns it.
HeadlessDriver& Install(int width, int height);

// The registry's line: always able to start, on a 640 x 480 screen. Asked for by name only (the
// recorder, tests): a saver on a screen nobody sees would wait forever.
extern const DriverEntry kEntry;

}  // namespace platform::headless
