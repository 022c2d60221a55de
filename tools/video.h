// A tour as a video, through FFmpeg's libraries, at a constant frame rate; each tour frame is
// repeated for as long as it is held. By the file's name: .webm is VP9 with full colour (4:4:4),
// close to the frames themselves; .mp4 is H.264 in 4:2:0, which every player plays.
#pragma once

#include <memory>
#include <string>

#include "platform/host/surface.h"

namespace tools {

class VideoWriter {
 public:
  // The container and codec the name asks for ("tour.webm", "tour.mp4"); null with the reason
  // for another name, an odd size in MP4 (4:2:0 pictures have even sides) or a file that
  // cannot be made.
  static std::unique_ptr<VideoWriter> Open(const std::string& path, int width, int height, int fps,
                                           std::string* error);
  virtual ~VideoWriter() = default;
  // Adds the frame for `repeats` video frames (at least one).
  virtual bool Add(const platform::Surface& frame, int repeats, std::string* error) = 0;
  // Writes what the encoder holds back and closes the file.
  virtual bool Finish(std::string* error) = 0;
};

// Whether the name is one Open takes: it ends in .webm or .mp4 (any letter case).
bool IsVideoName(const std::string& path);

}  // namespace tools
