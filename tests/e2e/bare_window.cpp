// A plain, childless, mapped top-level window at 0,0 of the given size, standing in for a
// screen-saver daemon's window (whose child widgets would hide what is drawn, as xmessage's do).
// Its background is #123456 on a true-colour screen, a colour the tour never shows.
// Prints the window's id, then stays until it is killed or its display goes.
#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: vg_bare_window WIDTH HEIGHT\n");
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "vg_bare_window: cannot open the display\n");
    return 2;
  }
  int screen = DefaultScreen(display);
  XSetWindowAttributes attributes{};
  attributes.override_redirect = True;
  attributes.background_pixel = 0x123456;
  attributes.event_mask = ExposureMask;
  Window window = XCreateWindow(display, RootWindow(display, screen), 0, 0, std::atoi(argv[1]), std::atoi(argv[2]),
                                0, CopyFromParent, InputOutput, CopyFromParent,
                                CWOverrideRedirect | CWBackPixel | CWEventMask, &attributes);
  XMapWindow(display, window);
  XSync(display, False);
  std::printf("0x%lx\n", window);
  std::fflush(stdout);
  for (XEvent event;;) XNextEvent(display, &event);
}
