// A block view's per-frame handling on a headless canvas: selection, moves,
// resizes, links, keys, double clicks, the hover hint and undo.
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include "tests/ui/modelbuilder/canvas_frames.h"
#include "ui/shell/status.h"
#include "ui/shell/tasks.h"
#include "ui/shell/undo.h"

namespace tb3 = selkar::tb3;
using ombrix::test::CanvasFrames;

namespace {

// 1-in 1-out blocks are 70 x 34: input port centre (3.5, 17), output port
// centre (66.5, 17), body centre (35, 17).
constexpr float body_x = 35.0f;
constexpr float body_y = 17.0f;

// Plain rectangle copied out of a block's properties so the macro below can read all four fields
// from one snapshot.
struct geometry_t {
  float x, y, w, h;
};

// Reads position and size straight from `properties`, so the block must already own a properties
// object.
geometry_t geometry(const tb3::ViewBlock& b) {
  return {b.properties->x, b.properties->y, b.properties->w, b.properties->h};
}

// The do/while(false) wrapper lets the macro stand as a single statement after an `if`. `geometry`
// runs once per use, so all four checks read the same snapshot.
#define EXPECT_GEOMETRY(block, gx, gy, gw, gh) \
  do {                                         \
    const geometry_t got = geometry(block);    \
    EXPECT_FLOAT_EQ(got.x, gx);                \
    EXPECT_FLOAT_EQ(got.y, gy);                \
    EXPECT_FLOAT_EQ(got.w, gw);                \
    EXPECT_FLOAT_EQ(got.h, gh);                \
  } while (false)

using BlockClick = CanvasFrames;

// The first click on a's body selects a and unselects b and c. The second click on the same spot
// toggles a off again. Neither click moves a, because a press and release without motion is not a
// drag.
TEST_F(BlockClick, SelectsTheBlockAndUnselectsTheOthers) {
  auto a = editor.add(1, 1, 0, 0);
  auto b = editor.add(1, 1, 200, 0);
  auto c = editor.add(1, 1, 400, 0);
  b->selected = true;
  c->selected = true;
  click(body_x, body_y);
  EXPECT_TRUE(a->selected);
  EXPECT_FALSE(b->selected);
  EXPECT_FALSE(c->selected);
  click(body_x, body_y);
  EXPECT_FALSE(a->selected);
  EXPECT_GEOMETRY(*a, 0, 0, 70, 34);
}

// With shift held, a click flips only the clicked block. Clicking a leaves b selected, and
// clicking b at (235, 17) unselects b while a stays selected.
TEST_F(BlockClick, ShiftTogglesOneBlockOnly) {
  auto a = editor.add(1, 1, 0, 0);
  auto b = editor.add(1, 1, 200, 0);
  b->selected = true;
  shift(true);
  click(body_x, body_y);
  EXPECT_TRUE(a->selected);
  EXPECT_TRUE(b->selected);
  click(200 + body_x, body_y);
  EXPECT_TRUE(a->selected);
  EXPECT_FALSE(b->selected);
}

// The status is cleared first so that the hint checked below can only come from this hover. Moving
// to (300, 300), which is outside the block, clears `hovered_block`, the `hovered` flag and the
// state together.
TEST_F(BlockClick, HoverSetsTheHoveredBlockAndShowsTheHint) {
  auto a = editor.add(1, 1, 0, 0);
  selkar::Status::clear();
  move(body_x, body_y);
  EXPECT_EQ(tb3::hovered_block, a.get());
  EXPECT_TRUE(a->hovered);
  EXPECT_EQ(a->state, tb3::ViewBlock::body);
  selkar::tasks::drain();  // off the library's main thread the hint is queued
  EXPECT_EQ(selkar::Status::kind(), selkar::Status::kind_t::hint);
  EXPECT_EQ(selkar::Status::text(),
            "Hold [SHIFT] and [LEFT CLICK] to select multiple blocks. Hold [SHIFT] and drag to move selected blocks.");
  move(300, 300);
  EXPECT_EQ(tb3::hovered_block, nullptr);
  EXPECT_FALSE(a->hovered);
  EXPECT_EQ(a->state, tb3::ViewBlock::none);
}

// Two press/release pairs over the same body point count as exactly one double click on the block.
TEST_F(BlockClick, DoubleClickReachesTheBlock) {
  auto a = editor.add(1, 1, 0, 0);
  move(body_x, body_y);
  press();
  release();
  press();
  release();
  EXPECT_EQ(a->double_clicks, 1);
}

// One hover probe: `state` is the block state expected under the pointer, and `port` is the
// expected `hovered_port.index`, or `no_port` when the probe is not on a port.
struct hit_case {
  const char* name;
  float x, y;  // on a 3-in 1-out block (70 x 86) at (0, 0)
  tb3::ViewBlock::state_t state;
  std::int16_t port;
};

// Inputs centred at y 19.75, 43 and 66.25, the output at (66.5, 43).
const hit_case hit_cases[] = {
    {"body", 35, 40, tb3::ViewBlock::body, tb3::hovered_port_t::no_port},
    {"input_0", 3.5f, 19.75f, tb3::ViewBlock::input_port, 0},
    {"input_2_corner", 7.0f, 69.75f, tb3::ViewBlock::input_port, 2},
    {"output", 63.0f, 43.0f, tb3::ViewBlock::output_port, 0},
    {"left_edge", 2, 31, tb3::ViewBlock::edge_left, tb3::hovered_port_t::no_port},
    {"right_edge", 68, 20, tb3::ViewBlock::edge_right, tb3::hovered_port_t::no_port},
    {"top_edge", 35, 3, tb3::ViewBlock::edge_top, tb3::hovered_port_t::no_port},
    {"bottom_edge", 35, 84, tb3::ViewBlock::edge_bottom, tb3::hovered_port_t::no_port},
    {"left_wins_at_the_top_corner", 3, 3, tb3::ViewBlock::edge_left, tb3::hovered_port_t::no_port},
};

// Fixture that gives each row of `hit_cases` its own canvas.
class BlockHit : public CanvasFrames, public ::testing::WithParamInterface<hit_case> {};

// A port wins over the edge band it overlaps. For example, input 0 at x 3.5 lies inside the left
// band, and "input_2_corner" at (7, 69.75) is 3.5 right of and below port 2's centre (3.5, 66.25)
// yet still hits that port. At (3, 3), where the left and top bands meet, the left edge is chosen.
TEST_P(BlockHit, FindsPortsBeforeEdges) {
  const auto& c = GetParam();
  auto a = editor.add(3, 1, 0, 0);
  move(c.x, c.y);
  EXPECT_EQ(a->state, c.state);
  EXPECT_EQ(tb3::hovered_port.index, c.port);
}

// The name generator turns each row's `name` into the test's suffix, so a failing probe is
// reported by its label.
INSTANTIATE_TEST_SUITE_P(Cases, BlockHit, ::testing::ValuesIn(hit_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// The enable port reports index -1 with its centre at (35, 3.5), which is mid-width of the 70-wide
// block. The probe at (35, 2) sits in the top edge band, yet it resolves to this input port.
TEST_F(BlockHit, EnablePortIsAnInputAtTheTopCentre) {
  auto a = editor.add(1, 1, 0, 0);
  a->has_enable_port = true;
  move(35, 2);
  EXPECT_EQ(a->state, tb3::ViewBlock::input_port);
  EXPECT_EQ(tb3::hovered_port.index, -1);
  EXPECT_FLOAT_EQ(tb3::hovered_port.x, 35.0f);
  EXPECT_FLOAT_EQ(tb3::hovered_port.y, 3.5f);
}

using BlockDrag = CanvasFrames;

// The block moves by the last pointer position minus the press point: (85, 47) - (35, 17) = (50,
// 30). The intermediate point has no effect on the final position. Pressing a without shift
// unselects b, and the drag itself leaves a unselected. `routed.back()` shows that a's links were
// rerouted last.
TEST_F(BlockDrag, MovesThePressedBlockOnly) {
  auto a = editor.add(1, 1, 0, 0);
  auto b = editor.add(1, 1, 200, 0);
  b->selected = true;
  drag({body_x, body_y}, {{body_x + 40, body_y + 30}, {body_x + 50, body_y + 30}});
  EXPECT_GEOMETRY(*a, 50, 30, 70, 34);
  EXPECT_GEOMETRY(*b, 200, 0, 70, 34);
  EXPECT_FALSE(b->selected);
  EXPECT_FALSE(a->selected) << "a drag does not toggle the selection";
  EXPECT_TRUE(tb3::block_dragged);
  ASSERT_FALSE(editor.routed.empty());
  EXPECT_EQ(editor.routed.back(), a.get());
}

// With shift held, both selected blocks move by the same (20, 10), keep their selection, and the
// unselected c stays put.
TEST_F(BlockDrag, ShiftDragMovesEverySelectedBlock) {
  auto a = editor.add(1, 1, 0, 0);
  auto b = editor.add(1, 1, 200, 0);
  auto c = editor.add(1, 1, 400, 0);
  a->selected = true;
  b->selected = true;
  shift(true);
  drag({body_x, body_y}, {{body_x + 20, body_y + 10}});
  EXPECT_GEOMETRY(*a, 20, 10, 70, 34);
  EXPECT_GEOMETRY(*b, 220, 10, 70, 34);
  EXPECT_GEOMETRY(*c, 400, 0, 70, 34);
  EXPECT_TRUE(a->selected);
  EXPECT_TRUE(b->selected);
}

// Without shift, only the pressed block moves, even though b was selected; pressing a unselects b.
TEST_F(BlockDrag, WithoutShiftOtherSelectedBlocksStay) {
  auto a = editor.add(1, 1, 0, 0);
  auto b = editor.add(1, 1, 200, 0);
  a->selected = true;
  b->selected = true;
  drag({body_x, body_y}, {{body_x + 20, body_y}});
  EXPECT_GEOMETRY(*a, 20, 0, 70, 34);
  EXPECT_GEOMETRY(*b, 200, 0, 70, 34);
  EXPECT_FALSE(b->selected);
}

// `press` is the pointer down point, `delta` is added to it for the single move, and `after` is
// the expected geometry.
struct resize_case {
  const char* name;
  ImVec2 press;  // on a 3-in 1-out block (70 x 86) at (0, 0)
  ImVec2 delta;
  geometry_t after;
};

// Worked rows: a left drag by dx gives x += dx and w -= dx; a top drag by dy gives y += dy and h
// -= dy; a bottom drag by dy gives h += dy. Movement along the other axis is ignored. In
// "bottom_past_the_top", h = 86 - 100 = -14, so the height is not clamped at zero.
const resize_case resize_cases[] = {
    {"left_out", {2, 31}, {-10, 4}, {-10, 0, 80, 86}},  {"left_in", {2, 31}, {10, 0}, {10, 0, 60, 86}},
    {"right_out", {68, 20}, {10, 7}, {0, 0, 80, 86}},   {"right_in", {68, 20}, {-12, 0}, {0, 0, 58, 86}},
    {"top_up", {35, 3}, {5, -10}, {0, -10, 70, 96}},    {"top_down", {35, 3}, {0, 10}, {0, 10, 70, 76}},
    {"bottom_down", {35, 84}, {3, 10}, {0, 0, 70, 96}}, {"bottom_past_the_top", {35, 84}, {0, -100}, {0, 0, 70, -14}},
};

class BlockResize : public CanvasFrames, public ::testing::WithParamInterface<resize_case> {};

// Each resize drag leaves exactly one undo step.
TEST_P(BlockResize, MovesOneEdge) {
  const auto& c = GetParam();
  auto a = editor.add(3, 1, 0, 0);
  drag(c.press, {{c.press.x + c.delta.x, c.press.y + c.delta.y}});
  EXPECT_GEOMETRY(*a, c.after.x, c.after.y, c.after.w, c.after.h);
  EXPECT_EQ(selkar::undo::size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Cases, BlockResize, ::testing::ValuesIn(resize_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// The result keeps x + w = 70, so the right edge stays fixed while the left edge moves to x 10.
TEST_F(BlockResize, KeepsItsEdgeWhenThePointerSlipsInsideBeforeTheDrag) {
  auto a = editor.add(3, 1, 0, 0);
  // 5 units inward (below the drag threshold) leaves the edge band; the
  // press still began on the edge, so the drag resizes.
  drag({2, 31}, {{7, 31}, {17, 31}});
  EXPECT_GEOMETRY(*a, 10, 0, 60, 86);
}

using BlockUndo = CanvasFrames;

// Three moves in one drag collapse into a single undo step. Popping it restores x, y, w, h and the
// colour fields r and a, but keeps the name set after the drag. The restore reroutes a once
// through the holder.
TEST_F(BlockUndo, OneDragIsOneStepRestoringGeometryAndColourNotName) {
  auto a = editor.add(1, 1, 0, 0);
  a->properties->r = 0.5f;
  a->properties->a = 1.0f;
  drag({body_x, body_y}, {{body_x + 10, body_y}, {body_x + 20, body_y}, {body_x + 30, body_y + 5}});
  EXPECT_GEOMETRY(*a, 30, 5, 70, 34);
  EXPECT_EQ(selkar::undo::size(), 1u);
  a->properties->name = "renamed";
  a->properties->r = 0.1f;
  a->properties->a = 0.0f;
  selkar::undo::pop();
  EXPECT_GEOMETRY(*a, 0, 0, 70, 34);
  EXPECT_FLOAT_EQ(a->properties->r, 0.5f);
  EXPECT_FLOAT_EQ(a->properties->a, 1.0f);
  EXPECT_EQ(a->properties->name, "renamed");
  EXPECT_EQ(editor.routed_in_holder, std::vector<tb3::ViewBlock*>{a.get()});
}

// Once the block is gone, popping its step does nothing to the editor, and the step is still
// removed from the stack.
TEST_F(BlockUndo, AStepOfADeletedBlockDoesNothing) {
  auto a = editor.add(1, 1, 0, 0);
  std::weak_ptr<ombrix::test::TestBlock> watch = a;
  // `move_by` pushes exactly one undo step (asserted on the next line).
  a->move_by(5, 5);
  ASSERT_EQ(selkar::undo::size(), 1u);
  // Clearing the editor's children and resetting `a` drops every owner; `watch` confirms this.
  editor.children.clear();
  a.reset();
  ASSERT_TRUE(watch.expired());
  selkar::undo::pop();
  EXPECT_TRUE(editor.routed_in_holder.empty());
  EXPECT_EQ(selkar::undo::size(), 0u);
}

// The block lives on the stack rather than in a `shared_ptr`, so popping its step leaves x at the
// moved value of 5.
TEST_F(BlockUndo, ABlockNotHeldBySharedOwnershipIsNotRestored) {
  ombrix::test::TestBlock loose(1, 1);
  loose.move_by(5, 5);
  ASSERT_EQ(selkar::undo::size(), 1u);
  selkar::undo::pop();
  EXPECT_FLOAT_EQ(loose.properties->x, 5.0f);
}

// `keys` are pressed together in one frame; `dx` and `dy` are the expected one-unit move.
struct arrow_case {
  const char* name;
  std::vector<int> keys;
  float dx, dy;
};

// When a horizontal and a vertical arrow are held together, the block moves only along x.
const arrow_case arrow_cases[] = {
    {"left", {GLFW_KEY_LEFT}, -1, 0},
    {"right", {GLFW_KEY_RIGHT}, 1, 0},
    {"up", {GLFW_KEY_UP}, 0, -1},
    {"down", {GLFW_KEY_DOWN}, 0, 1},
    {"left_before_down", {GLFW_KEY_DOWN, GLFW_KEY_LEFT}, -1, 0},
    {"right_before_up", {GLFW_KEY_UP, GLFW_KEY_RIGHT}, 1, 0},
};

class BlockArrows : public CanvasFrames, public ::testing::WithParamInterface<arrow_case> {};

// The pointer is parked on empty canvas away from both blocks. The keys stay down for two frames,
// yet the block moves exactly one unit, and the unselected b does not move.
TEST_P(BlockArrows, MoveASelectedBlockByOneUnit) {
  const auto& c = GetParam();
  auto a = editor.add(1, 1, 10, 10);
  auto b = editor.add(1, 1, 200, 10);
  a->selected = true;
  move(500, 500);
  for (const int key : c.keys) imgui.key(key, true);
  frame();
  frame();  // held: no repeat before the repeat delay
  for (const int key : c.keys) imgui.key(key, false);
  frame();
  EXPECT_GEOMETRY(*a, 10 + c.dx, 10 + c.dy, 70, 34);
  EXPECT_GEOMETRY(*b, 200, 10, 70, 34);
}

INSTANTIATE_TEST_SUITE_P(Cases, BlockArrows, ::testing::ValuesIn(arrow_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// Forty frames make about 640 ms of holding. One step alone would give x 11, so x above 12 proves
// that at least two repeats fired.
TEST_F(BlockArrows, RepeatWhileHeld) {
  auto a = editor.add(1, 1, 10, 10);
  a->selected = true;
  move(500, 500);
  imgui.key(GLFW_KEY_RIGHT, true);
  for (int i = 0; i < 40; ++i) frame();  // 640 ms
  imgui.key(GLFW_KEY_RIGHT, false);
  frame();
  EXPECT_GT(a->properties->x, 12.0f);
}

using BlockLink = CanvasFrames;

// The drag starts on a's output and ends near b's input at (203, 18). The stored path runs from
// the press point (66, 17) to (203, 17), so the end y is that of the port centre rather than the
// release point. `routes.front()` is the first rubber band, from the anchor to the first pointer
// position. Neither block moves, and the pending link is emptied.
TEST_F(BlockLink, DragFromAnOutputToAnInputAddsOneLink) {
  auto a = editor.add(1, 1, 0, 0);
  auto b = editor.add(1, 1, 200, 0);
  drag({66, 17}, {{120, 40}, {203, 18}});
  ASSERT_EQ(editor.links.size(), 1u);
  const tb3::link_t& l = editor.links[0];
  EXPECT_EQ(l.source, a.get());
  EXPECT_EQ(l.destination, b.get());
  EXPECT_EQ(l.source_port, 0);
  EXPECT_EQ(l.destination_port, 0);
  ASSERT_EQ(l.path.size(), 2u);
  EXPECT_EQ(l.path.front(), (tb3::point_t{66, 17}));
  EXPECT_EQ(l.path.back(), (tb3::point_t{203, 17}));
  EXPECT_TRUE(editor.pending.path.empty());
  // The rubber band followed the pointer from the anchor while dragging.
  ASSERT_FALSE(editor.routes.empty());
  EXPECT_EQ(editor.routes.front(), (std::array<int, 4>{66, 17, 120, 40}));
  EXPECT_GEOMETRY(*a, 0, 0, 70, 34);
  EXPECT_GEOMETRY(*b, 200, 0, 70, 34);
}

// When a link is drawn from an input, the link still has the output block as its source and b's
// port 1 as its destination. The path keeps the drag order: it starts at b's input and ends at a's
// output.
TEST_F(BlockLink, DragFromAnInputToAnOutputAddsOneLink) {
  auto a = editor.add(1, 1, 0, 0);
  auto b = editor.add(2, 1, 200, 0);  // inputs at y 18.83 and 41.17
  drag({203, 41}, {{150, 30}, {66, 17}});
  ASSERT_EQ(editor.links.size(), 1u);
  EXPECT_EQ(editor.links[0].source, a.get());
  EXPECT_EQ(editor.links[0].destination, b.get());
  EXPECT_EQ(editor.links[0].source_port, 0);
  EXPECT_EQ(editor.links[0].destination_port, 1);
  EXPECT_EQ(editor.links[0].path.front(), (tb3::point_t{203, 41}));
  EXPECT_EQ(editor.links[0].path.back(), (tb3::point_t{66, 17}));
}

// (266, 17) is b's output, and output-to-output gives no link; the pending path is still cleared.
TEST_F(BlockLink, ReleaseOnAnotherOutputAddsNone) {
  editor.add(1, 1, 0, 0);
  editor.add(1, 1, 200, 0);
  drag({66, 17}, {{150, 30}, {266, 17}});
  EXPECT_TRUE(editor.links.empty());
  EXPECT_TRUE(editor.pending.path.empty());
}

// A click on a block's own output, with no move in between, inserts nothing.
TEST_F(BlockLink, ReleaseOnItsOwnPortAddsNone) {
  editor.add(1, 1, 0, 0);
  click(66, 17);
  EXPECT_TRUE(editor.links.empty());
}

// The first drag ends on empty canvas and leaves `pending.destination` set to b. The second drag
// starts on c's body, so releasing it on a's output must not pair a with that leftover end.
TEST_F(BlockLink, AnEndLeftFromAnEarlierGestureIsNotCompleted) {
  auto a = editor.add(1, 1, 0, 0);
  auto b = editor.add(1, 1, 200, 0);
  auto c = editor.add(1, 1, 0, 100);
  // A drag from b's input that ended on the empty canvas left its end behind.
  drag({203, 17}, {{150, 60}, {150, 70}});
  EXPECT_EQ(editor.pending.destination, b.get());
  // A drag that begins on c's body and ends on a's output draws no link.
  drag({body_x, 100 + body_y}, {{body_x, 60}, {66, 17}});
  EXPECT_TRUE(editor.links.empty());
}

// A drag that starts on a body never sets a source, so releasing on an output inserts nothing and
// `pending.source` stays null.
TEST_F(BlockLink, APendingLinkWithoutEndsIsNeverInserted) {
  editor.add(1, 1, 0, 0);
  auto c = editor.add(1, 1, 0, 100);
  drag({body_x, 100 + body_y}, {{body_x, 60}, {66, 17}});
  EXPECT_TRUE(editor.links.empty());
  EXPECT_EQ(editor.pending.source, nullptr);
}

}  // namespace
