// The last tour kept (last_tour.h). The saver never waits for it: the file is written once, as
// the program ends, with no flush to the disk, and any failure leaves things as they were
// without a word, since a tour that cannot be kept must not spoil the saver's end.
#include "last_tour.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "platform/host/driver.h"
#include "platform/host/files.h"
#include "platform/host/tour_facts.h"
#include "platform/winapi.h"
#include "settings/settings.h"

namespace platform::startup {
namespace {

constexpr std::string_view kHeader = "# The last tour vortiglade showed; vortiglade-record --last records it again.";

// The settings the engine reads, in the order it reads them, with the defaults it reads them
// with, so the tour keeps what the engine had even where the file had nothing.
struct Setting {
  const char* key;
  const char* defaultText;
};
constexpr Setting kSettings[] = {{settings::MaxIterations, settings::DefaultMaxIterations},
                                 {settings::ZoomFactor, settings::DefaultZoomFactor},
                                 {settings::ShowStatus, settings::DefaultShowStatus},
                                 {settings::FrameSeconds, settings::DefaultFrameSeconds}};

template <typename T>
bool Number(std::string_view text, T lo, T hi, T* out) {
  T v{};
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size() || v < lo || v > hi) return false;
  *out = v;
  return true;
}

bool MakeFolders(const std::string& dir) {
  if (dir.empty()) return false;
  struct stat st;
  if (stat(dir.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  const size_t slash = dir.find_last_of('/');
  if (slash != std::string::npos && slash > 0 && !MakeFolders(dir.substr(0, slash))) return false;
  return mkdir(dir.c_str(), 0700) == 0 || errno == EEXIST;
}

}  // namespace

std::string FormatLastTour(const LastTour& t) {
  std::string s(kHeader);
  s += "\nseed=" + std::to_string(t.seed);
  s += "\nsize=" + std::to_string(t.width) + "x" + std::to_string(t.height);
  s += "\nframes=" + std::to_string(t.frames) + "\n";
  for (const auto& [key, text] : t.settings) s += key + "=" + text + "\n";
  return s;
}

bool ParseLastTour(std::string_view text, LastTour* t, std::string* error) {
  LastTour out;
  bool seed = false, size = false, frames = false;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (line.empty() || line[0] == '#') continue;
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos) {
      *error = "a line without '=': " + std::string(line);
      return false;
    }
    const std::string_view key = line.substr(0, eq), value = line.substr(eq + 1);
    if (key == "seed") {
      seed = Number<unsigned>(value, 0, 0xFFFFFFFFu, &out.seed);
      if (!seed) break;
    } else if (key == "size") {
      const size_t x = value.find('x');
      size = x != std::string_view::npos && Number(value.substr(0, x), 1, 32767, &out.width) &&
             Number(value.substr(x + 1), 1, 32767, &out.height);
      if (!size) break;
    } else if (key == "frames") {
      frames = Number(value, 1, 1 << 30, &out.frames);
      if (!frames) break;
    } else {
      out.settings.emplace_back(key, value);
    }
  }
  if (!seed || !size || !frames) {
    *error = "it needs a seed, a size and a number of frames";
    return false;
  }
  *t = std::move(out);
  return true;
}

std::string LastTourPath() {
  // Only an absolute XDG_STATE_HOME counts; a relative one is to be ignored.
  const char* state = std::getenv("XDG_STATE_HOME");
  std::string dir;
  if (state && state[0] == '/') {
    dir = state;
  } else {
    const char* home = std::getenv("HOME");
    if (!home || home[0] != '/') return "";
    dir = std::string(home) + "/.local/state";
  }
  return dir + "/vortiglade/last-tour";
}

bool WriteLastTour(const LastTour& tour, const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (path.empty() || slash == std::string::npos || !MakeFolders(path.substr(0, slash))) return false;
  const std::string base = path.substr(slash + 1);
  const int dir = open(path.substr(0, slash).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return false;
  // What an earlier saver killed while writing left behind goes first.
  files::RemoveDeadTemporaries(dir, [&](std::string_view b) { return b == base; });
  const std::string text = FormatLastTour(tour);
  std::string temp;
  const int fd = files::CreateTemporary(dir, base, 0600, &temp);
  bool ok = fd >= 0;
  size_t done = 0;
  while (ok && done < text.size()) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) ok = false;
    else done += static_cast<size_t>(n);
  }
  if (fd >= 0 && close(fd) != 0) ok = false;
  if (ok) ok = renameat(dir, temp.c_str(), dir, base.c_str()) == 0;
  if (!ok && fd >= 0) unlinkat(dir, temp.c_str(), 0);
  close(dir);
  return ok;
}

struct TourWatcher::State {
  HWND window = nullptr;  // the engine's window: the first one shown whole after seeding
  int width = 0, height = 0;
  int frames = 0;
  unsigned seed = 0;
  std::vector<std::pair<std::string, std::string>> settings;
};

TourWatcher::TourWatcher() : state_(new State) {
  SetPresentObserver([s = state_](HWND hwnd, const RECT& dirty) {
    unsigned seed = 0;
    if (!LastSeed(&seed)) return;
    if (!s->window) {
      const Surface* surface = WindowSurface(hwnd);
      if (!surface || dirty.left != 0 || dirty.top != 0 || dirty.right != surface->width ||
          dirty.bottom != surface->height)
        return;
      s->window = hwnd;
      s->width = surface->width;
      s->height = surface->height;
      s->seed = seed;
      // The texts the engine has just read, through the same reads (settings for the run
      // included).
      for (const auto& [key, defaultText] : kSettings) {
        char text[settings::ValueSize];
        GetPrivateProfileString(settings::SectionName, key, defaultText, text, sizeof text, settings::FileName);
        s->settings.emplace_back(key, text);
      }
    } else if (hwnd != s->window || dirty.left != 0 || dirty.top != 0 || dirty.right != s->width ||
               dirty.bottom != s->height) {
      return;
    }
    ++s->frames;
  });
}

TourWatcher::~TourWatcher() {
  SetPresentObserver(nullptr);
  delete state_;
}

std::optional<LastTour> TourWatcher::Take() {
  if (state_->frames == 0) return std::nullopt;
  LastTour t;
  t.seed = state_->seed;
  t.width = state_->width;
  t.height = state_->height;
  t.frames = state_->frames;
  t.settings = state_->settings;
  return t;
}

}  // namespace platform::startup
