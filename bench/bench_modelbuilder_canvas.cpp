// One pass of the model canvas in a headless GUI (no GL): 500 blocks with 500
// routed links against an empty canvas, the pointer resting on a block. The
// pass draws every block and link and hit-tests every block, so report.py
// holds the time it adds over the empty canvas to 4 ms. A second layout packs
// the blocks so tightly that the rows become walls and most routes walk to
// the router's cap (about 100 corners a link): the worst case of drawing.
#include <imgui.h>

#include <memory>
#include <string>

#include "bench/figure.h"
#include "tests/support/imgui_headless.h"
#include "ui/modelbuilder/block_kinds.h"
#include "ui/modelbuilder/ground.h"
#include "ui/modelbuilder/view_block.h"
#include "ui/modelbuilder/view_block_subsys.h"
#include "ui/modelbuilder/view_links.h"

namespace tb3 = selkar::tb3;

namespace {

constexpr int columns = 20;

struct layout_t {
  int blocks;
  float pitch_x;  // 130: corridors between the blocks grown by the router
  float pitch_y;
};
constexpr layout_t empty{0, 130.0f, 130.0f};
constexpr layout_t spaced{500, 130.0f, 130.0f};
constexpr layout_t packed{500, 100.0f, 120.0f};

struct scene_t {
  ombrix::test::HeadlessImGui gui;
  tb3::Ground ground;
  selkar::gfx::gto_t placement{8, 8, 8, 8, 1264, 784, 1};

  explicit scene_t(const layout_t& layout) {
    const int blocks = layout.blocks;
    // As the window's OpenGL 3.2 renderer: a draw list past 64k vertices is
    // drawn in parts with 16-bit indices.
    ImGui::GetIO().BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
    tb3::setup_as_main();
    tb3::ViewBlockSubSys& root = *tb3::root_subsystem;
    for (int i = 0; i < blocks; ++i) {
      std::shared_ptr<tb3::ViewBlock> block = tb3::make_view_block("add");
      block->properties->x = 40.0f + layout.pitch_x * static_cast<float>(i % columns);
      block->properties->y = 40.0f + layout.pitch_y * static_cast<float>(i / columns);
      root.unique_name(*block);
      root.insert_block(block, false);
    }
    // A chain through every block, closed back to the first.
    for (int i = 0; i < blocks; ++i) {
      tb3::ViewBlock* from = root.children[static_cast<std::size_t>(i)].get();
      tb3::ViewBlock* to = root.children[static_cast<std::size_t>((i + 1) % blocks)].get();
      const ImVec2 a = from->outport_position(0);
      const ImVec2 b = to->port_position(i % 2);
      tb3::link_t link{from, to, 0, static_cast<std::int16_t>(i % 2),
                       tb3::route_link(root, static_cast<int>(a.x), static_cast<int>(a.y), static_cast<int>(b.x),
                                       static_cast<int>(b.y))};
      root.links.insert(link);
    }
    ground.reset();
    // The pointer on the body of the block in the middle of the view.
    gui.mouse_move(placement.screen_x + 40.0f + 6 * layout.pitch_x + 35.0f,
                   placement.screen_y + 40.0f + 3 * layout.pitch_y + 10.0f);
    frame();
    frame();
  }
  ~scene_t() {
    ground.navigation.clear();
    tb3::root_subsystem.reset();
  }

  void frame() {
    gui.frame([this] {
      ImGui::SetNextWindowPos(ImVec2(0, 0));
      ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
      ImGui::Begin("tab", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
      ground.refresh(placement);
      ImGui::End();
    });
  }
};

bool pass(const layout_t& layout) {
  static std::unique_ptr<scene_t> scene;
  static const layout_t* made = nullptr;
  if (made != &layout) {
    scene.reset();
    scene = std::make_unique<scene_t>(layout);
    made = &layout;
  }
  scene->frame();
  const int blocks = layout.blocks;
  return tb3::root_subsystem->children.size() == static_cast<std::size_t>(blocks) &&
         tb3::root_subsystem->links.links.size() == static_cast<std::size_t>(blocks) &&
         (blocks == 0 || tb3::hovered_block != nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  return ombrix::bench::run(
      argc, argv,
      {
          {"modelbuilder.canvas.empty", 200, [](const std::string&) { return pass(empty); }},
          {"modelbuilder.canvas.500_blocks", 200, [](const std::string&) { return pass(spaced); }},
          {"modelbuilder.canvas.500_packed", 50, [](const std::string&) { return pass(packed); }},
      });
}
