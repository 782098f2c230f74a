// Per-frame mouse and keyboard handling of a block on the canvas.
//
// refresh(origin)
//   item + hover hint, unselect when another block is pressed, cursor
//   context_menu()                      open: state none, nothing more
//   selected or dragged: release -> pending path cleared, state none
//                        arrows  -> move_by
//                        drag    -> resize / link rubber band / move
//   hovered: hit test, double click, press (drag start, link start),
//            release (toggle selection, link end)
#include <GLFW/glfw3.h>

#include <cmath>

#include "ui/modelbuilder/editor_context.h"
#include "ui/modelbuilder/view_block.h"
#include "ui/shell/imgui_compat.h"
#include "ui/shell/redraw.h"
#include "ui/shell/status.h"
#include "ui/shell/trackers.h"

namespace selkar::tb3 {
namespace {

// Width of the band inside each side where a press resizes instead of moving.
constexpr float edge_band = 6.0f;
// ImGui ids are 32-bit, so only the block id's low 32 bits register the item.
constexpr std::uint64_t low_32_bits = 0xffffffffu;
constexpr std::string_view select_hint =
    "Hold [SHIFT] and [LEFT CLICK] to select multiple blocks. Hold [SHIFT] and drag to move selected blocks.";

struct arrow_t {
  int key;
  float dx;
  float dy;
};
// One unit per press in canvas coordinates; y grows downwards, so UP is -1.
constexpr arrow_t arrows[] = {{GLFW_KEY_LEFT, -1.0f, 0.0f},
                              {GLFW_KEY_RIGHT, 1.0f, 0.0f},
                              {GLFW_KEY_UP, 0.0f, -1.0f},
                              {GLFW_KEY_DOWN, 0.0f, 1.0f}};

// An inclusive square test, so a port's hit area is its whole grid square.
bool within(ImVec2 p, ImVec2 centre, float half) {
  return std::fabs(p.x - centre.x) <= half && std::fabs(p.y - centre.y) <= half;
}

// The pending link was started by the press of this gesture: the button went
// down on the port where the pending link is anchored. A release over a port
// completes only such a link, never ends left from an earlier gesture.
bool started_here(ImVec2 origin) {
  const ImVec2 press = ImGui::GetIO().MouseClickedPos[ImGuiMouseButton_Left];
  const point_t& anchor = editor().anchor();
  // The press position is in screen space and the anchor in canvas space, so origin is subtracted
  // first.
  return within({press.x - origin.x, press.y - origin.y}, {anchor.x, anchor.y}, grid() / 2.0f);
}

std::vector<point_t> route_from_anchor(float x, float y) {
  const point_t& anchor = editor().anchor();
  // Coordinates are truncated to int for the router.
  return editor().route_link(static_cast<int>(anchor.x), static_cast<int>(anchor.y), static_cast<int>(x),
                             static_cast<int>(y));
}

}  // namespace

void ViewBlock::refresh(ImVec2 origin) {
  trenka::PropertiesBlock& p = *properties;
  const ImGuiIO& io = ImGui::GetIO();
  // The pointer in canvas units, the units of p.x and p.y.
  const ImVec2 pointer(io.MousePos.x - origin.x, io.MousePos.y - origin.y);

  const ImRect rect(origin.x + p.x, origin.y + p.y, origin.x + p.x + p.w, origin.y + p.y + p.h);
  // Registering the block's rectangle as an item lets track_hover and the active-item checks see
  // it.
  compat::ItemAdd(rect, static_cast<ImGuiID>(p.id & low_32_bits));
  if (widgets::track_hover(hovered)) Status::show_text_hint(select_hint);

  // While another block is the dragged one (pressed without SHIFT), this one is deselected; a
  // SHIFT press sets no dragged block, so the selection stays.
  if (dragged_block != nullptr && dragged_block != this) selected = false;

  // The cursor follows the state from the last hit test, so it shows the resize or hand shape
  // before any press.
  switch (state) {
    case edge_left:
    case edge_right:
      ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeEW);
      break;
    case edge_top:
    case edge_bottom:
      ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeNS);
      break;
    case output_port:
    case input_port:
      ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
      break;
    default:
      break;
  }

  if (context_menu()) {
    // While the menu is open the block takes no clicks, and a stale edge state would keep a resize
    // cursor.
    state = none;
    return;
  }
  // The menu closed while its "Inports" field was being typed into.
  if (inports_edited_) remove_lost_inputs();

  if (selected || dragged_block == this) {
    if (!compat::mouse_dragging(ImGuiMouseButton_Left)) {
      // A release without a drag clears the pending path and state; handle_hovered below still
      // sees the pending link's ends and may complete it.
      if (ImGui::IsMouseReleased(ImGuiMouseButton_Left)) {
        editor().pending_link().path.clear();
        state = none;
      } else {
        // Only the first pressed arrow in a frame moves the block, by one unit, and each step
        // pushes its own undo.
        for (const arrow_t& arrow : arrows) {
          if (!compat::key_pressed(arrow.key, true)) continue;
          move_by(arrow.dx, arrow.dy);
          break;
        }
      }
    } else {
      // Marks the gesture as a drag, so its release does not toggle the selection.
      block_dragged = true;
      handle_drag(pointer, io.MouseDelta);
    }
  }

  if (hovered) {
    handle_hovered(pointer, origin);
  } else if (dragged_block != this) {
    state = none;
  }
}

void ViewBlock::handle_drag(ImVec2 pointer, ImVec2 delta) {
  trenka::PropertiesBlock& p = *properties;
  switch (state) {
    // Left and top move the origin and shrink the size by the same amount so the opposite side
    // stays put: x 100, w 70, delta -5 gives x 95, w 75. Each frame's step pushes its own undo.
    case edge_left:
      push_properties_to_undo();
      p.x += delta.x;
      p.w -= delta.x;
      break;
    case edge_right:
      push_properties_to_undo();
      p.w += delta.x;
      break;
    case edge_top:
      push_properties_to_undo();
      p.y += delta.y;
      p.h -= delta.y;
      break;
    case edge_bottom:
      push_properties_to_undo();
      p.h += delta.y;
      break;
    case output_port:
    case input_port: {
      raise_frames_2();
      link_t& pending = editor().pending_link();
      // The rubber band follows the pointer only while a link is pending; returning skips
      // rerouting a block that did not move.
      if (pending.source != nullptr || pending.destination != nullptr) {
        pending.path = route_from_anchor(pointer.x, pointer.y);
      }
      return;
    }
    default:
      // A selected block that is not the pressed one moves only with SHIFT held, so a SHIFT drag
      // moves the whole selection together.
      if (dragged_block != this && !ImGui::GetIO().KeyShift) return;
      push_properties_to_undo();
      p.x += delta.x;
      p.y += delta.y;
      break;
  }
  editor().route_block(*this);
}

void ViewBlock::hit_test(ImVec2 pt) {
  const trenka::PropertiesBlock& p = *properties;
  const float half = grid() / 2.0f;
  const auto take = [&](std::int16_t index, ImVec2 centre, state_t s) {
    hovered_port = {index, centre.x, centre.y};
    state = s;
  };
  // Ports are tested before edges, the enable port first; the first hit wins and records that
  // port's index and centre.
  if (has_enable_port && within(pt, port_position(-1), half)) return take(-1, port_position(-1), input_port);
  for (std::int16_t i = 0; i < port_limit(p.n_in); ++i) {
    const ImVec2 c = port_position(i);
    if (within(pt, c, half)) return take(i, c, input_port);
  }
  for (std::int16_t j = 0; j < port_limit(p.n_out); ++j) {
    const ImVec2 c = outport_position(j);
    if (within(pt, c, half)) return take(j, c, output_port);
  }
  // Off every port, the edge bands decide, with left and right winning over top and bottom at
  // corners; outside the bands the caller's body state stands.
  hovered_port.index = hovered_port_t::no_port;
  const bool in_x = p.x <= pt.x && pt.x <= p.x + p.w;
  const bool in_y = p.y <= pt.y && pt.y <= p.y + p.h;
  if (in_y && p.x <= pt.x && pt.x <= p.x + edge_band) {
    state = edge_left;
  } else if (in_y && p.x + p.w - edge_band <= pt.x && pt.x <= p.x + p.w) {
    state = edge_right;
  } else if (in_x && p.y <= pt.y && pt.y <= p.y + edge_band) {
    state = edge_top;
  } else if (in_x && p.y + p.h - edge_band <= pt.y && pt.y <= p.y + p.h) {
    state = edge_bottom;
  }
}

void ViewBlock::handle_hovered(ImVec2 pointer, ImVec2 origin) {
  hovered_block = this;
  // While this block's press is held, what the press began on (an edge, a
  // port, the body) stays what the drag does, wherever the pointer goes.
  const bool held = dragged_block == this && ImGui::IsMouseDown(ImGuiMouseButton_Left) &&
                    !ImGui::IsMouseClicked(ImGuiMouseButton_Left);
  // A fresh hit test runs unless this block's press is held; the press frame itself counts as not
  // held, so it tests what the press lands on.
  if (!held) {
    state = body;
    hit_test(pointer);
  }

  // A double click replaces the press and release handling for that frame.
  if (compat::mouse_click_count(ImGuiMouseButton_Left) == 2) {
    on_double_click();
    return;
  }

  if (ImGui::IsMouseClicked(ImGuiMouseButton_Left)) {
    const bool other_dragged = dragged_block != nullptr && dragged_block != this;
    // A SHIFT press, or a press while another block is dragged, leaves no dragged block.
    dragged_block = ImGui::GetIO().KeyShift || other_dragged ? nullptr : this;
    block_dragged = false;
    // A press on a port starts a pending link with only the end under the pointer set, anchored at
    // that port's centre.
    if (state == output_port || state == input_port) {
      link_t& pending = editor().pending_link();
      pending.path.clear();
      if (state == output_port) {
        pending.source = this;
        pending.destination = nullptr;
        pending.source_port = hovered_port.index;
        pending.destination_port = -1;
      } else {
        pending.source = nullptr;
        pending.destination = this;
        pending.source_port = -1;
        pending.destination_port = hovered_port.index;
      }
      editor().anchor() = {hovered_port.x, hovered_port.y};
    }
  }

  if (ImGui::IsMouseReleased(ImGuiMouseButton_Left)) {
    // Press and release without a drag toggles the selection.
    if (!block_dragged) selected = !selected;
    link_t& pending = editor().pending_link();
    if (state == output_port) {
      // An output completes only a link that began at an input with this gesture's own press;
      // anything else drops the rubber band.
      if (pending.source == nullptr && pending.destination != nullptr && started_here(origin)) {
        pending.source = this;
        pending.source_port = hovered_port.index;
        pending.path = route_from_anchor(hovered_port.x, hovered_port.y);
        editor().insert_link(pending);
      } else {
        pending.path.clear();
      }
    } else if (state == input_port) {
      // Mirrors the output case: an input completes only a link begun at an output by this
      // gesture's press.
      if (pending.destination == nullptr && pending.source != nullptr && started_here(origin)) {
        pending.destination = this;
        pending.destination_port = hovered_port.index;
        pending.path = route_from_anchor(hovered_port.x, hovered_port.y);
        editor().insert_link(pending);
      } else {
        pending.path.clear();
      }
    }
  }
}

}  // namespace selkar::tb3
