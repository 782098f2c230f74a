// A block's right-click menu and its actions: Inports, operators, property
// fields, name, colour, the Format actions, Copy and Delete.
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "tests/ui/modelbuilder/canvas_frames.h"

namespace tb3 = selkar::tb3;
using ombrix::test::CanvasFrames;
using ombrix::test::TestBlock;

namespace {

// Returns the text of a text-kind value, or an empty string for any other kind or for a null text
// pointer.
std::string text_of(const var_t& v) { return v.kind == var_t::k_text && v.value.text ? v.value.text : ""; }

// `entered` is the number passed to `set_inports`; `n_in` is the input count expected afterwards.
struct inports_case {
  const char* name;
  int entered;
  std::uint64_t n_in;
};

// Valid counts run from 1 to 8. Zero becomes 1 and 12 becomes 8. -1 and INT_MIN also become 8,
// because they are treated as large unsigned values and clamped at the top.
const inports_case inports_cases[] = {
    {"above_the_range", 12, 8}, {"zero", 0, 1},     {"negative", -1, 8}, {"int_min", INT_MIN, 8},
    {"lowest", 1, 1},           {"in_range", 3, 3}, {"highest", 8, 8},
};

class Inports : public CanvasFrames, public ::testing::WithParamInterface<inports_case> {};

// The 2-in block is 60 tall, and changing the input count leaves that height unchanged.
TEST_P(Inports, ClampAsUnsigned) {
  const auto& c = GetParam();
  auto a = editor.add(2, 1, 0, 0);
  a->set_inports(c.entered);
  EXPECT_EQ(a->properties->n_in, c.n_in);
  EXPECT_FLOAT_EQ(a->properties->h, 60.0f) << "the height stays";
}

INSTANTIATE_TEST_SUITE_P(Cases, Inports, ::testing::ValuesIn(inports_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// After lowering to 2 inputs, the links into ports 2 and 3 are removed. The links into ports 0 and
// 1 keep their order, and add's outgoing link to src stays.
TEST_F(Inports, LoweringRemovesTheLinksIntoLostInputsOnly) {
  auto add = editor.add(4, 1, 200, 0);
  auto src = editor.add(0, 1, 0, 0);
  for (std::int16_t port = 0; port < 4; ++port) editor.link(src.get(), 0, add.get(), port);
  editor.link(add.get(), 0, src.get(), 0);
  add->set_inports(2);
  ASSERT_EQ(editor.links.size(), 3u);
  EXPECT_EQ(editor.links[0].destination_port, 0);
  EXPECT_EQ(editor.links[1].destination_port, 1);
  EXPECT_EQ(editor.links[2].source, add.get());
}

// The block menu on a 4-in block at (0, 0), 70 x 112.
class BlockMenu : public CanvasFrames {
 protected:
  // Right-clicks the body at (35, 50), inside the 112-tall block, to open its menu.
  std::shared_ptr<TestBlock> open_menu(std::uint64_t n_in = 4) {
    auto block = editor.add(n_in, 1, 0, 0);
    click(35, 50, ImGuiMouseButton_Right);
    return block;
  }
  // A popup is open while ImGui's internal popup stack is non-empty.
  bool popup_open() const { return GImGui->OpenPopupStack.Size > 0; }
  // Clicks the popup item `label`.
  void click_item(const char* label, std::size_t level = 0) {
    ImVec2 at;
    ASSERT_TRUE(find_popup_item(label, at, level)) << label;
    imgui.mouse_move(at.x, at.y);
    press();
    release();
  }
  // Sends one character per frame so the focused field handles each character in its own frame.
  void type(const std::string& text) {
    for (const char c : text) {
      ImGui::GetIO().AddInputCharacter(static_cast<unsigned int>(c));
      frame();
    }
  }
  // Presses A while the first flag of `imgui.modifiers` is held, then releases all modifiers.
  void select_all() {
    imgui.modifiers(true, false, false);
    key(GLFW_KEY_A);
    imgui.modifiers(false, false, false);
  }
  // The press and the release each get their own frame.
  void key(int glfw_key) {
    imgui.key(glfw_key, true);
    frame();
    imgui.key(glfw_key, false);
    frame();
  }
};

// The menu opens on a right click, and the block is left in state `none`. A left click at (10,
// 10), outside the menu, closes it.
TEST_F(BlockMenu, OpensOnARightClickAndHoldsTheBlockStill) {
  auto a = open_menu();
  EXPECT_TRUE(popup_open());
  EXPECT_EQ(a->state, tb3::ViewBlock::none);
  click(10, 10);  // a click outside the menu closes it
  EXPECT_FALSE(popup_open());
}

// After `a.reset()` the editor holds the only reference, so `watch` expiring proves the block was
// destroyed. The canvas records the "Remove block" message in `removed`.
TEST_F(BlockMenu, DeleteRemovesTheBlockThroughTheCanvas) {
  auto a = open_menu();
  std::weak_ptr<TestBlock> watch = a;
  a.reset();
  click_item("Delete");
  EXPECT_EQ(removed, std::vector<std::string>{"Remove block"});
  EXPECT_TRUE(editor.children.empty());
  EXPECT_TRUE(watch.expired());
  frame();  // the frame after the throw is whole
}

// Typing "12" stores 8 once clamped, and links stay at 4 both while typing and after Enter, since
// 8 inputs keep every port. Entering 2 changes `n_in` at once, but the links into ports 2 and 3 go
// only when Enter ends the edit.
TEST_F(BlockMenu, TypedInportsAreClampedAndLinksGoWhenTheEditEnds) {
  auto a = open_menu();
  a->inports_flags = tb3::ViewBlock::inports_editable;
  auto src = editor.add(0, 1, 300, 0);
  for (std::int16_t port = 0; port < 4; ++port) editor.link(src.get(), 0, a.get(), port);
  click_item("Inports");
  type("12");  // passes through 1 on the way
  EXPECT_EQ(a->properties->n_in, 8u);
  EXPECT_EQ(editor.links.size(), 4u);
  key(GLFW_KEY_ENTER);
  EXPECT_EQ(editor.links.size(), 4u);
  click_item("Inports");
  type("2");
  EXPECT_EQ(a->properties->n_in, 2u);
  EXPECT_EQ(editor.links.size(), 4u) << "nothing goes while the number is typed";
  key(GLFW_KEY_ENTER);
  ASSERT_EQ(editor.links.size(), 2u);
  EXPECT_EQ(editor.links[1].destination_port, 1);
}

// The default flags are read-only, so typed input and Enter leave the count at 4.
TEST_F(BlockMenu, ReadOnlyInportsCannotBeTyped) {
  auto a = open_menu();
  ASSERT_EQ(a->inports_flags, tb3::ViewBlock::inports_read_only);
  click_item("Inports");
  type("2");
  key(GLFW_KEY_ENTER);
  EXPECT_EQ(a->properties->n_in, 4u);
}

// Clearing the field and deleting the last character leaves the previous name "gain" in place.
TEST_F(BlockMenu, NameChangesUnlessLeftEmpty) {
  auto a = open_menu();
  click_item("Name");
  select_all();
  type("gain");
  key(GLFW_KEY_ENTER);
  EXPECT_EQ(a->properties->name, "gain");
  click_item("Name");
  select_all();
  key(GLFW_KEY_BACKSPACE);
  EXPECT_EQ(a->properties->name, "gain");
}

// Reset Color sets alpha to 0 on the menu's block and on every other selected block, then closes
// the menu.
TEST_F(BlockMenu, ResetColorClearsTheFillOfTheBlockAndTheSelection) {
  auto other = editor.add(1, 1, 300, 0);
  other->selected = true;
  other->properties->a = 1.0f;
  auto a = open_menu();
  a->properties->a = 1.0f;
  click_item("Reset Color");
  EXPECT_FLOAT_EQ(a->properties->a, 0.0f);
  EXPECT_FLOAT_EQ(other->properties->a, 0.0f);
  EXPECT_FALSE(popup_open());
}

// Field labels are the capitalised key followed by its unit. "portNumber" is not shown as a field.
// Typing "5" in the Fall field stores the text "5" and triggers at least one update.
TEST_F(BlockMenu, PropertyFieldsShowTextValuesWithTheirUnits) {
  auto a = open_menu();
  a->properties->properties["fall"] = {" [sec]", var_t("1")};
  a->properties->properties["portNumber"] = {"", var_t(2047)};
  frame();
  ImVec2 at;
  EXPECT_FALSE(find_popup_item("PortNumber", at));
  click_item("Fall [sec]");
  select_all();
  type("5");
  EXPECT_EQ(text_of(a->properties->properties["fall"].value), "5");
  EXPECT_GT(a->updates, 0);
}

// "##l" and "##r" are the hidden-label arrows. Stepping left from index 0 stays at 0, and two
// right steps reach index 2, whose text "nand" is stored in the "operator" property.
TEST_F(BlockMenu, OperatorArrowsStepWithinTheList) {
  auto a = open_menu();
  a->operators = {"and", "or", "nand", "nor"};
  a->properties->properties["operator"] = {"", var_t("and")};
  frame();
  click_item("##l");
  EXPECT_EQ(a->operator_index, 0);
  click_item("##r");
  click_item("##r");
  EXPECT_EQ(a->operator_index, 2);
  EXPECT_EQ(text_of(a->properties->properties["operator"].value), "nand");
  ImVec2 at;
  EXPECT_FALSE(find_popup_item("Fall [sec]", at)) << "operator kinds show no property fields";
}

// The right-clicked block at x 0 is the reference, so Align Left moves the selected block to x 0
// and leaves its y unchanged.
TEST_F(BlockMenu, FormatSubmenuAlignsTheSelection) {
  auto other = editor.add(1, 1, 300, 40);
  other->selected = true;
  open_menu();
  click_item("Format");
  click_item("Align Left", 1);
  EXPECT_FLOAT_EQ(other->properties->x, 0.0f);
  EXPECT_FLOAT_EQ(other->properties->y, 40.0f);
}

// `start` is the index before the call, `chosen` is passed to `set_operator`, and `index` and
// `stored` are the expected results.
struct operator_case {
  const char* name;
  int start;
  int chosen;
  int index;
  const char* stored;
};

// The chosen index is clamped into 0..3 (-1 becomes 0, 4 becomes 3), and the starting index has no
// effect. The stored text is the list entry at the clamped index.
const operator_case operator_cases[] = {
    {"third_from_first", 0, 2, 2, "nand"},
    {"third_from_last", 3, 2, 2, "nand"},
    {"below_the_list", 0, -1, 0, "and"},
    {"above_the_list", 3, 4, 3, "nor"},
    {"first", 2, 0, 0, "and"},
};

class Operators : public ::testing::TestWithParam<operator_case> {};

TEST_P(Operators, StoreTheChosenText) {
  const auto& c = GetParam();
  ombrix::test::EditorFake editor;
  TestBlock block(2, 1, "logical");
  block.operators = {"and", "or", "nand", "nor"};
  block.properties->properties["operator"] = {"", var_t("or")};
  block.operator_index = c.start;
  block.set_operator(c.chosen);
  EXPECT_EQ(block.operator_index, c.index);
  EXPECT_EQ(text_of(block.properties->properties["operator"].value), c.stored);
  // Each `set_operator` call triggers exactly one update.
  EXPECT_EQ(block.updates, 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, Operators, ::testing::ValuesIn(operator_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// Format actions: the reference block R at (100, 100), 70 x 34; the selection
// is a list of (x, y, w, h); R itself takes part when it is selected.
struct format_case {
  // `before` and `after` are listed in the same order, one (x, y, w, h) per selected block other
  // than R.
  const char* name;
  tb3::ViewBlock::format_t format;
  bool reference_selected;
  std::vector<std::array<float, 4>> before;
  std::vector<std::array<float, 4>> after;
};

// R spans 100..170 in x and 100..134 in y. Centring: 135 - 30 / 2 = 120. Right: 170 - 30 = 140.
// Vertical centre: 117 - 5 = 112. Bottom: 134 - 10 = 124. Distribution keeps the outer blocks and
// spreads the free space evenly. In x: span 0..470, widths 210, free 260, gap 130, so the middle
// block lands at 70 + 130 = 200. In y: span 0..320, heights 60, gap 130, so the middle block lands
// at 10 + 130 = 140.
const format_case format_cases[] = {
    {"align_horz_center", tb3::ViewBlock::align_horz_center, false, {{0, 0, 30, 10}}, {{120, 0, 30, 10}}},
    {"align_left", tb3::ViewBlock::align_left, false, {{0, 7, 30, 10}}, {{100, 7, 30, 10}}},
    {"align_right", tb3::ViewBlock::align_right, false, {{0, 0, 30, 10}}, {{140, 0, 30, 10}}},
    {"align_vert_center", tb3::ViewBlock::align_vert_center, false, {{5, 0, 30, 10}}, {{5, 112, 30, 10}}},
    {"align_top", tb3::ViewBlock::align_top, false, {{5, 0, 30, 10}}, {{5, 100, 30, 10}}},
    {"align_bottom", tb3::ViewBlock::align_bottom, false, {{5, 0, 30, 10}}, {{5, 124, 30, 10}}},
    {"match_size", tb3::ViewBlock::match_size, false, {{5, 6, 30, 10}}, {{5, 6, 70, 34}}},
    {"match_height", tb3::ViewBlock::match_height, false, {{5, 6, 30, 10}}, {{5, 6, 30, 34}}},
    {"match_width", tb3::ViewBlock::match_width, false, {{5, 6, 30, 10}}, {{5, 6, 70, 10}}},
    {"distribute_horizontally",
     tb3::ViewBlock::distribute_horizontally,
     false,
     {{400, 0, 70, 34}, {0, 9, 70, 34}, {100, 3, 70, 34}},
     {{400, 0, 70, 34}, {0, 9, 70, 34}, {200, 3, 70, 34}}},
    {"distribute_vertically",
     tb3::ViewBlock::distribute_vertically,
     false,
     {{0, 0, 70, 10}, {0, 50, 70, 30}, {0, 300, 70, 20}},
     {{0, 0, 70, 10}, {0, 140, 70, 30}, {0, 300, 70, 20}}},
    {"distribute_two_does_nothing",
     tb3::ViewBlock::distribute_horizontally,
     false,
     {{0, 0, 70, 34}, {100, 0, 70, 34}},
     {{0, 0, 70, 34}, {100, 0, 70, 34}}},
    {"distribute_with_the_reference",
     tb3::ViewBlock::distribute_horizontally,
     true,
     {{0, 0, 70, 34}, {400, 0, 70, 34}},
     {{0, 0, 70, 34}, {400, 0, 70, 34}}},
};

class Format : public ::testing::TestWithParam<format_case> {};

// R is `children[0]`, so `after[i]` is compared with `children[i + 1]`. The unselected block added
// last must keep its (7, 7, 70, 34), and no format action may push an undo step.
TEST_P(Format, AppliesToTheSelectedBlocks) {
  const auto& c = GetParam();
  ombrix::test::EditorFake editor;
  auto r = editor.add(1, 1, 100, 100);
  r->selected = c.reference_selected;
  for (const auto& g : c.before) {
    auto b = editor.add(1, 1, g[0], g[1]);
    b->properties->w = g[2];
    b->properties->h = g[3];
    b->selected = true;
  }
  auto unselected = editor.add(1, 1, 7, 7);
  switch (c.format) {
    case tb3::ViewBlock::distribute_horizontally:
    case tb3::ViewBlock::distribute_vertically:
      r->on_menu_format_distr(c.format);
      break;
    case tb3::ViewBlock::match_size:
    case tb3::ViewBlock::match_height:
    case tb3::ViewBlock::match_width:
      r->on_menu_format_match(c.format);
      break;
    default:
      r->on_menu_format_align(c.format);
  }
  for (std::size_t i = 0; i < c.after.size(); ++i) {
    const auto& p = *editor.children[i + 1]->properties;
    EXPECT_EQ((std::array<float, 4>{p.x, p.y, p.w, p.h}), c.after[i]) << "block " << i;
  }
  const auto& q = *unselected->properties;
  EXPECT_EQ((std::array<float, 4>{q.x, q.y, q.w, q.h}), (std::array<float, 4>{7, 7, 70, 34}));
  EXPECT_EQ(selkar::undo::size(), 0u) << "format actions push no undo";
}

INSTANTIATE_TEST_SUITE_P(Cases, Format, ::testing::ValuesIn(format_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// With R selected it counts as one of the three blocks, and R is the one that lands at 200, midway
// between 0 and 400.
TEST(FormatDistribute, WithTheReferenceSelectedItMovesToo) {
  ombrix::test::EditorFake editor;
  auto r = editor.add(1, 1, 100, 0);
  auto left = editor.add(1, 1, 0, 0);
  auto right = editor.add(1, 1, 400, 0);
  r->selected = left->selected = right->selected = true;
  r->on_menu_format_distr(tb3::ViewBlock::distribute_horizontally);
  EXPECT_FLOAT_EQ(r->properties->x, 200.0f);
  EXPECT_FLOAT_EQ(left->properties->x, 0.0f);
  EXPECT_FLOAT_EQ(right->properties->x, 400.0f);
}

// Both selected blocks are rerouted in child order after aligning to R's top.
TEST(FormatAlign, ReroutesEveryMovedBlock) {
  ombrix::test::EditorFake editor;
  auto r = editor.add(1, 1, 100, 0);
  auto a = editor.add(1, 1, 0, 0);
  auto b = editor.add(1, 1, 0, 50);
  a->selected = b->selected = true;
  r->on_menu_format_align(tb3::ViewBlock::align_top);
  EXPECT_EQ(editor.routed, (std::vector<tb3::ViewBlock*>{a.get(), b.get()}));
}

// Setting the colour gives R alpha 1 and copies R's r, g, b and alpha 1 to the selected a. The
// unselected b keeps alpha 0.
TEST(MenuColour, SetCopiesTheColourToTheSelection) {
  ombrix::test::EditorFake editor;
  auto r = editor.add(1, 1, 0, 0);
  auto a = editor.add(1, 1, 100, 0);
  auto b = editor.add(1, 1, 200, 0);
  a->selected = true;
  r->properties->r = 0.2f;
  r->properties->g = 0.4f;
  r->properties->b = 0.6f;
  r->on_menu_color_set();
  EXPECT_FLOAT_EQ(r->properties->a, 1.0f);
  EXPECT_EQ((std::array<float, 4>{a->properties->r, a->properties->g, a->properties->b, a->properties->a}),
            (std::array<float, 4>{0.2f, 0.4f, 0.6f, 1.0f}));
  EXPECT_FLOAT_EQ(b->properties->a, 0.0f);
}

// `on_menu_delete` must throw `control_t` carrying "Remove block"; if it returns normally, the
// FAIL line reports that.
TEST(MenuDelete, ThrowsRemoveBlock) {
  TestBlock block(1, 1);
  try {
    block.on_menu_delete();
    FAIL() << "no exception";
  } catch (const trenka::exc::control_t& e) {
    EXPECT_STREQ(e.what(), "Remove block");
  }
}

}  // namespace
