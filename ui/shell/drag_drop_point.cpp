#include "ui/shell/drag_drop_point.h"

#define GLFW_EXPOSE_NATIVE_X11
#include <GLFW/glfw3.h>
#include <GLFW/glfw3native.h>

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

// What the predicate reads: it may call no Xlib function.
struct look_t {
  Window window;
  const atoms_t* atoms;
  drag_point_t* drag;
};

drag_point_t window_drag;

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

// Notes one queued event and keeps it queued (False: no match).
Bool note(Display*, XEvent* event, XPointer arg) {
  const auto& look = *reinterpret_cast<const look_t*>(arg);
  if (event->type != ClientMessage || event->xclient.window != look.window || event->xclient.format != 32) {
    return False;
  }
  const Atom type = event->xclient.message_type;
  const atoms_t& a = *look.atoms;
  if (type == a.enter) {
    look.drag->enter();
  } else if (type == a.position) {
    // The root point as x << 16 | y.
    const long packed = event->xclient.data.l[2];
    look.drag->position({static_cast<int>((packed >> 16) & 0xffff), static_cast<int>(packed & 0xffff)});
  } else if (type == a.drop) {
    look.drag->drop();
  } else if (type == a.leave) {
    look.drag->leave();
  }
  return False;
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

void look_ahead(GLFWwindow* window) {
  if (window == nullptr) return;
  Display* display = glfwGetX11Display();
  if (display == nullptr) return;
  // What has arrived so far is read into the queue first: the poll that
  // follows handles those events, and the look covers them.
  if (XEventsQueued(display, QueuedAfterReading) == 0) return;
  look_t look{glfwGetX11Window(window), &atoms_of(display), &window_drag};
  XEvent unused;
  XCheckIfEvent(display, &unused, note, reinterpret_cast<XPointer>(&look));
}

std::optional<point_2i> take_drop_point() { return window_drag.take(); }

void forget() { window_drag = drag_point_t{}; }

}  // namespace selkar::xdnd
