#pragma once
// One 32-bit client message to a window, as other programs send them, for the
// window tests' X helpers. The caller flushes or syncs.
#include <X11/Xlib.h>

namespace ombrix::test {

inline void send_client_message(Display* d, Window target, Atom type, long l0, long l1, long l2, long l3, long l4) {
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.display = d;
  e.xclient.window = target;
  e.xclient.message_type = type;
  e.xclient.format = 32;
  e.xclient.data.l[0] = l0;
  e.xclient.data.l[1] = l1;
  e.xclient.data.l[2] = l2;
  e.xclient.data.l[3] = l3;
  e.xclient.data.l[4] = l4;
  XSendEvent(d, target, False, NoEventMask, &e);
}

}  // namespace ombrix::test
