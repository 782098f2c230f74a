/*
 * Builds and maintains the data-tree rows. The constructor picks each row's context menu from its
 * type, and add and sort bump the shared rows_version. The click, menu and drag handlers set the
 * static selection state, which deselect acts on in its next pass. The anchor is held by row id,
 * so it survives value copies and reordering of children. pattern walks the tree depth-first and
 * calls the Python host for marked objects while holding the host lock.
 */
#include "ui/workspace/tree_node.h"

#include <algorithm>

#include "base/services/num.h"
#include "ui/shell/python.h"
#include "ui/workspace/tb4_class.h"
#include "ui/workspace/tree.h"

namespace selkar::tb4 {

// In multiple mode, or while the anchor holds no row, no row matches, not even one whose id is 0.
bool anchor_t::is(const Node& row) const { return !none && held && id == row.id; }

void anchor_t::take_unless_none(const Node& row) {
  if (none) return;
  held = true;
  id = row.id;
}

Node::Node(std::string_view name, std::string_view key, std::string_view full_name, std::string_view main_name,
           std::string_view type_name, std::int32_t flags)
    : id(static_cast<std::uint32_t>(trenka::num::create_id())),
      label(main_name),
      name(name),
      key(key),
      full_name(full_name),
      main_name(main_name),
      flags(flags) {
  // Bound as member functions on the row passed in, so copies keep a valid menu.
  if (type_name == "TimeSeries" && (flags & flag_timeseries) != 0) {
    popup = &Node::popup_timeseries;
  } else if (type_name == "Container" || type_name == "Result") {
    popup = &Node::popup_container;
  } else {
    popup = &Node::popup_other;
  }
}

Node* Node::add(std::string_view name, std::string_view key, std::string_view full_name, std::string_view main_name,
                std::string_view type_name, std::int32_t flags) {
  // emplace_back may reallocate children, which leaves pointers returned by earlier add calls
  // stale.
  ++rows_version;
  return &children.emplace_back(name, key, full_name, main_name, type_name, flags);
}

Node* Root::add(std::string_view name, std::string_view key, std::string_view full_name, std::string_view main_name,
                std::string_view type_name, std::int32_t flags) {
  Node* row = Node::add(name, key, full_name, main_name, type_name, flags);
  // Only the exact type name "Container" is counted; a "Result" gets the container menu but is not
  // counted.
  if (type_name == "Container") ++containers;
  // Replaces the main_name label that the Node constructor set, so top-level rows sort and show by
  // key.
  row->label = key;
  return row;
}

void Node::sort() {
  ++rows_version;
  // std::sort is not stable, so equal labels lose their order. Each child's own children are
  // sorted after the parent's list.
  std::sort(children.begin(), children.end(), [](const Node& a, const Node& b) { return a.label < b.label; });
  for (Node& child : children) child.sort();
}

void Node::deselect(bool released, bool shift) {
  // While the countdown is non-negative, each pass clears every row and decrements once per row
  // visited, so it runs out faster in a larger tree.
  if (deselect_countdown >= 0) {
    --deselect_countdown;
    selected = false;
  } else if (!anchor.none && !anchor.is(*this)) {
    selected = false;
  } else if (!hovered && released && !shift) {
    if (anchor.is(*this)) anchor = anchor_t{true, false, 0};
    selected = false;
  }
  for (Node& child : children) child.deselect(released, shift);
}

void Node::on_click(bool shift) {
  selection_changed = true;
  if (shift) {
    // Shift toggles the row and switches to multiple mode, in which deselect no longer clears rows
    // just for not being the anchor.
    selected = !selected;
    anchor = anchor_t{true, false, 0};
  } else {
    selected = true;
    // A plain click makes this row the single anchor, so the next deselect pass clears every other
    // row.
    anchor = anchor_t{false, true, id};
  }
}

void Node::on_pick(bool shift) {
  // The preview is picked before on_click changes the selection.
  if (is_series() && workspace.show_tree && workspace.show_preview) Tree::pick_preview(name);
  on_click(shift);
}

bool Node::is_series() const {
  using menu_t = bool (Node::*)();
  // target returns null unless popup holds a plain member pointer of exactly this type.
  const menu_t* menu = popup.target<menu_t>();
  // A time-series row with flag_children set is a group, not a series.
  return menu != nullptr && *menu == &Node::popup_timeseries && (flags & flag_children) == 0;
}

void Node::on_menu_open() {
  selection_changed = true;
  selected = true;
  menu_active = true;
  // In multiple mode the anchor is left alone, so the row joins the existing selection.
  anchor.take_unless_none(*this);
}

void Node::on_drag_start() { on_menu_open(); }

void Node::pattern(double tini, double tend, const std::function<void()>& progress) {
  if (python::IPythonWrap* host = Python::host(); host != nullptr) {
    // The lock covers only the lookup and the call; progress and the children run without it.
    const host_lock_t lock(host);
    auto object = host->find_by_name(name.c_str());
    if (object != nullptr && object->is_marked()) object->call_pattern(tini, tend);
  }
  // If progress throws, the remaining children are skipped and the exception leaves pattern.
  progress();
  for (Node& child : children) {
    const std::function<void()> own = progress;
    child.pattern(tini, tend, own);
  }
}

}  // namespace selkar::tb4
