/*
 * Tests for the unpack table, which load reads from a tab-separated file whose first line holds
 * column titles and whose later lines each give one row. Each test writes the file under home(),
 * points the unpack preset at it, opens an AppSession and only then calls load. Rows are found by
 * source through list_rows, which yields indices, and are fetched by index with get. Rejected
 * lines leave no row and log an error naming their file line, and a reload depends on the file's
 * modification time.
 */
#include "base/services/unpack.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/base/services/preset_files.h"
#include "tests/base/services/session.h"

namespace fs = std::filesystem;
using ombrix::test::home;
using ombrix::test::write_file;
using trenka::unpack::row_t;

namespace {

void use_unpack_file(const fs::path& path) { ombrix::test::use_preset_file("unpack", path, "Warning"); }

// Nine titles. The cases below show that a data line needs at least the first six columns, and
// that Note, Type and Base may be left out.
const std::string titles = "Source\tTarget\tMSB\tLSB\tGain\tBias\tNote\tType\tBase\n";

struct row_case_t {
  std::string label;
  std::string line;
  std::optional<row_t> row;  // none: the line gives no row
};

void PrintTo(const row_case_t& c, std::ostream* os) { *os << c.label; }

// Builds the expected row for a line whose Source is RAW and Target OUT. The arguments do not
// follow the column order: msb, lsb and base come before type, gain and bias.
row_t row(std::string note, std::uint64_t msb, std::uint64_t lsb, std::uint64_t base,
          std::uint8_t type, double gain, double bias) {
  return row_t{"RAW", "OUT", std::move(note), msb, lsb, base, type, gain, bias};
}

class UnpackRow : public ::testing::TestWithParam<row_case_t> {};

TEST_P(UnpackRow, ReadsColumnsIntoARow) {
  const row_case_t& c = GetParam();
  const fs::path path = home() / "unpack.tsv";
  write_file(path, titles + c.line + "\n");
  use_unpack_file(path);
  ombrix::test::AppSession session;
  trenka::unpack::load();
  const auto rows = trenka::unpack::list_rows("RAW");
  if (!c.row) {
    EXPECT_TRUE(rows.empty());
    return;
  }
  ASSERT_EQ(rows.size(), 1u);
  const row_t got = trenka::unpack::get(rows[0]);
  EXPECT_EQ(got.source, c.row->source);
  EXPECT_EQ(got.target, c.row->target);
  EXPECT_EQ(got.note, c.row->note);
  EXPECT_EQ(got.msb, c.row->msb);
  EXPECT_EQ(got.lsb, c.row->lsb);
  EXPECT_EQ(got.base, c.row->base);
  EXPECT_EQ(got.type, c.row->type);
  EXPECT_EQ(got.gain, c.row->gain);
  EXPECT_EQ(got.bias, c.row->bias);
}

// Expected Type codes: an absent or unrecognised type gives 0, BCD gives 1, Sgn gives 2, 2C in any
// case gives 3 and usgn gives 4. A missing Note reads as n/a while an empty Note stays empty, and
// Base defaults to 0. A line is rejected when it has fewer than six columns, an MSB above 62, an
// LSB above its MSB, a Base above its LSB, or a Gain that is not a number.
INSTANTIATE_TEST_SUITE_P(
    Lines, UnpackRow,
    ::testing::Values(
        row_case_t{"six_columns", "RAW\tOUT\t7\t0\t0.5\t-1", row("n/a", 7, 0, 0, 0, 0.5, -1)},
        row_case_t{"lower_case_2c", "RAW\tOUT\t15\t8\t1\t0\tspeed\t2c",
                   row("speed", 15, 8, 0, 3, 1, 0)},
        row_case_t{"base", "RAW\tOUT\t9\t4\t2\t0\t\tBCD\t2", row("", 9, 4, 2, 1, 2, 0)},
        row_case_t{"sgn", "RAW\tOUT\t3\t0\t1\t0\tn\tSgn", row("n", 3, 0, 0, 2, 1, 0)},
        row_case_t{"usgn", "RAW\tOUT\t3\t0\t1\t0\tn\tusgn", row("n", 3, 0, 0, 4, 1, 0)},
        row_case_t{"unknown_type", "RAW\tOUT\t3\t0\t1\t0\tn\tfloat", row("n", 3, 0, 0, 0, 1, 0)},
        row_case_t{"surplus_columns", "RAW\tOUT\t62\t0\t1e3\t2.5\tn\t2C\t0\textra",
                   row("n", 62, 0, 0, 3, 1000, 2.5)},
        row_case_t{"digits_accumulate", "RAW\tOUT\t1a\t0\t1\t0", row("n/a", 59, 0, 0, 0, 1, 0)},
        row_case_t{"five_columns", "RAW\tOUT\t7\t0\t1", std::nullopt},
        row_case_t{"msb_above_62", "RAW\tOUT\t63\t0\t1\t0", std::nullopt},
        row_case_t{"msb_wraps_to_huge", "RAW\tOUT\t99999999999\t0\t1\t0", std::nullopt},
        row_case_t{"lsb_above_msb", "RAW\tOUT\t3\t4\t1\t0", std::nullopt},
        row_case_t{"base_above_lsb", "RAW\tOUT\t9\t4\t1\t0\tn\t\t5", std::nullopt},
        row_case_t{"gain_not_a_number", "RAW\tOUT\t7\t0\tfast\t0", std::nullopt}),
    [](const auto& info) { return info.param.label; });

TEST(UnpackTable, RejectedRowsAreLoggedWithTheirLine) {
  const fs::path path = home() / "unpack.tsv";
  write_file(path, titles + "RAW\tA\t7\t0\t1\t0\nRAW\tB\t70\t0\t1\t0\nRAW\tC\t7\t0\tx\t0\n");
  use_unpack_file(path);
  ombrix::test::AppSession session;
  trenka::unpack::load();
  EXPECT_EQ(trenka::unpack::list_rows("RAW").size(), 1u);
  const std::string log = ombrix::test::read_file(trenka::sys::log_path());
  EXPECT_NE(log.find("error ## " + path.string() + " line 3: bits MSB 70"), std::string::npos);
  EXPECT_NE(log.find("error ## " + path.string() + " line 4: gain \"x\""), std::string::npos);
}

// A changed file replaces the rows; an unchanged one is not read again.
TEST(UnpackTable, ReloadReplacesRows) {
  const fs::path path = home() / "unpack.tsv";
  write_file(path, titles + "RAW\tA\t7\t0\t1\t0\nOTHER\tB\t7\t0\t1\t0\nRAW\tC\t3\t0\t1\t0\n");
  use_unpack_file(path);
  ombrix::test::AppSession session;
  trenka::unpack::load();
  ASSERT_FALSE(trenka::unpack::is_empty());
  // Indices follow file order across all sources, so the OTHER row at index 1 is left out. The
  // lookup by source is case-sensitive, so raw matches nothing.
  EXPECT_EQ(trenka::unpack::list_rows("RAW"), (std::vector<std::uint64_t>{0, 2}));
  EXPECT_EQ(trenka::unpack::list_rows("raw"), std::vector<std::uint64_t>{});
  EXPECT_EQ(trenka::unpack::get(2).target, "C");

  // Putting the old write time back after rewriting hides the change, so the next load keeps the
  // first rows.
  const auto time = fs::last_write_time(path);
  write_file(path, titles + "RAW\tD\t7\t0\t1\t0\n");
  fs::last_write_time(path, time);
  trenka::unpack::load();
  EXPECT_EQ(trenka::unpack::list_rows("RAW"), (std::vector<std::uint64_t>{0, 2}));

  // Moving the time five seconds forward makes load read the file again, and the single D row
  // replaces all rows at index 0.
  fs::last_write_time(path, time + std::chrono::seconds(5));
  trenka::unpack::load();
  EXPECT_EQ(trenka::unpack::list_rows("RAW"), (std::vector<std::uint64_t>{0}));
  EXPECT_EQ(trenka::unpack::get(0).target, "D");

  // A file with only a title line leaves the table empty after the next load.
  write_file(path, "only titles\n");
  trenka::unpack::load();
  EXPECT_TRUE(trenka::unpack::is_empty());
}

TEST(UnpackTable, MissingFileKeepsRows) {
  const fs::path path = home() / "unpack.tsv";
  write_file(path, titles + "RAW\tA\t7\t0\t1\t0\n");
  use_unpack_file(path);
  ombrix::test::AppSession session;
  trenka::unpack::load();
  // When the preset points at a file that does not exist, load fails. The rows from the earlier
  // load stay, and the system's error text goes to the log.
  use_unpack_file(home() / "gone.tsv");
  trenka::unpack::load();
  EXPECT_EQ(trenka::unpack::list_rows("RAW").size(), 1u);
  const std::string log = ombrix::test::read_file(trenka::sys::log_path());
  EXPECT_NE(log.find("error ## No such file or directory"), std::string::npos);
}

}  // namespace
