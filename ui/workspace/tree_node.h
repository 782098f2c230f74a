#pragma once
// The rows of the data tree: one Node per interpreter object, held by value in
// the parent's vector and rebuilt whole after every change of the workspace.
// The selection is a state machine over the rows: the drawing pass reports
// clicks, opened menus and drags, and runs the per-frame deselection pass
// before it draws.
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/python/host.h"
#include "ui/charts/gfx.h"

namespace selkar::tb4 {

// Bits of an object's flag word that the tree reads or writes.
inline constexpr std::int32_t flag_common = 0x01;
inline constexpr std::int32_t flag_binary = 0x02;
inline constexpr std::int32_t flag_constant = 0x04;
inline constexpr std::int32_t flag_classes = flag_common | flag_binary | flag_constant;
inline constexpr std::int32_t flag_filtered = 0x10;  // a non-empty filter is active
inline constexpr std::int32_t flag_shown = 0x20;     // the object passes the filter
inline constexpr std::int32_t flag_matches = 0x40;   // the object itself matches
inline constexpr std::int32_t flag_timeseries = 0x80;
// The object's flags: child series are attached (a group of a file, which
// expands but has no data of its own).
inline constexpr std::int32_t flag_children = 0x08;

class Node;

using python::host_lock_t;

// The selection anchor. In single-selection mode (`none` false) the row whose
// id is `id`, when `held`; the start value holds no row. `none`: multiple
// selection. A row id, not an address, so a moved or sorted row keeps it.
struct anchor_t {
  bool none = false;
  bool held = false;
  std::uint32_t id = 0;

  bool is(const Node& row) const;
  // Makes the row the anchor unless the selection is in multiple mode.
  void take_unless_none(const Node& row);
};

class Node {
 public:
  Node() = default;
  Node(std::string_view name, std::string_view key, std::string_view full_name, std::string_view main_name,
       std::string_view type_name, std::int32_t flags);
  Node(const Node&) = default;
  Node(Node&&) noexcept = default;
  Node& operator=(const Node&) = default;
  Node& operator=(Node&&) noexcept = default;
  virtual ~Node() = default;

  // Constructs a child at the end of `children`; the pointer is valid until
  // `children` changes.
  virtual Node* add(std::string_view name, std::string_view key, std::string_view full_name, std::string_view main_name,
                    std::string_view type_name, std::int32_t flags);
  // Byte-wise by label, recursively; equal labels keep no particular order.
  void sort();

  // Per-frame deselection pass over this row and its descendants, in pre-order.
  void deselect(bool released, bool shift);
  // A plain (`shift` false) or Shift click released on the row.
  void on_click(bool shift);
  // A click released on the row in the panel: a series row is shown in the
  // preview when that is open (once a second click can no longer make it a
  // double click, see Tree::pick_preview), then the selection follows the click.
  void on_pick(bool shift);
  // A time series row with data of its own (its context menu is the series
  // menu and it is no group); any other object has no series to show.
  bool is_series() const;
  // The row's context menu is open, or a drag started from it.
  void on_menu_open();
  void on_drag_start();

  // Draws the row alone, indented for `depth` (0 for a top-level row), in the
  // panel `region`; clicks, the context menu and drags of rows inside the
  // panel's visible height feed the selection. True when the row has
  // children and is open.
  bool draw(const gfx::gto_t& region, int depth);
  // The row's tree-node id in the current window, and whether it starts open.
  unsigned int tree_id() const;
  bool opens_by_default(int depth) const;

  // The pattern walk: each row whose object is a time series gets its pattern
  // over [tini, tend]; `progress` runs after every row and may throw to stop.
  void pattern(double tini, double tend, const std::function<void()>& progress);

  // Context menus of the three kinds of row; true while the menu is open.
  // They, their entries and their value menus live in node_actions.cpp.
  bool popup_timeseries();
  bool popup_container();
  bool popup_other();

  // Entry handlers.
  void on_menu_copy_specific();
  void on_menu_copy_generic();
  void on_menu_inspect();
  // The selected series on a new chart of the kind (a chart type; a double
  // click on a row uses 6).
  void on_menu_chart(int kind);
  void on_menu_export_container();
  void on_menu_export_timeseries();
  void on_menu_split();
  void on_menu_function_convert(std::string_view suffix, std::string_view from, std::string_view to);
  void on_menu_function_quick1(std::string_view function);
  void on_menu_function_slice();
  void on_menu_delete();
  // The action entries of the value menus.
  void create_drop();
  void create_filter();
  void create_stale();
  void create_unpack();
  // `axis` 'x' or 'y'.
  void apply_bias_gain(char axis);
  void apply_time_adjust();

  // Value menus: submenus drawn inside a context menu. `kind` 0 exports the
  // container, 1 the selected series; `index` is into convert_menus.
  void dialog_export(int kind);
  void dialog_bias_gain(const char* label, char axis);
  void dialog_time_adjust();
  void dialog_convert(std::size_t index);
  void on_menu_function_drop();
  void on_menu_function_filter();
  void on_menu_function_stale();
  void on_menu_function_unpack();

  std::function<bool(Node*)> popup;
  std::uint32_t id = 0;
  bool hovered = false;
  bool selected = false;
  std::string label;
  std::string name;
  std::string key;
  std::string full_name;
  std::string main_name;
  std::int32_t flags = 0;
  std::vector<Node> children;

  // Main-thread state shared by all rows.
  // Bumped whenever rows are added (on any thread) or reordered.
  static inline std::atomic<std::uint64_t> rows_version{0};
  // A click or menu changed the selection since the last deselection pass.
  static inline bool selection_changed = false;
  static inline anchor_t anchor;
  static inline bool menu_active = false;
  static inline int deselect_countdown = 0;
};

class Root : public Node {
 public:
  // As Node::add; a top-level row shows its key and a "Container" is counted.
  Node* add(std::string_view name, std::string_view key, std::string_view full_name, std::string_view main_name,
            std::string_view type_name, std::int32_t flags) override;

  std::uint64_t containers = 0;
};

}  // namespace selkar::tb4
