// xcolour_window: a window of one colour for the harness's own test.
//   xcolour_window X Y WIDTH HEIGHT RRGGBB RRGGBB
// Shows the first colour at (X, Y); a click turns it into the second colour.
// Writes "mapped", "button <b> at <x> <y>" and "painted <rrggbb>" lines to
// standard output. Runs until killed or until the display goes away.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

bool parse_colour(const char* text, unsigned long& colour) {
  char* end = nullptr;
  colour = std::strtoul(text, &end, 16);
  return std::strlen(text) == 6 && *end == '\0';
}

}  // namespace

int main(int argc, char** argv) {
  unsigned long colours[2] = {0, 0};
  if (argc != 7 || !parse_colour(argv[5], colours[0]) || !parse_colour(argv[6], colours[1])) {
    std::fputs("usage: xcolour_window X Y WIDTH HEIGHT RRGGBB RRGGBB\n", stderr);
    return 1;
  }
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fputs("xcolour_window: cannot open the display in $DISPLAY\n", stderr);
    return 2;
  }
  const int screen = DefaultScreen(display);
  // A TrueColor visual of 24 bits takes 0xRRGGBB as the pixel value.
  XVisualInfo info;
  if (XMatchVisualInfo(display, screen, 24, TrueColor, &info) == 0) {
    std::fputs("xcolour_window: no 24-bit TrueColor visual\n", stderr);
    return 2;
  }
  XSetWindowAttributes attributes{};
  attributes.background_pixel = colours[0];
  attributes.event_mask = ExposureMask | ButtonPressMask | StructureNotifyMask;
  const Window window = XCreateWindow(display, RootWindow(display, screen), std::atoi(argv[1]), std::atoi(argv[2]),
                                      std::atoi(argv[3]), std::atoi(argv[4]), 0, CopyFromParent, InputOutput,
                                      CopyFromParent, CWBackPixel | CWEventMask, &attributes);
  XStoreName(display, window, "xcolour_window");
  XMapWindow(display, window);
  bool mapped = false;
  for (;;) {
    XEvent event;
    XNextEvent(display, &event);
    if (event.type == MapNotify && !mapped) {
      mapped = true;
    } else if (event.type == Expose && event.xexpose.count == 0 && mapped) {
      XSync(display, False);
      std::printf("mapped\n");
    } else if (event.type == ButtonPress) {
      std::printf("button %u at %d %d\n", event.xbutton.button, event.xbutton.x_root, event.xbutton.y_root);
      XSetWindowBackground(display, window, colours[1]);
      XClearWindow(display, window);
      XSync(display, False);
      std::printf("painted %06lx\n", colours[1]);
    }
    std::fflush(stdout);
  }
}
