// A block view's size, port centres, drawing, model JSON entry and meta block.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "blocks/blocks.h"
#include "tests/support/recording_painter.h"
#include "tests/ui/modelbuilder/editor_fake.h"
#include "ui/modelbuilder/block_kinds.h"
#include "ui/modelbuilder/view_block.h"

namespace tb3 = selkar::tb3;
using ombrix::test::RecordingPainter;
using ombrix::test::TestBlock;

namespace {

struct size_case {
  const char* name;
  std::uint64_t n_in;
  std::uint64_t n_out;
  float w;
  float h;
};

// The table's heights fit h = 8 + 26 × max(n_in, n_out) at a fixed width of 70. For example, three
// inputs give 8 + 78 = 86, and no ports give 8.
const size_case size_cases[] = {
    {"three_in_one_out", 3, 1, 70, 86}, {"two_in_one_out", 2, 1, 70, 60},
    {"no_ports", 0, 0, 70, 8},          {"sink", 1, 0, 70, 34},
    {"source", 0, 1, 70, 34},           {"more_outputs", 1, 4, 70, 112},
};

class BlockSize : public ::testing::TestWithParam<size_case> {};

TEST_P(BlockSize, FollowsThePortCounts) {
  const auto& c = GetParam();
  TestBlock block(c.n_in, c.n_out);
  EXPECT_EQ(block.properties->w, c.w);
  EXPECT_EQ(block.properties->h, c.h);
  EXPECT_EQ(block.properties->n_in, c.n_in);
  EXPECT_EQ(block.properties->n_out, c.n_out);
}

INSTANTIATE_TEST_SUITE_P(Cases, BlockSize, ::testing::ValuesIn(size_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(BlockConstruction, StartsWithAFreshIdAndDefaults) {
  TestBlock a(1, 1);
  TestBlock b(1, 1);
  // Ids are nonzero and differ between two blocks, and each widget id is 8 characters long and
  // distinct.
  EXPECT_NE(a.properties->id, 0u);
  EXPECT_NE(a.properties->id, b.properties->id);
  EXPECT_EQ(a.widget_id.size(), 8u);
  EXPECT_NE(a.widget_id, b.widget_id);
  EXPECT_EQ(a.state, tb3::ViewBlock::none);
  // Input fields start read-only, and that flag carries ImGui's read-only input bit.
  EXPECT_EQ(a.inports_flags, tb3::ViewBlock::inports_read_only);
  EXPECT_EQ(a.inports_flags & ImGuiInputTextFlags_ReadOnly, ImGuiInputTextFlags_ReadOnly);
  // Every flag starts off, and the label and operators start empty.
  EXPECT_FALSE(a.selected || a.error || a.hovered || a.has_enable_port);
  EXPECT_TRUE(a.label.empty());
  EXPECT_TRUE(a.operators.empty());
}

// With g = 7, a single input in a 34-high block sits at 3.5 + (34 - 7) / 2 = 17. An output's
// centre is 3.5 inside the right side, at 70 - 3.5 = 66.5.
struct port_case {
  const char* name;
  std::uint64_t n_in;
  std::uint64_t n_out;
  bool output;
  // An index of -1 chooses the enable port, which is centred on the top side at x = w / 2 = 35 and
  // y = 3.5.
  std::int16_t index;
  float dx;  // centre relative to the block's corner
  float dy;
};

// g = 7: input i lies at y + (i + 0.5) g + (h - n g) / (n + 1) (i + 1).
const port_case port_cases[] = {
    {"two_inputs_first", 2, 1, false, 0, 3.5f, 3.5f + 46.0f / 3.0f},
    {"two_inputs_second", 2, 1, false, 1, 3.5f, 10.5f + 92.0f / 3.0f},
    {"one_input", 1, 1, false, 0, 3.5f, 17.0f},
    {"three_inputs_last", 3, 1, false, 2, 3.5f, 66.25f},
    {"enable_port", 1, 1, false, -1, 35.0f, 3.5f},
    {"output_of_two_in_one_out", 2, 1, true, 0, 66.5f, 30.0f},
    {"second_of_two_outputs", 1, 2, true, 1, 66.5f, 10.5f + 92.0f / 3.0f},
};

class PortCentre : public ::testing::TestWithParam<port_case> {};

TEST_P(PortCentre, LiesOnTheBlockSide) {
  const auto& c = GetParam();
  TestBlock block(c.n_in, c.n_out);
  block.properties->x = 100.0f;
  block.properties->y = 200.0f;
  // Outputs go through outport_position, while inputs and the enable port go through
  // port_position. The block sits at (100, 200), so the expected values are offsets from there.
  const ImVec2 centre = c.output ? block.outport_position(c.index) : block.port_position(c.index);
  EXPECT_NEAR(centre.x, 100.0f + c.dx, 1e-3);
  EXPECT_NEAR(centre.y, 200.0f + c.dy, 1e-3);
}

INSTANTIATE_TEST_SUITE_P(Cases, PortCentre, ::testing::ValuesIn(port_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// In a 60-high block the gap is (60 - 14) / 3 = 15.33. The inputs therefore sit at 3.5 + 15.33 =
// 18.83 and 10.5 + 30.67 = 41.17.
TEST(PortCentre, TwoInputsAtTheRoundedThirds) {
  TestBlock block(2, 1);
  EXPECT_NEAR(block.port_position(0).y, 18.83f, 0.005f);
  EXPECT_NEAR(block.port_position(1).y, 41.17f, 0.005f);
}

// Drawing: a 1-in 1-out block at (10, 20), 70 x 34, named "add0" with the
// label "+"; ports centred at (13.5, 37) and (76.5, 37). "FG" stands for the
// theme's foreground colour.
struct draw_case {
  const char* name;
  // Either 0 or 1, the two themes the painter is given here.
  int theme;
  std::function<void(TestBlock&)> setup;
  // The expected painter log lines, with "FG" standing for the theme's foreground.
  std::vector<std::string> lines;
};

const std::string plain_ports[] = {
    "fill_rectangle FG 10 33.5 7 7",
    "fill_rectangle FG 73 33.5 7 7",
};
// Each text is measured before it is drawn. At 6 units a character, centred on x 45, "+" starts at
// 42 and "add0" at 33. The name sits below the block at y 54 = 20 + 34.
const std::vector<std::string> label_and_name = {
    "measure_text \"+\" [small]",
    "text FG 42 32 \"+\" [small]",
    "measure_text \"add0\" [small]",
    "text FG 33 54 \"add0\" [small]",
};

// Builds the expected log in order: the head lines, then the two port squares unless ports is
// false, then the label and the name.
std::vector<std::string> lines(std::vector<std::string> head, bool ports = true) {
  if (ports) head.insert(head.end(), std::begin(plain_ports), std::end(plain_ports));
  head.insert(head.end(), label_and_name.begin(), label_and_name.end());
  return head;
}

// The selected or error outline lies 2 units outside the block (8, 18, 74 × 38) with width 1, and
// is drawn before the block's own outline. The error colour depends on the theme, but the
// selection colour does not.
const draw_case draw_cases[] = {
    {"plain_dark", 0, [](TestBlock&) {}, lines({"use_font_small", "rectangle FG 10 20 70 34 2"})},
    {"plain_light", 1, [](TestBlock&) {}, lines({"use_font_small", "rectangle FG 10 20 70 34 2"})},
    {"selected_dark", 0, [](TestBlock& b) { b.selected = true; },
     lines({"use_font_small", "rectangle rgba(1,0.63,0,1) 8 18 74 38 1", "rectangle FG 10 20 70 34 2"})},
    {"selected_light", 1, [](TestBlock& b) { b.selected = true; },
     lines({"use_font_small", "rectangle rgba(1,0.63,0,1) 8 18 74 38 1", "rectangle FG 10 20 70 34 2"})},
    {"error_dark", 0, [](TestBlock& b) { b.error = true; },
     lines({"use_font_small", "rectangle rgba(1,0.32,0.32,1) 8 18 74 38 1", "rectangle FG 10 20 70 34 2"})},
    {"error_light", 1, [](TestBlock& b) { b.error = true; },
     lines({"use_font_small", "rectangle rgba(0.69,0,0.12,1) 8 18 74 38 1", "rectangle FG 10 20 70 34 2"})},
    {"selected_wins_over_error", 0,
     [](TestBlock& b) {
       // With both flags set, the selection colour is the one drawn.
       b.selected = true;
       b.error = true;
     },
     lines({"use_font_small", "rectangle rgba(1,0.63,0,1) 8 18 74 38 1", "rectangle FG 10 20 70 34 2"})},
    {"filled", 0,
     [](TestBlock& b) {
       // A colour with nonzero alpha fills the block before its outline is drawn.
       b.properties->r = 0.25f;
       b.properties->g = 0.5f;
       b.properties->b = 0.75f;
       b.properties->a = 1.0f;
     },
     lines({"use_font_small", "fill_rectangle rgba(0.25,0.5,0.75,1) 10 20 70 34", "rectangle FG 10 20 70 34 2"})},
    {"colour_without_alpha_is_not_filled", 0,
     [](TestBlock& b) {
       // With alpha 0 the block is not filled, even though a colour is set.
       b.properties->r = 0.25f;
       b.properties->a = 0.0f;
     },
     lines({"use_font_small", "rectangle FG 10 20 70 34 2"})},
    {"enable_port", 1, [](TestBlock& b) { b.has_enable_port = true; },
     lines({"use_font_small", "rectangle FG 10 20 70 34 2", "fill_rectangle FG 41.5 20 7 7"})},
    {"port_names", 0,
     [](TestBlock& b) {
       // Named ports draw each square followed by its name, so this case lists the squares itself
       // and passes ports = false. Each name stands 3.5 from its square: "in" at 17 + 3.5, and
       // "out" at 73 - 3.5 - 18.
       b.in_names = {"in"};
       b.out_names = {"out"};
     },
     lines({"use_font_small", "rectangle FG 10 20 70 34 2", "fill_rectangle FG 10 33.5 7 7",
            "measure_text \"in\" [small]", "text FG 20.5 30 \"in\" [small]", "fill_rectangle FG 73 33.5 7 7",
            "measure_text \"out\" [small]",
            "text FG 51.5 30 \"out\" [small]"},
           false)},
};

// The foreground colour strings the painter logs for theme 0 and for theme 1.
std::string foreground(int theme) { return theme == 0 ? "rgba(0.94,0.94,0.94,0.86)" : "rgba(0.11,0.11,0.11,0.96)"; }

class BlockDraw : public ::testing::TestWithParam<draw_case> {};

TEST_P(BlockDraw, FollowsTheOrderAndColours) {
  const auto& c = GetParam();
  TestBlock block(1, 1);
  block.properties->x = 10.0f;
  block.properties->y = 20.0f;
  block.properties->name = "add0";
  block.label = "+";
  c.setup(block);
  RecordingPainter painter(800, 600, c.theme);
  block.draw(painter);
  std::string expected;
  for (std::string line : c.lines) {
    // Only the first "FG" in a line is replaced, because each expected line holds at most one.
    if (const auto at = line.find("FG"); at != std::string::npos) line.replace(at, 2, foreground(c.theme));
    expected += line + "\n";
  }
  // The whole log is compared, so both the calls and their order must match.
  EXPECT_EQ(painter.log(), expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, BlockDraw, ::testing::ValuesIn(draw_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// With no ports, label or name, only the outline is drawn.
TEST(BlockDraw, EmptyLabelAndNameDrawNoText) {
  TestBlock block(0, 0);
  RecordingPainter painter;
  block.draw(painter);
  EXPECT_EQ(painter.count("text"), 0u);
  EXPECT_EQ(painter.count("rectangle"), 1u);
  EXPECT_EQ(painter.count("fill_rectangle"), 0u);
}

// Texts within a room, measured at 6 units a character (code point).
struct fit_case {
  const char* name;
  std::string text;
  double room;
  std::string shown;
  bool port_name = false;  // fitted as a port name, keeping its number
};

// At 6 units a character, "inport1" needs 42. With a room of 30 the longest head is two characters
// plus "..." (5 × 6 = 30). A room of 18 holds only the stops, and 17 holds nothing. A two-byte
// first character is kept whole.
const fit_case fit_cases[] = {
    {"fits_exactly", "inport1", 42, "inport1"},     {"head_and_stops", "inport1", 30, "in..."},
    {"stops_only", "inport1", 18, "..."},           {"nothing", "inport1", 17, ""},
    {"whole_characters", "\xce\x94p_rate", 24, "\xce\x94..."}, {"empty", "", 0, ""},
};

class FitText : public ::testing::TestWithParam<fit_case> {};

TEST_P(FitText, LongestHeadThatFits) {
  const fit_case& c = GetParam();
  RecordingPainter painter;
  const tb3::fitted_text_t fitted =
      c.port_name ? tb3::fit_port_name(painter, c.text, c.room) : tb3::fit_text(painter, c.text, c.room);
  EXPECT_EQ(fitted.text, c.shown);
  // A non-empty result must measure no wider than the room.
  if (!fitted.text.empty()) EXPECT_LE(fitted.size.width, c.room);
}

INSTANTIATE_TEST_SUITE_P(Cases, FitText, ::testing::ValuesIn(fit_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// Port names shortened keep their number.
const fit_case port_name_cases[] = {
    {"fits", "inport1", 42, "inport1", true},      {"head_stops_number", "inport12", 36, "i...12", true},
    {"stops_number", "inport1", 24, "...1", true}, {"number_alone", "inport3", 18, "3", true},
    {"nothing", "inport3", 5, "", true},           {"no_number", "inport", 30, "in...", true},
    {"only_digits", "1234567", 30, "12...", true},
};

// The number is kept after the stops, so "inport12" in 36 gives "i...12", six characters. When the
// stops and the number do not both fit, the number is shown alone. A name with no trailing number,
// or made only of digits, is cut like any other text.
INSTANTIATE_TEST_SUITE_P(PortNames, FitText, ::testing::ValuesIn(port_name_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// A subsystem-like block with an input and an output name on the same row:
// the two names keep apart and inside the block at every width.
class PortNames : public ::testing::TestWithParam<float> {};

TEST_P(PortNames, KeepApartInsideTheBlock) {
  TestBlock block(1, 1);
  block.properties->w = GetParam();
  block.in_names = {"inport1"};
  block.out_names = {"outport1"};
  RecordingPainter painter;
  block.draw(painter);
  // Inputs are drawn first: the input's name, then the output's.
  const auto texts = painter.of("text");
  ASSERT_EQ(texts.size(), 2u);
  // Widths assume one byte per character, which holds for these ASCII names.
  const auto width = [](const std::string& text) { return 6.0 * static_cast<double>(text.size()); };
  EXPECT_GE(texts[0].args[0], 0.0);
  // The input name must end before the output name starts, and the output name must end within the
  // block's width.
  EXPECT_LT(texts[0].args[0] + width(texts[0].text), texts[1].args[0]) << texts[0].text << " " << texts[1].text;
  EXPECT_LE(texts[1].args[0] + width(texts[1].text), GetParam());
}

INSTANTIATE_TEST_SUITE_P(Widths, PortNames, ::testing::Values(70.0f, 100.0f, 140.0f));

// The label: centred in the block; centred between the ports (an input's
// grid step on the left, the outline on the right) when only that room
// holds it; shortened to that room when even that is too small.
struct label_case {
  const char* name;
  std::uint64_t n_in;
  std::uint64_t n_out;
  std::string label;
  std::string shown;
  double x;
  double y;
};

// "LUT" is 18 wide and is centred in the 70 × 86 block at ((70 - 18) / 2, (86 - 10) / 2), since
// text is 10 high. "0.12345678" is 60 wide; centred in the block it would start at 5, inside the
// input's 7-unit step, so it is centred in the 61 units after that step, at 7.5. "0.841471365"
// needs 66 and is cut to 60.
const label_case label_cases[] = {
    {"centred_in_a_three_input_block", 3, 1, "LUT", "LUT", (70.0 - 18.0) / 2.0, (86.0 - 10.0) / 2.0},
    {"centred_between_the_ports", 1, 0, "0.12345678", "0.12345678", 7.0 + (61.0 - 60.0) / 2.0, 12.0},
    {"shortened_between_the_ports", 1, 0, "0.841471365", "0.84147...", 7.0 + (61.0 - 60.0) / 2.0, 12.0},
};

class BlockLabel : public ::testing::TestWithParam<label_case> {};

TEST_P(BlockLabel, FitsItsBlock) {
  const label_case& c = GetParam();
  TestBlock block(c.n_in, c.n_out);
  block.label = c.label;
  RecordingPainter painter;
  block.draw(painter);
  ASSERT_EQ(painter.of("text").size(), 1u);
  const auto text = painter.of("text")[0];
  EXPECT_EQ(text.text, c.shown);
  EXPECT_DOUBLE_EQ(text.args[0], c.x);
  EXPECT_DOUBLE_EQ(text.args[1], c.y);
}

INSTANTIATE_TEST_SUITE_P(Cases, BlockLabel, ::testing::ValuesIn(label_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(BlockJson, AppendsTheEntryUnderItsType) {
  TestBlock block(2, 1, "add");
  block.properties->name = "add0";
  nlohmann::json model;
  // Two calls append two entries to "blocks", creating the array on first use. Each entry maps the
  // block's type to its properties' JSON.
  block.export_json(model);
  block.export_json(model);
  ASSERT_TRUE(model["blocks"].is_array());
  ASSERT_EQ(model["blocks"].size(), 2u);
  nlohmann::json expected;
  block.properties->export_json(expected);
  EXPECT_EQ(model["blocks"][0], nlohmann::json({{"add", expected}}));
}

TEST(BlockJson, RefusesBlocksThatAreNotAList) {
  TestBlock block(1, 1);
  // A "blocks" value that is not an array makes export_json throw nlohmann's type_error, with id
  // 311, out to the caller.
  nlohmann::json model = {{"blocks", 3}};
  try {
    block.export_json(model);
    FAIL() << "no type error";
  } catch (const nlohmann::json::type_error& e) {
    EXPECT_EQ(e.id, 311);
  }
}

TEST(BlockMeta, SharesTheViewsProperties) {
  TestBlock block(2, 1, "add");
  const auto meta = block.create_meta_block();
  ASSERT_NE(meta, nullptr);
  EXPECT_EQ(meta->id(), block.properties->id);
  // The meta block uses the view's own properties object, at the same address, so edits made
  // through either one are seen by both. A type with no block kind gives no meta block.
  EXPECT_EQ(&meta->properties(), block.properties.get());
  TestBlock unknown(1, 1, "no_such_kind");
  EXPECT_EQ(unknown.create_meta_block(), nullptr);
}

TEST(BlockVirtuals, BaseDefaults) {
  TestBlock block(1, 1);
  std::vector<tb3::ViewBlock*> seen;
  // The base for_each visits only the block itself, and find_block finds nothing, not even the
  // block's own id.
  block.for_each([&](tb3::ViewBlock* b) { seen.push_back(b); });
  EXPECT_EQ(seen, std::vector<tb3::ViewBlock*>{&block});
  EXPECT_EQ(block.find_block(block.properties->id), nullptr);
}

}  // namespace

namespace {

// Three named inputs and a named output at several widths: the drawn input
// names differ and each ends with its port's number.
class SubsystemPortNames : public ::testing::TestWithParam<float> {};

TEST_P(SubsystemPortNames, StayDistinguishable) {
  TestBlock block(3, 1);
  block.properties->w = GetParam();
  block.in_names = {"inport1", "inport2", "inport3"};
  block.out_names = {"outport1"};
  RecordingPainter painter;
  block.draw(painter);
  const auto texts = painter.of("text");
  ASSERT_EQ(texts.size(), 4u);
  std::set<std::string> shown;
  for (std::size_t i = 0; i < 3; ++i) {
    ASSERT_FALSE(texts[i].text.empty());
    // Inputs are drawn first, so texts 0 to 2 are the input names. Each must still end in its
    // digit, '1' + i, and all three must differ.
    EXPECT_EQ(texts[i].text.back(), static_cast<char>('1' + i)) << texts[i].text;
    shown.insert(texts[i].text);
  }
  EXPECT_EQ(shown.size(), 3u);
  // Text 3 is the output name, which also ends in its number.
  EXPECT_EQ(texts[3].text.back(), '1') << texts[3].text;
}

INSTANTIATE_TEST_SUITE_P(Widths, SubsystemPortNames, ::testing::Values(70.0f, 100.0f, 140.0f));

// A display's value in a block of some width, at 6 units a character: the
// digits are shortened, never the exponent or the sign.
struct display_draw_case {
  const char* name;
  double value;
  float width;
  const char* shown;
};

// "3.9288e-15" and "-1.235e+06" are 10 characters, or 60 units, in a 70-wide block. At width 40,
// and even at 20, only one digit and the exponent remain ("4e-15"), drawn even when wider than the
// room. At width 100, "1.23457e+06" fits.
const display_draw_case display_draw_cases[] = {
    {"small_value", 3.92877e-15, 70, "3.9288e-15"},  {"negative_million", -1234567, 70, "-1.235e+06"},
    {"narrow_small_value", 3.92877e-15, 40, "4e-15"}, {"too_narrow_for_any", 3.92877e-15, 20, "4e-15"},
    {"short_value", 0.5, 70, "0.5"},                  {"whole", 1234567, 100, "1.23457e+06"},
};

void PrintTo(const display_draw_case& c, std::ostream* os) { *os << c.name; }

class DisplayDraw : public ::testing::TestWithParam<display_draw_case> {};

TEST_P(DisplayDraw, ShortensDigitsKeepingTheExponent) {
  const display_draw_case& c = GetParam();
  const auto block = tb3::make_view_block("display");
  ASSERT_NE(block, nullptr);
  block->properties->w = c.width;
  // The name is cleared so that the value is the block's only text.
  block->properties->name.clear();
  block->set_value(0, var_t(c.value));
  RecordingPainter painter;
  block->draw(painter);
  const auto texts = painter.of("text");
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0].text, c.shown);
}

INSTANTIATE_TEST_SUITE_P(Cases, DisplayDraw, ::testing::ValuesIn(display_draw_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// A constant's expression in a block of some width: a number is shown whole
// when it fits, else with fewer digits by the displays' rule, the exponent
// and the sign kept; any other expression is cut at its end.
struct constant_draw_case {
  const char* name;
  const char* expression;
  float width;
  const char* shown;
};

// A number is shown whole when it fits ("-2.5e-300" at 70); otherwise it loses digits but keeps
// its sign and exponent ("-2e-300" at 50). "1e-300 + x" is not a number alone, so it is cut at its
// end, like "pi / 2 * 1000000".
const constant_draw_case constant_draw_cases[] = {
    {"tiny_negative", "-2.5e-300", 50, "-2e-300"},
    {"tiny_negative_whole", "-2.5e-300", 70, "-2.5e-300"},
    {"small_value", "3.92877e-15", 70, "3.9288e-15"},
    {"many_digits", "0.841471365", 70, "0.841471"},
    {"many_digits_whole", "0.841471365", 100, "0.841471365"},
    {"huge", "1.7976931348623157e308", 70, "1.798e+308"},
    {"short_number", "2", 70, "2"},
    {"expression", "pi / 2 * 1000000", 70, "pi / 2 ..."},
    {"number_then_text", "1e-300 + x", 50, "1e-..."},
};

void PrintTo(const constant_draw_case& c, std::ostream* os) { *os << c.name; }

class ConstantDraw : public ::testing::TestWithParam<constant_draw_case> {};

TEST_P(ConstantDraw, ShortensDigitsKeepingTheExponent) {
  const constant_draw_case& c = GetParam();
  const auto block = tb3::make_view_block("constant");
  ASSERT_NE(block, nullptr);
  block->properties->w = c.width;
  block->properties->name.clear();
  block->properties->properties["expression"].value = std::string(c.expression);
  // update_from_properties makes the view take up the new expression before it draws.
  block->update_from_properties();
  RecordingPainter painter;
  block->draw(painter);
  const auto texts = painter.of("text");
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0].text, c.shown);
}

INSTANTIATE_TEST_SUITE_P(Cases, ConstantDraw, ::testing::ValuesIn(constant_draw_cases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
