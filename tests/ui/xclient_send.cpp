// xclient_send: client messages a window gets from other programs, for the
// window tests.
//   xclient_send close WINDOW
//       WM_PROTOCOLS with WM_DELETE_WINDOW, as a window manager's close button
//       sends it.
//   xclient_send gone-drag WINDOW X Y
//       a drag whose source window is gone by the time the target answers: a
//       window is made and destroyed, then XdndEnter (its types listed on the
//       source) and XdndPosition at the screen point X Y name it. What the
//       target asks of the source or sends it fails on the server.
// WINDOW is an X window id (decimal or 0x hex). Exit status 0 once sent, 1 on
// a usage error or without a display.
#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tests/ui/client_message.h"

namespace {

constexpr long xdnd_version = 5;
constexpr long types_listed = 1;  // XdndEnter: more than three types, on the source

void send(Display* d, Window target, Atom type, long l0, long l1, long l2, long l3, long l4) {
  ombrix::test::send_client_message(d, target, type, l0, l1, l2, l3, l4);
  XSync(d, False);
}

int usage() {
  std::fputs("usage: xclient_send close WINDOW | xclient_send gone-drag WINDOW X Y\n", stderr);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  const bool close = argc == 3 && std::strcmp(argv[1], "close") == 0;
  const bool gone_drag = argc == 5 && std::strcmp(argv[1], "gone-drag") == 0;
  if (!close && !gone_drag) return usage();
  char* end = nullptr;
  const Window target = std::strtoul(argv[2], &end, 0);
  if (end == argv[2] || *end != '\0' || target == 0) return usage();
  Display* d = XOpenDisplay(nullptr);
  if (d == nullptr) {
    std::fputs("xclient_send: cannot open the display\n", stderr);
    return 1;
  }
  if (close) {
    send(d, target, XInternAtom(d, "WM_PROTOCOLS", False), static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False)),
         CurrentTime, 0, 0, 0);
  } else {
    const long x = std::strtol(argv[3], nullptr, 10);
    const long y = std::strtol(argv[4], nullptr, 10);
    const Window source = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
    XSync(d, False);
    XDestroyWindow(d, source);
    XSync(d, False);
    send(d, target, XInternAtom(d, "XdndEnter", False), static_cast<long>(source),
         (xdnd_version << 24) | types_listed, static_cast<long>(XInternAtom(d, "text/uri-list", False)), 0, 0);
    send(d, target, XInternAtom(d, "XdndPosition", False), static_cast<long>(source), 0, (x << 16) | y, CurrentTime,
         static_cast<long>(XInternAtom(d, "XdndActionCopy", False)));
  }
  XCloseDisplay(d);
  return 0;
}
