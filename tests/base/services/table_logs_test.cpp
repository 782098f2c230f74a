// What the tag and unpack tables write to the log when they are used again
// and again: no table named is an ordinary state and logs no error, a tag
// table that cannot be saved for want of a name is told once, and a named
// file that cannot be read is told once, not at every use.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/services/tag.h"
#include "base/services/unpack.h"
#include "tests/base/services/preset_files.h"
#include "tests/base/services/session.h"

namespace {

namespace fs = std::filesystem;
using ombrix::test::home;
using ombrix::test::write_file;

constexpr int rounds = 3;

// Everything a session of column loads does to the tables, several times.
void use_the_tables() {
  for (int i = 0; i < rounds; ++i) {
    trenka::unpack::load();
    trenka::tag::load();
    {
      const trenka::tag::column_t column;
      trenka::tag::fetch_or_create("state", "ON " + std::to_string(i));
    }
    trenka::tag::fetch_or_create("state", "OFF");
    trenka::tag::save();
  }
}

void load_the_tables() {
  for (int i = 0; i < rounds; ++i) {
    trenka::unpack::load();
    trenka::tag::load();
  }
}

struct table_log_case_t {
  const char* name;
  std::function<void()> configure;  // before the session starts
  std::function<void()> use;
  std::size_t errors;       // error lines wanted
  std::size_t not_saved;    // "not saved" warnings wanted
  const char* error_text;   // in the one error line, when one is wanted
};

void PrintTo(const table_log_case_t& c, std::ostream* os) { *os << c.name; }

void preset_holding(const std::string& values) {
  write_file(home() / ".ombrix" / "config.dat",
             R"({"general": {"preset": "default"}, "presets": {"default": {)" + values + "}}}");
}

class TableLogs : public ::testing::TestWithParam<table_log_case_t> {};

TEST_P(TableLogs, ToldOnceOrNotAtAll) {
  const table_log_case_t& c = GetParam();
  c.configure();
  std::vector<std::string> errors;
  std::size_t not_saved = 0;
  {
    ombrix::test::AppSession session;
    c.use();
    for (const std::string& line : ombrix::test::log_lines()) {
      if (line.find(" ## error ## ") != std::string::npos) errors.push_back(line);
      if (line.find(" ## warn ## The tag table is not saved: the selected preset names no tag file") !=
          std::string::npos) {
        ++not_saved;
      }
    }
  }
  ASSERT_EQ(errors.size(), c.errors) << (errors.empty() ? "" : errors.front());
  if (c.errors > 0) {
    EXPECT_NE(errors.front().find(c.error_text), std::string::npos) << errors.front();
  }
  EXPECT_EQ(not_saved, c.not_saved);
}

const table_log_case_t table_log_cases[] = {
    {"first_start", [] {}, use_the_tables, 0, 1, ""},
    {"preset_without_tables", [] { preset_holding(R"("Arinc 717 Data Frame": "/m.tsv")"); }, use_the_tables, 0, 1,
     ""},
    {"empty_values", [] { preset_holding(R"("tags": "", "unpack": "")"); }, use_the_tables, 0, 1, ""},
    {"tag_file_missing",
     [] { ombrix::test::use_preset_file("tags", home() / "missing.tsv", "Warning"); }, load_the_tables, 1, 0,
     "No such file or directory"},
    {"tag_file_a_folder",
     [] {
       fs::create_directories(home() / "folder.tsv");
       ombrix::test::use_preset_file("tags", home() / "folder.tsv", "Warning");
     },
     load_the_tables, 1, 0, "is not a regular file"},
    {"unpack_file_missing",
     [] { ombrix::test::use_preset_file("unpack", home() / "missing.tsv", "Warning"); }, load_the_tables, 1, 0,
     "No such file or directory"},
};

INSTANTIATE_TEST_SUITE_P(Table, TableLogs, ::testing::ValuesIn(table_log_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// Two named files that cannot be read are each told.
TEST(TableLogsOnce, PerFile) {
  ombrix::test::AppSession session;
  for (const char* name : {"a.tsv", "b.tsv", "a.tsv", "b.tsv"}) {
    ombrix::test::use_preset_file("tags", home() / name, "Warning");
    trenka::tag::load();
  }
  const auto lines = ombrix::test::log_lines();
  const auto errors = std::count_if(lines.begin(), lines.end(), [](const std::string& line) {
    return line.find(" ## error ## ") != std::string::npos;
  });
  EXPECT_EQ(errors, 2);
}

}  // namespace
