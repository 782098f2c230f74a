/*
 * Keeps each subsystem's links as point paths drawn with a painter, and lets the user edit their
 * interior corners with the mouse. A drag lasts across frames, and one namespace-wide corner_drag
 * records the corner and a snapshot of its link. handle_input ends the drag as soon as that
 * snapshot no longer matches the link. A corner's "Delete Line" menu entry reaches handle_input as
 * a trenka::exc::control_t, which erases the whole link. Removing a block or port goes through the
 * remove and gap functions, which keep the link ends consistent.
 */
#include "ui/modelbuilder/view_links.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <bit>
#include <utility>

#include "base/services/exc.h"

#include "ui/charts/painter.h"
#include "ui/modelbuilder/router.h"
#include "ui/modelbuilder/view_block.h"
#include "ui/shell/imgui_compat.h"
#include "ui/shell/metrics.h"
#include "ui/shell/redraw.h"
#include "ui/shell/theme.h"
#include "ui/shell/trace.h"

namespace selkar::tb3 {
namespace {

// This is the line width of every path, pending or finished.
constexpr double link_line = 2.0;
// A corner's hit square is 1.2 model spacings wide, while the drawn handle is one spacing wide:
// with a spacing of 10, the handle is 10 units and the hit square 12.
constexpr float corner_item = 1.2f;
constexpr ImGuiID corner_id_bits = 0xE4;
constexpr const char *remove_link = "Remove link";

enum class corner_action_t { none, duplicate, remove, remove_line };

// The id depends only on the bit patterns of the corner's coordinates, so two corners at the same
// point share an id.
ImGuiID corner_id(const point_t &p) {
  return (std::bit_cast<std::uint32_t>(p.y) ^
          std::bit_cast<std::uint32_t>(p.x)) |
         corner_id_bits;
}

void framed_separator() {
  ImGui::Dummy(ImVec2(0.0f, small_spacing()));
  ImGui::Separator();
  ImGui::Dummy(ImVec2(0.0f, small_spacing()));
}

// This must be called right after the corner's ItemAdd, because BeginPopupContextItem attaches the
// popup to the last item. Only one menu item can be clicked per frame, so at most one action is
// returned.
corner_action_t corner_menu() {
  if (!ImGui::BeginPopupContextItem())
    return corner_action_t::none;
  const ImGuiIO &io = ImGui::GetIO();
  if (io.MouseDelta.x != 0.0f || io.MouseDelta.y != 0.0f)
    raise_frames_2();
  corner_action_t action = corner_action_t::none;
  if (ImGui::MenuItem("Duplicate"))
    action = corner_action_t::duplicate;
  framed_separator();
  if (ImGui::MenuItem("Delete"))
    action = corner_action_t::remove;
  if (ImGui::MenuItem("Delete Line"))
    action = corner_action_t::remove_line;
  ImGui::EndPopup();
  return action;
}

// A path of n points gets n-1 line segments and squares on its n-2 interior points only. For
// example, 4 points give 3 segments and 2 squares, and a path of 0 or 1 points draws nothing.
void draw_path(gfx::Painter &painter, const gfx::rgba_t &colour,
               const std::vector<point_t> &path) {
  const double s = metrics::model_spacing;
  for (std::size_t i = 1; i < path.size(); ++i) {
    painter.line(colour, path[i - 1].x, path[i - 1].y, path[i].x, path[i].y,
                 link_line);
  }
  for (std::size_t i = 1; i + 1 < path.size(); ++i) {
    painter.fill_rectangle(colour, path[i].x - s / 2.0, path[i].y - s / 2.0, s,
                           s);
  }
}

} // namespace

// One drag is shared by every ViewLinks; its owner field says whose links it refers to.
corner_drag_t corner_drag;

std::vector<point_t> route_link(const ViewBlockSubSys &subsystem, int x0,
                                int y0, int x1, int y1) {
  return route_link(child_rects(subsystem), x0, y0, x1, y1);
}

// The caller's link keeps its ends and ports but is left with an empty path.
void ViewLinks::insert(link_t &link) {
  link_t added = link;
  added.path = std::move(link.path);
  link.path.clear();
  links.push_back(std::move(added));
}

// Links with a null end are left with their old path.
void ViewLinks::route_block(const ViewBlock &block,
                            const ViewBlockSubSys &subsystem) {
  for (link_t &link : links) {
    if (link.source != &block && link.destination != &block)
      continue;
    if (link.source == nullptr || link.destination == nullptr)
      continue;
    // Port positions are truncated toward zero, as the router works in whole
    // units.
    const ImVec2 from = link.source->outport_position(link.source_port);
    const ImVec2 to = link.destination->port_position(link.destination_port);
    link.path = route_link(subsystem, static_cast<int>(from.x),
                           static_cast<int>(from.y), static_cast<int>(to.x),
                           static_cast<int>(to.y));
  }
}

void ViewLinks::remove_input(const ViewBlock *block, std::int16_t port) {
  std::erase_if(links, [&](const link_t &l) {
    return l.destination == block && l.destination_port == port;
  });
}

void ViewLinks::remove_output(const ViewBlock *block, std::int16_t port) {
  std::erase_if(links, [&](const link_t &l) {
    return l.source == block && l.source_port == port;
  });
}

// Every link into `port` or above (never below 0) drops one: with port 1, links into 1, 2 and 3
// become 0, 1 and 2, while links into 0 or the enable port -1 stay.
void ViewLinks::close_input_gap(const ViewBlock *block, std::int16_t port) {
  for (link_t &l : links) {
    if (l.destination == block && l.destination_port >= port &&
        l.destination_port > 0)
      --l.destination_port;
  }
}

void ViewLinks::close_output_gap(const ViewBlock *block, std::int16_t port) {
  for (link_t &l : links) {
    if (l.source == block && l.source_port >= port && l.source_port > 0)
      --l.source_port;
  }
}

void ViewLinks::remove_block(const ViewBlock *block) {
  std::erase_if(links, [&](const link_t &l) {
    return l.source == block || l.destination == block;
  });
  // A link being drawn from or to the block ends with it.
  if (pending.source == block || pending.destination == block) {
    pending.source = nullptr;
    pending.destination = nullptr;
    pending.path.clear();
  }
}

void ViewLinks::clear() {
  links.clear();
  // Resetting anchor as well leaves no trace of a drag started before the clear.
  pending = {};
  anchor = {};
}

// All paths use the theme's text colour. The pending path is drawn first, so finished links paint
// over it.
void ViewLinks::draw(gfx::Painter &painter) const {
  const ImVec4 &c = theme::text[theme::index(painter.theme())];
  const gfx::rgba_t colour{c.x, c.y, c.z, c.w};
  draw_path(painter, colour, pending.path);
  for (const link_t &link : links)
    draw_path(painter, colour, link.path);
}

void ViewLinks::on_menu_duplicate(std::size_t link, std::size_t point) {
  trace_t trace("on_menu_duplicate");
  std::vector<point_t> &path = links[link].path;
  // The point is inserted as a copy at its own index, giving a zero-length segment whose two ends
  // can then be dragged apart. `point` must be below the path size.
  path.insert(path.begin() + static_cast<std::ptrdiff_t>(point), path[point]);
}

void ViewLinks::on_menu_delete(std::size_t link, std::size_t point) {
  trace_t trace("on_menu_delete");
  std::vector<point_t> &path = links[link].path;
  // The neighbouring points are then joined directly.
  path.erase(path.begin() + static_cast<std::ptrdiff_t>(point));
}

void ViewLinks::on_menu_delete_line(std::size_t, std::size_t) {
  trace_t trace("on_menu_delete_line");
  // The arguments are unused. handle_input catches this exception and erases link `link` itself.
  throw trenka::exc::control_t(remove_link);
}

namespace {

// The dragged point, when the drag still names one of `links` as it was.
point_t *dragged_point(const ViewLinks &owner, std::vector<link_t> &links) {
  // Every recorded field must still match the link: its ends, ports, point count and the point's
  // own position. A re-route, removal, renumbering or menu edit in between therefore makes this
  // return null.
  const corner_drag_t &d = corner_drag;
  if (d.owner != &owner || d.link >= links.size())
    return nullptr;
  link_t &l = links[d.link];
  if (l.source != d.source || l.destination != d.destination ||
      l.source_port != d.source_port ||
      l.destination_port != d.destination_port || l.path.size() != d.points ||
      d.point >= l.path.size()) {
    return nullptr;
  }
  point_t &p = l.path[d.point];
  return p == d.at ? &p : nullptr;
}

} // namespace

// An active drag is continued first; otherwise every interior corner is registered as an item for
// clicks and its menu.
void ViewLinks::handle_input(gfx::Painter &painter) {
  if (corner_drag.owner == this) {
    point_t *p = dragged_point(*this, links);
    // The drag ends when the button is up or the snapshot no longer matches.
    if (p == nullptr || !ImGui::IsMouseDown(ImGuiMouseButton_Left)) {
      corner_drag = {};
    } else if (ImGui::IsMouseDragging(ImGuiMouseButton_Left)) {
      const ImVec2 delta = ImGui::GetIO().MouseDelta;
      p->x += delta.x;
      p->y += delta.y;
      corner_drag.at = *p;
      // Returning here keeps other corners from reacting while one is dragged.
      return;
    }
  }

  // The painter's origin is the scrolled canvas origin, the same one the paths are drawn from.
  const ImVec2 origin(static_cast<float>(painter.origin_x()),
                      static_cast<float>(painter.origin_y()));
  const float side = corner_item * metrics::model_spacing;
  for (std::size_t i = 0; i < links.size(); ++i) {
    // Only interior corners, j from 1 to size-2, can be edited; endpoints stay on the ports.
    for (std::size_t j = 1; j + 1 < links[i].path.size(); ++j) {
      const point_t p = links[i].path[j];
      const ImVec2 centre(origin.x + p.x, origin.y + p.y);
      const ImRect rect(centre.x - side / 2.0f, centre.y - side / 2.0f,
                        centre.x + side / 2.0f, centre.y + side / 2.0f);
      compat::ItemAdd(rect, corner_id(p));
      if (ImGui::IsItemHovered() &&
          ImGui::IsMouseClicked(ImGuiMouseButton_Left)) {
        const link_t &l = links[i];
        // Pressing on a corner only records the snapshot; movement starts on the following frames
        // through the branch above.
        corner_drag = {this,
                       i,
                       j,
                       l.source,
                       l.destination,
                       l.source_port,
                       l.destination_port,
                       l.path.size(),
                       p};
      }
      // The menu is queried for every corner right after its own item, so the popup belongs to
      // that corner.
      const corner_action_t action = corner_menu();
      try {
        switch (action) {
        case corner_action_t::none:
          // With no action, the scan moves on to the next corner.
          continue;
        case corner_action_t::duplicate:
          on_menu_duplicate(i, j);
          break;
        case corner_action_t::remove:
          on_menu_delete(i, j);
          break;
        case corner_action_t::remove_line:
          on_menu_delete_line(i, j);
        }
      } catch (const trenka::exc::control_t &) {
        // Only on_menu_delete_line throws here, and link i is erased. Returning is needed because
        // later indices have all shifted.
        links.erase(links.begin() + static_cast<std::ptrdiff_t>(i));
        return;
      }
      // The path changed under this loop: its other corners wait for the next
      // frame.
      break;
    }
  }
}

} // namespace selkar::tb3
