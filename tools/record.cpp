// vortiglade-record: records a tour of the saver on a virtual screen, one PNG per frame.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/host/emergency.h"
#include "platform/host/inspect.h"
#include "platform/host/module.h"
#include "platform/safe_text.h"
#include "tools/recorder.h"

namespace {

// What --help prints after the usage line; the manual page says the same at length.
constexpr char kOptions[] =
    "Runs the saver on a virtual screen with a fixed clock and writes every finished frame\n"
    "as DIR/frame-0001.png, DIR/frame-0002.png, ... (8-bit RGB PNG).\n"
    "\n"
    "  --size WIDTHxHEIGHT  the virtual screen, each side 16 to 8192 pixels\n"
    "  --time SECONDS       the fixed clock, which seeds the tour (0 to 2^40)\n"
    "  --frames N           how many frames to write (1 to 100000)\n"
    "  --out DIR            the folder for the frames, made if missing\n"
    "  --help               this text\n"
    "  --version            the version\n"
    "\n"
    "The settings are read from control.ini as the saver reads them (see vortiglade(6)).\n"
    "Exit status: 0 when every frame is written, 1 when a frame cannot be written,\n"
    "2 for a wrong command line.";

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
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
  platform::SetModuleFileName(argc > 0 ? argv[0] : "vortiglade-record");
  platform::InstallEmergencyEnd();
  int status = tools::RecordTour(options, &error);
  if (!error.empty()) platform::PrintMessageLine("vortiglade-record: " + error);
  return status;
}
