// A small block diagram drawn through the real window, fonts and themes: the
// block kinds with their labels, input names and values, a selected block, a
// block marked with an error, a filled block, and the block menu open on a
// sine source.
//
//   selkar_block_diagram OUT_PREFIX   writes OUT_PREFIX_dark.png and OUT_PREFIX_light.png
//
// Links are drawn as straight port-to-port polylines here; the editor lays
// them out with its router. Needs an X server (DISPLAY).
#include <imgui.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/ui/specimen/shot_window.h"
#include "ui/charts/painter_imgui.h"
#include "ui/modelbuilder/block_kinds.h"
#include "ui/shell/metrics.h"
#include "ui/shell/theme.h"

namespace {

namespace tb3 = selkar::tb3;

struct placed_t {
  const char* type;
  const char* name;
  float x;
  float y;
};

// Column by column, left to right.
const placed_t placed[] = {
    {"sinewave", "sinewave0", 40, 40},  {"step", "step0", 40, 150},
    {"constant", "constant0", 40, 260}, {"inport", "inport0", 40, 370},
    {"add", "add0", 200, 80},           {"cast", "cast0", 200, 260},
    {"switch", "switch0", 360, 190},    {"relational", "relational0", 200, 370},
    {"display", "display0", 540, 60},   {"to_workspace", "to_workspace0", 540, 230},
    {"outport", "outport0", 540, 330},  {"enable", "enable0", 540, 430},
    {"delta", "delta0", 360, 40},
};

struct wire_t {
  std::size_t from;
  std::int16_t out;
  std::size_t to;
  std::int16_t in;
};

const wire_t wires[] = {
    {0, 0, 4, 0}, {1, 0, 4, 1}, {4, 0, 12, 0}, {12, 0, 8, 0}, {2, 0, 5, 0}, {5, 0, 6, 0},
    {3, 0, 7, 0}, {2, 0, 7, 1}, {7, 0, 6, 1},  {4, 0, 6, 2},  {6, 0, 9, 0}, {6, 0, 10, 0},
};

std::vector<std::shared_ptr<tb3::ViewBlock>> make_diagram() {
  std::vector<std::shared_ptr<tb3::ViewBlock>> blocks;
  for (const placed_t& p : placed) {
    auto block = tb3::make_view_block(p.type);
    block->properties->name = p.name;
    block->properties->x = p.x;
    block->properties->y = p.y;
    blocks.push_back(block);
  }
  blocks[3]->properties->properties["portNumber"].value = var_t(0);
  blocks[10]->properties->properties["portNumber"].value = var_t(0);
  blocks[3]->update_from_properties();
  blocks[10]->update_from_properties();
  blocks[5]->set_operator(2);
  blocks[8]->set_value(0, var_t(0.841471));
  blocks[4]->selected = true;
  blocks[7]->error = true;
  blocks[2]->properties->r = 0.2f;
  blocks[2]->properties->g = 0.45f;
  blocks[2]->properties->b = 0.75f;
  blocks[2]->properties->a = 1.0f;
  return blocks;
}

void draw(const std::vector<std::shared_ptr<tb3::ViewBlock>>& blocks) {
  const ImGuiIO& io = ImGui::GetIO();
  ImGui::SetNextWindowPos(ImVec2(0, 0));
  ImGui::SetNextWindowSize(io.DisplaySize);
  ImGui::Begin("diagram", nullptr,
               ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                   ImGuiWindowFlags_NoSavedSettings);
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  selkar::gfx::PainterImGui painter(origin.x, origin.y, io.DisplaySize.x, io.DisplaySize.y);
  for (const auto& block : blocks) block->draw(painter);
  const ImVec4 fg = selkar::theme::text[selkar::theme::index(painter.theme())];
  for (const wire_t& w : wires) {
    const ImVec2 a = blocks[w.from]->outport_position(w.out);
    const ImVec2 b = blocks[w.to]->port_position(w.in);
    const float mid = (a.x + b.x) / 2.0f;
    painter.line({fg.x, fg.y, fg.z, fg.w}, a.x, a.y, mid, a.y, 2);
    painter.line({fg.x, fg.y, fg.z, fg.w}, mid, a.y, mid, b.y, 2);
    painter.line({fg.x, fg.y, fg.z, fg.w}, mid, b.y, b.x, b.y, 2);
  }
  // The menu of the sine source, opened as a right click would.
  const std::string& menu = blocks[0]->widget_id;
  if (!ImGui::IsPopupOpen(menu.c_str())) ImGui::OpenPopup(menu.c_str());
  for (const auto& block : blocks) {
    if (block == blocks[0]) ImGui::SetNextWindowPos(ImVec2(origin.x + 720, origin.y + 30));
    block->refresh(origin);
  }
  ImGui::End();
}

}  // namespace

int main(int argc, char** argv) {
  return ombrix::test::run_shot_program(argc, argv, "selkar_block_diagram", [](const std::string& prefix) {
    const auto blocks = make_diagram();
    bool ok = true;
    for (const int t : {0, 1}) {
      ok = ombrix::test::shoot(
               t, [&](int) { draw(blocks); }, prefix + (t == 0 ? "_dark.png" : "_light.png")) &&
           ok;
    }
    return ok;
  });
}
