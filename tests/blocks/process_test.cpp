/*
 * Runs MetaModel::process over models put together with ModelBuilder. Each ProcessCase builds a
 * model, names the code that process must return, and lists exactly the block ids that must carry
 * one kind of mark (error, disconnected or loop); every other block must be free of all three
 * kinds. Refusal cases compare the text from refusal() for the first faulty block found.
 * RecordingRoom lowers the shared memory budget through ScopedBudget, to see to_workspace blocks
 * refused when their recorded data cannot fit. The remaining tests check that marks clear on the
 * next run, the tier and zone counts, and that the execution order places every block after the
 * blocks it reads.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "base/python/capi.h"
#include "base/services/mem.h"
#include "blocks/meta_model.h"
#include "blocks/result_text.h"
#include "tests/blocks/model_builder.h"

namespace {

using blocks_test::ModelBuilder;
namespace result = trenka::result;

// NaN and infinity are fed into times, breakpoints and series to test the finiteness checks.
constexpr double nan_value = std::numeric_limits<double>::quiet_NaN();
constexpr double inf_value = std::numeric_limits<double>::infinity();

// Selects which block query marked() reads: has_error, a failed connected(), or a failed
// loop_free().
enum class mark_t { error, disconnected, loop };

// The build step fills the model, code is what process must return, and marked holds the ids that
// must carry the mark. mark defaults to error, so only the port and loop cases set it.
struct ProcessCase {
  std::string label;
  std::function<void(ModelBuilder&)> build;
  result_t code;
  std::set<std::uint64_t> marked;
  mark_t mark = mark_t::error;
};

void PrintTo(const ProcessCase& c, std::ostream* os) { *os << c.label; }

// Gives a text var_t, which process must parse. Other cases pass numbers through var_t(0), short
// or unsigned instead.
var_t text(const char* t) { return var_t(t); }

// A constant feeding a display, and more around it.
void source_to_display(ModelBuilder& m) {
  // Takes ids 1 and 2, which is why the cases that call it add their own blocks from id 3 upward.
  m.add("constant", 1, 0, {{"expression", text("1.0")}}).add("display", 2).link(1, 2);
}

// The labels become test names. Several cases add a sound block next to a faulty one of the same
// kind; because marked must match exactly, that sound block must stay unmarked and so acts as a
// control.
std::vector<ProcessCase> cases() {
  return {
      {"root_only", [](ModelBuilder&) {}, result::ok, {}},
      {"connected_pair", source_to_display, result::ok, {}},
      {"period_zero", [](ModelBuilder& m) { m.times(0, 10, 0); }, result::bad_sampling_period, {}},
      {"period_nan",
       [](ModelBuilder& m) { m.times(0, 10, nan_value); },
       result::bad_sampling_period,
       {}},
      {"start_after_end", [](ModelBuilder& m) { m.times(5, 1, 1); }, result::bad_time_range, {}},
      {"end_nan", [](ModelBuilder& m) { m.times(0, nan_value, 1); }, result::bad_time_range, {}},
      {"period_text", [](ModelBuilder& m) { m.props->set("ts", text("0.5")); }, result::ok, {}},
      {"nine_inputs",
       [](ModelBuilder& m) {
         // Block 5 is given nine inputs, but with ts at 0 the run reports the period and marks no
         // block, not even block 5.
         m.add("add", 5, 0, {}, 9);
         m.props->set("ts", var_t(0.0));  // times are checked before counts
       },
       result::bad_sampling_period,
       {}},
      {"nine_inputs_add",
       [](ModelBuilder& m) { m.add("add", 5, 0, {}, 9).add("abs", 6, 0, {}, 9); },
       result::too_many_inports,
       {5, 6}},
      {"nine_inports_in_subsystem",
       [](ModelBuilder& m) {
         // Subsystem 3 gets nine inports with ids 10 to 18 and port numbers 0 to 8. The mark falls
         // on the subsystem, not on any inport.
         m.add("subsys", 3);
         for (std::uint64_t i = 0; i < 9; ++i)
           m.add("inport", 10 + i, 3, {{"portNumber", var_t(int(i))}});
       },
       result::too_many_inports,
       {3}},
      {"bad_cast_type",
       [](ModelBuilder& m) {
         // The chain is constant -> cast "int128" -> cast "int16" -> display. Only block 2 is
         // marked, so "int16" is an accepted type.
         m.add("constant", 1, 0, {{"expression", text("1")}})
             .add("cast", 2, 0, {{"type", text("int128")}});
         m.add("cast", 3, 0, {{"type", text("int16")}})
             .link(1, 2)
             .link(2, 3)
             .add("display", 4)
             .link(3, 4);
       },
       result::invalid_properties,
       {2}},
      {"bad_operators",
       [](ModelBuilder& m) {
         // The marks fall on logical "xor", a relational with no operator, and a relational whose
         // operator is the number 1. Logical "nor" stays unmarked.
         m.add("logical", 2, 0, {{"operator", text("xor")}}).add("relational", 3);
         m.add("relational", 4, 0, {{"operator", var_t(1)}})
             .add("logical", 5, 0, {{"operator", text("nor")}});
       },
       result::invalid_properties,
       {2, 3, 4}},
      {"bad_parent",
       [](ModelBuilder& m) {
         // Abs 2 names a parent, 99, that does not exist. Abs 5 names abs 4 as its parent. Abs 4
         // under subsystem 3 is accepted.
         m.add("abs", 2, 99).add("subsys", 3).add("abs", 4, 3).add("abs", 5, 4);
       },
       result::invalid_properties,
       {2, 5}},
      {"parent_cycle",
       [](ModelBuilder& m) { m.add("subsys", 2, 3).add("subsys", 3, 2); },
       result::invalid_properties,
       {2, 3}},
      {"switch_one_input",
       [](ModelBuilder& m) { m.add("switch", 2, 0, {}, 1).add("abs", 3, 0, {}, 2); },
       result::invalid_properties,
       {2, 3}},
      {"duplicate_port_numbers",
       [](ModelBuilder& m) {
         // Inports 4 and 5 both use port number 1, one given as a short and one as an unsigned,
         // and both are marked.
         m.add("subsys", 3).add("inport", 4, 3, {{"portNumber", var_t(short(1))}});
         // Outport 6 also uses number 1 but stays unmarked, so outports do not clash with inports.
         m.add("inport", 5, 3, {{"portNumber", var_t(1u)}})
             .add("outport", 6, 3, {{"portNumber", var_t(1)}});
         // A port number given as the text "x" is refused as well.
         m.add("inport", 7, 3, {{"portNumber", text("x")}});
       },
       result::invalid_properties,
       {4, 5, 7}},
      {"missing_parameter",
       [](ModelBuilder& m) {
         // A sinewave given only a frequency is refused.
         m.add("sinewave", 2, 0, {{"frequency", text("1")}});
       },
       result::invalid_properties,
       {2}},
      {"two_enables",
       [](ModelBuilder& m) { m.add("subsys", 3).add("enable", 4, 3).add("enable", 5, 3); },
       result::invalid_properties,
       {4, 5}},
      {"scalar_given_a_list",
       [](ModelBuilder& m) {
         // The list "[1, 2]" is refused as a type mismatch for a scalar constant, not as a failed
         // evaluation.
         m.add("constant", 1, 0, {{"expression", text("[1, 2]")}}).add("display", 2).link(1, 2);
       },
       result::expression_type_cast,
       {1}},
      {"expression_without_interpreter",
       [](ModelBuilder& m) {
         // "2*3" is not a literal, so it cannot be evaluated here.
         m.add("constant", 1, 0, {{"expression", text("2*3")}}).add("display", 2).link(1, 2);
         // Block 3 is marked too, yet the single code returned is expression_evaluation, even
         // though this block alone gives expression_type_cast in scalar_given_a_list.
         m.add("constant", 3, 0, {{"expression", text("[1, 2]")}}).add("display", 4).link(3, 4);
       },
       result::expression_evaluation,
       {1, 3}},
      {"workspace_expression_that_fails",
       [](ModelBuilder& m) {
         // "1 +" fails evaluation, while "4" next to it passes and stays unmarked.
         m.add("from_workspace", 1, 0, {{"expression", text("1 +")}}).add("display", 2).link(1, 2);
         m.add("from_workspace", 3, 0, {{"expression", text("4")}}).add("display", 4).link(3, 4);
       },
       result::expression_evaluation,
       {1}},
      {"workspace_expression_empty",
       [](ModelBuilder& m) {
         // An empty expression counts as a failed evaluation, whereas a missing expression
         // property gives invalid_properties in workspace_expression_missing.
         m.add("from_workspace", 1, 0, {{"expression", text("")}}).add("display", 2).link(1, 2);
       },
       result::expression_evaluation,
       {1}},
      {"workspace_expression_list",
       [](ModelBuilder& m) {
         // A list is refused as a type mismatch, as it is for a constant.
         m.add("from_workspace", 1, 0, {{"expression", text("[1, 2]")}}).add("display", 2).link(1, 2);
       },
       result::expression_type_cast,
       {1}},
      {"workspace_expression_missing",
       [](ModelBuilder& m) { m.add("from_workspace", 1).add("display", 2).link(1, 2); },
       result::invalid_properties,
       {1}},
      {"workspace_number",
       [](ModelBuilder& m) {
         // A plain number needs no interpreter and is accepted.
         m.add("from_workspace", 1, 0, {{"expression", text("2.5")}}).add("display", 2).link(1, 2);
       },
       result::ok,
       {}},
      {"steps_at_the_limit",
       [](ModelBuilder& m) {
         source_to_display(m);
         // Running from 0 to 1e9 in steps of 1 is refused without marking any block.
         m.times(0, 1e9, 1);
       },
       result::invalid_properties,
       {}},
      {"steps_below_the_limit",
       [](ModelBuilder& m) {
         source_to_display(m);
         // Two steps fewer is accepted, so these two cases bracket the step limit.
         m.times(0, 1e9 - 2, 1);
       },
       result::ok,
       {}},
      {"bit_range_reversed",
       [](ModelBuilder& m) {
         // msb 2 below lsb 5 is refused. All four values are given as text.
         m.add("unpack", 2, 0,
               {{"msb", text("2")},
                {"lsb", text("5")},
                {"coeffA", text("1")},
                {"coeffB", text("0")}});
       },
       result::invalid_properties,
       {2}},
      {"lut1d_lengths",
       [](ModelBuilder& m) {
         // There are three breakpoints but only two outputs.
         m.add("lut1d", 2, 0, {{"bp1", text("[0, 1, 2]")}, {"out", text("[0, 1]")}});
         // Equal lengths, which serve as the unmarked control.
         m.add("lut1d", 3, 0, {{"bp1", text("[0, 1]")}, {"out", text("[5, 6]")}});
       },
       result::dimensions_mismatch,
       {2}},
      {"lut2d_table_size",
       [](ModelBuilder& m) {
         // The breakpoints call for 2 rows of 3 columns, but the table is 2 by 2.
         m.add("lut2d", 2, 0,
               {{"bp1", text("[0.0, 1.0]")},
                {"bp2", text("[0.0, 1.0, 2.0]")},
                {"out", text("[[0,1],[2,3]]")}});
         // A 2 by 3 table, so the outer list follows bp1 and each inner list follows bp2.
         m.add("lut2d", 3, 0,
               {{"bp1", text("[0.0, 1.0]")},
                {"bp2", text("[0.0, 1.0, 2.0]")},
                {"out", text("[[0.0, 1.0, 2.0],[0.0, 1.0, 2.0]]")}});
       },
       result::dimensions_mismatch,
       {2}},
      {"ragged_table",
       [](ModelBuilder& m) {
         // The second row is one entry short, so the table is ragged.
         m.add("lut2d", 2, 0,
               {{"bp1", text("[0, 1]")}, {"bp2", text("[0, 1]")}, {"out", text("[[0, 1], [2]]")}});
       },
       result::dimensions_mismatch,
       {2}},
      // Breakpoints must be finite and strictly ascending along each axis,
      // whoever wrote them; sizes are judged first.
      {"lut1d_descending",
       [](ModelBuilder& m) {
         // The descending breakpoints are marked, while the ascending ones on block 3 are not.
         m.add("lut1d", 2, 0, {{"bp1", text("[2, 1, 0]")}, {"out", text("[40, 20, 10]")}});
         m.add("lut1d", 3, 0, {{"bp1", text("[0, 1, 2]")}, {"out", text("[10, 20, 40]")}});
       },
       result::invalid_properties,
       {2}},
      {"lut1d_out_of_order",
       [](ModelBuilder& m) { m.add("lut1d", 2, 0, {{"bp1", text("[1, 0, 2]")}, {"out", text("[20, 10, 40]")}}); },
       result::invalid_properties,
       {2}},
      {"lut1d_repeated",
       [](ModelBuilder& m) { m.add("lut1d", 2, 0, {{"bp1", text("[0, 1, 1]")}, {"out", text("[1, 2, 3]")}}); },
       result::invalid_properties,
       {2}},
      {"lut1d_nan",
       [](ModelBuilder& m) { m.add("lut1d", 2, 0, {{"bp1", text("[0, nan, 2]")}, {"out", text("[1, 2, 3]")}}); },
       result::invalid_properties,
       {2}},
      {"lut1d_infinite",
       [](ModelBuilder& m) { m.add("lut1d", 2, 0, {{"bp1", text("[0, 1, inf]")}, {"out", text("[1, 2, 3]")}}); },
       result::invalid_properties,
       {2}},
      {"lut1d_one_breakpoint",
       [](ModelBuilder& m) {
         // The constant feeds both the display and the table.
         source_to_display(m);
         // A single breakpoint [5] has no order to break and is accepted.
         m.add("lut1d", 4, 0, {{"bp1", text("[5]")}, {"out", text("[7]")}}).add("display", 5).link(1, 4).link(4, 5);
       },
       result::ok,
       {}},
      {"lut1d_one_nan_breakpoint",
       [](ModelBuilder& m) { m.add("lut1d", 2, 0, {{"bp1", text("[nan]")}, {"out", text("[7]")}}); },
       result::invalid_properties,
       {2}},
      {"lut1d_nan_output",
       [](ModelBuilder& m) {
         source_to_display(m);
         // NaN is allowed among the outputs; only breakpoints are held to finiteness.
         m.add("lut1d", 4, 0, {{"bp1", text("[0, 1]")}, {"out", text("[nan, 1]")}});
         m.add("display", 5).link(1, 4).link(4, 5);
       },
       result::ok,
       {}},
      {"lut1d_descending_and_lengths",
       [](ModelBuilder& m) {
         // Block 2 is both descending and wrong in length, and it is reported as
         // dimensions_mismatch.
         m.add("lut1d", 2, 0, {{"bp1", text("[2, 1, 0]")}, {"out", text("[1, 2]")}});
         // Block 3 is descending but correctly sized, yet it stays unmarked: when a size fault is
         // present, only size faults are marked.
         m.add("lut1d", 3, 0, {{"bp1", text("[2, 1, 0]")}, {"out", text("[1, 2, 3]")}});
       },
       result::dimensions_mismatch,
       {2}},
      {"lut2d_rows_descending",
       [](ModelBuilder& m) {
         // bp1, the row breakpoints, runs 1, 0.
         m.add("lut2d", 2, 0,
               {{"bp1", text("[1, 0]")}, {"bp2", text("[0, 1, 2]")}, {"out", text("[[0, 1, 2], [3, 4, 5]]")}});
       },
       result::invalid_properties,
       {2}},
      {"lut2d_columns_out_of_order",
       [](ModelBuilder& m) {
         // bp2, the column breakpoints, runs 0, 2, 1.
         m.add("lut2d", 2, 0,
               {{"bp1", text("[0, 1]")}, {"bp2", text("[0, 2, 1]")}, {"out", text("[[0, 1, 2], [3, 4, 5]]")}});
       },
       result::invalid_properties,
       {2}},
      {"lut2d_one_row",
       [](ModelBuilder& m) {
         source_to_display(m);
         // A lone row breakpoint [3] is accepted.
         m.add("lut2d", 4, 0, {{"bp1", text("[3]")}, {"bp2", text("[0, 1]")}, {"out", text("[[5, 6]]")}});
         // Both table inputs are fed by constant 1 on destination ports 0 and 1, so both are
         // linked.
         m.add("display", 5).link(1, 4, 0, 0).link(1, 4, 0, 1).link(4, 5);
       },
       result::ok,
       {}},
      {"given_lut1d_descending",
       [](ModelBuilder& m) { m.add_table(2, {2, 1, 0}, {}, {40, 20, 10}).add_table(3, {0, 1, 2}, {}, {1, 2, 3}); },
       result::invalid_properties,
       {2}},
      {"given_lut2d_nan_column",
       [](ModelBuilder& m) { m.add_table(2, {0, 1}, {0, nan_value}, {1, 2, 3, 4}); },
       result::invalid_properties,
       {2}},
      // Workspace series must not go back in time; equal times hold the last.
      {"series_decreasing",
       [](ModelBuilder& m) {
         // 0.15 comes after 0.2 and is refused.
         m.add_series(2, {0, 0.1, 0.2, 0.15, 0.3}, {0, 1, 2, 3, 4}).add("display", 3).link(2, 3);
         // The repeated 0.1 is accepted.
         m.add_series(4, {0, 0.1, 0.1, 0.2}, {0, 1, 2, 3}).add("display", 5).link(4, 5);
       },
       result::invalid_properties,
       {2}},
      {"series_nan_time",
       [](ModelBuilder& m) { m.add_series(2, {0, 0.1, nan_value, 0.3}, {0, 1, 2, 3}).add("display", 3).link(2, 3); },
       result::invalid_properties,
       {2}},
      {"series_nan_first_time",
       [](ModelBuilder& m) { m.add_series(2, {nan_value, 0.1}, {0, 1}).add("display", 3).link(2, 3); },
       result::invalid_properties,
       {2}},
      {"series_equal_times",
       [](ModelBuilder& m) { m.add_series(2, {0, 0, 1, 1}, {0, 1, 2, 3}).add("display", 3).link(2, 3); },
       result::ok,
       {}},
      {"shared_goto_target",
       [](ModelBuilder& m) {
         // Both gotos that share target "a" are marked, but the from that reads "a" is not.
         m.add("goto", 2, 0, {{"target", text("a")}}).add("goto", 3, 0, {{"target", text("a")}});
         m.add("from", 4, 0, {{"target", text("a")}});
       },
       result::target_in_use,
       {2, 3}},
      {"from_without_goto",
       [](ModelBuilder& m) {
         // Goto 3 has no from for "b", yet in this case only from 2 is marked.
         m.add("from", 2, 0, {{"target", text("a")}}).add("goto", 3, 0, {{"target", text("b")}});
       },
       result::disconnected_from,
       {2}},
      {"goto_without_from",
       [](ModelBuilder& m) {
         // The goto is fed but nothing reads target "b".
         m.add("constant", 1, 0, {{"expression", text("1")}})
             .add("goto", 3, 0, {{"target", text("b")}});
         m.link(1, 3);
       },
       result::disconnected_goto,
       {3}},
      {"cast_without_input",
       [](ModelBuilder& m) {
         // Cast 2 has no input of its own and feeds both display 3 and add 4.
         m.add("cast", 2, 0, {{"type", text("uint8")}}).add("display", 3).link(2, 3);
         // Add 4 gets only input 0 linked, yet no block is marked disconnected alongside the cast
         // fault.
         m.add("add", 4).link(2, 4);
       },
       result::disconnected_cast,
       {2}},
      {"input_without_link",
       [](ModelBuilder& m) {
         source_to_display(m);
         // Add 5 gets input 0 from constant 1, but its second input has no link.
         m.add("add", 5).link(1, 5).add("display", 6).link(5, 6);
       },
       result::disconnected_port,
       {5},
       mark_t::disconnected},
      {"input_with_two_links",
       [](ModelBuilder& m) {
         source_to_display(m);
         // Display 2 now has two links on input 0; the display is marked, not either source.
         m.add("constant", 3, 0, {{"expression", text("2")}}).link(3, 2);
       },
       result::disconnected_port,
       {2},
       mark_t::disconnected},
      {"link_to_missing_port",
       [](ModelBuilder& m) {
         source_to_display(m);
         // One link targets port 1 of abs 3, which abs does not have, and another targets an input
         // of constant 1. Both receiving blocks are marked.
         m.add("abs", 3).link(1, 3).link(1, 3, 0, 1).link(3, 1, 0, 0);
       },
       result::disconnected_port,
       {1, 3},
       mark_t::disconnected},
      {"enable_not_linked",
       [](ModelBuilder& m) { m.add("subsys", 3).add("enable", 4, 3); },
       result::disconnected_port,
       {3},
       mark_t::disconnected},
      {"loop_without_memory",
       [](ModelBuilder& m) {
         source_to_display(m);
         m.add("add", 3).add("abs", 4).add("display", 5);
         // Add 3 takes input 1 from abs 4, which reads add 3 back. Only the two blocks on the
         // cycle are marked.
         m.link(1, 3, 0, 0).link(3, 4).link(4, 3, 0, 1).link(3, 5);
       },
       result::algebraic_loop,
       {3, 4},
       mark_t::loop},
      {"loop_through_memory",
       [](ModelBuilder& m) {
         source_to_display(m);
         m.add("add", 3).add("memory", 4).add("display", 5);
         // The same cycle is accepted once a memory block sits in it.
         m.link(1, 3, 0, 0).link(3, 4).link(4, 3, 0, 1).link(3, 5);
       },
       result::ok,
       {}},
      {"self_loop",
       [](ModelBuilder& m) { m.add("abs", 3).add("display", 4).link(3, 3).link(3, 4); },
       result::algebraic_loop,
       {3},
       mark_t::loop},
      {"loop_through_subsystem",
       [](ModelBuilder& m) {
         // Subsystem 3 routes inport 4 -> abs 5 -> outport 6.
         m.add("subsys", 3).add("inport", 4, 3, {{"portNumber", var_t(0)}}).add("abs", 5, 3);
         // link(3, 3) feeds the subsystem's output back into its input.
         m.add("outport", 6, 3, {{"portNumber", var_t(0)}}).link(4, 5).link(5, 6).link(3, 3);
         // The loop marks fall on the blocks inside the subsystem, not on subsystem 3.
         m.add("display", 7).link(3, 7);
       },
       result::algebraic_loop,
       {4, 5, 6},
       mark_t::loop},
      {"loop_through_goto",
       [](ModelBuilder& m) {
         // from "t" -> abs -> goto "t" closes a cycle through the target name alone, with no link
         // between goto and from.
         m.add("from", 2, 0, {{"target", text("t")}})
             .add("abs", 3)
             .add("goto", 4, 0, {{"target", text("t")}});
         m.link(2, 3).link(3, 4);
       },
       result::algebraic_loop,
       {2, 3, 4},
       mark_t::loop},
      {"enabled_subsystem",
       [](ModelBuilder& m) {
         m.add("step", 1, 0,
               {{"initialValue", text("0")}, {"finalValue", text("1")}, {"stepTime", text("2")}});
         // Subsystem 3 holds an enable and a time block.
         m.add("subsys", 3).add("enable", 4, 3).add("time", 5, 3);
         m.add("outport", 6, 3, {{"portNumber", var_t(0)}}).link(5, 6);
         // The link into destination port -1 feeds the enable. Without it the subsystem is marked,
         // as enable_not_linked shows.
         m.link(1, 3, 0, -1).add("display", 7).link(3, 7);
       },
       result::ok,
       {}},
      {"subsystem_input_not_linked",
       [](ModelBuilder& m) {
         // The mark falls on subsystem 3, whose input has no link, and not on inport 4.
         m.add("subsys", 3).add("inport", 4, 3, {{"portNumber", var_t(0)}});
       },
       result::disconnected_port,
       {3},
       mark_t::disconnected},
  };
}

class Process : public ::testing::TestWithParam<ProcessCase> {};

// The final return is reached only if mark holds a value outside the three enumerators.
bool marked(const trenka::IMetaBlock& b, mark_t mark) {
  switch (mark) {
    case mark_t::error:
      return b.has_error();
    case mark_t::disconnected:
      return !b.connected();
    case mark_t::loop:
      return !b.loop_free();
  }
  return false;
}

TEST_P(Process, GivesItsCodeAndMarksExactlyTheCauses) {
  const auto& c = GetParam();
  // Without an interpreter every expression that is no literal fails.
  if (c.label.find("without_interpreter") != std::string::npos && python::Py_DecRef != nullptr) {
    GTEST_SKIP() << "an interpreter is bound in this process";
  }
  ModelBuilder m;
  c.build(m);
  // On failure, the expected code's text is printed to help diagnosis.
  EXPECT_EQ(m.meta->process(), c.code) << trenka::result::text(c.code);
  for (auto it = m.meta->begin(); it != m.meta->end(); ++it) {
    const auto& b = **it;
    // The block is expected to carry the mark if and only if its id is in the marked set.
    const bool expected = c.marked.count(b.id()) == 1;
    EXPECT_EQ(marked(b, c.mark), expected) << "block " << b.id();
    // No other kind of mark.
    for (mark_t other : {mark_t::error, mark_t::disconnected, mark_t::loop}) {
      if (other != c.mark) {
        EXPECT_FALSE(marked(b, other)) << "block " << b.id();
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Models, Process, ::testing::ValuesIn(cases()),
                         [](const auto& info) { return info.param.label; });

// refusal holds the exact text that refusal() must return.
struct RefusalCase {
  std::string label;
  std::function<void(ModelBuilder&)> build;
  std::string refusal;
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.label; }

class Refusal : public ::testing::TestWithParam<RefusalCase> {};

// Code 11 says why: the kind and name of the first block found, and its fault.
TEST_P(Refusal, NamesTheBlockAndWhy) {
  ModelBuilder m;
  GetParam().build(m);
  ASSERT_EQ(m.meta->process(), result::invalid_properties);
  EXPECT_EQ(m.meta->refusal(), GetParam().refusal);
}

// Blocks 2 and 3 named.
void name_blocks(ModelBuilder& m) {
  m.meta->find_block(2)->set_name("cold side");
  // Block 3 is named only when the case added it, so cases without block 3 still run.
  if (auto* b = m.meta->find_block(3)) b->set_name("second");
}

// Values in the messages are counted from 0 and name the first one that is not greater than the
// one before it. For example, "[2, 1, 0]" fails at value 1, which is 1.
INSTANTIATE_TEST_SUITE_P(
    Order, Refusal,
    ::testing::Values(
        RefusalCase{"lut1d_descending",
                    [](ModelBuilder& m) {
                      m.add("lut1d", 2, 0, {{"bp1", text("[2, 1, 0]")}, {"out", text("[40, 20, 10]")}});
                      name_blocks(m);
                    },
                    "lut1d 'cold side': Breakpoints must be finite and strictly ascending (value 1 is 1)"},
        RefusalCase{"lut1d_nan",
                    [](ModelBuilder& m) {
                      m.add("lut1d", 2, 0, {{"bp1", text("[0, 0.5, nan]")}, {"out", text("[1, 2, 3]")}});
                      name_blocks(m);
                    },
                    "lut1d 'cold side': Breakpoints must be finite and strictly ascending (value 2 is nan)"},
        RefusalCase{"lut2d_rows",
                    [](ModelBuilder& m) {
                      // Row breakpoints 0, 1.5, 0.5 first fail at value 2, which is 0.5.
                      m.add("lut2d", 2, 0,
                            {{"bp1", text("[0, 1.5, 0.5]")},
                             {"bp2", text("[0, 1]")},
                             {"out", text("[[0, 1], [2, 3], [4, 5]]")}});
                      name_blocks(m);
                    },
                    "lut2d 'cold side': Breakpoints 1 (rows) must be finite and strictly ascending (value 2 is 0.5)"},
        RefusalCase{"given_lut2d_columns",
                    [](ModelBuilder& m) {
                      // Column breakpoints -1 then -inf fail at value 1, and the message prints
                      // "-inf".
                      m.add_table(2, {0, 1}, {-1, -inf_value}, {1, 2, 3, 4});
                      name_blocks(m);
                    },
                    "lut2d 'cold side': Breakpoints 2 (columns) must be finite and strictly ascending (value 1 is "
                    "-inf)"},
        RefusalCase{"series_decreasing",
                    [](ModelBuilder& m) {
                      // The times 0, 0.1, 0.2, 0.15 first go backward at index 3.
                      m.add_series(2, {0, 0.1, 0.2, 0.15, 0.3, 0.4}, {0, 1, 2, 3, 4, 5}).add("display", 4).link(2, 4);
                      name_blocks(m);
                    },
                    "from_workspace 'cold side': sample times must not decrease (index 3 is 0.15)"},
        RefusalCase{"series_of_unix_times",
                    [](ModelBuilder& m) {
                      // The time prints as 1700000000.375 in full, so the message keeps every
                      // digit rather than a short rounded form.
                      m.add_series(2, {1.7e9 + 0.25, 1.7e9 + 0.5, 1.7e9 + 0.375}, {0, 1, 2});
                      m.add("display", 4).link(2, 4);
                      name_blocks(m);
                    },
                    "from_workspace 'cold side': sample times must not decrease (index 2 is 1700000000.375)"},
        RefusalCase{"series_nan",
                    [](ModelBuilder& m) {
                      m.add_series(2, {0, nan_value}, {0, 1}).add("display", 4).link(2, 4);
                      name_blocks(m);
                    },
                    "from_workspace 'cold side': sample times must not decrease (index 1 is nan)"},
        RefusalCase{"first_of_two",
                    [](ModelBuilder& m) {
                      // Both block 2 and block 3 are faulty, and only the series block 2 is named,
                      // as the first found.
                      m.add_series(2, {1, 0}, {0, 1}).add("display", 4).link(2, 4);
                      m.add("lut1d", 3, 0, {{"bp1", text("[1, 0]")}, {"out", text("[1, 2]")}});
                      name_blocks(m);
                    },
                    "from_workspace 'cold side': sample times must not decrease (index 1 is 0)"}),
    [](const auto& info) { return info.param.label; });

// The budget of loaded data set for one test.
class ScopedBudget {
 public:
  // Swaps in the test's budget and keeps the previous one, which the destructor writes back so
  // later tests see the old value.
  explicit ScopedBudget(std::uint64_t bytes) : saved_(trenka::mem::memory_bank.exchange(bytes)) {}
  ~ScopedBudget() { trenka::mem::memory_bank = saved_; }
  // Copying is deleted so that the old budget is restored exactly once.
  ScopedBudget(const ScopedBudget&) = delete;
  ScopedBudget& operator=(const ScopedBudget&) = delete;

 private:
  std::uint64_t saved_;
};

// tf sets the step count, since the test steps by 1 from 0, and recorders is the number of
// to_workspace blocks.
struct RecordingCase {
  std::string label;
  double tf;
  int recorders;
  result_t code;
};

void PrintTo(const RecordingCase& c, std::ostream* os) { *os << c.label; }

class RecordingRoom : public ::testing::TestWithParam<RecordingCase> {};

// Against a budget of 1 MiB: every to_workspace block records 8 bytes a step,
// and the step times another 8.
TEST_P(RecordingRoom, RefusesWhatCannotFitAndMarksTheRecorders) {
  const auto& c = GetParam();
  // 1 << 20 is 1048576 bytes.
  const ScopedBudget budget(1 << 20);
  ModelBuilder m;
  m.times(0, c.tf, 1).add("time", 1);
  // The recorders get ids 10, 11 and so on, and each is fed by time block 1.
  for (int k = 0; k < c.recorders; ++k) m.add("to_workspace", 10 + k).link(1, 10 + k);
  EXPECT_EQ(m.meta->process(), c.code);
  for (auto it = m.meta->begin(); it != m.meta->end(); ++it) {
    const bool recorder = (*it)->type() == "to_workspace";
    // On refusal every recorder carries an error mark and no other block does.
    EXPECT_EQ((*it)->has_error(), recorder && c.code != result::ok) << (*it)->id();
  }
}

// With one recorder, 1e5 steps cost 8 * 1e5 bytes of data plus 8 * 1e5 of step times, 1.6e6 in
// all, which is over 1048576. At 6e4 steps the cost is 960000, which fits. With no recorder, even
// 1e7 steps pass, so step times are charged only when something records.
INSTANTIATE_TEST_SUITE_P(
    Budgets, RecordingRoom,
    ::testing::Values(RecordingCase{"two_over_10e5_steps", 1e5, 2, result::invalid_properties},
                      RecordingCase{"one_over_10e5_steps", 1e5, 1, result::invalid_properties},
                      RecordingCase{"one_over_6e4_steps", 6e4, 1, result::ok},
                      RecordingCase{"none_over_10e7_steps", 1e7, 0, result::ok}),
    [](const auto& info) { return info.param.label; });

TEST(Process, MarksAreClearedByTheNextRun) {
  ModelBuilder m;
  source_to_display(m);
  m.add("add", 3).add("abs", 4).add("display", 5);
  m.link(1, 3, 0, 0).link(3, 4).link(4, 3, 0, 1).link(3, 5);
  ASSERT_EQ(m.meta->process(), result::algebraic_loop);
  ASSERT_FALSE(m.meta->find_block(3)->loop_free());
  // Cut the loop with a memory block between abs and add.
  m.props->links.erase(m.props->links.begin() + 3);
  // Memory 6 now carries abs 4 back into add 3's input 1.
  m.add("memory", 6).link(4, 6).link(6, 3, 0, 1);
  EXPECT_EQ(m.meta->process(), result::ok);
  // After the clean run, no block keeps the loop mark from the first run.
  for (auto it = m.meta->begin(); it != m.meta->end(); ++it) EXPECT_TRUE((*it)->loop_free());
}

TEST(Process, TiersAndZones) {
  ModelBuilder m;
  // A bare root gives one tier and one zone.
  EXPECT_EQ(m.meta->process(), 0);
  EXPECT_EQ(m.meta->tier_count(), 1u);
  EXPECT_EQ(m.meta->zone_count(), 1u);
  // Two levels of subsystems, the inner one enabled.
  m.add("constant", 1, 0, {{"expression", text("1")}}).add("subsys", 2).add("subsys", 3, 2);
  m.add("inport", 4, 2, {{"portNumber", var_t(0)}}).add("enable", 5, 3).add("time", 6, 3);
  // Inport 4 inside subsystem 2 drives subsystem 3's enable through port -1.
  m.link(1, 2).link(4, 3, 0, -1);
  EXPECT_EQ(m.meta->process(), 0);
  EXPECT_EQ(m.meta->tier_count(), 3u);
  // Each subsystem level adds a tier, and the zones rise from 1 to 2, with subsystem 3 the only
  // enabled subsystem.
  EXPECT_EQ(m.meta->zone_count(), 2u);
}

}  // namespace

namespace {

TEST(Process, OrderPutsEveryBlockAfterWhatItReads) {
  // Inserted consumers first: display <- add <- (constant, memory); the
  // memory reads the adder back through a subsystem, a step later.
  ModelBuilder m;
  // Consumers are inserted before their sources, so the order cannot come from insertion.
  m.add("display", 9).add("add", 8).add("memory", 7).add("subsys", 6);
  m.add("inport", 5, 6, {{"portNumber", var_t(0)}})
      .add("outport", 4, 6, {{"portNumber", var_t(0)}});
  m.add("constant", 3, 0, {{"expression", var_t("1")}});
  // The links are: add 8 -> display 9, constant 3 and memory 7 into add inputs 0 and 1, add 8 ->
  // subsystem 6, inport 5 -> outport 4 inside it, and subsystem 6 -> memory 7.
  m.link(8, 9).link(3, 8, 0, 0).link(7, 8, 0, 1).link(8, 6).link(5, 4).link(6, 7);
  ASSERT_EQ(m.meta->process(), 0);
  // order() belongs to the concrete MetaModel, so the interface is cast. A reference dynamic_cast
  // throws std::bad_cast if the model is of another type.
  const auto& order = dynamic_cast<trenka::MetaModel&>(*m.meta).order();
  std::vector<std::uint64_t> ids;
  for (const auto* b : order) ids.push_back(b->id());
  // Every block but the subsystems (and the root), once.
  ASSERT_EQ(ids.size(), 6u);
  // Gives the position of an id in the order, or ids.size() if the id is absent.
  auto at = [&](std::uint64_t id) { return std::find(ids.begin(), ids.end(), id) - ids.begin(); };
  EXPECT_LT(at(3), at(8));
  // Memory 7 comes before add 8 even though it reads add 8 through the subsystem, because what it
  // reads is a step old.
  EXPECT_LT(at(7), at(8));
  EXPECT_LT(at(8), at(9));
  // Inport 5 relays into subsystem 6 what add 8 sends it, so it must come after add 8.
  EXPECT_LT(at(8), at(5));  // into the subsystem
  EXPECT_LT(at(5), at(4));
}

}  // namespace
