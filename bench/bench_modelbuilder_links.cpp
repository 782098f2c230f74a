// Link routing and auto layout of the block editor: one route across an open
// canvas, one walled-in route that walks to the node cap (each must fit in a
// frame while a link is dragged), and the layout of 100 linked blocks.
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/figure.h"
#include "ui/modelbuilder/fdgl.h"
#include "ui/modelbuilder/router.h"
#include "ui/modelbuilder/view_block.h"
#include "ui/modelbuilder/view_block_subsys.h"

namespace tb3 = selkar::tb3;

namespace {

// A bare block for the layout run: the base is built with (1, 1) and the type name is "gain", so
// no block kind needs to be set up.
class PlainBlock : public tb3::ViewBlock {
public:
  PlainBlock() : ViewBlock(1, 1) {}
  std::string_view type() const override { return "gain"; }
};

// Ten 70 x 34 rectangles in one row at y = 600, 150 apart (x from 0 to 1420), lying across the
// route from (66, 117) to (1203, 917).
std::vector<tb3::route_rect_t> open_canvas() {
  std::vector<tb3::route_rect_t> blocks;
  for (int i = 0; i < 10; ++i)
    blocks.push_back({static_cast<float>(i * 150), 600.0f, 70.0f, 34.0f});
  return blocks;
}

// Four 20-wide walls close a box from 300 to 800 on both axes, with a 70 x 34 block inside at
// (520, 520); the target (523, 537) lies within that block, so no route from outside can reach it.
std::vector<tb3::route_rect_t> walled_in() {
  return {{300, 300, 500, 20},
          {300, 780, 500, 20},
          {300, 300, 20, 500},
          {780, 300, 20, 500},
          {520, 520, 70, 34}};
}

bool route_open(const std::string &) {
  // Static, so the rectangles are built once and only routing is timed.
  static const auto blocks = open_canvas();
  const auto path = tb3::route_link(blocks, 66, 117, 1203, 917);
  return path.size() >= 2 && tb3::route_walk().size() <= tb3::route_cap;
}

bool route_walled(const std::string &) {
  static const auto blocks = walled_in();
  const auto path = tb3::route_link(blocks, 66, 117, 523, 537);
  // A walk of route_cap + 1 shows the search ran out at its cap.
  return path.size() >= 2 && tb3::route_walk().size() == tb3::route_cap + 1;
}

bool layout_100(const std::string &) {
  tb3::ViewBlockSubSys subsystem;
  // A fixed seed gives every run the same 100 positions in a 3000 x 3000 square.
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> pos(0.0f, 3000.0f);
  for (int i = 0; i < 100; ++i) {
    auto b = std::make_shared<PlainBlock>();
    b->properties->x = pos(rng);
    b->properties->y = pos(rng);
    subsystem.children.push_back(b);
  }
  // A chain with a few cross links.
  for (std::size_t i = 1; i < subsystem.children.size(); ++i) {
    // 99 chain links, none with a route.
    subsystem.links.links.push_back({subsystem.children[i - 1].get(),
                                     subsystem.children[i].get(),
                                     0,
                                     0,
                                     {}});
    // At i = 10, 20, … 90 a link goes back seven blocks (10 to 3): nine more, 108 in all.
    if (i % 10 == 0) {
      subsystem.links.links.push_back({subsystem.children[i].get(),
                                       subsystem.children[i - 7].get(),
                                       0,
                                       0,
                                       {}});
    }
  }
  // The check only asks that fdgl::run returns a positive value.
  return tb3::fdgl::run(subsystem) > 0;
}

} // namespace

int main(int argc, char **argv) {
  return ombrix::bench::run(argc, argv,
                            {{"modelbuilder.route.open", 20, route_open},
                             {"modelbuilder.route.walled_in", 20, route_walled},
                             {"modelbuilder.fdgl.100_blocks", 5, layout_100}});
}
