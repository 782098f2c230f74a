#pragma once
// The on-screen view of one block of a block diagram. The model data (name,
// ids, geometry, colour, port counts, property table) lives in the block
// library's PropertiesBlock, shared with meta blocks and undo; the view adds
// drawing, the per-frame mouse and keyboard handling on the canvas, the
// block's right-click menu, undo of geometry, the block's model JSON entry and
// its meta block. Every block kind is a subclass. Main thread only.
//
// Per frame the canvas calls, for each child of the subsystem shown:
//   draw(painter)   outline, ports, label and name
//   refresh(origin) item, hover, port and edge hit tests, the menu, then
//                   click / drag / release: select, move, resize, link
// The subsystem and its links are reached through editor() (editor_context.h).
#include <imgui.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "base/services/var.h"
#include "blocks/properties.h"
#include "ui/charts/painter.h"
#include "ui/modelbuilder/link.h"

namespace trenka {
class IMetaBlock;
}  // namespace trenka

namespace selkar::tb3 {

struct fitted_text_t;

class ViewBlock : public std::enable_shared_from_this<ViewBlock> {
 public:
  // Where the pointer is on the block.
  enum state_t : std::int32_t {
    none = 0,
    body = 1,
    output_port = 2,
    input_port = 3,  // an input or the enable port
    edge_left = 4,
    edge_right = 5,
    edge_top = 6,
    edge_bottom = 7,
  };

  // The actions of the "Format" submenu.
  enum format_t : std::int32_t {
    align_horz_center = 0,
    align_left = 1,
    align_right = 2,
    align_vert_center = 3,
    align_top = 4,
    align_bottom = 5,
    distribute_horizontally = 6,
    distribute_vertically = 7,
    match_size = 8,
    match_height = 9,
    match_width = 10,
  };

  // "Inports" field flags: decimal and read-only, or decimal only (written
  // with this ImGui's flag names; later versions renumbered them).
  static constexpr std::int32_t inports_read_only = ImGuiInputTextFlags_CharsDecimal | ImGuiInputTextFlags_ReadOnly;
  static constexpr std::int32_t inports_editable = ImGuiInputTextFlags_CharsDecimal;
  // The range of "Inports" in the block menu.
  static constexpr std::uint64_t inports_min = 1;
  static constexpr std::uint64_t inports_max = 8;

  // New properties: a fresh id, the port counts, w 70, h max(n_in, n_out) * 26 + 8.
  ViewBlock(std::uint64_t n_in, std::uint64_t n_out);
  ViewBlock(const ViewBlock&) = delete;
  ViewBlock& operator=(const ViewBlock&) = delete;

  // The virtual operations, in slot order.
  virtual ~ViewBlock();
  virtual std::string_view type() const = 0;
  // The meta block of this kind, sharing this view's properties.
  virtual std::unique_ptr<trenka::IMetaBlock> create_meta_block();
  virtual ViewBlock* find_block(std::uint64_t id);
  // Calls `f` on this block (subsystems: on the whole subtree).
  virtual void for_each(const std::function<void(ViewBlock*)>& f);
  // Refreshes cached state (the label) after the properties changed.
  virtual void update_from_properties();
  // The value of input `index` after a run.
  virtual void set_value(std::size_t index, const var_t& value);
  virtual void on_double_click();
  virtual std::string_view inport_name(std::size_t index);
  virtual std::string_view outport_name(std::size_t index);

  // Centre of input port `index`, or of the enable port for -1.
  ImVec2 port_position(std::int16_t index) const;
  // Centre of output port `index`.
  ImVec2 outport_position(std::int16_t index) const;
  // Draws the block in canvas units.
  void draw(gfx::Painter& painter);
  // Input handling of one frame; `origin` is the canvas origin on the screen.
  void refresh(ImVec2 origin);
  // Appends {type(): properties} to model["blocks"] (made an array when null).
  void export_json(nlohmann::json& model) const;
  // Pushes an undo action that restores the current geometry and colour.
  void push_properties_to_undo();
  void move_by(float dx, float dy);

  // Block menu actions.
  void on_menu_copy();
  void on_menu_color_reset();
  void on_menu_color_set();
  void on_menu_format_align(format_t format);
  void on_menu_format_distr(format_t format);
  void on_menu_format_match(format_t format);
  // Throws trenka::exc::control_t "Remove block"; the canvas deletes the block.
  [[noreturn]] void on_menu_delete();
  // `value` read as unsigned and clamped to 1..8 (a negative entry gives 8).
  static std::uint64_t clamp_inports(int value);
  // Sets n_in to clamp_inports(value) and removes the links into inputs that
  // no longer exist.
  void set_inports(int value);
  // Selects operator `index` (clamped to the list), writes it into the
  // block's property and refreshes the view.
  void set_operator(int index);

  std::string widget_id;  // id of the block's menu popup
  bool has_enable_port = false;
  bool error = false;
  bool hovered = false;
  bool selected = false;
  std::int32_t state = none;
  std::int32_t inports_flags = inports_read_only;
  std::int32_t operator_index = 0;
  std::vector<std::string_view> operators;  // static texts
  std::string label;
  // Set when the label is a number (a display's value, a constant's
  // expression): drawn whole when it fits, else from the number itself, so
  // that a narrow block shortens its digits, never its exponent.
  std::optional<double> label_value;
  std::shared_ptr<trenka::PropertiesBlock> properties;

 private:
  // Runs the block menu; true while it is open.
  bool context_menu();
  void menu_operator(float width);
  void menu_properties(float width);
  void menu_format();
  // The port under the canvas pointer p, else the edge band, else body.
  void hit_test(ImVec2 p);
  void handle_drag(ImVec2 pointer, ImVec2 delta);
  void handle_hovered(ImVec2 pointer, ImVec2 origin);
  void remove_lost_inputs();
  // The label as drawn within `room`.
  fitted_text_t fit_label(gfx::Painter& painter, double room) const;

  // The "Inports" field changed n_in and its links are not yet checked: a
  // number being typed passes through other counts on its way.
  bool inports_edited_ = false;
};

// The port found under the pointer by the last hit test.
struct hovered_port_t {
  static constexpr std::int16_t no_port = 255;
  std::int16_t index = no_port;
  float x = 0.0f;
  float y = 0.0f;
};

// Process-wide state of the editor, shared by every block view and the canvas.
extern ViewBlock* dragged_block;  // pressed without SHIFT; cleared when the button is up
extern ViewBlock* hovered_block;  // under the pointer this frame
extern bool block_dragged;        // a drag happened since the last press on a block
extern hovered_port_t hovered_port;

// The editor's grid metric (port side), its small spacing and the block menu's width.
float grid();
float small_spacing();
// How many of `count` ports can be addressed (port indices are int16).
std::int16_t port_limit(std::uint64_t count);

// A text as drawn within `room` units in the painter's current font: the
// text itself when it fits, else its longest head of whole UTF-8 characters
// followed by "...", else nothing; with its measured size.
struct fitted_text_t {
  std::string text;
  gfx::extent_t size;
};
fitted_text_t fit_text(gfx::Painter& painter, std::string_view text, double room);
// A port name within `room`: as fit_text, but the digits that end the name
// (its number) are kept after the "...", or shown alone when nothing more fits.
fitted_text_t fit_port_name(gfx::Painter& painter, std::string_view text, double room);
// A number within `room`: "{:g}" with the most significant digits (6 at most)
// that fit, the exponent always whole; one digit when nothing fits, drawn
// wider than the room rather than cut.
fitted_text_t fit_number(gfx::Painter& painter, double value, double room);

// Size of a block with these port counts: w 70, h max(n_in, n_out) * 26 + 8.
inline constexpr float block_width = 70.0f;
inline constexpr float port_pitch = 26.0f;
inline constexpr float block_padding = 8.0f;

}  // namespace selkar::tb3
