#pragma once
// The answer to a selection request, as selection owners send it: the
// property that holds the converted data, or None for a refusal. The caller
// writes the property first and flushes or syncs after.
#include <X11/Xlib.h>

namespace ombrix::test {

inline void send_selection_notify(Display* d, const XSelectionRequestEvent& r, Atom property) {
  XEvent e{};
  e.xselection.type = SelectionNotify;
  e.xselection.display = d;
  e.xselection.requestor = r.requestor;
  e.xselection.selection = r.selection;
  e.xselection.target = r.target;
  e.xselection.property = property;
  e.xselection.time = r.time;
  XSendEvent(d, r.requestor, False, NoEventMask, &e);
}

}  // namespace ombrix::test
