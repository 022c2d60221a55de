// The recorder: runs the saver on the headless driver with a fixed clock and writes each finished
// frame, on a writer thread of its own while the next frame is computed.
#include "tools/recorder.h"

#include <cerrno>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <system_error>
#include <thread>
#include <cstdio>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "engine/mandelbr.h"
#include "engine/options.h"
#include "platform/drivers/headless.h"
#include "platform/host/emergency.h"
#include "platform/host/module.h"
#include "platform/runtime.h"
#include "platform/safe_text.h"
#include "shell/vortiglade.h"
#include "last_tour.h"
#include "platform/host/run_options.h"
#include "settings/settings.h"
#include "tools/png.h"
#include "tools/video.h"

namespace tools {

const char kRecordUsage[] =
    "usage: vortiglade-record [--size WIDTHxHEIGHT] [--time SECONDS] [--frames N] [--out DIR]\n"
    "                         [--video FILE.webm|FILE.mp4] [--fps N] [--last] [SETTINGS]";

namespace {

bool ParseInt(const std::string& text, long long lo, long long hi, long long* out) {
  long long v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size() || v < lo || v > hi) return false;
  *out = v;
  return true;
}

// The recorder's names for the settings the saver's options also give.
const char* SettingOf(const std::string& option) {
  if (option == "--max-iterations") return settings::MaxIterations;
  if (option == "--zoom-factor") return settings::ZoomFactor;
  if (option == "--frame-seconds") return settings::FrameSeconds;
  return nullptr;
}

void SetSetting(RecordOptions* o, const char* key, const std::string& text) {
  for (auto& [k, v] : o->settings) {
    if (k == key) {
      v = text;
      return;
    }
  }
  o->settings.emplace_back(key, text);
}

// A recorder stopped while a frame is being written leaves no temporary behind: the handler
// removes it, then ends the process as the signal would have.
constexpr int kEndingSignals[] = {SIGTERM, SIGINT, SIGHUP};

extern "C" void EndWhileWriting(int signal) {
  RemovePartialPng();
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

// Writes frames one at a time on its own thread and prints a progress line for each.
class FrameWriter {
 public:
  using Clock = std::chrono::steady_clock;

  // Frames go to PNG files, to the video when there is one, or both.
  explicit FrameWriter(VideoWriter* video) : video_(video) {
    // A process with no thread to spare writes each frame itself, the same bytes a little later.
    try {
      thread_ = std::thread([this] { Run(); });
    } catch (const std::system_error&) {
    }
  }
  ~FrameWriter() { Finish(); }

  // Copies the frame and hands it over, once the frame before it has been written.
  // An empty path writes no PNG; repeats is how many video frames the frame is held for.
  void Write(const platform::Surface& frame, std::string path, int repeats, int number, int total,
             Clock::duration computed) {
    if (!thread_.joinable()) {
      if (error_.empty()) WriteOne(frame, path, repeats, number, total, computed, &error_);
      return;
    }
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return !pending_; });
    frame_ = frame;
    path_ = std::move(path);
    repeats_ = repeats;
    number_ = number;
    total_ = total;
    computed_ = computed;
    pending_ = true;
    changed_.notify_all();
  }

  // Waits for the last frame to be written and ends the thread.
  void Finish() {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      changed_.wait(lock, [this] { return !pending_; });
      quit_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
  }

  bool Failed() {
    std::lock_guard<std::mutex> lock(mutex_);
    return !error_.empty();
  }
  std::string Error() {
    std::lock_guard<std::mutex> lock(mutex_);
    return error_;
  }

 private:
  void Run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      changed_.wait(lock, [this] { return pending_ || quit_; });
      if (!pending_) return;
      const bool failedBefore = !error_.empty();
      lock.unlock();
      std::string failed;
      if (!failedBefore) WriteOne(frame_, path_, repeats_, number_, total_, computed_, &failed);
      lock.lock();
      if (error_.empty()) error_ = failed;
      pending_ = false;
      changed_.notify_all();
    }
  }

  // Writes one frame (its PNG, its video frames) and says so; false with the reason in *failed.
  bool WriteOne(const platform::Surface& frame, const std::string& path, int repeats, int number, int total,
                Clock::duration computed, std::string* failed) {
    const auto start = Clock::now();
    std::string why;
    if (!path.empty() && !WritePng(frame, path, &why)) {
      *failed = "cannot write " + path + ": " + why;
      return false;
    }
    if (video_ && !video_->Add(frame, repeats, &why)) {
      *failed = "cannot add a frame to the video: " + why;
      return false;
    }
    const auto took = Clock::now() - start;
    std::string where = path;
    if (video_) where += (where.empty() ? "" : " and ") + std::string("the video");
    char times[96];
    std::snprintf(times, sizeof times, " (computed in %.0f ms, written in %.0f ms)", Ms(computed), Ms(took));
    platform::PrintMessageLine("frame " + std::to_string(number) + "/" + std::to_string(total) + " written to " +
                               where + times);
    return true;
  }

  static double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

  std::mutex mutex_;
  std::condition_variable changed_;
  // The frame in hand; written by Write only while no frame is pending, read by the thread
  // only while one is.
  platform::Surface frame_;
  std::string path_;
  int repeats_ = 1;
  int number_ = 0;
  int total_ = 0;
  Clock::duration computed_{};
  bool pending_ = false;
  bool quit_ = false;
  std::string error_;
  VideoWriter* video_;  // used by the thread only
  std::thread thread_;  // started once everything above exists
};

}  // namespace

bool ParseRecordArgs(const std::vector<std::string>& args, RecordOptions* o, std::string* error) {
  o->time = std::time(nullptr);
  bool haveOut = false, haveTourOption = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--last") {
      o->last = true;
      continue;
    }
    if (a == "--status" || a == "--no-status") {
      SetSetting(o, settings::ShowStatus, a == "--status" ? "1" : "0");
      haveTourOption = true;
      continue;
    }
    const char* settingKey = SettingOf(a);
    if (a != "--size" && a != "--time" && a != "--frames" && a != "--out" && a != "--video" && a != "--fps" &&
        !settingKey) {
      *error = "unknown argument '" + a + "'";
      return false;
    }
    if (i + 1 >= args.size()) {
      *error = a + " needs a value";
      return false;
    }
    const std::string& v = args[++i];
    long long n = 0;
    if (settingKey) {
      // Checked by the engine as the file's text is.
      SetSetting(o, settingKey, v);
      haveTourOption = true;
    } else if (a == "--size") {
      size_t x = v.find('x');
      long long w = 0, h = 0;
      if (x == std::string::npos || !ParseInt(v.substr(0, x), 16, 8192, &w) ||
          !ParseInt(v.substr(x + 1), 16, 8192, &h)) {
        *error = "--size wants WIDTHxHEIGHT, each from 16 to 8192, not '" + v + "'";
        return false;
      }
      o->width = static_cast<int>(w);
      o->height = static_cast<int>(h);
      haveTourOption = true;
    } else if (a == "--time") {
      if (!ParseInt(v, 0, (1LL << 40), &n)) {
        *error = "--time wants a whole number of seconds, not '" + v + "'";
        return false;
      }
      o->time = static_cast<std::time_t>(n);
      haveTourOption = true;
    } else if (a == "--frames") {
      if (!ParseInt(v, 1, 100000, &n)) {
        *error = "--frames wants a number from 1 to 100000, not '" + v + "'";
        return false;
      }
      o->frames = static_cast<int>(n);
      haveTourOption = true;
    } else if (a == "--fps") {
      if (!ParseInt(v, 1, 120, &n)) {
        *error = "--fps wants a number from 1 to 120, not '" + v + "'";
        return false;
      }
      o->fps = static_cast<int>(n);
    } else if (a == "--video") {
      if (!IsVideoName(v)) {
        *error = "--video wants a file ending in .webm (VP9) or .mp4 (H.264), not '" + v + "'";
        return false;
      }
      o->video = v;
    } else {
      if (v.empty()) {
        *error = "--out wants a folder";
        return false;
      }
      o->out = v;
      haveOut = true;
    }
  }
  if (o->last && haveTourOption) {
    *error = "--last takes the size, time, frames and settings from the last tour; give only --out, --video or --fps with it";
    return false;
  }
  // A video alone is what was asked for; the frames as well only when a folder is named.
  o->pngs = o->video.empty() || haveOut;
  return true;
}

bool TakeLastTour(const std::string& path, RecordOptions* o, std::string* error) {
  if (path.empty()) {
    *error = "no last tour: neither XDG_STATE_HOME nor HOME names a folder";
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *error = "no last tour in " + path + " (the saver keeps one when it has shown a frame)";
    return false;
  }
  std::stringstream text;
  text << in.rdbuf();
  platform::startup::LastTour tour;
  std::string why;
  if (!platform::startup::ParseLastTour(text.str(), &tour, &why)) {
    *error = path + " is no last tour: " + why;
    return false;
  }
  if (tour.width < 16 || tour.width > 8192 || tour.height < 16 || tour.height > 8192 || tour.frames > 100000) {
    *error = "the last tour in " + path + " is too large to record";
    return false;
  }
  o->width = tour.width;
  o->height = tour.height;
  o->time = static_cast<std::time_t>(tour.seed);
  o->frames = tour.frames;
  o->settings = tour.settings;
  return true;
}

int RecordTour(const RecordOptions& o, std::string* error) {
  if (o.pngs) {
    std::error_code ec;
    std::filesystem::create_directories(o.out, ec);
    if (ec || !std::filesystem::is_directory(o.out)) {
      *error = "cannot make the folder " + o.out + (ec ? ": " + ec.message() : "");
      return 1;
    }
  }
  std::unique_ptr<VideoWriter> video;
  if (!o.video.empty()) {
    std::string why;
    video = VideoWriter::Open(o.video, o.width, o.height, o.fps, &why);
    if (!video) {
      *error = "cannot make the video " + o.video + ": " + why;
      return 1;
    }
  }
  for (const auto& [key, text] : o.settings)
    platform::SetRunOnlyValue(settings::FileName, settings::SectionName, key, text);
  platform::ResetWindowSystem();
  auto& screen = platform::headless::Install(o.width, o.height);
  rt::FixTime(o.time);
  platform::SetCommandLine("");
  // The pointer rests in the middle, as on a desktop left alone.
  screen.PlaceCursor(o.width / 2, o.height / 2);

  // Frames are written on a thread of their own while the program computes the next one; at
  // most one waits to be written, so memory stays at one frame's copy.
  FrameWriter writer(video.get());
  int presented = 0;
  // A frame's compute time runs from the previous frame's presentation (the start of the run
  // for the first) to its own: the navigation and the render, on the wall clock.
  auto computeStart = FrameWriter::Clock::now();
  bool ended = false;
  auto endRun = [&] {
    if (ended) return;
    ended = true;
    screen.PressKey(VK_ESCAPE);
  };
  screen.onPresent = [&](HWND hwnd, const RECT& dirty) {
    // Frames are what the engine shows over the whole window; the black erase and the splash
    // come before the engine exists.
    platform::Surface* s = platform::WindowSurface(hwnd);
    if (!theEngine || !s || ended) return;
    if (dirty.left != 0 || dirty.top != 0 || dirty.right != s->width || dirty.bottom != s->height) return;
    const auto now = FrameWriter::Clock::now();
    const auto computed = now - computeStart;
    computeStart = now;
    // A frame that could not be written ends the run at the next one.
    if (writer.Failed()) {
      endRun();
      return;
    }
    ++presented;
    char name[32];
    std::snprintf(name, sizeof name, "frame-%04d.png", presented);
    // In the video each frame stays as long as the saver holds it.
    const int repeats = std::max(1, theEngine->frameSeconds * o.fps);
    writer.Write(*s, o.pngs ? (std::filesystem::path(o.out) / name).string() : std::string(), repeats, presented,
                 o.frames, computed);
    if (presented >= o.frames) endRun();
  };
  // Should the program ever wait for input, the recording is over.
  for (int i = 0; i < 4; ++i) screen.script.push_back([&] { endRun(); });

  struct sigaction ending {}, previous[std::size(kEndingSignals)];
  ending.sa_handler = EndWhileWriting;
  sigemptyset(&ending.sa_mask);
  for (size_t i = 0; i < std::size(kEndingSignals); ++i) sigaction(kEndingSignals[i], &ending, &previous[i]);
  // A recording is a job the user asked for: its workers take an ordinary share of the
  // processor, where the saver's take only what nobody else wants (VG_PRIORITY overrides both).
  render::SetDefaultWorkerPriority(render::WorkerPriority::Ordinary);
  // Memory running out mid-frame must not leave the frame's temporary behind either.
  platform::AddEmergencyGiveBack(RemovePartialPng);
  int status = SaverMain(0, nullptr);
  render::SetDefaultWorkerPriority(render::WorkerPriority::Lowest);
  // The last frame may still be on its way to the disk, under the handlers' watch.
  writer.Finish();
  platform::RemoveEmergencyGiveBack(RemovePartialPng);
  for (size_t i = 0; i < std::size(kEndingSignals); ++i) sigaction(kEndingSignals[i], &previous[i], nullptr);
  screen.onPresent = nullptr;
  rt::UnfixTime();
  platform::ClearRunOnlyValues();
  if (writer.Failed()) {
    *error = writer.Error();
    return 1;
  }
  if (video) {
    std::string why;
    if (!video->Finish(&why)) {
      *error = "cannot finish the video " + o.video + ": " + why;
      return 1;
    }
    platform::PrintMessageLine(std::to_string(presented) + " frames written to " + o.video);
  }
  return status;
}

}  // namespace tools
