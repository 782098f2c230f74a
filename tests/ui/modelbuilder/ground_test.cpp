// The model canvas on headless frames: navigation into subsystems and back,
// palette drops with the border guard, the rubber band, clicks on the canvas,
// a block menu that blocks both, and Ctrl+Z with the undo stack.
#include "ui/modelbuilder/ground.h"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "tests/ui/modelbuilder/ground_frames.h"
#include "tests/ui/modelbuilder/subsystem_model.h"
#include "ui/modelbuilder/view_block_subsys.h"
#include "ui/shell/undo.h"

namespace tb3 = selkar::tb3;
using ombrix::test::drop;
using ombrix::test::GroundFrames;

namespace {

using Ground = tb3::Ground;

class GroundNavigation : public GroundFrames {};

// The navigation stack holds the root first and the shown subsystem last; the back button is
// enabled only while it holds more than one level.
TEST_F(GroundNavigation, BackIsDisabledAtTheRootAndReturnsFromANestedSubsystem) {
  auto outer = std::static_pointer_cast<tb3::ViewBlockSubSys>(drop(current(), "subsystem", 200, 200));
  auto inner = std::static_pointer_cast<tb3::ViewBlockSubSys>(drop(*outer, "subsystem", 300, 100));
  frame();
  EXPECT_FALSE(ground.buttons[Ground::back].enabled);

  // A double click inside outer's body (dropped at 200, 200) enters it, pushing it onto the stack.
  double_click(250, 250);
  ASSERT_EQ(ground.navigation.size(), 2u);
  EXPECT_EQ(ground.navigation.back(), outer);
  // inner sits at (300, 100) inside outer, so (350, 150) lands on its body now that outer is
  // shown.
  double_click(350, 150);
  ASSERT_EQ(ground.navigation.size(), 3u);
  EXPECT_EQ(ground.navigation.back(), inner);
  EXPECT_EQ(ground.navigation.front(), tb3::root_subsystem);
  EXPECT_TRUE(ground.buttons[Ground::back].enabled);

  ImVec2 back{};
  // The button can be found only now: find_button needs an enabled button, and back is enabled
  // only below the root.
  ASSERT_TRUE(find_button(Ground::back, back));
  click(back.x, back.y);
  ASSERT_EQ(ground.navigation.size(), 2u);
  EXPECT_EQ(ground.navigation.back(), outer);
  click(back.x, back.y);
  ASSERT_EQ(ground.navigation.size(), 1u);
  EXPECT_FALSE(ground.buttons[Ground::back].enabled);
  // Disabled at the root: a click there leaves the root shown.
  click(back.x, back.y);
  EXPECT_EQ(ground.navigation.size(), 1u);
}

TEST_F(GroundNavigation, ResetLeavesTheNewRootAsTheOnlyLevel) {
  auto outer = std::static_pointer_cast<tb3::ViewBlockSubSys>(drop(current(), "subsystem", 200, 200));
  double_click(250, 250);
  ASSERT_EQ(ground.navigation.size(), 2u);
  // A weak pointer watches outer's lifetime without keeping it alive.
  std::weak_ptr<tb3::ViewBlockSubSys> kept = outer;
  outer.reset();
  tb3::setup_as_main();
  // The stack keeps an entered subsystem alive until the reset.
  EXPECT_FALSE(kept.expired());
  // The reset rebuilds the stack from the new root and drops the last reference to outer.
  ground.reset();
  frame();
  EXPECT_TRUE(kept.expired());
  ASSERT_EQ(ground.navigation.size(), 1u);
  EXPECT_EQ(ground.navigation.front(), tb3::root_subsystem);
  EXPECT_FALSE(ground.buttons[Ground::back].enabled);
}

TEST_F(GroundNavigation, ButtonsGetTheirTooltipsAndOnlyUndoAChord) {
  // In button order: the three zoom buttons have no tooltip, then come back, undo, export and
  // auto-sort.
  const std::vector<std::string> tooltips = {"", "", "", "Back", "Undo\nCtrl+Z", "Export To PDF", "Auto-Sort Blocks"};
  for (std::size_t i = 0; i < Ground::button_count; ++i) {
    EXPECT_EQ(ground.buttons[i].tooltip, tooltips[i]) << i;
    EXPECT_TRUE(static_cast<bool>(ground.buttons[i].action)) << i;
    // A key of -1 marks no chord; only undo has one, Ctrl+Z.
    EXPECT_EQ(ground.buttons[i].chord.key, i == Ground::undo ? GLFW_KEY_Z : -1) << i;
  }
  EXPECT_TRUE(ground.buttons[Ground::undo].chord.ctrl);
}

TEST_F(GroundNavigation, EachButtonRunsItsOwnActionBetweenTraceLines) {
  const std::vector<std::string> names = {"on_zoom_reset", "on_zoom_incr", "on_zoom_decr", "on_back",
                                          "on_undo",       "on_pdf",       "on_fdgl"};
  // Captures the trace lines; each action logs an enter line and a leave line under its own name.
  ombrix::test::LogCapture log;
  // Pressed in order: after button i, the names up to i appear once each.
  for (std::size_t i = 0; i < Ground::button_count; ++i) {
    ground.buttons[i].press();
    for (std::size_t j = 0; j < names.size(); ++j) {
      const int expected = j <= i ? 1 : 0;
      // The counts are cumulative, so a button that also ran another action would push that name
      // above its expected count.
      EXPECT_EQ(log.count(names[j] + " [enter]"), expected) << i << " " << names[j];
      EXPECT_EQ(log.count(names[j] + " [leave]"), expected) << i << " " << names[j];
    }
  }
  // Export on an empty canvas asks for no file.
  EXPECT_TRUE(dialogs->requests.empty());
}

TEST_F(GroundNavigation, CurrentLinksAreThoseOfTheSubsystemShown) {
  auto outer = std::static_pointer_cast<tb3::ViewBlockSubSys>(drop(current(), "subsystem", 200, 200));
  // At the root the links shown are the root's; after entering outer, they are outer's.
  EXPECT_EQ(&ground.current_links(), &tb3::root_subsystem->links);
  double_click(250, 250);
  EXPECT_EQ(&ground.current_links(), &outer->links);
  // The subsystem shown is the editor context of the block views.
  EXPECT_EQ(&tb3::editor(), static_cast<tb3::EditorContext*>(outer.get()));
}

struct drop_case_t {
  const char* name;
  float x;  // release point in the 700 x 500 canvas region
  float y;
  bool creates;
};

void PrintTo(const drop_case_t& c, std::ostream* os) { *os << c.name; }

class GroundDrop : public GroundFrames, public ::testing::WithParamInterface<drop_case_t> {};

// With a block type armed, a left click drops a new block at the click point into the shown
// subsystem, unless the click lands too near the region's border.
TEST_P(GroundDrop, CreatesTheArmedBlockOnlyAwayFromTheBorder) {
  const drop_case_t& c = GetParam();
  drop(current(), "sin", 400, 300);
  tb3::armed_block_type = "sin";
  click(c.x, c.y);
  if (!c.creates) {
    EXPECT_EQ(current().children.size(), 1u);
    EXPECT_EQ(created, 0);
    return;
  }
  ASSERT_EQ(current().children.size(), 2u);
  const auto& block = *current().children.back();
  EXPECT_EQ(block.type(), "sin");
  EXPECT_EQ(block.properties->name, "sin1");
  EXPECT_EQ(block.properties->x, c.x);
  EXPECT_EQ(block.properties->y, c.y);
  EXPECT_EQ(block.properties->parent, current().properties->id);
  EXPECT_EQ(created, 1);
}

// The guard is probed on both sides: 24 from the left or right edge (676 of 700) is refused and 25
// (675) accepted, while 10 from the top and 20 from the bottom are refused.
INSTANTIATE_TEST_SUITE_P(Ground, GroundDrop,
                         ::testing::Values(drop_case_t{"Left24", 24, 200, false}, drop_case_t{"Left25", 25, 200, true},
                                           drop_case_t{"Top10", 300, 10, false},
                                           drop_case_t{"Right24", 676, 200, false},
                                           drop_case_t{"Right25", 675, 200, true},
                                           drop_case_t{"Bottom20", 300, 480, false},
                                           drop_case_t{"Inside", 150, 120, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// The drop goes into the entered subsystem, not the root, and is named from that subsystem's own
// children: cos0 in the empty outer.
TEST_F(GroundDrop, DropsIntoTheSubsystemShown) {
  auto outer = std::static_pointer_cast<tb3::ViewBlockSubSys>(drop(current(), "subsystem", 200, 200));
  double_click(250, 250);
  ASSERT_EQ(ground.navigation.back(), outer);
  tb3::armed_block_type = "cos";
  click(100, 100);
  EXPECT_EQ(tb3::root_subsystem->children.size(), 1u);
  ASSERT_EQ(outer->children.size(), 1u);
  EXPECT_EQ(outer->children[0]->properties->name, "cos0");
}

// A read-only subsystem takes no drop, and block_created is not called.
TEST_F(GroundDrop, NothingDropsIntoAReadOnlySubsystem) {
  current().read_only = 1;
  tb3::armed_block_type = "sin";
  click(300, 200);
  EXPECT_TRUE(current().children.empty());
  EXPECT_EQ(created, 0);
}

// Two 1-in 1-out blocks (70 x 34): b0 at (100, 100), b1 at (300, 100).
struct band_case_t {
  const char* name;
  float x0, y0, x1, y1;
  bool b0, b1;  // selected afterwards; b1 was selected before
};

void PrintTo(const band_case_t& c, std::ostream* os) { *os << c.name; }

// b1 starts selected in every case, so a band that misses it must unselect it; one frame runs with
// both blocks before the drag.
class GroundBand : public GroundFrames, public ::testing::WithParamInterface<band_case_t> {
 protected:
  void SetUp() override {
    GroundFrames::SetUp();
    drop(current(), "sin", 100, 100);
    drop(current(), "sin", 300, 100);
    current().children[1]->selected = true;
    frame();
  }
  bool selected(std::size_t i) { return current().children[i]->selected; }
};

TEST_P(GroundBand, SelectsTheBlocksItTouchesAndUnselectsTheOthers) {
  const band_case_t& c = GetParam();
  drag(c.x0, c.y0, c.x1, c.y1);
  EXPECT_EQ(selected(0), c.b0);
  EXPECT_EQ(selected(1), c.b1);
  EXPECT_EQ(created, 0);
}

// A band may be dragged backwards, and touching counts. TouchesRightEdge spans x 170..230 and
// meets b0's right edge at 170, and TouchesTopEdge ends at y 100, b0's top. Vertical has zero
// width, so it selects nothing although it crosses b0.
INSTANTIATE_TEST_SUITE_P(Ground, GroundBand,
                         ::testing::Values(band_case_t{"CoversBoth", 50, 50, 450, 200, true, true},
                                           band_case_t{"TouchesRightEdge", 230, 60, 170, 110, true, false},
                                           band_case_t{"TouchesTopEdge", 120, 60, 140, 100, true, false},
                                           band_case_t{"BackwardsOverB1", 400, 160, 320, 120, false, true},
                                           band_case_t{"CoversNothing", 175, 60, 250, 90, false, false},
                                           // 7 x 6 pixels (85 squared): over b0, yet no band.
                                           band_case_t{"ShorterThan10", 165, 95, 172, 101, false, false},
                                           band_case_t{"Vertical", 135, 60, 135, 200, false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(GroundBand, AClickOnEmptyCanvasUnselectsAllAndOnABlockDoesNot) {
  // (200, 300) is below both blocks, so this click lands on empty canvas.
  click(200, 300);
  EXPECT_FALSE(selected(0));
  EXPECT_FALSE(selected(1));
  current().children[1]->selected = true;
  // A SHIFT click on b0's body: b0 toggles itself, b1 keeps its selection
  // (a plain press on a block unselects the others by itself).
  shift(true);
  click(135, 117);
  shift(false);
  EXPECT_TRUE(selected(0));
  EXPECT_TRUE(selected(1));
}

TEST_F(GroundBand, ADragFromABlockMovesItAndDrawsNoBand) {
  // The press on b0's body moves it by the drag's 100 x 100, from x 100 to 200.
  drag(135, 117, 235, 217);
  EXPECT_EQ(current().children[0]->properties->x, 200.0f);
  // A band from the press would have covered the moved block and selected it.
  EXPECT_FALSE(selected(0));
  EXPECT_FALSE(selected(1));
}

TEST_F(GroundBand, MovingALinkCornerDrawsNoBand) {
  current().links.links.push_back(
      {current().children[0].get(), current().children[1].get(), 0, 0, {{170, 117}, {235, 117}, {235, 60}, {300, 60}}});
  // Released beside b0 (a release on a block toggles that block).
  drag(235, 60, 165, 140);
  // Corner 2 of the path, at (235, 60), follows the drag to the release point.
  EXPECT_EQ(current().links.links[0].path[2], (tb3::point_t{165, 140}));
  // A band from the corner would have reached b0.
  EXPECT_FALSE(selected(0));
}

TEST_F(GroundBand, WhileABlockMenuIsOpenNeitherBandNorDropStarts) {
  // An earlier press on empty canvas must not carry over.
  click(600, 400);
  current().children[1]->selected = true;
  // A right click on b0 opens its block menu; b1 was selected just before, so the drag below can
  // be seen to leave it selected.
  click(135, 117, ImGuiMouseButton_Right);
  ASSERT_TRUE(popup_open());
  // This band would cover both blocks; with the menu open it only closes the menu and selects
  // nothing.
  drag(50, 50, 450, 200);
  EXPECT_FALSE(popup_open());
  EXPECT_FALSE(selected(0));
  EXPECT_TRUE(selected(1));

  click(135, 117, ImGuiMouseButton_Right);
  ASSERT_TRUE(popup_open());
  tb3::armed_block_type = "sin";
  // An armed drop while the menu is open is swallowed too: there are still two children and no
  // created call.
  click(500, 300);
  EXPECT_EQ(current().children.size(), 2u);
  EXPECT_EQ(created, 0);

  // With the menu closed the same gestures work.
  tb3::armed_block_type = {};
  drag(50, 50, 450, 200);
  EXPECT_TRUE(selected(0));
  tb3::armed_block_type = "sin";
  click(500, 300);
  EXPECT_EQ(current().children.size(), 3u);
}

class GroundUndo : public GroundFrames {};

// The second argument of chord holds Ctrl, and without Ctrl nothing is undone; the button's
// enabled state follows the stack only after a frame.
TEST_F(GroundUndo, CtrlZRunsAnUndoStepOnlyWhileTheStackHoldsOne) {
  int undone = 0;
  chord(GLFW_KEY_Z, true);
  EXPECT_FALSE(ground.buttons[Ground::undo].enabled);
  selkar::undo::push([&] { ++undone; });
  frame();
  EXPECT_TRUE(ground.buttons[Ground::undo].enabled);
  chord(GLFW_KEY_Z, false);
  EXPECT_EQ(undone, 0);
  chord(GLFW_KEY_Z, true);
  // Undoing the one step empties the stack and disables the button, so a further Ctrl+Z does
  // nothing.
  EXPECT_EQ(undone, 1);
  EXPECT_EQ(selkar::undo::size(), 0u);
  EXPECT_FALSE(ground.buttons[Ground::undo].enabled);
  chord(GLFW_KEY_Z, true);
  EXPECT_EQ(undone, 1);
}

TEST_F(GroundUndo, TheUndoButtonUndoesABlockMove) {
  drop(current(), "sin", 100, 100);
  frame();
  drag(135, 117, 235, 217);
  ASSERT_EQ(current().children[0]->properties->x, 200.0f);
  ImVec2 undo{};
  ASSERT_TRUE(find_button(Ground::undo, undo));
  // Clicking undo puts b0 back at (100, 100), in both coordinates.
  click(undo.x, undo.y);
  EXPECT_EQ(current().children[0]->properties->x, 100.0f);
  EXPECT_EQ(current().children[0]->properties->y, 100.0f);
}

}  // namespace
