// vortiglade-record: records a tour of the saver on a virtual screen, one PNG per frame.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/host/inspect.h"
#include "platform/host/startup.h"
#include "tools/recorder.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
    std::printf("%s\n", tools::kRecordUsage);
    return 0;
  }
  tools::RecordOptions options;
  std::string error;
  if (!tools::ParseRecordArgs(args, &options, &error)) {
    std::fprintf(stderr, "vortiglade-record: %s\n%s\n", error.c_str(), tools::kRecordUsage);
    return 2;
  }
  platform::SetModuleFileName(argc > 0 ? argv[0] : "vortiglade-record");
  int status = tools::RecordTour(options, &error);
  if (!error.empty()) std::fprintf(stderr, "vortiglade-record: %s\n", error.c_str());
  return status;
}
