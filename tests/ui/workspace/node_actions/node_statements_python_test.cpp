// The statements of the tree's context menus run as Python: against the
// recording stub of the module for rows with hostile names, and the generic
// names against the real module.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "platform/os/child_process.h"
#include "tests/support/temp_home.h"
#include "ui/workspace/node_statements.h"

namespace {

namespace tb4 = selkar::tb4;

// Row names that are no plain Python names: quotes, backslashes, line breaks,
// keywords, spaces, leading digits, non-ASCII, a NUL and bytes that are not
// UTF-8.
std::vector<std::string> hostile_names() {
  // The non-ASCII name is split into two adjacent literals because a hex escape takes every hex
  // digit that follows, so "\xa9es" written as one literal would not end the escape after a9. The
  // NUL name is built with an explicit length of 7 so the NUL and the ".y" after it stay in the
  // string.
  return {"data.speed",
          "x",
          "x'); import os; ('",
          "a\nb",
          "d.a\\b",
          "donn\xc3\xa9"
          "es.vitesse_\xc3\xa9",
          "class.def",
          "a b.c d",
          "q\"uote.x",
          "tab\there.v\r",
          "__debug__",
          "1st.2nd",
          std::string("nul\0x.y", 7),
          "\xff.\xfe",
          "a.b.c",
          "s.x'''\"\"\"\\"};
}

// Takes the part after the last dot: "a.b.c" gives "c". For a name with no dot, rfind returns npos
// and npos + 1 wraps to 0, so "x" gives "x".
std::string key_of(const std::string& name) { return name.substr(name.rfind('.') + 1); }

// One table row: kind, row name, statement, assigned target and expected keyword text, each passed
// through ombrix::test::hex, separated by single spaces and ended by a newline, so names holding
// spaces, line breaks or a NUL keep the row's layout.
std::string line(const std::string& kind, const std::string& name, const std::string& statement,
                 const std::string& keywords, bool binds = true) {
  // The target is the statement text before the first " = ", e.g. "speed_drop1" from "speed_drop1
  // = ombrix.drop(...)". Rows whose statement assigns nothing pass binds = false and get an empty
  // target.
  const std::string target = binds ? statement.substr(0, statement.find(" = ")) : "";
  return ombrix::test::hex(kind) + " " + ombrix::test::hex(name) + " " + ombrix::test::hex(statement) + " " +
         ombrix::test::hex(target) + " " + ombrix::test::hex(keywords) + "\n";
}

// For every hostile name it adds one row per menu statement, along with the keywords the recording
// stub should see. It writes the table to a scratch file and runs check_node_statements.py on it,
// passing the recording module folder.
TEST(NodeStatementsPython, HostileNamesReachTheirObjectThroughTheStub) {
  constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  constexpr double inf = std::numeric_limits<double>::infinity();
  std::string table;
  int count = 0;
  for (const std::string& name : hostile_names()) {
    const std::string key = key_of(name);
    const bool dotted = name.find('.') != std::string::npos;
    // The expected keyword text depends only on the kind, not on the name, so the same literal
    // serves every row; NaN is expected as float('nan').
    table += line("drop", name, tb4::statement_drop(key, name, 1, -2.5, nan), "{'lim1': -2.5, 'lim2': float('nan')}");
    table += line("lowpass", name, tb4::statement_lowpass(key, name, 2, inf), "{'tau': float('inf')}");
    table += line("stale", name, tb4::statement_stale(key, name, 1), "{'pers': 1}");
    table += line("unpack", name, tb4::statement_unpack(key, name, tb4::unpack_values_t{}),
                  "{'msb': 3, 'lsb': 1, 'base': 1, 'gain': 1, 'bias': 0, 'type': 'USGN'}");
    table +=
        line("convert", name, tb4::statement_convert(key, name, "kph", 3, "Meters per Second", "Kilometers per Hour"),
             "{'args': ('Meters per Second', 'Kilometers per Hour')}");
    // The view -10.7 to 20.2 is set, so statement_slice returns a value and the dereference is
    // defined.
    table += line("slice", name, *tb4::statement_slice(key, name, -10.7, 20.2), "{'tini': -10.7, 'tend': 20.2}");
    for (const auto function : tb4::quick_functions) {
      table += line(std::string(function), name, tb4::statement_quick1(name, function), "dict()");
    }
    // Inspect, delete and find bind no variable, so their target field is empty.
    table += line("inspect", name, tb4::statement_inspect(name), "dict()", false);
    table += line("delete", name, tb4::statement_delete(name), "", false);
    table += line("find", name, tb4::generic_name(name), "", false);
    // Nine rows per name: drop, lowpass, stale, unpack, convert, slice, inspect, delete and find,
    // plus one per quick function. Split is counted separately for dotted names only.
    count += 9 + static_cast<int>(tb4::quick_functions.size());
    if (dotted) {
      table += line("split", name, tb4::statement_split(name), "", false);
      ++count;
    }
  }
  const auto folder = ombrix::test::scratch_dir("node_statements_stub");
  ombrix::test::write_file(folder / "table.txt", table);
  const auto here = ombrix::test::source_dir() / "tests" / "ui" / "workspace" / "node_actions";
  const auto run = ombrix::os::run_and_collect(
      OMBRIX_PYTHON, {(here / "check_node_statements.py").string(), (folder / "table.txt").string(),
                      (ombrix::test::source_dir() / "tests" / "support" / "ombrix_recording").string()});
  ASSERT_EQ(run.failed_step, nullptr);
  // The script must print exactly "ok" and the row count. With 16 names, 12 of them dotted, that
  // is 16 × (9 + quick functions) + 12.
  EXPECT_EQ(run.output, "ok " + std::to_string(count) + "\n") << run.output;
}

// A semicolon-separated CSV gets a Time column and one column per header, and a table pairs each
// header with its generic_name statement. check_generic_names.py gets both files and the binary
// folder and must report one success per header.
TEST(NodeStatementsPython, GenericNamesFindExactlyTheirSeries) {
  // "speed" sits beside "speed (m/s)" and "a[1]" beside "a[1]x", and several headers hold regex
  // metacharacters. A pattern that is not anchored, or a metacharacter that is not escaped, would
  // then find more than one column.
  const std::vector<std::string> headers = {"speed (m/s)",      "speed",    "a[1]",   "it's", "back\\slash",
                                            "vitesse \xc3\xa9", "x.y*z+w?", "{2}|^$", "a[1]x"};
  std::string csv = "Time";
  for (const auto& header : headers) csv += ";" + header;
  csv += "\n";
  for (int i = 0; i < 3; ++i) {
    csv += std::to_string(i);
    // The cell in row i, column k holds i * 10 + k, e.g. row 2, column 3 holds 23, so every value
    // tells which column it came from.
    for (std::size_t k = 0; k < headers.size(); ++k) csv += ";" + std::to_string(i * 10 + static_cast<int>(k));
    csv += "\n";
  }
  const auto folder = ombrix::test::scratch_dir("node_generic_names");
  ombrix::test::write_file(folder / "names.csv", csv);
  std::string table;
  for (const auto& header : headers) {
    table += ombrix::test::hex(header) + " " + ombrix::test::hex(tb4::generic_name(header)) + "\n";
  }
  ombrix::test::write_file(folder / "table.txt", table);
  const auto here = ombrix::test::source_dir() / "tests" / "ui" / "workspace" / "node_actions";
  const auto run = ombrix::os::run_and_collect(
      OMBRIX_PYTHON, {(here / "check_generic_names.py").string(), (folder / "names.csv").string(),
                      (folder / "table.txt").string(), OMBRIX_BIN_DIR});
  ASSERT_EQ(run.failed_step, nullptr);
  EXPECT_EQ(run.output, "ok " + std::to_string(headers.size()) + "\n") << run.output;
}

}  // namespace
