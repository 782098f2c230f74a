// The canvas pass of one subsystem: the canvas item, drawing, the children's
// input handling with its exceptions, and the canvas keys.
#include <GLFW/glfw3.h>

#include <cstring>
#include <string>

#include "base/services/exc.h"
#include "base/services/log.h"
#include "ui/charts/painter_imgui.h"
#include "ui/modelbuilder/tb3.h"
#include "ui/modelbuilder/view_block_subsys.h"
#include "ui/shell/imgui_compat.h"
#include "ui/shell/status.h"

namespace selkar::tb3 {
namespace {

// The canvas is a fixed square this many units on a side; ItemSize reserves all of it, so the
// enclosing window can scroll across the whole square.
constexpr float canvas_side = 2500.0f;
constexpr std::uint64_t low_32_bits = 0xffffffffu;
constexpr const char *remove_block = "Remove block";

constexpr compat::chord_t delete_key{GLFW_KEY_DELETE};
constexpr compat::chord_t copy_key{GLFW_KEY_C, true};
constexpr compat::chord_t paste_key{GLFW_KEY_V, true};

// ImGui item ids are 32 bits wide, so only the low 32 bits of a 64-bit block or canvas id are
// kept.
ImGuiID item_id(std::uint64_t id) {
  return static_cast<ImGuiID>(id & low_32_bits);
}

} // namespace

// Children are painted before links, so links lie on top. Painting happens only when the placement
// is shown. Every child's input is still refreshed after that, then the pending link is settled
// and the canvas keys are read.
void ViewBlockSubSys::draw_canvas(const gfx::gto_t &placement) {
  set_editor(this);
  const ImVec2 at(placement.screen_x, placement.screen_y);
  ImGui::SetCursorScreenPos(at);
  const ImRect canvas(at, ImVec2(at.x + canvas_side, at.y + canvas_side));
  compat::ItemSize(canvas.GetSize());
  compat::ItemAdd(canvas, item_id(canvas_id));

  // Children store positions relative to the canvas, and origin maps them to the screen through
  // the scroll: with at.x 100 and a horizontal scroll of 40, origin.x is 60, so a child at x 10
  // lands at screen x 70.
  const ImVec2 origin(at.x - ImGui::GetScrollX(), at.y - ImGui::GetScrollY());
  if (placement.shown != 0) {
    gfx::PainterImGui painter(origin.x, origin.y, placement.width,
                              placement.height);
    painter.use_font_medium();
    for (const auto &child : children)
      child->draw(painter);
    links.draw(painter);
    if (read_only == 0)
      links.handle_input(painter);
  }

  // A child deleted by its own menu leaves its slot to the next child.
  for (std::size_t i = 0; i < children.size();) {
    const ViewBlock *child = children[i].get();
    refresh_child(i, origin);
    // Comparing the pointer in slot i shows whether refresh_child removed the child. If it did,
    // the next child now sits at i and is visited without advancing.
    if (i < children.size() && children[i].get() == child)
      ++i;
  }

  // On a left release with no block being dragged, the pending path is emptied. A pending link
  // that was inserted already had its path moved out by ViewLinks::insert.
  if (ImGui::IsMouseReleased(ImGuiMouseButton_Left) &&
      dragged_block == nullptr && read_only == 0) {
    links.pending.path.clear();
  }
  handle_keys(origin);
}

void ViewBlockSubSys::refresh_child(std::size_t index, ImVec2 origin) {
  // The shared copy keeps the child alive while its handlers run, even if they remove it from
  // children.
  const std::shared_ptr<ViewBlock> child = children[index];
  try {
    if (read_only != 0) {
      const trenka::PropertiesBlock &p = *child->properties;
      const ImRect rect(origin.x + p.x, origin.y + p.y, origin.x + p.x + p.w,
                        origin.y + p.y + p.h);
      compat::ItemAdd(rect, item_id(p.id));
      if (ImGui::IsItemHovered() &&
          compat::mouse_click_count(ImGuiMouseButton_Left) == 2)
        child->on_double_click();
    } else {
      child->refresh(origin);
    }
  } catch (const navigation_exception_t &) {
    // The navigation request is rethrown naming this child. dynamic_pointer_cast yields null when
    // the child is not a subsystem.
    throw navigation_exception_t(
        std::dynamic_pointer_cast<ViewBlockSubSys>(child));
  } catch (const trenka::exc::control_t &e) {
    if (std::strcmp(e.what(), remove_block) == 0) {
      // The block is looked up by pointer, so the child removed is this one even if the list
      // shifted while it ran.
      delete_block(index_of(child.get()));
      return;
    }
    trenka::log::write(trenka::log::error, e.what());
    Status::show_text_fail(e.what());
  } catch (const std::exception &e) {
    // The block stays: only its own "Delete" removes it.
    trenka::log::write(trenka::log::error, e.what());
    Status::show_text_fail(e.what());
  }
}

void ViewBlockSubSys::handle_keys(ImVec2 origin) {
  // Only one chord is handled per frame, in this order: Delete, then Copy, then Paste.
  if (compat::chord_pressed(delete_key)) {
    if (read_only != 0)
      return;
    // Collected first: each deletion moves the later children down.
    for (const ViewBlock *block : selected_blocks()) {
      const std::size_t index = index_of(block);
      if (index < children.size())
        delete_block(index);
    }
  } else if (compat::chord_pressed(copy_key)) {
    // Copy also works read-only, and only the first selected block is saved.
    const std::vector<ViewBlock *> selected = selected_blocks();
    if (!selected.empty())
      clipboard::save(selected.front());
  } else if (compat::chord_pressed(paste_key)) {
    if (read_only != 0)
      return;
    const ImVec2 mouse = ImGui::GetIO().MousePos;
    // The paste position is the mouse position in canvas coordinates, measured from the scrolled
    // origin.
    clipboard::load(mouse.x - origin.x, mouse.y - origin.y);
  }
}

} // namespace selkar::tb3
