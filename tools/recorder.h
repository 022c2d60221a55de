// The tour recorder: runs the real program on the headless driver and writes every finished
// frame as it was shown. The driver's clock is virtual, so the pace's holds cost no wall time.
#pragma once

#include <ctime>
#include <string>
#include <utility>
#include <vector>

namespace tools {

struct RecordOptions {
  int width = 1280;
  int height = 720;
  std::time_t time = 0;  // the command line's default is the current time
  int frames = 8;
  std::string out = "tour";
  bool pngs = true;    // write the frames into out; with a video only when out is asked for
  std::string video;   // a .webm or .mp4 file, or nothing
  int fps = 30;        // the video's frame rate
  bool last = false;   // the last tour the saver showed: its seed, size, frames and settings
  // Settings for this recording only, as the saver's options give them: key and text.
  std::vector<std::pair<std::string, std::string>> settings;
};

// Parses the command line (without the program name); false with a message in *error.
bool ParseRecordArgs(const std::vector<std::string>& args, RecordOptions* options, std::string* error);
// With --last: takes the size, the clock, the number of frames and the settings from the last
// tour kept at path; false with the reason when there is none to be had.
bool TakeLastTour(const std::string& path, RecordOptions* options, std::string* error);
extern const char kRecordUsage[];

// Runs the program until `frames` frames are written, then ends it with a key press, so it
// closes by its ordinary path. Returns the program's exit status, or 1 when a frame could not be
// written (the run is then ended the same way).
int RecordTour(const RecordOptions& options, std::string* error);

}  // namespace tools
