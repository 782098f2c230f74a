#pragma once
// Where a drag over the window was let go. GLFW 3.3 reports each XDND position
// message as a plain cursor move and gives no callback for the drop message:
// it asks the drag source for the file list there and calls the drop callback
// only once the answer arrives, by when pointer motion queued before the
// answer has moved the cursor on. So every drag message for the window is
// noted as Xlib reads it off the connection, whichever call reads it (watch):
// the last position message's point is frozen at the drop message, for the
// drop callback to take.
#include <optional>

#include "ui/shell/platform.h"

struct GLFWwindow;

namespace selkar::xdnd {

// One drag's messages as the look-ahead meets them; points on the root window.
class drag_point_t {
 public:
  // A drag entered the window: nothing of an earlier one counts.
  void enter();
  void position(point_2i root);
  // The drop message: its point is the last position's.
  void drop();
  void leave();
  // The frozen drop point, once; nothing when no drop message was seen.
  std::optional<point_2i> take();

 private:
  std::optional<point_2i> last_;
  std::optional<point_2i> dropped_;
};

// From now on notes the drag messages for `window` as GLFW's display reads
// them, leaving every event to GLFW. Nothing without a window.
void watch(GLFWwindow* window);
// The window's frozen drop point on the root window, once (drag_point_t::take).
std::optional<point_2i> take_drop_point();
// Forgets the window's drag (the window is gone).
void forget();

}  // namespace selkar::xdnd
