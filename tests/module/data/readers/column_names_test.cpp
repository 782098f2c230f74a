#include "module/data/readers/column_names.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace morvit::test {

namespace {

using added_t = std::vector<std::pair<std::uint64_t, std::string>>;

struct names_case_t {
  const char* label;
  added_t added;  // column and header text, in the order named
  std::vector<std::string> listed;
  std::vector<std::uint64_t> columns;
  std::vector<std::string> repeated;  // the names the repeats got, in column order
};

class ColumnNames : public ::testing::TestWithParam<names_case_t> {};

TEST_P(ColumnNames, NameInOrderAddedAndListInColumnOrder) {
  const names_case_t& c = GetParam();
  rd::column_names_t names;
  for (const auto& [column, text] : c.added) names.add(column, text);
  names.order_by_column();
  EXPECT_EQ(names.names, c.listed);
  std::vector<std::uint64_t> columns;
  for (const std::string& name : names.names) columns.push_back(names.column.at(name));
  EXPECT_EQ(columns, c.columns);
  std::vector<std::string> repeated;
  for (const auto& r : names.repeats) {
    EXPECT_EQ(names.column.at(r.name), r.column);
    repeated.push_back(r.name);
  }
  EXPECT_EQ(repeated, c.repeated);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ColumnNames,
    ::testing::Values(
        names_case_t{"plain", {{1, "a"}, {2, "b"}}, {"a", "b"}, {1, 2}, {}},
        names_case_t{"repeat", {{1, "a"}, {2, "a"}, {3, "a"}}, {"a", "a_2", "a_3"}, {1, 2, 3}, {"a_2", "a_3"}},
        // Columns without a header cell, named after the others: an empty
        // header cell at 4 keeps '', the earlier column 2 takes '_2'.
        names_case_t{"unheaded_after_headed", {{1, "a"}, {4, ""}, {2, ""}, {6, ""}}, {"a", "_2", "", "_3"},
                     {1, 2, 4, 6}, {"_2", "_3"}},
        names_case_t{"literal_suffix_taken", {{1, "_2"}, {2, ""}, {3, ""}}, {"_2", "", "_3"}, {1, 2, 3}, {"_3"}}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace

}  // namespace morvit::test
