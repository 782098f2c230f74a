/*
 * Drives drag_point_t through scripted sequences of drag messages and checks what take() returns
 * at each take step. enter starts a new drag, position records the last point, drop fixes the
 * point that take hands over, and leave forgets the drag. take returns the dropped point once,
 * then nullopt. Each case lists its steps in the order the messages arrive.
 */
#include "ui/shell/drag_drop_point.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using selkar::point_2i;
using selkar::xdnd::drag_point_t;

// One drag message as the look-ahead meets it.
struct step_t {
  enum kind_t { enter, position, drop, leave, take } kind;
  point_2i root;
  // This field is used only by take steps; the other steps leave it empty.
  std::optional<point_2i> taken;  // take: what it hands over
};

// These builders fill only the fields their kind uses.
step_t enter() { return {step_t::enter, {}, {}}; }
step_t position(int x, int y) { return {step_t::position, {x, y}, {}}; }
step_t drop() { return {step_t::drop, {}, {}}; }
step_t leave() { return {step_t::leave, {}, {}}; }
step_t take(std::optional<point_2i> taken) { return {step_t::take, {}, taken}; }

struct case_t {
  const char* name;
  std::vector<step_t> steps;
};

class DragPoint : public ::testing::TestWithParam<case_t> {};

TEST_P(DragPoint, TheDropKeepsTheLastPositionBeforeIt) {
  drag_point_t drag;
  // The step index is printed with a failing take, so a failure points to the step that broke.
  int i = 0;
  for (const step_t& s : GetParam().steps) {
    switch (s.kind) {
      case step_t::enter: drag.enter(); break;
      case step_t::position: drag.position(s.root); break;
      case step_t::drop: drag.drop(); break;
      case step_t::leave: drag.leave(); break;
      // nullopt here means take() must have no point to hand over at this step.
      case step_t::take: EXPECT_EQ(drag.take(), s.taken) << "step " << i; break;
    }
    ++i;
  }
}

// Positions that arrive after a drop do not move its point. A leave or a new enter throws away any
// point that was never taken. A point handed over once is not handed over again.
INSTANTIATE_TEST_SUITE_P(
    Cases, DragPoint,
    ::testing::Values(case_t{"LastPositionWins",
                             {enter(), position(10, 20), position(700, 400), drop(), take(point_2i{700, 400})}},
                      case_t{"TakenOnce", {enter(), position(5, 6), drop(), take(point_2i{5, 6}), take(std::nullopt)}},
                      // The drop callback comes after more drag messages were queued.
                      case_t{"PositionsAfterTheDropChangeNothing",
                             {enter(), position(1, 2), drop(), position(3, 4), take(point_2i{1, 2})}},
                      case_t{"NoDropNoPoint", {enter(), position(1, 2), take(std::nullopt)}},
                      case_t{"ADropWithoutAPositionHasNoPoint", {enter(), drop(), take(std::nullopt)}},
                      // A drag that left: its positions do not place a later drop.
                      case_t{"LeftDragForgotten", {enter(), position(1, 2), leave(), drop(), take(std::nullopt)}},
                      // A new drag: nothing of the one before, dropped and never taken, counts.
                      case_t{"NewDragForgetsAnUntakenDrop",
                             {enter(), position(1, 2), drop(), enter(), position(8, 9), take(std::nullopt)}},
                      case_t{"SecondDragOwnPoint",
                             {enter(), position(1, 2), drop(), take(point_2i{1, 2}), enter(), position(65535, 0),
                              drop(), take(point_2i{65535, 0})}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
