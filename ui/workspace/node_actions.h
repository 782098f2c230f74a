#pragma once
// The data tree's context menus: Node::popup_timeseries, popup_container and
// popup_other with their entries, value menus and handlers (the Node members
// are defined in node_actions.cpp). Statements come from node_statements.h
// and go to the Python bridge; gain, bias and time adjustment call the
// interpreter object directly.
//
//   row drawn -> popup(row) -> BeginPopupContextItem (right click released)
//     -> entries -> handler -> process_text / clipboard / chart / export
//     -> deselect_countdown = 2 (most entries)
#include <imgui.h>

#include <string>
#include <string_view>
#include <vector>

#include "ui/workspace/node_statements.h"
#include "ui/workspace/tree_node.h"

namespace python {
class IPythonWrap;
}

namespace selkar::tb4 {

class Cronos;

// Width of a context menu at scale 1.
inline constexpr float menu_width = 180.0f;

// One entry a menu drew in the current frame.
struct menu_entry_seen_t {
  std::string label;
  bool enabled = false;
  ImVec2 min;
  ImVec2 max;
};

// While set, every menu entry drawn is appended here (the window's tests
// read which entries a menu offered and where).
inline std::vector<menu_entry_seen_t>* menu_entries_seen = nullptr;

// Opens the row's context menu as a right click released over it does; call
// in the window that draws the row.
void open_context_menu(const Node& row);

// The row's state for the enable rules: the real-time flag, its flags and
// children, and the global time view.
row_state_t row_state(const Node& row);

// "A·X + B" (`axis` 'x') or "A·Y + B" ('y') on the object named `name`: the
// look-up under the interpreter lock, then axpb or aypb and a rebuild of the
// tree; an x change recomputes the time bar's limits and syncs the pages, a y
// change the y ranges of every chart of the pages. False when no object has
// that name.
bool apply_direct(python::IPythonWrap* host, std::string_view name, char axis, double gain, double bias,
                  Cronos& cronos);

}  // namespace selkar::tb4
