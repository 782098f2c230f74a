// Between the views and the block library: time texts read and printed, the
// global model rebuilt from the views and written back, the verdict of
// processing with its message and marks, and a run shown in the views.
#include "ui/modelbuilder/view_model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "blocks/blocks.h"
#include "tests/ui/modelbuilder/run_model.h"
#include "ui/modelbuilder/view_block_subsys.h"
#include "ui/shell/status.h"

namespace tb3 = selkar::tb3;
using ombrix::test::connect;
using ombrix::test::drop;
using ombrix::test::drop_subsystem;
using ombrix::test::set_text;

namespace {

// Each of these texts must match what ViewModel shows character for character, because the status
// text is compared with EXPECT_EQ in the verdict table, the processing cases and the run tests.
constexpr const char* loop_message = "Algebraic loop detected.";
constexpr const char* period_message = "Sampling period must be greater than zero.";
constexpr const char* range_message = "Initial time must be less than final time.";
constexpr const char* unknown_message = "Unknown error during model meta-processing.";

// ---- time texts ------------------------------------------------------------

struct parse_case_t {
  const char* text;
  double value;  // NaN: no number
};

// The fixture holds no state; each case is a text and the double parse_time should give for it.
class ParseTime : public ::testing::TestWithParam<parse_case_t> {};

// Only a leading number counts. "2.5 s" reads 2.5, and "1e" reads 1.0 because the dangling
// exponent is dropped. "0x10" reads 0.0, so hexadecimal is not taken. A leading space, a plus
// sign, an empty text and the out-of-range "1e400" all give NaN.
TEST_P(ParseTime, ReadsTheNumberAtTheStart) {
  const double got = tb3::ViewModel::parse_time(GetParam().text);
  // NaN never compares equal to itself, so a NaN case is checked with isnan, and the value read is
  // streamed out if it fails.
  if (std::isnan(GetParam().value)) {
    EXPECT_TRUE(std::isnan(got)) << got;
  } else {
    // Exact equality is meant: "1e-3" and 0.001 are the same double, so no tolerance is used.
    EXPECT_EQ(got, GetParam().value);
  }
}

// NAN comes from <cmath>; naming it once keeps the case lists short, and it is reused by
// PrintTime.
constexpr double nan_value = NAN;
// The "+1" case matters later: the processing case start_with_plus relies on a plus sign giving
// NaN.
INSTANTIATE_TEST_SUITE_P(Texts, ParseTime,
                         ::testing::Values(parse_case_t{"1e-3", 0.001}, parse_case_t{"2.5 s", 2.5},
                                           parse_case_t{"10", 10.0}, parse_case_t{"-4", -4.0}, parse_case_t{".5", 0.5},
                                           parse_case_t{"1e", 1.0}, parse_case_t{"0x10", 0.0},
                                           parse_case_t{"abc", nan_value}, parse_case_t{"", nan_value},
                                           parse_case_t{" 1", nan_value}, parse_case_t{"+1", nan_value},
                                           parse_case_t{"1e400", nan_value}));

// Pairs a double with the exact text print_time must produce for it.
struct print_case_t {
  double value;
  const char* text;
};

class PrintTime : public ::testing::TestWithParam<print_case_t> {};

// The fields show the shortest text that reads back as the model's own double.
TEST_P(PrintTime, PrintsTheShortestTextThatReadsBack) {
  const std::string text = tb3::ViewModel::print_time(GetParam().value);
  EXPECT_EQ(text, GetParam().text);
  // Reading the printed text back must give the same double, so no printed form loses precision;
  // for NaN, the printed "nan" must read back as NaN again.
  const double back = tb3::ViewModel::parse_time(text);
  if (std::isnan(GetParam().value)) {
    EXPECT_TRUE(std::isnan(back)) << back;
  } else {
    EXPECT_EQ(back, GetParam().value);
  }
}

// 1/3 needs 16 digits, while the largest double needs 17. Exponent form appears for 1e20, 1e-05
// and 1.7e9, with a sign and two digits, as "1.7e+09". 123456789, 1234567 and 0.001 stay fixed.
// 1.7e9 + 0.25 must stay fixed as "1700000000.25" to keep all its digits.
INSTANTIATE_TEST_SUITE_P(Values, PrintTime,
                         ::testing::Values(print_case_t{0.001, "0.001"}, print_case_t{1e-05, "1e-05"},
                                           print_case_t{10.0, "10"}, print_case_t{0.1, "0.1"},
                                           print_case_t{1e20, "1e+20"}, print_case_t{-2.5, "-2.5"},
                                           print_case_t{123456789.0, "123456789"},
                                           print_case_t{1234567.0, "1234567"},
                                           print_case_t{1.0 / 3.0, "0.3333333333333333"},
                                           print_case_t{1.7e9, "1.7e+09"},
                                           print_case_t{1.7e9 + 0.25, "1700000000.25"},
                                           print_case_t{1.7e9 + 1234.5, "1700001234.5"},
                                           print_case_t{-1.0 / 3.0e300, "-3.333333333333333e-301"},
                                           print_case_t{5e-324, "5e-324"},
                                           print_case_t{1.7976931348623157e308, "1.7976931348623157e+308"},
                                           print_case_t{nan_value, "nan"}));

// ---- the verdict table -------------------------------------------------------

struct code_case_t {
  // A plain int, so negative and unassigned codes can be listed beside the known ones.
  int code;
  // 255 is the result for every code the table treats as unknown.
  int result;
  const char* message;
  // The marking mark_of gives the blocks for this code.
  tb3::mark_t mark;
};

class Verdict : public ::testing::TestWithParam<code_case_t> {};

TEST_P(Verdict, GivesResultMessageAndMarks) {
  // The cast lets codes with no meaning, such as -1 and 127, reach verdict_of and mark_of.
  const auto code = static_cast<result_t>(GetParam().code);
  // verdict_of and mark_of are separate lookups; each row checks that they agree on the same code.
  const tb3::verdict_t verdict = tb3::ViewModel::verdict_of(code);
  EXPECT_EQ(verdict.result, GetParam().result);
  EXPECT_EQ(verdict.message, GetParam().message);
  EXPECT_EQ(tb3::ViewModel::mark_of(code), GetParam().mark);
}

using tb3::mark_t;
// Code 0 is success, with an empty message and no mark. 1 marks in_loop, 6 marks disconnected, and
// most block faults mark has_error. The time codes 14 and 15 carry a message but mark nothing.
// Codes 5, 8, 16, -1 and 127 all collapse to 255 with the unknown message.
INSTANTIATE_TEST_SUITE_P(
    Codes, Verdict,
    ::testing::Values(code_case_t{0, 0, "", mark_t::none}, code_case_t{1, 1, loop_message, mark_t::in_loop},
                      code_case_t{2, 2, "Disconnected 'cast' block.", mark_t::has_error},
                      code_case_t{3, 3, "Disconnected 'from' block.", mark_t::has_error},
                      code_case_t{4, 4, "Disconnected 'goto' block.", mark_t::has_error},
                      code_case_t{5, 255, unknown_message, mark_t::none},
                      code_case_t{6, 6, "Disconnected port.", mark_t::disconnected},
                      code_case_t{7, 7, "Invalid 'target' value: it's used by another block.", mark_t::has_error},
                      code_case_t{8, 255, unknown_message, mark_t::none},
                      code_case_t{9, 9, "Dimensions mismatch.", mark_t::has_error},
                      code_case_t{10, 10, "Inports count must be equal to or less than 8.", mark_t::has_error},
                      code_case_t{11, 11, "Invalid properties value.", mark_t::has_error},
                      code_case_t{12, 12, "Invalid Python expression (type-cast error).", mark_t::has_error},
                      code_case_t{13, 13, "Invalid Python expression (evaluation error).", mark_t::has_error},
                      code_case_t{14, 14, period_message, mark_t::none},
                      code_case_t{15, 15, range_message, mark_t::none},
                      code_case_t{16, 255, unknown_message, mark_t::none},
                      code_case_t{-1, 255, unknown_message, mark_t::none},
                      code_case_t{127, 255, unknown_message, mark_t::none}));

// A meta model that answers one code and builds nothing.
class CodeMeta final : public trenka::IMetaModel {
 public:
  // The stored code is all that process will ever answer.
  explicit CodeMeta(result_t code) : code_(code) {}
  // Only the block list is emptied; the properties pointer is kept.
  void clear() override { blocks_.clear(); }
  void set_properties(std::shared_ptr<trenka::PropertiesModel> p) override { properties_ = std::move(p); }
  std::shared_ptr<trenka::PropertiesModel> properties() const override { return properties_; }
  // properties_ starts empty and is dereferenced here, so get_property and set_property are only
  // usable after set_properties.
  const var_t& get_property(std::string_view key) const override { return properties_->get(key); }
  void set_property(std::string_view key, var_t value) override { properties_->set(key, std::move(value)); }
  // Every block is accepted with 0, but find_block never finds one, so nothing inserted can be
  // looked up.
  result_t insert_block(std::unique_ptr<trenka::IMetaBlock>&& block) override {
    blocks_.push_back(std::move(block));
    return 0;
  }
  trenka::IMetaBlock* find_block(std::uint64_t) override { return nullptr; }
  block_list_t::iterator begin() override { return blocks_.begin(); }
  block_list_t::iterator end() override { return blocks_.end(); }
  std::uint64_t tier_count() const override { return 1; }
  std::uint64_t zone_count() const override { return 1; }
  // The result ignores the blocks, which lets a test hand ViewModel codes the real library would
  // not give for the views.
  result_t process() override { return code_; }
  // Building always succeeds and leaves the exec model untouched.
  result_t build(trenka::IExecModel*) override { return 0; }

 private:
  result_t code_;
  block_list_t blocks_;
  std::shared_ptr<trenka::PropertiesModel> properties_;
};

// ---- models through the library ---------------------------------------------

class ModelFixture : public ::testing::Test {
 protected:
  // Each test gets a fresh root from setup_as_main and keeps its own shared pointer to it. is_main
  // is replaced by a lambda that always answers true. Status is cleared so shown() starts empty.
  void SetUp() override {
    tb3::setup_as_main();
    root = tb3::root_subsystem;
    selkar::Status::is_main = [] { return true; };
    selkar::Status::clear();
  }
  // Both globals are reset and is_main is restored to nullptr, so the next test starts with no
  // views and no global model.
  void TearDown() override {
    selkar::Status::is_main = nullptr;
    tb3::root_subsystem.reset();
    tb3::global_model.reset();
  }

  // for_each reaches nested views too (see MetaModelHoldsEveryViewWithTheRoot). Names are gathered
  // into a set, so the comparison ignores order.
  std::set<std::string> marked() const {
    std::set<std::string> names;
    root->for_each([&](tb3::ViewBlock* v) {
      if (v->error) names.insert(v->properties->name);
    });
    return names;
  }

  // The message shown, "" when none.
  static std::string shown() { return selkar::Status::showing() ? selkar::Status::text() : std::string(); }

  std::shared_ptr<tb3::ViewBlockSubSys> root;
};

// constant0 -> add0.0; add0 -> sin0 -> add0.1; add0 -> display0. With
// `memory`, sin0 feeds add0 through memory0 and nothing loops.
void loop_model(tb3::ViewBlockSubSys& root, bool memory) {
  // drop names each block by type plus a count kept per container, so a fresh root gets constant0,
  // add0, sin0 and display0; these are the names marked() reports.
  auto c = drop(root, "constant");
  auto a = drop(root, "add");
  auto s = drop(root, "sin");
  auto d = drop(root, "display");
  connect(root, c.get(), 0, a.get(), 0);
  connect(root, a.get(), 0, s.get(), 0);
  connect(root, a.get(), 0, d.get(), 0);
  if (memory) {
    // The memory block takes sin0's output and drives add0 input 1, which breaks the direct cycle.
    auto m = drop(root, "memory");
    connect(root, s.get(), 0, m.get(), 0);
    connect(root, m.get(), 0, a.get(), 1);
  } else {
    connect(root, s.get(), 0, a.get(), 1);
  }
}

// A block of `type` (its "target" set when given) feeding a display.
std::shared_ptr<tb3::ViewBlock> into_display(tb3::ViewBlockSubSys& root, const char* type,
                                             const char* target = nullptr) {
  auto block = drop(root, type);
  // The target text is set before the block is wired, so processing sees it along with the link.
  if (target != nullptr) set_text(*block, "target", target);
  // Only the fed block is returned; the display is reached only through the views.
  connect(root, block.get(), 0, drop(root, "display").get(), 0);
  return block;
}

struct model_case_t {
  const char* name;
  // The order is start, end, period, as standard {"0", "10", "1"} shows.
  tb3::time_texts_t texts;
  // Fills the root before processing; empty_model leaves it bare.
  std::function<void(tb3::ViewBlockSubSys&)> build;
  int result;
  const char* message;
  // The names of the views expected to have error set afterwards.
  std::set<std::string> marked;
};

// Mixes the view fixture with a model_case_t parameter, so each case gets a fresh root.
class Processing : public ModelFixture, public ::testing::WithParamInterface<model_case_t> {};

TEST_P(Processing, ShowsTheVerdictAndMarksItsBlocks) {
  const model_case_t& c = GetParam();
  c.build(*root);
  // A new empty meta model for each case, so no blocks carry over between cases.
  const auto meta = trenka::create_empty_meta_model();
  EXPECT_EQ(tb3::ViewModel::process(*meta, c.texts), c.result);
  EXPECT_EQ(shown(), c.message);
  EXPECT_EQ(marked(), c.marked);
}

// Start 0, end 10, period 1: times that pass both time checks.
const tb3::time_texts_t standard{"0", "10", "1"};
const auto empty_model = [](tb3::ViewBlockSubSys&) {};

// period_zero uses the looping model yet returns 14 with no marks, so the time checks run before
// the loop check. NaN start or end gives 15 and a NaN period gives 14. In disconnected_port,
// add0's input 1 stays open. Case names become test name suffixes.
INSTANTIATE_TEST_SUITE_P(
    Models, Processing,
    ::testing::Values(
        model_case_t{"empty", standard, empty_model, 0, "", {}},
        model_case_t{"period_zero", {"0", "10", "0"}, [](auto& r) { loop_model(r, false); }, 14, period_message, {}},
        model_case_t{"start_after_end", {"5", "1", "1"}, empty_model, 15, range_message, {}},
        model_case_t{"start_not_a_number", {"abc", "10", "1"}, empty_model, 15, range_message, {}},
        model_case_t{"start_with_plus", {"+1", "10", "1"}, empty_model, 15, range_message, {}},
        model_case_t{"end_not_a_number", {"0", "end", "1"}, empty_model, 15, range_message, {}},
        model_case_t{"period_not_a_number", {"0", "10", "s"}, empty_model, 14, period_message, {}},
        model_case_t{"loop", standard, [](auto& r) { loop_model(r, false); }, 1, loop_message, {"add0", "sin0"}},
        model_case_t{"loop_with_memory", standard, [](auto& r) { loop_model(r, true); }, 0, "", {}},
        model_case_t{"disconnected_port",
                     standard,
                     [](auto& r) { connect(r, drop(r, "constant").get(), 0, into_display(r, "add").get(), 0); },
                     6,
                     "Disconnected port.",
                     {"add0"}},
        model_case_t{"cast_without_input",
                     standard,
                     [](auto& r) { into_display(r, "cast"); },
                     2,
                     "Disconnected 'cast' block.",
                     {"cast0"}},
        model_case_t{"from_without_goto",
                     standard,
                     [](auto& r) { into_display(r, "from", "a"); },
                     3,
                     "Disconnected 'from' block.",
                     {"from0"}},
        model_case_t{"one_target_two_gotos",
                     standard,
                     [](auto& r) {
                       // One constant feeds two goto blocks that share target "a". Both goto0 and
                       // goto1 are marked, not only the second.
                       auto c = drop(r, "constant");
                       for (int i = 0; i < 2; ++i) {
                         auto g = drop(r, "goto");
                         set_text(*g, "target", "a");
                         connect(r, c.get(), 0, g.get(), 0);
                       }
                     },
                     7,
                     "Invalid 'target' value: it's used by another block.",
                     {"goto0", "goto1"}},
        // What GENERATE checks: a table typed high to low, or with a NaN.
        model_case_t{"table_high_to_low",
                     standard,
                     [](auto& r) {
                       // In bp1 = [2, 1, 0], index 1 holds 1, which is not above 2. So the message
                       // reads "value 1 is 1": the first number is the index and the second is the
                       // entry.
                       auto t = into_display(r, "lut1d");
                       set_text(*t, "bp1", "[2, 1, 0]");
                       set_text(*t, "out", "[40, 20, 10]");
                       // The time block feeds the table's input, so the breakpoints are the only
                       // fault left.
                       connect(r, drop(r, "time").get(), 0, t.get(), 0);
                     },
                     11,
                     "Invalid properties value: lut1d 'lut1d0': Breakpoints must be finite and strictly ascending "
                     "(value 1 is 1).",
                     {"lut1d0"}},
        model_case_t{"table_with_nan_column",
                     standard,
                     [](auto& r) {
                       // In bp2, index 1 is nan, hence "value 1 is nan". The message names the
                       // columns breakpoints, while both table inputs come from one time block.
                       auto t = into_display(r, "lut2d");
                       set_text(*t, "bp2", "[0, nan, 2.0]");
                       auto time = drop(r, "time");
                       connect(r, time.get(), 0, t.get(), 0);
                       connect(r, time.get(), 0, t.get(), 1);
                     },
                     11,
                     "Invalid properties value: lut2d 'lut2d0': Breakpoints 2 (columns) must be finite and strictly "
                     "ascending (value 1 is nan).",
                     {"lut2d0"}}),
    [](const ::testing::TestParamInfo<model_case_t>& info) { return std::string(info.param.name); });

// The loop verdict marks add0 and sin0. A second processing that fails only the period check
// returns 14 and leaves no marks, so marks are cleared before the new verdict is given.
TEST_F(ModelFixture, NextProcessingClearsTheMarksFirst) {
  loop_model(*root, false);
  const auto meta = trenka::create_empty_meta_model();
  ASSERT_EQ(tb3::ViewModel::process(*meta, standard), 1);
  ASSERT_EQ(marked().size(), 2u);
  EXPECT_EQ(tb3::ViewModel::process(*meta, {"0", "10", "0"}), 14);
  EXPECT_TRUE(marked().empty());
}

// The views hold a real loop, but CodeMeta reports 5, 8, -3 and 16. Each gives process_unknown,
// the unknown message and no marks, so marks follow the reported code rather than the views.
TEST_F(ModelFixture, UnknownLibraryCodeGives255AndMarksNothing) {
  loop_model(*root, false);
  for (const result_t code : {5, 8, -3, 16}) {
    CodeMeta meta(code);
    EXPECT_EQ(tb3::ViewModel::process(meta, standard), tb3::process_unknown) << int(code);
    EXPECT_EQ(shown(), unknown_message);
    EXPECT_TRUE(marked().empty());
  }
}

// With no blocks, run returns 0 and shows its success message.
TEST_F(ModelFixture, RunOfAnEmptyModelSucceeds) {
  EXPECT_EQ(tb3::ViewModel::run(standard), 0);
  EXPECT_EQ(shown(), "Model executed successfully.");
}

// A zero period makes run return 255, not processing's 14, while the status still shows the period
// message. The display label stays empty, so nothing was executed.
TEST_F(ModelFixture, FailedProcessingRunsNothing) {
  auto c = drop(*root, "constant");
  auto d = drop(*root, "display");
  connect(*root, c.get(), 0, d.get(), 0);
  EXPECT_EQ(tb3::ViewModel::run({"0", "10", "0"}), 255);
  EXPECT_EQ(shown(), period_message);
  EXPECT_EQ(d->label, "");
}

// What a display shows after a run: its input's last value, "{:g}".
class DisplayValue : public ModelFixture, public ::testing::WithParamInterface<std::pair<const char*, const char*>> {};

// The constant's value passes through port 0 of two nested subsystems, via each one's inport, to
// the inner display. After run, the label prints that value, so "1e20" shows as "1e+20".
TEST_P(DisplayValue, NestedDisplayShowsItsInput) {
  auto c = drop(*root, "constant");
  set_text(*c, "expression", GetParam().first);
  auto outer = drop_subsystem(*root);
  auto inner = drop_subsystem(*outer);
  auto in_outer = drop(*outer, "inport");
  auto in_inner = drop(*inner, "inport");
  auto d = drop(*inner, "display");
  connect(*root, c.get(), 0, outer.get(), 0);
  connect(*outer, in_outer.get(), 0, inner.get(), 0);
  connect(*inner, in_inner.get(), 0, d.get(), 0);
  EXPECT_EQ(tb3::ViewModel::run(standard), 0);
  EXPECT_EQ(shown(), "Model executed successfully.");
  EXPECT_EQ(d->label, GetParam().second);
}

INSTANTIATE_TEST_SUITE_P(Values, DisplayValue,
                         ::testing::Values(std::pair{"2.5", "2.5"}, std::pair{"0.1", "0.1"}, std::pair{"1e20", "1e+20"},
                                           std::pair{"-3", "-3"}));

// ---- the global model and the views -----------------------------------------

TEST_F(ModelFixture, RebuildTakesTimesAndEveryLinkDepthFirst) {
  // The tree is root, then subsystem s, then a reference subsystem r, with rs nested inside r;
  // drop numbering restarts in each, so s and r each hold an inport0.
  auto c = drop(*root, "constant");
  auto s = drop_subsystem(*root);
  auto in = drop(*s, "inport");
  auto d = drop(*s, "display");
  auto r = std::make_shared<tb3::ViewBlockRefSys>();
  r->properties->name = "ref1";
  root->insert_block(r, false);
  auto ri = drop(*r, "inport");
  auto rd = drop(*r, "display");
  // A subsystem loaded with the referenced model, and a path beyond int32.
  auto rs = drop_subsystem(*r);
  // With reference set, rs counts as loaded with the referenced model; links from r and rs both
  // come out with in_reference set.
  rs->properties->reference = 1;
  auto rc = drop(*rs, "constant");
  auto rt = drop(*rs, "display");
  // These float points come out as {1, -2} and {3, 4}, so coordinates are truncated toward zero,
  // not rounded.
  root->links.links.push_back({c.get(), s.get(), 0, 0, {{1.9f, -2.7f}, {3.5f, 4.2f}}});
  s->links.links.push_back({in.get(), d.get(), 0, 0, {}});
  r->links.links.push_back({ri.get(), rd.get(), 0, 0, {{5.0f, 6.0f}, {7.0f, 8.0f}}});
  // 3e9 and -3e9 lie beyond int32 and become INT32_MAX and INT32_MIN; NaN becomes 0.
  rs->links.links.push_back({rc.get(), rt.get(), 0, 0, {{3e9f, -3e9f}, {NAN, 1.0f}}});

  // The texts are read as parse_time reads them: "1e-3" gives 0.001, "2.5 s" gives 2.5 and "x"
  // gives NaN.
  tb3::ViewModel::update_properties_from_frontend({"1e-3", "2.5 s", "x"});
  const trenka::PropertiesModel& m = *tb3::global_model;
  EXPECT_EQ(static_cast<double>(m.get("ti")), 0.001);
  EXPECT_EQ(static_cast<double>(m.get("tf")), 2.5);
  EXPECT_TRUE(std::isnan(static_cast<double>(m.get("ts"))));
  // The four links come out depth first: root's, then s's, then r's, then rs's. Each link is named
  // as source name, underscore, destination name.
  ASSERT_EQ(m.links.size(), 4u);
  EXPECT_EQ(m.links[0].name, "constant0_subsys0");
  EXPECT_EQ(m.links[0].from_id, c->properties->id);
  EXPECT_EQ(m.links[0].to_id, s->properties->id);
  EXPECT_EQ(m.links[0].points, (std::vector<trenka::point_t>{{1, -2}, {3, 4}}));
  EXPECT_FALSE(m.links[0].in_reference);
  EXPECT_EQ(m.links[1].name, "inport0_display0");
  EXPECT_TRUE(m.links[1].points.empty());
  EXPECT_FALSE(m.links[1].in_reference);
  EXPECT_EQ(m.links[2].name, "inport0_display0");
  EXPECT_TRUE(m.links[2].in_reference);
  EXPECT_EQ(m.links[3].name, "constant0_display0");
  EXPECT_TRUE(m.links[3].in_reference);
  EXPECT_EQ(m.links[3].points, (std::vector<trenka::point_t>{{INT32_MAX, INT32_MIN}, {0, 1}}));
  // Every rebuilt link comes from a view, so each is flagged shown.
  for (const auto& link : m.links) EXPECT_TRUE(link.shown);
}

// Loaded times print as print_time prints them: 1e-05 and 1e+20 in exponent form, 0.001 in fixed
// form.
TEST_F(ModelFixture, LoadedTimesShowAsPercentG) {
  auto& m = tb3::global_model_or_new();
  m.set("ti", var_t(0.001));
  m.set("tf", var_t(1e-05));
  m.set("ts", var_t(1e20));
  tb3::time_texts_t texts;
  tb3::ViewModel::update_frontend_from_properties(texts);
  EXPECT_EQ(texts.start, "0.001");
  EXPECT_EQ(texts.end, "1e-05");
  EXPECT_EQ(texts.period, "1e+20");
}

// A hidden entry becomes a link in the subsystem holding both ends, but only with at least two
// points and a view at each end. The one-point entry and the unknown destination id stay unshown.
// The entry already shown is skipped, so root gets one link although entries 0 and 4 share ends.
TEST_F(ModelFixture, EntriesNotShownBecomeLinksWhereBothEndsHaveViews) {
  auto c = drop(*root, "constant");
  auto s = drop_subsystem(*root);
  auto in = drop(*s, "inport");
  auto d = drop(*s, "display");
  auto& m = tb3::global_model_or_new();
  const std::vector<trenka::point_t> two{{1, 2}, {3, 4}};
  // Appends a raw entry to the global model's link list, as a loaded file would leave it.
  auto add = [&](std::uint64_t from, std::uint64_t to, std::vector<trenka::point_t> points, bool shown) {
    trenka::link_t l;
    l.from_id = from;
    l.to_id = to;
    l.points = std::move(points);
    l.shown = shown;
    m.links.push_back(l);
  };
  add(c->properties->id, s->properties->id, two, false);        // root link
  add(in->properties->id, d->properties->id, two, false);       // inside the subsystem
  add(in->properties->id, d->properties->id, {{1, 2}}, false);  // one point
  add(c->properties->id, 987654321, two, false);                // no destination view
  add(c->properties->id, s->properties->id, two, true);         // already shown
  tb3::ViewModel::update_links_from_properties();
  ASSERT_EQ(root->links.links.size(), 1u);
  EXPECT_EQ(root->links.links[0].source, c.get());
  EXPECT_EQ(root->links.links[0].destination, s.get());
  EXPECT_EQ(root->links.links[0].path, (std::vector<tb3::point_t>{{1, 2}, {3, 4}}));
  ASSERT_EQ(s->links.links.size(), 1u);
  EXPECT_EQ(s->links.links[0].source, in.get());
  const std::vector<bool> shown_after = {m.links[0].shown, m.links[1].shown, m.links[2].shown, m.links[3].shown,
                                         m.links[4].shown};
  // Converted entries are flagged shown, which is what keeps the second pass from adding them
  // again.
  EXPECT_EQ(shown_after, (std::vector<bool>{true, true, false, false, true}));
  // A second pass adds nothing.
  tb3::ViewModel::update_links_from_properties();
  EXPECT_EQ(root->links.links.size(), 1u);
  EXPECT_EQ(s->links.links.size(), 1u);
}

// Meta block ids, in iteration order, equal the ids of the views in for_each order. The root comes
// first with id 0, and the count of 7 is the root, four loop blocks, the subsystem and its
// display.
TEST_F(ModelFixture, MetaModelHoldsEveryViewWithTheRoot) {
  loop_model(*root, false);
  auto s = drop_subsystem(*root);
  drop(*s, "display");
  const auto meta = trenka::create_empty_meta_model();
  tb3::ViewModel::build_meta_model(*meta);
  std::vector<std::uint64_t> ids;
  for (const auto& b : *meta) ids.push_back(b->id());
  std::vector<std::uint64_t> views;
  root->for_each([&](tb3::ViewBlock* v) { views.push_back(v->properties->id); });
  EXPECT_EQ(ids, views);
  EXPECT_EQ(ids.front(), 0u);
  EXPECT_EQ(ids.size(), 7u);
}

// After prepare, renaming the view leaves the meta block named "constant0", so the block holds its
// own copy of the properties, not the view's object.
TEST_F(ModelFixture, PreparedCopiesDoNotShareTheViewsProperties) {
  auto c = drop(*root, "constant");
  const auto meta = trenka::create_empty_meta_model();
  tb3::ViewModel::prepare(*meta, standard, true);
  const trenka::IMetaBlock* block = meta->find_block(c->properties->id);
  ASSERT_NE(block, nullptr);
  EXPECT_NE(&block->properties(), c->properties.get());
  c->properties->name = "renamed";
  EXPECT_EQ(block->properties().name, "constant0");
  // The meta model's parameters are a copy of the global model too.
  EXPECT_NE(meta->properties().get(), tb3::global_model.get());
}

}  // namespace
