// The last tour the saver showed, kept so that vortiglade-record --last can record it again up
// to the frame that was on show: in $XDG_STATE_HOME/vortiglade/last-tour (by default
// ~/.local/state/vortiglade/last-tour), a few key=value lines.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform::startup {

struct LastTour {
  unsigned seed = 0;  // what the run-time was seeded with: the start time plus the monitor's offset
  int width = 0;      // the engine's image
  int height = 0;
  int frames = 0;  // the number of the frame on show when the saver ended, from 1
  // The saver's settings as the engine read their texts, key and text.
  std::vector<std::pair<std::string, std::string>> settings;
};

std::string FormatLastTour(const LastTour& tour);
// False with the reason for text that is no last tour of ours.
bool ParseLastTour(std::string_view text, LastTour* tour, std::string* error);

// Where the last tour is kept; empty when there is no state folder to be had (no HOME).
std::string LastTourPath();
// Replaces the file whole (a new temporary file beside it, never through a link, then a
// rename), clearing dead writers' temporaries first; false when it could not. Never blocks on
// the disk's flush.
bool WriteLastTour(const LastTour& tour, const std::string& path);

// Watches the presentations from when it is made: a frame is a presentation of the whole
// window the engine draws in once the run-time is seeded (the black window and the splash come
// before). Take the tour when the program has ended: nullopt when no frame was shown.
class TourWatcher {
 public:
  TourWatcher();
  ~TourWatcher();
  TourWatcher(const TourWatcher&) = delete;
  TourWatcher& operator=(const TourWatcher&) = delete;
  std::optional<LastTour> Take();

 private:
  struct State;
  State* state_;
};

}  // namespace platform::startup
