// Prints how many pixels of the X server's current cursor image are not transparent, so a
// test can tell a hidden cursor (0) from a visible one. Screenshots never show the cursor.
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

#include <cstdio>

int main() {
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "cursor_probe: cannot open the display\n");
    return 2;
  }
  int eventBase = 0, errorBase = 0;
  if (!XFixesQueryExtension(display, &eventBase, &errorBase)) {
    std::fprintf(stderr, "cursor_probe: the server has no XFIXES\n");
    return 2;
  }
  XFixesCursorImage* image = XFixesGetCursorImage(display);
  if (!image) return 2;
  unsigned long opaque = 0;
  for (unsigned long i = 0, n = static_cast<unsigned long>(image->width) * image->height; i < n; ++i)
    if (image->pixels[i] >> 24) ++opaque;
  std::printf("%lu\n", opaque);
  XFree(image);
  XCloseDisplay(display);
  return 0;
}
