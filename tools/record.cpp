// vortiglade-record: records a tour of the saver on a virtual screen, one PNG per frame, or a
// video of it.
#include <cstdio>
#include <string>
#include <vector>

#include "last_tour.h"
#include "platform/host/emergency.h"
#include "platform/host/inspect.h"
#include "platform/host/module.h"
#include "platform/safe_text.h"
#include "tools/recorder.h"

namespace {

// What --help prints after the usage line; the manual page says the same at length.
constexpr char kOptions[] =
    "Runs the saver on a virtual screen with a fixed clock and writes every finished frame\n"
    "as DIR/frame-0001.png, DIR/frame-0002.png, ... (8-bit RGB PNG), or as a video.\n"
    "\n"
    "  --size WIDTHxHEIGHT   the virtual screen, each side 16 to 8192 pixels (1280x720)\n"
    "  --time SECONDS        the fixed clock, which seeds the tour, 0 to 2^40 (now)\n"
    "  --frames N            how many frames to write, 1 to 100000 (8)\n"
    "  --out DIR             the folder for the frames, made if missing (tour)\n"
    "  --video FILE          a video of the tour: FILE.webm is VP9, FILE.mp4 H.264; each\n"
    "                        frame stays for FrameSeconds, as in the saver. With --video the\n"
    "                        PNG frames are written only when --out is given\n"
    "  --fps N               the video's frame rate, 1 to 120 (30)\n"
    "  --last                the last tour the saver showed, up to the frame that was on show,\n"
    "                        with its size, clock and settings\n"
    "  --max-iterations N, --zoom-factor F, --status, --no-status, --frame-seconds N\n"
    "                        settings for this recording only, as the saver takes them\n"
    "  --help                this text\n"
    "  --version             the version\n"
    "\n"
    "Other settings are read from control.ini as the saver reads them (see vortiglade(6)).\n"
    "Exit status: 0 when every frame is written, 1 when a frame cannot be written,\n"
    "2 for a wrong command line or no last tour.";

}  // namespace

// Settles the options first and records afterwards, so a wrong command line or an absent last tour
// ends with status 2 before any folder or frame is made. From there on the status is the one
// RecordTour returns.
int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  // Help and version are answered only when they are the sole argument. With others beside them
  // they reach ParseRecordArgs, which refuses them as unknown: "--help --last" ends with status 2.
  if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
    std::printf("%s\n\n%s\n", tools::kRecordUsage, kOptions);
    return 0;
  }
  if (args.size() == 1 && args[0] == "--version") {
    std::printf("vortiglade-record %s\n", VG_VERSION);
    return 0;
  }
  tools::RecordOptions options;
  std::string error;
  if (!tools::ParseRecordArgs(args, &options, &error)) {
    platform::PrintMessageLine("vortiglade-record: " + error + "\n" + tools::kRecordUsage);
    return 2;
  }
  // Runs after parsing because it overwrites the size, clock, frame count and settings with those
  // of the last tour, while the folder, video name and frame rate from the command line stay. The
  // parser has already refused --last together with an option this would overwrite.
  if (options.last && !tools::TakeLastTour(platform::startup::LastTourPath(), &options, &error)) {
    platform::PrintMessageLine("vortiglade-record: " + error);
    return 2;
  }
  platform::SetModuleFileName(argc > 0 ? argv[0] : "vortiglade-record");
  // Comes before the recording, during which RecordTour registers RemovePartialPng, so that
  // running out of memory leaves no temporary frame behind.
  platform::InstallEmergencyEnd();
  int status = tools::RecordTour(options, &error);
  // The text decides whether something is printed, not the status: RecordTour can pass on a status
  // from SaverMain without setting a reason.
  if (!error.empty()) platform::PrintMessageLine("vortiglade-record: " + error);
  return status;
}
