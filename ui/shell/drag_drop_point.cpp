#include "ui/shell/drag_drop_point.h"

#define GLFW_EXPOSE_NATIVE_X11
#include <GLFW/glfw3.h>
#include <GLFW/glfw3native.h>
#include <X11/Xlibint.h>  // XESetWireToEvent

#include <utility>

namespace selkar::xdnd {
namespace {

struct atoms_t {
  Display* display = nullptr;
  Atom enter = 0;
  Atom position = 0;
  Atom drop = 0;
  Atom leave = 0;
};

// The window watched and its display's reader of client messages, which the
// watch calls first.
using wire_to_event_t = Bool (*)(Display*, XEvent*, xEvent*);
struct watch_t {
  Display* display = nullptr;
  Window window = 0;
  const atoms_t* atoms = nullptr;
  wire_to_event_t read = nullptr;
};

drag_point_t window_drag;
watch_t watched;

const atoms_t& atoms_of(Display* display) {
  static atoms_t atoms;
  if (atoms.display != display) {
    atoms.display = display;
    atoms.enter = XInternAtom(display, "XdndEnter", False);
    atoms.position = XInternAtom(display, "XdndPosition", False);
    atoms.drop = XInternAtom(display, "XdndDrop", False);
    atoms.leave = XInternAtom(display, "XdndLeave", False);
  }
  return atoms;
}

// Runs inside Xlib, with the display locked, as each client message is read
// into the queue: it may call no Xlib function.
Bool note(Display* display, XEvent* event, xEvent* wire) {
  const Bool kept = watched.read(display, event, wire);
  if (kept == False || event->type != ClientMessage || event->xclient.window != watched.window ||
      event->xclient.format != 32) {
    return kept;
  }
  const Atom type = event->xclient.message_type;
  const atoms_t& a = *watched.atoms;
  if (type == a.enter) {
    window_drag.enter();
  } else if (type == a.position) {
    // The root point as x << 16 | y.
    const long packed = event->xclient.data.l[2];
    window_drag.position({static_cast<int>((packed >> 16) & 0xffff), static_cast<int>(packed & 0xffff)});
  } else if (type == a.drop) {
    window_drag.drop();
  } else if (type == a.leave) {
    window_drag.leave();
  }
  return kept;
}

}  // namespace

void drag_point_t::enter() {
  last_.reset();
  dropped_.reset();
}

void drag_point_t::position(point_2i root) { last_ = root; }

void drag_point_t::drop() {
  dropped_ = last_;
  last_.reset();
}

void drag_point_t::leave() { last_.reset(); }

std::optional<point_2i> drag_point_t::take() { return std::exchange(dropped_, std::nullopt); }

void watch(GLFWwindow* window) {
  if (window == nullptr) return;
  Display* display = glfwGetX11Display();
  if (display == nullptr) return;
  watched.window = glfwGetX11Window(window);
  if (watched.display == display) return;
  // The atoms are interned here: the watch itself may not ask Xlib.
  watched.atoms = &atoms_of(display);
  const wire_to_event_t read = XESetWireToEvent(display, ClientMessage, note);
  if (read != note) watched.read = read;
  watched.display = display;
}

std::optional<point_2i> take_drop_point() { return window_drag.take(); }

void forget() {
  window_drag = drag_point_t{};
  // The display is closed: the next one is watched anew.
  watched.display = nullptr;
  watched.window = 0;
}

}  // namespace selkar::xdnd
