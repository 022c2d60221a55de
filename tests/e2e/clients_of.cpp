// Prints a resource id of every X client that the given process has connected, one a line, so
// a test can drop that process's connections with xkill even when it owns no window. The pid
// comes from the server (X-Resource 1.2), for clients on the same machine.
#include <X11/Xlib.h>
#include <X11/extensions/XRes.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: vg_clients_of PID\n");
    return 2;
  }
  pid_t wanted = static_cast<pid_t>(std::atol(argv[1]));
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "vg_clients_of: cannot open the display\n");
    return 2;
  }
  int eventBase = 0, errorBase = 0, major = 0, minor = 0;
  if (!XResQueryExtension(display, &eventBase, &errorBase) || !XResQueryVersion(display, &major, &minor) ||
      (major == 1 && minor < 2)) {
    std::fprintf(stderr, "vg_clients_of: the server has no X-Resource 1.2\n");
    return 2;
  }
  XResClientIdSpec all{None, XRES_CLIENT_ID_PID_MASK};
  long count = 0;
  XResClientIdValue* ids = nullptr;
  if (XResQueryClientIds(display, 1, &all, &count, &ids) != Success) return 2;
  for (long i = 0; i < count; ++i)
    if (XResGetClientPid(&ids[i]) == wanted) std::printf("0x%lx\n", ids[i].spec.client);
  XResClientIdsDestroy(count, ids);
  XCloseDisplay(display);
  return 0;
}
