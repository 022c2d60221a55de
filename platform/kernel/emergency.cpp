// The process's emergency ends (platform/host/emergency.h): out of memory or threads, on any
// thread. Nothing here allocates once installed: the name is made safe in advance, the line is
// put together in a fixed buffer and written with write(2), and _exit skips the static
// destructors, which could wait on a host that is in no state to answer.
#include "platform/host/emergency.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <exception>
#include <new>
#include <string>
#include <system_error>

#include "platform/host/driver.h"
#include "platform/safe_text.h"

namespace platform {

namespace {

constexpr int kMostGiveBacks = 8;
std::atomic<void (*)()> giveBacks[kMostGiveBacks];
std::atomic<bool> ending{false};
char safeName[256] = "vortiglade";
std::terminate_handler previousTerminate = nullptr;

void Append(char* buffer, size_t size, size_t* used, const char* text) {
  const size_t n = std::strlen(text);
  const size_t room = size - 1 - *used;
  const size_t take = n < room ? n : room;
  std::memcpy(buffer + *used, text, take);
  *used += take;
  buffer[*used] = 0;
}

[[noreturn]] void OnTerminate() {
  if (std::exception_ptr current = std::current_exception()) {
    try {
      std::rethrow_exception(current);
    } catch (const std::bad_alloc&) {
      EndOutOfMemory();
    } catch (const std::system_error& e) {
      // std::thread's way of saying the process has no thread (or memory for one) to spare.
      if (e.code() == std::errc::resource_unavailable_try_again || e.code() == std::errc::not_enough_memory)
        EndAtOnce("out of memory or threads");
    } catch (...) {
    }
  }
  if (previousTerminate) previousTerminate();
  std::abort();
}

}  // namespace

void AddEmergencyGiveBack(void (*giveBack)()) {
  for (auto& slot : giveBacks) {
    void (*empty)() = nullptr;
    if (slot.compare_exchange_strong(empty, giveBack)) return;
  }
}

void RemoveEmergencyGiveBack(void (*giveBack)()) {
  for (auto& slot : giveBacks) {
    void (*mine)() = giveBack;
    if (slot.compare_exchange_strong(mine, nullptr)) return;
  }
}

void EndAtOnce(const char* what) {
  // A second thread that runs out meanwhile waits for the first to end the process.
  if (ending.exchange(true)) {
    for (;;) pause();
  }
  for (int i = kMostGiveBacks - 1; i >= 0; --i)
    if (void (*giveBack)() = giveBacks[i].exchange(nullptr)) giveBack();
  char line[512];
  size_t used = 0;
  line[0] = 0;
  Append(line, sizeof line, &used, safeName);
  Append(line, sizeof line, &used, ": ");
  Append(line, sizeof line, &used, what);
  Append(line, sizeof line, &used, "\n");
  for (size_t done = 0; done < used;) {
    ssize_t n = write(STDERR_FILENO, line + done, used - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  _exit(1);
}

void EndOutOfMemory() { EndAtOnce("out of memory"); }

void InstallEmergencyEnd() {
  const std::string name = TerminalSafe(ProgramName());
  if (!name.empty()) {
    const size_t n = name.size() < sizeof safeName - 1 ? name.size() : sizeof safeName - 1;
    std::memcpy(safeName, name.data(), n);
    safeName[n] = 0;
  }
  std::terminate_handler previous = std::set_terminate(OnTerminate);
  if (previous != OnTerminate) previousTerminate = previous;
}

}  // namespace platform
