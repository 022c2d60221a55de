// The tour recorder: runs the real program on the headless driver and writes every finished
// frame as it was shown. The driver's clock is virtual, so the pace's holds cost no wall time.
#pragma once

#include <ctime>
#include <string>
#include <vector>

namespace tools {

struct RecordOptions {
  int width = 640;
  int height = 480;
  std::time_t time = 0;
  int frames = 8;
  std::string out;
};

// Parses the command line (without the program name); false with a message in *error.
bool ParseRecordArgs(const std::vector<std::string>& args, RecordOptions* options, std::string* error);
extern const char kRecordUsage[];

// Runs the program until `frames` frames are written, then ends it with a key press, so it
// closes by its ordinary path. Returns the program's exit status, or 1 when a frame could not be
// written (the run is then ended the same way).
int RecordTour(const RecordOptions& options, std::string* error);

}  // namespace tools
