// Terminal input: the bytes a terminal sends, turned into key presses, mouse reports, focus
// changes and the answers to our queries. A parser takes bytes, never a file descriptor, so
// every sequence is a test on a string.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform::terminal {

struct InputEvent {
  enum class Kind {
    Key,          // one key press: vk, ch (0 when it types nothing), alt
    MouseMove,    // x, y (0-based, in the units the report uses)
    MouseButton,  // button 0 left, 1 middle, 2 right; down; x, y
    FocusIn,
    FocusOut,
    PixelSize,    // reply to "window size in pixels": x = width, y = height
    CellSize,     // reply to "cell size in pixels": x = width, y = height
    DeviceAttributes,  // reply to the primary device attributes query; text holds its parameters
    ModeReport,   // reply to a private mode query: x = the mode, y = its state (0 unknown, 1 set, 2 reset...)
    Locator,      // reply to the locator position query: x, y (0-based pixels)
    GraphicsLimit,  // reply to the sixel geometry query (XTSMGRAPHICS): x = most width, y = most height
    WindowState,  // reply to the window state query: x = 1 shown, 2 iconified
  };
  Kind kind = Kind::Key;
  unsigned vk = 0;
  unsigned ch = 0;
  bool alt = false;
  int x = 0;
  int y = 0;
  int button = 0;
  bool down = false;
  std::string text;
};

class InputParser {
 public:
  // Parses what it can; an unfinished sequence waits for more bytes.
  void Feed(std::string_view bytes, std::vector<InputEvent>* out);
  // No more bytes came for a while: a lone Escape is the Escape key, a cut sequence is dropped.
  void Flush(std::vector<InputEvent>* out);
  // Whether bytes wait for the rest of a sequence (the caller then flushes after a short wait).
  bool Pending() const { return !buffer_.empty() || skipping_ != 0; }
  // Bytes kept for an unfinished sequence.
  size_t Buffered() const { return buffer_.size(); }

  // What is kept of a sequence at most: a longer string is dropped up to its end, a longer
  // control sequence at once, so hostile input costs bounded memory and linear time.
  static constexpr size_t kMaxString = 4096;
  static constexpr size_t kMaxControl = 256;

 private:
  // Length of the sequence at the start of buffer_ and its events; 0 when it is unfinished.
  size_t ParseOne(std::string_view s, std::vector<InputEvent>* out, bool final);
  // Skips bytes of an overlong string up to its end; how many it took.
  size_t Skip(std::string_view s);
  std::string buffer_;
  char skipping_ = 0;         // the introducer of the string being dropped, 0 when none
  bool skippingEsc_ = false;  // its last byte so far was ESC (the first half of ST)
};

}  // namespace platform::terminal
