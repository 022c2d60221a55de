#include "tools/recorder.h"

#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <filesystem>

#include "engine/mandelbr.h"
#include "platform/drivers/headless.h"
#include "platform/host/startup.h"
#include "platform/runtime.h"
#include "shell/vortiglade.h"
#include "tools/png.h"

namespace tools {

const char kRecordUsage[] = "usage: vortiglade-record --size WIDTHxHEIGHT --time SECONDS --frames N --out DIR";

namespace {

bool ParseInt(const std::string& text, long long lo, long long hi, long long* out) {
  long long v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size() || v < lo || v > hi) return false;
  *out = v;
  return true;
}

// A recorder stopped while a frame is being written leaves no temporary behind: the handler
// removes it, then ends the process as the signal would have.
constexpr int kEndingSignals[] = {SIGTERM, SIGINT, SIGHUP};

extern "C" void EndWhileWriting(int signal) {
  RemovePartialPng();
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

}  // namespace

bool ParseRecordArgs(const std::vector<std::string>& args, RecordOptions* o, std::string* error) {
  bool haveSize = false, haveTime = false, haveFrames = false, haveOut = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a != "--size" && a != "--time" && a != "--frames" && a != "--out") {
      *error = "unknown argument '" + a + "'";
      return false;
    }
    if (i + 1 >= args.size()) {
      *error = a + " needs a value";
      return false;
    }
    const std::string& v = args[++i];
    long long n = 0;
    if (a == "--size") {
      size_t x = v.find('x');
      long long w = 0, h = 0;
      if (x == std::string::npos || !ParseInt(v.substr(0, x), 16, 8192, &w) ||
          !ParseInt(v.substr(x + 1), 16, 8192, &h)) {
        *error = "--size wants WIDTHxHEIGHT, each from 16 to 8192, not '" + v + "'";
        return false;
      }
      o->width = static_cast<int>(w);
      o->height = static_cast<int>(h);
      haveSize = true;
    } else if (a == "--time") {
      if (!ParseInt(v, 0, (1LL << 40), &n)) {
        *error = "--time wants a whole number of seconds, not '" + v + "'";
        return false;
      }
      o->time = static_cast<std::time_t>(n);
      haveTime = true;
    } else if (a == "--frames") {
      if (!ParseInt(v, 1, 100000, &n)) {
        *error = "--frames wants a number from 1 to 100000, not '" + v + "'";
        return false;
      }
      o->frames = static_cast<int>(n);
      haveFrames = true;
    } else {
      if (v.empty()) {
        *error = "--out wants a folder";
        return false;
      }
      o->out = v;
      haveOut = true;
    }
  }
  if (!haveSize || !haveTime || !haveFrames || !haveOut) {
    *error = "all of --size, --time, --frames and --out are needed";
    return false;
  }
  return true;
}

int RecordTour(const RecordOptions& o, std::string* error) {
  std::error_code ec;
  std::filesystem::create_directories(o.out, ec);
  if (ec || !std::filesystem::is_directory(o.out)) {
    *error = "cannot make the folder " + o.out + (ec ? ": " + ec.message() : "");
    return 1;
  }
  platform::ResetWindowSystem();
  auto& screen = platform::headless::Install(o.width, o.height);
  rt::FixTime(o.time);
  platform::SetCommandLine("");
  // The pointer rests in the middle, as on a desktop left alone.
  screen.PlaceCursor(o.width / 2, o.height / 2);

  int written = 0;
  bool failed = false;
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
    char name[32];
    std::snprintf(name, sizeof name, "frame-%04d.png", written + 1);
    std::string path = (std::filesystem::path(o.out) / name).string();
    std::string why;
    if (!WritePng(*s, path, &why)) {
      *error = "cannot write " + path + ": " + why;
      failed = true;
      endRun();
      return;
    }
    ++written;
    std::fprintf(stderr, "frame %d/%d written to %s\n", written, o.frames, path.c_str());
    if (written >= o.frames) endRun();
  };
  // Should the program ever wait for input, the recording is over.
  for (int i = 0; i < 4; ++i) screen.script.push_back([&] { endRun(); });

  struct sigaction ending {}, previous[std::size(kEndingSignals)];
  ending.sa_handler = EndWhileWriting;
  sigemptyset(&ending.sa_mask);
  for (size_t i = 0; i < std::size(kEndingSignals); ++i) sigaction(kEndingSignals[i], &ending, &previous[i]);
  int status = SaverMain(0, nullptr);
  for (size_t i = 0; i < std::size(kEndingSignals); ++i) sigaction(kEndingSignals[i], &previous[i], nullptr);
  screen.onPresent = nullptr;
  rt::UnfixTime();
  return failed ? 1 : status;
}

}  // namespace tools
