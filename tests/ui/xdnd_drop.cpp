// xdnd_drop: drops files on a window as a file manager does, through the X
// drag-and-drop protocol (version 5), so that the program under test gets them
// from its toolkit's drop callback.
//   xdnd_drop [--via X Y]... [--then X Y] WINDOW X Y PATH...
// WINDOW is the target's X window id (decimal or 0x hex); X, Y the drop point
// on the screen, the drag's last position; each --via point is a position the
// drag passes before it. With --then, the pointer moves to that screen point
// once the target asks for the list after the drop, and the list is answered
// only after the move (a user moving on before the list arrives). The paths
// go as a text/uri-list of file:// addresses, each byte outside the
// unreserved set percent-encoded. Prints "accepted" when the target takes the
// positions and "finished" when it has read the list; exits 1 when the target
// refuses or does not answer within 10 s.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "tests/ui/client_message.h"
#include "tests/ui/selection_notify.h"

namespace {

constexpr long xdnd_version = 5;
constexpr auto answer_limit = std::chrono::seconds(10);

struct atoms_t {
  Atom aware, enter, position, status, drop, finished, selection, action_copy, uri_list;
};

atoms_t intern(Display* d) {
  return {XInternAtom(d, "XdndAware", False),     XInternAtom(d, "XdndEnter", False),
          XInternAtom(d, "XdndPosition", False),  XInternAtom(d, "XdndStatus", False),
          XInternAtom(d, "XdndDrop", False),      XInternAtom(d, "XdndFinished", False),
          XInternAtom(d, "XdndSelection", False), XInternAtom(d, "XdndActionCopy", False),
          XInternAtom(d, "text/uri-list", False)};
}

std::string file_uri(const std::string& path) {
  static const char* hex = "0123456789ABCDEF";
  std::string out = "file://";
  for (const unsigned char c : path) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' ||
                       c == '-' || c == '_' || c == '.' || c == '~';
    if (plain) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

void send(Display* d, Window target, Atom type, long l0, long l1, long l2, long l3, long l4) {
  ombrix::test::send_client_message(d, target, type, l0, l1, l2, l3, l4);
  XFlush(d);
}

struct point_t {
  long x = 0;
  long y = 0;
};

// The pointer's move before the list is answered (--then).
struct move_t {
  bool pending = false;
  point_t to;
};

// Waits for a client message of `type`, answering selection requests for the
// list meanwhile (after the pointer's move); false after the time limit.
bool wait_for(Display* d, Window source, const atoms_t& a, const std::string& list, move_t& move, Atom type,
              XEvent& got) {
  const auto until = std::chrono::steady_clock::now() + answer_limit;
  while (std::chrono::steady_clock::now() < until) {
    if (XPending(d) == 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      continue;
    }
    XEvent e;
    XNextEvent(d, &e);
    if (e.type == SelectionRequest) {
      if (move.pending) {
        // The server queues the target's motion event before the answer below.
        XWarpPointer(d, None, DefaultRootWindow(d), 0, 0, 0, 0, static_cast<int>(move.to.x),
                     static_cast<int>(move.to.y));
        XSync(d, False);
        move.pending = false;
      }
      const XSelectionRequestEvent& r = e.xselectionrequest;
      Atom property = None;
      if (r.target == a.uri_list && r.property != None) {
        XChangeProperty(d, r.requestor, r.property, a.uri_list, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(list.data()), static_cast<int>(list.size()));
        property = r.property;
      }
      ombrix::test::send_selection_notify(d, r, property);
      XFlush(d);
    } else if (e.type == ClientMessage && e.xclient.message_type == type && e.xclient.window == source) {
      got = e;
      return true;
    }
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<point_t> via;
  move_t move;
  int i = 1;
  for (; i + 2 < argc; i += 3) {
    const std::string option = argv[i];
    if (option != "--via" && option != "--then") break;
    const point_t p{std::strtol(argv[i + 1], nullptr, 10), std::strtol(argv[i + 2], nullptr, 10)};
    if (option == "--via") {
      via.push_back(p);
    } else {
      move = {true, p};
    }
  }
  if (argc - i < 4) {
    std::fputs("usage: xdnd_drop [--via X Y]... [--then X Y] WINDOW X Y PATH...\n", stderr);
    return 1;
  }
  Display* d = XOpenDisplay(nullptr);
  if (d == nullptr) {
    std::fputs("xdnd_drop: cannot open the display\n", stderr);
    return 1;
  }
  const Window target = std::strtoul(argv[i], nullptr, 0);
  via.push_back({std::strtol(argv[i + 1], nullptr, 10), std::strtol(argv[i + 2], nullptr, 10)});
  std::string list;
  for (int k = i + 3; k < argc; ++k) list += file_uri(argv[k]) + "\r\n";

  const atoms_t a = intern(d);
  const Window source = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
  XSetSelectionOwner(d, a.selection, source, CurrentTime);
  send(d, target, a.enter, static_cast<long>(source), xdnd_version << 24, static_cast<long>(a.uri_list), 0, 0);
  // Each position waits for the target's status, as the protocol asks.
  for (const point_t& p : via) {
    send(d, target, a.position, static_cast<long>(source), 0, (p.x << 16) | p.y, CurrentTime,
         static_cast<long>(a.action_copy));
    XEvent status;
    if (!wait_for(d, source, a, list, move, a.status, status) || (status.xclient.data.l[1] & 1) == 0) {
      std::fputs("xdnd_drop: the target did not accept the position\n", stderr);
      return 1;
    }
  }
  std::puts("accepted");
  std::fflush(stdout);
  send(d, target, a.drop, static_cast<long>(source), 0, CurrentTime, 0, 0);
  XEvent finished;
  if (!wait_for(d, source, a, list, move, a.finished, finished)) {
    std::fputs("xdnd_drop: the target did not finish the drop\n", stderr);
    return 1;
  }
  std::puts("finished");
  XDestroyWindow(d, source);
  XCloseDisplay(d);
  return 0;
}
