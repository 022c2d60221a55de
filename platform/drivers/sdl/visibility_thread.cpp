// The thread that runs a visibility watch: it blocks on the watch's connection (and, for what
// has no events, at most a second), so a saver nobody sees costs next to nothing here either.
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "visibility.h"

namespace platform::sdl {

VisibilityThread::VisibilityThread(std::unique_ptr<VisibilityWatch> watch, std::function<void()> wake)
    : watch_(std::move(watch)), wake_(std::move(wake)) {
  seen_.store(watch_->Seen(), std::memory_order_release);
  stopFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (stopFd_ < 0) return;  // no thread: the first answer stands
  thread_ = std::thread([this] { Run(); });
}

VisibilityThread::~VisibilityThread() {
  if (thread_.joinable()) {
    const uint64_t one = 1;
    // The thread is blocked in poll at most; this ends it at once.
    [[maybe_unused]] const ssize_t written = write(stopFd_, &one, sizeof one);
    thread_.join();
  }
  if (stopFd_ >= 0) close(stopFd_);
}

void VisibilityThread::Run() {
  for (;;) {
    watch_->BeforeWait();
    pollfd fds[2] = {{watch_->Fd(), POLLIN, 0}, {stopFd_, POLLIN, 0}};
    const int n = poll(fds, 2, watch_->TimeoutMs());
    if (n < 0 && errno != EINTR) break;
    if (fds[1].revents) return;
    const bool lost = (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0;
    if (lost || !watch_->AfterWait((fds[0].revents & POLLIN) != 0)) break;
    const bool seen = watch_->Seen();
    if (seen != seen_.load(std::memory_order_acquire)) {
      seen_.store(seen, std::memory_order_release);
      wake_();
    }
  }
  // The connection is gone: nobody says the saver is unseen any more.
  if (!seen_.exchange(true)) wake_();
}

}  // namespace platform::sdl
