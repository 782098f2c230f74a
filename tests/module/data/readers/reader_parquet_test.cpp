/*
 * Checks the Parquet reader against an oracle file of expected column lists, series and time
 * columns, then pins type conversions, row groups, unknown names and broken inputs directly. Each
 * test builds a ReaderParquet on a fixture path, captures stdout, calls scan to list the columns
 * and then load with a request naming one column, and reads x and y back from the request. The
 * oracle JSON is keyed by file name and holds "listed", "series", "time" and "rows" for each file.
 * Scan must stay silent, while the load that chooses the time column prints which one it used.
 */
#include "module/data/readers/reader_parquet.h"

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "base/services/exc.h"
#include "tests/module/data/embedded_python.h"
#include "tests/support/temp_home.h"

namespace morvit::test {

namespace {

// Every fixture, including the oracle expected.json, lives in the parquet subfolder.
std::filesystem::path parquet_dir() { return ombrix::test::fixtures_dir() / "parquet"; }

// Parsed on the first call only and shared by every parameterized case; a missing or malformed
// expected.json makes nlohmann::json::parse throw on that first call.
const nlohmann::json& oracle() {
  static const nlohmann::json expected = [] {
    std::ifstream in(parquet_dir() / "expected.json");
    return nlohmann::json::parse(in);
  }();
  return expected;
}

// Plain vectors of the loaded pairs, so EXPECT_EQ can compare them with the oracle whatever
// container the request uses.
struct loaded_t {
  std::vector<double> x;
  std::vector<double> y;
};

// Uses the same text as full and main name, lets the reader fill request.x and request.y, and
// copies them out; a name the reader does not serve gives two empty vectors.
loaded_t load(rd::Reader& reader, const std::string& name) {
  rd::rto_t request;
  request.full_name = name;
  request.main_name = name;
  reader.load(request);
  return {std::vector<double>(request.x.begin(), request.x.end()),
          std::vector<double>(request.y.begin(), request.y.end())};
}

// The parameter is a fixture file name inside parquet_dir().
class ParquetReads : public ::testing::TestWithParam<std::string> {};

// The columns listed from the metadata alone, every column's pairs as pyarrow
// reads them, and the time column taken by the first load (or the row index
// with its notices), once for all loads.
TEST_P(ParquetReads, MatchesPyarrow) {
  const std::string file = GetParam();
  const nlohmann::json& want = oracle().at(file);
  const std::filesystem::path path = parquet_dir() / file;
  rd::ReaderParquet reader(path);
  capture_stdout();
  reader.scan();
  EXPECT_EQ(captured_stdout(), "");
  // Scan only reads metadata, so no time column has been picked yet.
  EXPECT_TRUE(reader.time_vector.empty());

  std::vector<std::string> listed;
  // The listing must be flat: one entry per column, with no children and a name equal to its full
  // name.
  for (const auto& e : reader.root.children) {
    EXPECT_EQ(e.name, e.full_name);
    EXPECT_TRUE(e.children.empty());
    listed.push_back(e.full_name);
  }
  // A fatal check, because the loop below looks up each listed name in the oracle's series and the
  // order must match too.
  ASSERT_EQ(listed, want.at("listed").get<std::vector<std::string>>());

  for (const auto& name : listed) {
    const nlohmann::json& s = want.at("series").at(name);
    const loaded_t got = load(reader, name);
    const auto x = s.at("x").get<std::vector<double>>();
    const auto y = s.at("y").get<std::vector<double>>();
    // Sizes are asserted first so the element loop never indexes past either vector.
    ASSERT_EQ(got.x.size(), x.size()) << name;
    ASSERT_EQ(got.y.size(), y.size()) << name;
    for (std::size_t k = 0; k < x.size(); ++k) {
      EXPECT_EQ(got.x[k], x[k]) << name << " row " << k;  // the double nearest to the stamp
      // y is compared within a few ULPs, while x must be bit-exact.
      EXPECT_DOUBLE_EQ(got.y[k], y[k]) << name << " row " << k;
    }
  }
  // A null "time" in the oracle means the file has no usable time column, so the reader falls back
  // to row indexes and prints a two-line notice naming the file's path.
  if (want.at("time").is_null()) {
    EXPECT_EQ(captured_stdout(),
              "No time-based column could be used as valid source for the time vector.\n"
              "A strictly increasing vector of indexes will be used instead for file '" +
                  path.string() + "'\n");
  } else {
    EXPECT_EQ(captured_stdout(), "Using column '" + want.at("time").get<std::string>() + "' as time vector\n");
  }
  // Whether it came from a column or from indexes, the time vector has one entry per row.
  EXPECT_EQ(reader.time_vector.size(), want.at("rows").get<std::uint64_t>());
}

// Test names are the file names cut at the first dot, e.g. "main_snappy.parquet" becomes
// "main_snappy", which gtest accepts as a name.
INSTANTIATE_TEST_SUITE_P(Files, ParquetReads,
                         ::testing::Values("main_snappy.parquet", "main_zstd.parquet", "main_gzip.parquet",
                                           "main_none.parquet", "date_fallback.parquet", "constant_time.parquet",
                                           "null_first.parquet", "null_last.parquet", "no_time.parquet",
                                           "null_time.parquet", "time64ns.parquet", "ts_s.parquet", "ts_ms.parquet",
                                           "ts_us.parquet", "ts_ns.parquet", "ts_tz.parquet", "time32.parquet",
                                           "types.parquet", "dictionary.parquet"),
                         [](const auto& info) { return info.param.substr(0, info.param.find('.')); });

// The values the conversions must give, independent of the oracle file.
TEST(ParquetReader, ConvertsTheColumnTypes) {
  rd::ReaderParquet reader(parquet_dir() / "types.parquet");
  capture_stdout();
  reader.scan();
  // 1.8446744073709552e19 is 2^64 as a double, beyond any signed 64-bit value, so the unsigned
  // column must reach double without passing through a signed type.
  EXPECT_DOUBLE_EQ(load(reader, "u64").y.front(), 1.8446744073709552e19);
  EXPECT_EQ(load(reader, "f16").y.front(), 1.0);
  EXPECT_EQ(load(reader, "d32").y.front(), 19000.0);
  EXPECT_EQ(load(reader, "t32").y.front(), 1000.0);
  const loaded_t b = load(reader, "b");
  EXPECT_EQ(b.y, (std::vector<double>{1.0, 0.0, 1.0}));  // the null row is left out
  // x keeps the same length as y, three entries.
  EXPECT_EQ(b.x, (std::vector<double>{0.0, 1.0, 2.0}));

  // The capture started above is still active, so this second reader's notices do not reach the
  // output.
  rd::ReaderParquet clock(parquet_dir() / "time64ns.parquet");
  clock.scan();
  // The time64 nanosecond column used as time gives fractional x values, here 0, 1.5 and 3.0.
  EXPECT_EQ(load(clock, "v").x, (std::vector<double>{0.0, 1.5, 3.0}));
}

// Every row group is read: 1000 rows in 8 groups, two nulls in v.
TEST(ParquetReader, ReadsEveryRowGroup) {
  rd::ReaderParquet reader(parquet_dir() / "main_zstd.parquet");
  capture_stdout();
  reader.scan();
  const loaded_t v = load(reader, "v");
  // The time vector must cover all 1000 rows across the 8 groups, not only the first group's rows.
  ASSERT_EQ(reader.time_vector.size(), 1000u);
  // 998 is 1000 rows minus the two null rows of v, which are dropped from x and y alike.
  EXPECT_EQ(v.x.size(), 998u);
  // The last x comes from the final row group, so reading must continue past the first group.
  EXPECT_DOUBLE_EQ(v.x.back(), 1'700'000'009.99);
  EXPECT_EQ(load(reader, "n").y.back(), -2997.0);
}

TEST(ParquetReader, NamesNotListedLeaveTheRequestEmpty) {
  rd::ReaderParquet reader(parquet_dir() / "main_snappy.parquet");
  capture_stdout();
  reader.scan();
  // None of these names is listed, and the empty name is included; each must give empty x and y
  // without throwing.
  for (const char* name : {"s", "missing", ""}) {
    const loaded_t got = load(reader, name);
    EXPECT_TRUE(got.x.empty()) << name;
    EXPECT_TRUE(got.y.empty()) << name;
  }
}

struct broken_case_t {
  const char* file;
  // Matched as a substring of what(), not as the whole message.
  const char* contains;  // part of Arrow's status text
};

class ParquetBroken : public ::testing::TestWithParam<broken_case_t> {};

// Scan must throw trenka::exc::error_t; FAIL() ends the test if it returns instead.
TEST_P(ParquetBroken, ThrowsArrowsStatusText) {
  const broken_case_t& c = GetParam();
  rd::ReaderParquet reader(parquet_dir() / c.file);
  capture_stdout();
  try {
    reader.scan();
    FAIL() << "scan succeeded";
  } catch (const trenka::exc::error_t& e) {
    EXPECT_NE(std::string(e.what()).find(c.contains), std::string::npos) << e.what();
  }
  // A failed scan leaves nothing listed.
  EXPECT_TRUE(reader.root.children.empty());
}

INSTANTIATE_TEST_SUITE_P(Files, ParquetBroken,
                         ::testing::Values(broken_case_t{"truncated.parquet", "Invalid"},
                                           broken_case_t{"not_parquet.parquet", "Invalid"},
                                           broken_case_t{"empty.parquet", "Invalid"},
                                           broken_case_t{"bad_footer.parquet", "Invalid"},
                                           broken_case_t{"absent.parquet", "absent.parquet"}),
                         [](const auto& info) {
                           // Same naming as above: the file name up to its first dot.
                           std::string n = info.param.file;
                           return n.substr(0, n.find('.'));
                         });

// The footer is sound, so scan lists the columns; pages that do not decode
// fail the load with Arrow's text and leave the request empty.
TEST(ParquetReader, PagesThatDoNotDecodeFailTheLoad) {
  rd::ReaderParquet reader(parquet_dir() / "corrupt_pages.parquet");
  capture_stdout();
  reader.scan();
  // Three columns come from the intact footer, even though their pages are broken.
  ASSERT_EQ(reader.root.children.size(), 3u);
  rd::rto_t request;
  // Only full_name is set here; main_name keeps its default.
  request.full_name = "v";
  try {
    reader.load(request);
    FAIL() << "load succeeded";
  } catch (const trenka::exc::error_t& e) {
    EXPECT_NE(std::string(e.what()).find("Deserializing page header failed"), std::string::npos) << e.what();
  }
  // A failed load must not leave partial data in the request.
  EXPECT_TRUE(request.x.empty());
  EXPECT_TRUE(request.y.empty());
}

TEST(ParquetReader, LoadAfterTheFileWentAwayThrows) {
  // The fixture is copied to a scratch folder so that removing it does not touch the shared file.
  const std::filesystem::path path = ombrix::test::scratch_dir("parquet") / "gone.parquet";
  std::filesystem::copy_file(parquet_dir() / "no_time.parquet", path);
  rd::ReaderParquet reader(path);
  capture_stdout();
  reader.scan();
  std::filesystem::remove(path);
  rd::rto_t request;
  request.full_name = "a";
  // Load needs the file on disk at its path; a file removed between scan and load must raise an
  // error rather than return data.
  EXPECT_THROW(reader.load(request), trenka::exc::error_t);
}

}  // namespace

}  // namespace morvit::test
