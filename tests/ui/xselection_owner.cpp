// xselection_owner: an owner of the X11 clipboard (CLIPBOARD) for the tests,
// serving a file's bytes the ways other programs do, or failing to.
//   xselection_owner MODE FILE [CHUNK]
//     serve        UTF8_STRING and STRING (and TARGETS); a text longer than
//                  CHUNK bytes (default 65536) goes as an INCR transfer of
//                  CHUNK-byte pieces
//     string-only  STRING alone (and TARGETS): UTF8_STRING is refused
//     exit         ends at the first request, without answering it
//     incr-die     starts an INCR transfer, sends its first piece and ends
// It prints "owning" once the clipboard is its own and "answered" after each
// answer has reached the server (stdout, line by line), and ends when
// another program takes the clipboard. An error about a requestor's window
// (gone before its answer) is ignored. Exit status 1 on a usage error or
// without a display.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/ui/selection_notify.h"

namespace {

enum class kind_t { serve, string_only, exit_at_request, incr_die };

struct transfer_t {
  Window requestor = None;
  Atom property = None;
  Atom target = None;
  std::size_t offset = 0;
};

struct owner_t {
  Display* d = nullptr;
  Window window = None;
  kind_t mode = kind_t::serve;
  std::string text;
  std::size_t chunk = 65536;
  Atom clipboard = None, utf8 = None, targets = None, incr = None;
  transfer_t transfer;

  void notify(const XSelectionRequestEvent& r, Atom property) { ombrix::test::send_selection_notify(d, r, property); }

  void answered() {
    XSync(d, False);
    std::puts("answered");
    std::fflush(stdout);
  }

  bool offers(Atom target) const {
    return target == XA_STRING || (target == utf8 && mode != kind_t::string_only);
  }

  void request(const XSelectionRequestEvent& r) {
    if (mode == kind_t::exit_at_request) std::exit(0);
    // Old requestors use no property: the target names it.
    const Atom property = r.property != None ? r.property : r.target;
    if (r.target == targets) {
      const Atom list[] = {targets, XA_STRING, utf8};
      const int count = mode == kind_t::string_only ? 2 : 3;
      XChangeProperty(d, r.requestor, property, XA_ATOM, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(list), count);
      notify(r, property);
    } else if (!offers(r.target)) {
      notify(r, None);
    } else if (text.size() <= chunk) {
      XChangeProperty(d, r.requestor, property, r.target, 8, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
      notify(r, property);
    } else {
      // Each piece follows the requestor's deletion of the one before.
      XSelectInput(d, r.requestor, PropertyChangeMask);
      const long size = static_cast<long>(text.size());
      XChangeProperty(d, r.requestor, property, incr, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(&size), 1);
      notify(r, property);
      transfer = {r.requestor, property, r.target, 0};
    }
    answered();
  }

  void property_deleted(const XPropertyEvent& p) {
    if (transfer.requestor == None || p.window != transfer.requestor || p.atom != transfer.property ||
        p.state != PropertyDelete) {
      return;
    }
    const std::size_t n = std::min(chunk, text.size() - transfer.offset);
    XChangeProperty(d, transfer.requestor, transfer.property, transfer.target, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(text.data() + transfer.offset), static_cast<int>(n));
    transfer.offset += n;
    if (mode == kind_t::incr_die) {
      XSync(d, False);
      std::exit(0);
    }
    if (n == 0) {
      XSelectInput(d, transfer.requestor, NoEventMask);
      transfer = {};
    }
    answered();
  }
};

int ignore_error(Display*, XErrorEvent*) { return 0; }

int usage() {
  std::fputs("usage: xselection_owner serve|string-only|exit|incr-die FILE [CHUNK]\n", stderr);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) return usage();
  owner_t o;
  const std::string mode = argv[1];
  if (mode == "serve") {
    o.mode = kind_t::serve;
  } else if (mode == "string-only") {
    o.mode = kind_t::string_only;
  } else if (mode == "exit") {
    o.mode = kind_t::exit_at_request;
  } else if (mode == "incr-die") {
    o.mode = kind_t::incr_die;
  } else {
    return usage();
  }
  std::ifstream in(argv[2], std::ios::binary);
  if (!in) return usage();
  o.text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (argc == 4) o.chunk = std::strtoul(argv[3], nullptr, 10);
  if (o.chunk == 0) return usage();

  o.d = XOpenDisplay(nullptr);
  if (o.d == nullptr) {
    std::fputs("xselection_owner: cannot open the display\n", stderr);
    return 1;
  }
  XSetErrorHandler(ignore_error);
  o.window = XCreateSimpleWindow(o.d, DefaultRootWindow(o.d), 0, 0, 1, 1, 0, 0, 0);
  o.clipboard = XInternAtom(o.d, "CLIPBOARD", False);
  o.utf8 = XInternAtom(o.d, "UTF8_STRING", False);
  o.targets = XInternAtom(o.d, "TARGETS", False);
  o.incr = XInternAtom(o.d, "INCR", False);
  XSetSelectionOwner(o.d, o.clipboard, o.window, CurrentTime);
  if (XGetSelectionOwner(o.d, o.clipboard) != o.window) {
    std::fputs("xselection_owner: the clipboard was not taken\n", stderr);
    return 1;
  }
  std::puts("owning");
  std::fflush(stdout);
  for (;;) {
    XEvent e;
    XNextEvent(o.d, &e);
    if (e.type == SelectionRequest) {
      o.request(e.xselectionrequest);
    } else if (e.type == PropertyNotify) {
      o.property_deleted(e.xproperty);
    } else if (e.type == SelectionClear) {
      return 0;
    }
  }
}
