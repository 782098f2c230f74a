/*
 * Replays frames of pointer input against a fresh four-row tree and checks which rows end up
 * selected. For each step, play marks the hovered row, runs Tree::deselect_pass, then the row's
 * on_click or on_menu_open, then Tree::end_rows. This is the order the panel's drawing uses, and
 * changing it changes the results. The names of the selected rows are joined in pre-order into one
 * string, so "ab" means a and b. Node::anchor, menu_active and deselect_countdown are static and
 * survive from case to case, so SetUp resets all three before each.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/workspace/tree.h"

namespace {

namespace tb4 = selkar::tb4;

// One frame of user input over the rows "a" (with child "a1"), "b", "c".
enum class input_t { click, shift_click, empty_click, menu, menu_release, countdown, idle };

struct step_t {
  input_t input;
  std::string row;  // the row under the pointer, if any
};

struct selection_case_t {
  std::string label;
  std::vector<step_t> steps;
  std::string selected;  // selected rows in pre-order
};

// The search is depth-first and returns the first row with that name, or null when there is none.
tb4::Node* row_named(tb4::Node& parent, const std::string& name) {
  for (auto& child : parent.children) {
    if (child.name == name) return &child;
    if (auto* found = row_named(child, name)) return found;
  }
  return nullptr;
}

// Exactly one row ends up hovered, and none when hovered is null. Every other row is cleared, so
// no hover is left over from an earlier step.
void set_hovered(tb4::Node& parent, const tb4::Node* hovered) {
  for (auto& child : parent.children) {
    child.hovered = &child == hovered;
    set_hovered(child, hovered);
  }
}

void selected(const tb4::Node& parent, std::string& out) {
  for (const auto& child : parent.children) {
    if (child.selected) out += child.name;
    selected(child, out);
  }
}

// Plays the frames as the panel's drawing does: deselection pass, then the
// row's own reaction, then the end of the press.
std::string play(const std::vector<step_t>& steps) {
  tb4::Tree tree;
  auto* a = tree.root.add("a", "a", "a", "a", "TimeSeries", 0x81);
  a->add("a1", "a1", "a1", "a1", "TimeSeries", 0x81);
  tree.root.add("b", "b", "b", "b", "TimeSeries", 0x81);
  tree.root.add("c", "c", "c", "c", "TimeSeries", 0x81);
  for (const auto& step : steps) {
    tb4::Node* row = step.row.empty() ? nullptr : row_named(tree.root, step.row);
    set_hovered(tree.root, row);
    // Every input except a held menu press and idle counts as a release in this frame.
    const bool released = step.input != input_t::menu && step.input != input_t::idle;
    const bool shift = step.input == input_t::shift_click;
    // A countdown step sets deselect_countdown to 2 and passes released as false. In the last
    // case, this alone leaves only c of the four shift-clicked rows selected.
    if (step.input == input_t::countdown) tb4::Node::deselect_countdown = 2;
    tree.deselect_pass(released && step.input != input_t::countdown, shift);
    if (row != nullptr && (step.input == input_t::click || step.input == input_t::shift_click)) row->on_click(shift);
    if (row != nullptr && (step.input == input_t::menu || step.input == input_t::menu_release)) row->on_menu_open();
    // end_rows is told whether the menu press is still held. This is true only for the menu input,
    // not for menu_release.
    tb4::Tree::end_rows(step.input == input_t::menu);
  }
  std::string out;
  selected(tree.root, out);
  return out;
}

class Selection : public ::testing::TestWithParam<selection_case_t> {
 protected:
  void SetUp() override {
    tb4::Node::anchor = {};
    tb4::Node::menu_active = false;
    tb4::Node::deselect_countdown = -1;
  }
};

TEST_P(Selection, FollowsTheClicks) { EXPECT_EQ(play(GetParam().steps), GetParam().selected); }

using I = input_t;

// Each case is named by its label. In the multiple mode that shift-clicks start, a menu on c adds
// c to b. After a plain click, a menu on c replaces b.
INSTANTIATE_TEST_SUITE_P(
    Frames, Selection,
    ::testing::Values(
        selection_case_t{"nothing", {{I::idle, ""}}, ""}, selection_case_t{"plain_click", {{I::click, "b"}}, "b"},
        selection_case_t{"plain_click_replaces", {{I::click, "b"}, {I::click, "a1"}, {I::idle, ""}}, "a1"},
        selection_case_t{"shift_click_adds", {{I::click, "b"}, {I::shift_click, "a"}, {I::idle, ""}}, "ab"},
        selection_case_t{
            "shift_click_removes", {{I::click, "b"}, {I::shift_click, "a"}, {I::shift_click, "b"}, {I::idle, ""}}, "a"},
        selection_case_t{"click_on_empty_space", {{I::click, "b"}, {I::shift_click, "c"}, {I::empty_click, ""}}, ""},
        selection_case_t{"plain_click_leaves_multiple",
                         {{I::shift_click, "a"}, {I::shift_click, "c"}, {I::click, "b"}, {I::idle, ""}},
                         "b"},
        selection_case_t{"menu_replaces_in_single_mode", {{I::click, "b"}, {I::menu, "c"}, {I::idle, ""}}, "c"},
        selection_case_t{"menu_adds_in_multiple_mode",
                         {{I::shift_click, "b"}, {I::menu, "c"}, {I::menu_release, "c"}, {I::idle, ""}},
                         "bc"},
        selection_case_t{"countdown_deselects_three_rows",
                         {{I::shift_click, "a"},
                          {I::shift_click, "a1"},
                          {I::shift_click, "b"},
                          {I::shift_click, "c"},
                          {I::countdown, ""}},
                         "c"}),
    [](const auto& info) { return info.param.label; });

}  // namespace
