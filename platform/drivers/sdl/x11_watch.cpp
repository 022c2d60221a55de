// The watch over our X connections (x11_watch.h). The connections are found as the sockets whose
// peer is the pointer connection's peer, in /proc/self/fd, once SDL has opened its own, and again
// when the driver says it has opened another (the visibility watch's). The
// thread asks poll for the peer's hang-up alone (POLLRDHUP), so ordinary traffic never wakes
// it; a pipe wakes it when the driver ends.
#include "x11_watch.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/host/driver.h"
#include "platform/safe_text.h"

namespace platform::sdl {

namespace {

std::atomic<bool> lost{false};
// Never destroyed: a process that ends without ending the driver ends the watch with it.
std::thread* watcher = nullptr;
int wakeRead = -1;
int wakeWrite = -1;

struct Peer {
  sockaddr_storage address{};
  socklen_t length = 0;
};

bool PeerOf(int fd, Peer* peer) {
  peer->length = sizeof peer->address;
  return getpeername(fd, reinterpret_cast<sockaddr*>(&peer->address), &peer->length) == 0;
}

bool SamePeer(const Peer& a, const Peer& b) {
  return a.length == b.length && std::memcmp(&a.address, &b.address, a.length) == 0;
}

// Our sockets that reach the server the reference socket reaches, the reference included.
std::vector<int> ConnectionsLike(int reference) {
  std::vector<int> fds;
  Peer server;
  if (!PeerOf(reference, &server)) return fds;
  DIR* dir = opendir("/proc/self/fd");
  if (!dir) return {reference};
  while (dirent* entry = readdir(dir)) {
    char* end = nullptr;
    const long fd = std::strtol(entry->d_name, &end, 10);
    if (end == entry->d_name || *end || fd < 0 || fd == dirfd(dir)) continue;
    struct stat st;
    Peer peer;
    if (fstat(static_cast<int>(fd), &st) == 0 && S_ISSOCK(st.st_mode) && PeerOf(static_cast<int>(fd), &peer) &&
        SamePeer(peer, server))
      fds.push_back(static_cast<int>(fd));
  }
  closedir(dir);
  return fds;
}

// The wake pipe's bytes: 's' stops the watch, 'n' has it look for new connections.
void Watch(int reference, std::string displayName) {
  std::vector<pollfd> polls;
  auto list = [&] {
    polls.clear();
    for (int fd : ConnectionsLike(reference)) polls.push_back(pollfd{fd, POLLRDHUP, 0});
    polls.push_back(pollfd{wakeRead, POLLIN, 0});
  };
  list();
  for (;;) {
    if (poll(polls.data(), polls.size(), -1) < 0) {
      if (errno == EINTR) continue;
      return;  // the watch is off; Xlib still notices on the next use
    }
    for (size_t i = 0; i + 1 < polls.size(); ++i) {
      if (polls[i].revents & (POLLRDHUP | POLLHUP | POLLERR)) EndForLostDisplay(displayName.c_str());
      // A socket closed under us is no connection of ours any more.
      if (polls[i].revents & POLLNVAL) polls[i].fd = -1;
    }
    if (polls.back().revents) {
      char byte = 0;
      if (read(wakeRead, &byte, 1) == 1 && byte == 's') return;
      list();
    }
  }
}

void Wake(char byte) {
  while (write(wakeWrite, &byte, 1) < 0 && errno == EINTR) {
  }
}

}  // namespace

void EndForLostDisplay(const char* displayName) {
  if (lost.exchange(true)) {
    for (;;) pause();  // the first to notice is ending the process
  }
  PrintMessageLine(ProgramName() + ": lost the connection to the X display \"" + (displayName ? displayName : "") +
                   "\"");
  std::fflush(stdout);
  _exit(1);
}

void WatchXConnections(HostPointer* pointer) {
  const int reference = HostPointerConnection(pointer);
  if (reference < 0 || watcher) return;
  int wake[2];
  if (ConnectionsLike(reference).empty() || pipe2(wake, O_CLOEXEC) != 0) return;
  const char* name = std::getenv("DISPLAY");
  try {
    wakeRead = wake[0];
    watcher = new std::thread(Watch, reference, std::string(name ? name : ""));
  } catch (const std::system_error&) {
    wakeRead = -1;
    close(wake[0]);
    close(wake[1]);
    return;
  }
  wakeWrite = wake[1];
}

void WatchNewXConnections() {
  if (watcher) Wake('n');
}

void StopWatchingXConnections() {
  if (!watcher) return;
  Wake('s');
  watcher->join();
  delete watcher;
  watcher = nullptr;
  close(wakeWrite);
  close(wakeRead);
  wakeWrite = wakeRead = -1;
}

}  // namespace platform::sdl
