// Link corners on headless canvas frames: the corner menu ("Duplicate",
// "Delete", "Delete Line") and the corner drag, which ends when its link is
// re-routed or removed underneath it.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <vector>

#include "tests/ui/modelbuilder/canvas_frames.h"
#include "ui/charts/painter_imgui.h"
#include "ui/modelbuilder/router.h"
#include "ui/modelbuilder/view_block_subsys.h"
#include "ui/modelbuilder/view_links.h"

namespace tb3 = selkar::tb3;
using ombrix::test::TestBlock;

namespace {

using path_t = std::vector<tb3::point_t>;

// The first link's path runs from (100,100) to (300,200) with corners at (200,100) and (200,200),
// and the tests open menus and start drags on those two corners.
const path_t bent = {{100, 100}, {200, 100}, {200, 200}, {300, 200}};
// The second link's path; each test checks it unchanged, so menu actions and drags reach only the
// link whose corner was hit.
const path_t other = {{0, 0}, {50, 0}, {50, 50}};

class LinkCorners : public ombrix::test::CanvasFrames {
protected:
  // Everything, the shared drag state included, is set before CanvasFrames::SetUp runs, and each
  // frame passes the links a painter placed at the fixture's origin over an 800x600 area.
  void SetUp() override {
    // corner_drag is global tb3 state, so it is cleared here and in TearDown to keep one test's
    // drag from reaching the next.
    tb3::corner_drag = {};
    a->properties->x = 0;
    a->properties->y = 300;
    b->properties->x = 400;
    b->properties->y = 300;
    subsystem.children = {a, b};
    // Link 0 goes from a to b along bent and link 1 from b to a along other, both on port 0.
    subsystem.links.links = {{a.get(), b.get(), 0, 0, bent},
                             {b.get(), a.get(), 0, 0, other}};
    each_frame = [this] {
      selkar::gfx::PainterImGui painter(origin.x, origin.y, 800, 600);
      subsystem.links.handle_input(painter);
    };
    CanvasFrames::SetUp();
  }
  void TearDown() override {
    tb3::corner_drag = {};
    CanvasFrames::TearDown();
  }

  // A canvas frame that handles the links.
  void step() { frame(); }
  // Takes canvas coordinates, offsets them by the origin, and runs one frame so the links see the
  // move.
  void pointer(float x, float y) {
    imgui.mouse_move(origin.x + x, origin.y + y);
    step();
  }
  // Every press and every release gets its own frame, so the links handle them as separate events.
  void button(int which, bool down) {
    imgui.mouse_button(which, down);
    step();
  }
  // A right click on the corner opens its menu. The item's position comes back in screen
  // coordinates, so it is used without the origin offset. One frame hovers the item before the
  // left click picks it.
  void menu(float x, float y, const char *label) {
    pointer(x, y);
    button(ImGuiMouseButton_Right, true);
    button(ImGuiMouseButton_Right, false);
    ImVec2 at;
    ASSERT_TRUE(find_popup_item(label, at)) << label;
    imgui.mouse_move(at.x, at.y);
    step();
    button(ImGuiMouseButton_Left, true);
    button(ImGuiMouseButton_Left, false);
  }
  // Index 0 is the a-to-b link. The reference is fetched again on each call because the links
  // vector can change between calls.
  path_t &path(std::size_t i = 0) { return subsystem.links.links[i].path; }

  std::shared_ptr<TestBlock> a = std::make_shared<TestBlock>(1, 1);
  std::shared_ptr<TestBlock> b = std::make_shared<TestBlock>(1, 1);
  tb3::ViewBlockSubSys subsystem;
};

// Duplicate at (200,100) doubles that corner. Dragging from the same point then moves only the
// copy at index 2, to the last pointer position (240,130), and leaves index 1 where it was.
TEST_F(LinkCorners, DuplicateThenDragAddsABendThatARouteDrops) {
  menu(200, 100, "Duplicate");
  ASSERT_EQ(
      path(),
      (path_t{{100, 100}, {200, 100}, {200, 100}, {200, 200}, {300, 200}}));
  pointer(200, 100);
  button(ImGuiMouseButton_Left, true);
  pointer(230, 130);
  pointer(240, 130);
  button(ImGuiMouseButton_Left, false);
  EXPECT_EQ(path().size(), 5u);
  EXPECT_EQ(path()[2], (tb3::point_t{240, 130}));
  EXPECT_EQ(path()[1], (tb3::point_t{200, 100}));
  EXPECT_EQ(path(1), other);

  // Re-routing b's links replaces the hand-made path of link 0, extra bend included, with
  // route_link's path between a's outport and b's port, both given as ints.
  subsystem.links.route_block(*b, subsystem);
  const ImVec2 from = a->outport_position(0);
  const ImVec2 to = b->port_position(0);
  EXPECT_EQ(path(),
            tb3::route_link(subsystem, static_cast<int>(from.x),
                            static_cast<int>(from.y), static_cast<int>(to.x),
                            static_cast<int>(to.y)));
}

// Delete on the corner at (200,200) takes the four points of bent down to three.
TEST_F(LinkCorners, DeleteRemovesTheCorner) {
  menu(200, 200, "Delete");
  EXPECT_EQ(path(), (path_t{{100, 100}, {200, 100}, {300, 200}}));
  EXPECT_EQ(path(1), other);
}

// Delete Line on a corner of link 0 removes that whole link and leaves only b's link. An empty
// popup stack shows the menu closed in the same frame.
TEST_F(LinkCorners, DeleteLineRemovesTheLinkInThatFrame) {
  menu(200, 100, "Delete Line");
  ASSERT_EQ(subsystem.links.links.size(), 1u);
  EXPECT_EQ(subsystem.links.links[0].source, b.get());
  EXPECT_EQ(GImGui->OpenPopupStack.Size, 0);
}

// A named change applied to the subsystem while a corner drag is in progress. The block passed in
// is a.
struct change_case_t {
  const char *name;
  void (*change)(tb3::ViewBlockSubSys &, TestBlock &);
};

void PrintTo(const change_case_t &c, std::ostream *os) { *os << c.name; }

class CornerDragEnds : public LinkCorners,
                       public ::testing::WithParamInterface<change_case_t> {};

// Pressing on corner (200,100) and moving to (220,100) proves the drag has hold of it. After the
// change, further moves and the release must leave every path as it was just after the change and
// clear the drag's owner.
TEST_P(CornerDragEnds, WhenTheLinkChanges) {
  pointer(200, 100);
  button(ImGuiMouseButton_Left, true);
  pointer(220, 100);
  ASSERT_EQ(path()[1], (tb3::point_t{220, 100}));
  GetParam().change(subsystem, *a);
  // The links are copied by value here, so any later edit made by a drag that has not ended shows
  // up as a difference.
  const std::vector<tb3::link_t> after = subsystem.links.links;
  pointer(260, 140);
  pointer(300, 180);
  button(ImGuiMouseButton_Left, false);
  EXPECT_EQ(tb3::corner_drag.owner, nullptr);
  ASSERT_EQ(subsystem.links.links.size(), after.size());
  for (std::size_t i = 0; i < after.size(); ++i)
    EXPECT_EQ(subsystem.links.links[i].path, after[i].path) << i;
}

// BlockMoved re-routes the dragged link, LinkRemoved erases it (link 1 moves to index 0), and
// AllRemoved clears every link. Each case name becomes the test's suffix.
INSTANTIATE_TEST_SUITE_P(
    Links, CornerDragEnds,
    ::testing::Values(change_case_t{"BlockMoved",
                                    [](tb3::ViewBlockSubSys &s, TestBlock &a) {
                                      // a is moved before route_block so that the re-route gives
                                      // the link a path different from the dragged one.
                                      a.properties->x += 10;
                                      s.links.route_block(a, s);
                                    }},
                      change_case_t{"LinkRemoved",
                                    [](tb3::ViewBlockSubSys &s, TestBlock &) {
                                      s.links.links.erase(
                                          s.links.links.begin());
                                    }},
                      change_case_t{"AllRemoved",
                                    [](tb3::ViewBlockSubSys &s, TestBlock &) {
                                      s.links.clear();
                                    }}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
