// The terminal as the saver borrows it: raw input, the alternate screen, the cursor hidden,
// mouse and focus reports on; and everything given back exactly as it was on every way out
// (a normal end, SIGTERM, SIGINT, SIGHUP, the terminal closing, exit() on an error, a crash or an
// assertion, and every other signal whose default action ends the process). Standard error written meanwhile is kept and shown after the terminal is back,
// so a message is not lost on the alternate screen.
#pragma once

#include <string>

namespace platform::terminal {

// What the terminal said about the modes the session changes, so they can be put back.
struct SavedModes {
  int autowrap = 1;    // 1 set, 2 reset, as a mode report gives them
  int cursor = 1;
  int sixelDisplay = 2;  // DECSDM: set draws images at the top-left without scrolling
};

class Session {
 public:
  // Whether standard input and output are a terminal that can show pictures; touches nothing.
  static bool CanOpen(std::string* why);
  // Takes the terminal on standard input and output; false with the reason when they are not a
  // terminal that can show pictures. Raw input from here on; nothing drawn yet.
  static bool Open(std::string* why);
  // The alternate screen, cursor hidden, mouse (any motion, SGR, pixels when asked) and focus
  // reports on.
  static void Enter(const SavedModes& modes, bool pixelMouse, bool images);
  // Gives the terminal back and puts the signal handlers back; safe to call again.
  static void Close();
  // Gives the terminal back (screen, modes, settings) at once: async-signal-safe, for a path that
  // ends the process without the ordinary teardown. Safe to call again.
  static void GiveBack();
  // A device-attributes query went out; its answer came. The restore waits for every answer, so
  // none arrives after the terminal is back and reaches the shell.
  static void QuerySent();
  static void AnswerSeen();
  // Becomes readable when a signal asks the saver to end or the terminal changed size.
  static int WakeFd();
  // Reads the wake pipe empty; true when an ending signal came.
  static bool TakeWake(bool* resized);
  static bool IsOpen();
};

}  // namespace platform::terminal
